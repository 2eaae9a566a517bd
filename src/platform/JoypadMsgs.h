// JoypadMsgs: the three joypad messages, whose array layout every handler reads:
// [0, "button_down" | "button_up", user, button, action, pad] and
// [0, "joypad_connect", user, connected, joypad type]. The user is the pad's local user object,
// or a null object when the pad has none.
#pragma once

#include "platform/Joypad.h"
#include "script/Msg.h"

class ButtonDownMsg : public Message {
 public:
  ButtonDownMsg(LocalUser* user, JoypadButton button, JoypadAction action, int pad);
  // Wraps a message array of this layout.
  explicit ButtonDownMsg(DataArray* msg) : Message(msg) {}
  // A new array with the same user, button, action and pad.
  ButtonDownMsg(const ButtonDownMsg& m);
  static Symbol Type();

  // The user element as a local user; null when it is not one.
  LocalUser* GetUser() const;
  JoypadButton GetButton() const { return JoypadButton(Arg(1).Int()); }
  JoypadAction GetAction() const { return Arg(2).Int(); }
  int GetPadNum() const { return Arg(3).Int(); }
  void SetAction(JoypadAction action) { Arg(2) = DataNode(action); }
};

class ButtonUpMsg : public Message {
 public:
  ButtonUpMsg(LocalUser* user, JoypadButton button, JoypadAction action, int pad);
  explicit ButtonUpMsg(DataArray* msg) : Message(msg) {}
  static Symbol Type();

  LocalUser* GetUser() const;
  JoypadButton GetButton() const { return JoypadButton(Arg(1).Int()); }
  JoypadAction GetAction() const { return Arg(2).Int(); }
  int GetPadNum() const { return Arg(3).Int(); }
};

class JoypadConnectionMsg : public Message {
 public:
  JoypadConnectionMsg(LocalUser* user, bool connected, JoypadType type);
  explicit JoypadConnectionMsg(DataArray* msg) : Message(msg) {}
  static Symbol Type();

  LocalUser* GetUser() const;
  bool Connected() const { return Arg(1).Int() != 0; }
  JoypadType GetJoypadType() const { return Arg(2).Int(); }
};
