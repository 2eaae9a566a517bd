// UIButton: confirm starts the select sequence; the saved form wraps the label's.
#include "ui/UIButton.h"

#include "platform/JoypadMsgs.h"
#include "platform/User.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "util/BinStream.h"

namespace {
// Turns a confirm press on a focused label into a select sequence and leaves other messages to the
// label.
const int32_t kUIButtonRev = 0;
}

void UIButton::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(UIButton);
}

void UIButton::Save(BinStream& s) {
  s << kUIButtonRev;
  UILabel::Save(s);
}

void UIButton::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

// Nothing depends on the revision.
void UIButton::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UILabel::PreLoad(s);
}

DataNode UIButton::OnMsg(const ButtonDownMsg& msg) {
  // The state test matters as well as the action: a button already selecting does not take a
  // second confirm, which goes on to the label instead.
  if (msg.GetAction() == kActionConfirm && GetState() == kFocused) {
    SendSelect(msg.GetUser());
    // An answer of 1 counts as handled, so the press is not passed on to the label.
    return DataNode(1);
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode UIButton::Handle(DataArray* _msg, bool _warn) {
  if (Cvn::MsgSelector(_msg) == ButtonDownMsg::Type()) {
    DataNode r = OnMsg(ButtonDownMsg(_msg));
    if (r.Type() != kDataUnhandled) return r;
  }
  return UILabel::Handle(_msg, _warn);
}

BEGIN_PROPSYNCS(UIButton)
  SYNC_SUPERCLASS(UILabel)
END_PROPSYNCS
