// UIColor: the colour, its saved form and its one property.
#include "ui/UIColor.h"

#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const int32_t kUIColorRev = 0;
}

void UIColor::Save(BinStream& s) {
  s << kUIColorRev;
  Cvn::Object::Save(s);
  s << mColor.r << mColor.g << mColor.b << mColor.a;
}

// Every revision reads the same fields.
void UIColor::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  s >> mColor.r >> mColor.g >> mColor.b >> mColor.a;
}

void UIColor::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const UIColor* c = dynamic_cast<const UIColor*>(from)) mColor = c->mColor;
}

BEGIN_HANDLERS(UIColor)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// The colour alone: the object's own properties are not offered.
BEGIN_PROPSYNCS(UIColor)
  SYNC_PROP(color, mColor)
END_PROPSYNCS
