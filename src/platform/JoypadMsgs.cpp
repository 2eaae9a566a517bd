// JoypadMsgs: the joypad messages built from their arguments and read back.
#include "platform/JoypadMsgs.h"

#include "platform/User.h"

namespace {
// Passes the user to Message as its Cvn::Object base; a null user stays null.
Cvn::Object* UserObj(LocalUser* user) { return user; }

// The cast gives null for an object that is no local user as well as for a null one.
LocalUser* UserOf(const Message& m) { return dynamic_cast<LocalUser*>(m.Arg(0).GetObj()); }
}  // namespace

ButtonDownMsg::ButtonDownMsg(LocalUser* user, JoypadButton button, JoypadAction action, int pad)
    : Message(Type(), UserObj(user), int(button), action, pad) {}

// Rebuilds the array through the getters, so SetAction on the copy leaves the source message
// alone.
ButtonDownMsg::ButtonDownMsg(const ButtonDownMsg& m)
    : Message(Type(), UserObj(m.GetUser()), int(m.GetButton()), m.GetAction(), m.GetPadNum()) {}

Symbol ButtonDownMsg::Type() {
  // Made on the first call and then shared; JoypadClient::Handle compares a message's selector
  // with it.
  static const Symbol sType("button_down");
  return sType;
}

LocalUser* ButtonDownMsg::GetUser() const { return UserOf(*this); }

ButtonUpMsg::ButtonUpMsg(LocalUser* user, JoypadButton button, JoypadAction action, int pad)
    : Message(Type(), UserObj(user), int(button), action, pad) {}

Symbol ButtonUpMsg::Type() {
  static const Symbol sType("button_up");
  return sType;
}

LocalUser* ButtonUpMsg::GetUser() const { return UserOf(*this); }

JoypadConnectionMsg::JoypadConnectionMsg(LocalUser* user, bool connected, JoypadType type)
    : Message(Type(), UserObj(user), int(connected), type) {}

Symbol JoypadConnectionMsg::Type() {
  static const Symbol sType("joypad_connect");
  return sType;
}

LocalUser* JoypadConnectionMsg::GetUser() const { return UserOf(*this); }
