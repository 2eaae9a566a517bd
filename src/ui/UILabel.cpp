// UILabel: what the label shows, as text.
#include "ui/UILabel.h"

#include <cstring>

#include "util/Locale.h"
#include "util/MakeString.h"

void UILabel::SetTextToken(Symbol token) {
  mToken = token;
  mText = token.Null() ? "" : Localize(token, nullptr);
}

void UILabel::SetInt(int value, bool separate) {
  mToken = Symbol();
  mText = separate ? LocalizeSeparatedInt(value) : MakeString("%d", value);
}

void UILabel::SetIcon(char icon) {
  mToken = Symbol();
  char text[2] = {icon, 0};
  mText = text;
}

void UILabel::SetDisplayText(const char* text) {
  mToken = Symbol();
  mText = text ? text : "";
}

BEGIN_HANDLERS(UILabel)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UILabel)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
