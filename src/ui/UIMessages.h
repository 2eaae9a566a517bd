// UIMessages: the messages the UI framework sends to the UI manager's Handle as screens change
// and components take focus, select and scroll. Each is a message array, its symbol at element 1
// and its arguments from element 2 on; an object argument may be null.
#pragma once

#include "script/Msg.h"

class PanelDir;
class UIComponent;
class UIScreen;
class User;

// A transition starts: the screen gone to, the screen left, and whether it goes back.
class UIScreenChangeMsg : public Message {
 public:
  UIScreenChangeMsg(UIScreen* to, UIScreen* from, bool back);
  static Symbol Type();
};

// A transition ends: the screen now current and the one left.
class UITransitionCompleteMsg : public Message {
 public:
  UITransitionCompleteMsg(UIScreen* to, UIScreen* from);
  static Symbol Type();
};

// A panel directory's focus moved: the new focus, the old one, the directory and how it moved
// (the pad's controller type, "none" when a component was disabled, empty when set directly).
class UIComponentFocusChangeMsg : public Message {
 public:
  UIComponentFocusChangeMsg(UIComponent* to, UIComponent* from, PanelDir* dir, Symbol nav);
  static Symbol Type();
};

// A component starts its select sequence for a user.
class UIComponentSelectMsg : public Message {
 public:
  UIComponentSelectMsg(UIComponent* c, User* user);
  static Symbol Type();
};

// The select sequence ends on the screen it started on.
class UIComponentSelectDoneMsg : public Message {
 public:
  UIComponentSelectDoneMsg(UIComponent* c, User* user);
  static Symbol Type();
};

// A list's or slider's selection moved, or was put back.
class UIComponentScrollMsg : public Message {
 public:
  UIComponentScrollMsg(UIComponent* c, User* user);
  static Symbol Type();
};

// Select-to-scroll was turned on (selected) or off.
class UIComponentScrollSelectMsg : public Message {
 public:
  UIComponentScrollSelectMsg(UIComponent* c, User* user, bool selected);
  static Symbol Type();
};
