// UILabel, least form: a label keeps what it was told to show (a localised token, an integer,
// one icon character or plain text) until the UI framework draws labels.
#pragma once

#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class UILabel : public virtual Cvn::Object {
  OBJ_CLASS(UILabel)

  UILabel() {}
  // The localised text of the token; the empty symbol clears the label.
  void SetTextToken(Symbol token);
  // The number, with thousands separators when separate is set.
  void SetInt(int value, bool separate);
  void SetIcon(char icon);
  void SetDisplayText(const char* text);

  // The token last set, the empty symbol when the label shows something else or nothing.
  Symbol TextToken() const { return mToken; }
  const String& Text() const { return mText; }

 private:
  Symbol mToken;
  String mText;
};
