// Keyboard: a USB keyboard's key presses as "key" messages to subscribers:
// [0, "key", key code, shift, control, alt]. Printable keys carry their character under the
// current modifiers and layout; the special keys carry fixed codes by their USB usage (Enter 10,
// Escape 302, Backspace 8, Tab 9, Caps Lock 290, F1 to F12 401 to 412, Print Screen 300,
// Scroll Lock 292, Pause 301, Insert 310, Home 312, Page Up 314, Delete 311, End 313,
// Page Down 315, Right 321, Left 320, Down 323, Up 322, Num Lock 291).
#pragma once

#include "script/Msg.h"

class KeyboardKeyMsg : public Message {
 public:
  KeyboardKeyMsg(int key, bool shift, bool ctrl, bool alt);
  explicit KeyboardKeyMsg(DataArray* msg) : Message(msg) {}
  static Symbol Type();

  int GetKey() const { return Arg(0).Int(); }
  bool GetShift() const { return Arg(1).Int() != 0; }
  bool GetCtrl() const { return Arg(2).Int() != 0; }
  bool GetAlt() const { return Arg(3).Int() != 0; }
};

// The code a key sends: the fixed code of a special key's usage, else the character.
int KeyboardKeyCode(int usage, int character);

// The source every key message leaves through.
MsgSource& KeyboardSource();
void KeyboardSubscribe(Cvn::Object* sink);
void KeyboardUnsubscribe(Cvn::Object* sink);
void KeyboardSendMsg(int key, bool shift, bool ctrl, bool alt);
// The system pre-start: the keyboard library with its three layouts.
void KeyboardInit();
void KeyboardTerminate();
// Every key queued on channels 0 to 3.
void KeyboardPoll();
