// UIMessages: each message's symbol and arguments.
#include "ui/UIMessages.h"

#include "platform/User.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIScreen.h"

namespace {
// Packs the arguments of the UI messages into the base Message. Each constructor passes its own
// Type() symbol first and then the arguments in a fixed order, so a handler finds each one by
// position and a reordering here changes what it reads. UIMsgObj turns each pointer into a
// Cvn::Object*; a null pointer stays null.
Cvn::Object* UIMsgObj(Cvn::Object* o) { return o; }
}  // namespace

// The symbol is made on the first call and kept, so no call depends on the start-up order of other
// files.
#define UI_MESSAGE_TYPE(cls, name)      \
  Symbol cls::Type() {                  \
    static const Symbol sType(name);    \
    return sType;                       \
  }

UI_MESSAGE_TYPE(UIScreenChangeMsg, "screen_change")
UI_MESSAGE_TYPE(UITransitionCompleteMsg, "transition_complete")
UI_MESSAGE_TYPE(UIComponentFocusChangeMsg, "component_focus")
UI_MESSAGE_TYPE(UIComponentSelectMsg, "component_select")
UI_MESSAGE_TYPE(UIComponentSelectDoneMsg, "component_select_done")
UI_MESSAGE_TYPE(UIComponentScrollMsg, "component_scroll")
UI_MESSAGE_TYPE(UIComponentScrollSelectMsg, "component_scroll_select")

UIScreenChangeMsg::UIScreenChangeMsg(UIScreen* to, UIScreen* from, bool back)
    : Message(Type(), UIMsgObj(to), UIMsgObj(from), int(back)) {}

UITransitionCompleteMsg::UITransitionCompleteMsg(UIScreen* to, UIScreen* from)
    : Message(Type(), UIMsgObj(to), UIMsgObj(from)) {}

// By the element numbering, to is element 2, from 3, dir 4 and nav 5.
UIComponentFocusChangeMsg::UIComponentFocusChangeMsg(UIComponent* to, UIComponent* from, PanelDir* dir, Symbol nav)
    : Message(Type(), UIMsgObj(to), UIMsgObj(from), UIMsgObj(dir), nav) {}

UIComponentSelectMsg::UIComponentSelectMsg(UIComponent* c, User* user)
    : Message(Type(), UIMsgObj(c), UIMsgObj(user)) {}

UIComponentSelectDoneMsg::UIComponentSelectDoneMsg(UIComponent* c, User* user)
    : Message(Type(), UIMsgObj(c), UIMsgObj(user)) {}

UIComponentScrollMsg::UIComponentScrollMsg(UIComponent* c, User* user)
    : Message(Type(), UIMsgObj(c), UIMsgObj(user)) {}

// The flag travels as an int: element 4 is 1 when selected and 0 when not.
UIComponentScrollSelectMsg::UIComponentScrollSelectMsg(UIComponent* c, User* user, bool selected)
    : Message(Type(), UIMsgObj(c), UIMsgObj(user), int(selected)) {}
