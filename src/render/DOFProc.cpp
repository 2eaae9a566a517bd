// DOFProc: the one instance, and the override applied to what is asked for.
#include "render/DOFProc.h"

#include <algorithm>

#include "platform/Debug.h"

// Owns the single depth-of-field object, made by Init through the object factory and dropped by
// Terminate, and applies the debug override to requested blur values.
DOFProc* TheDOFProc = nullptr;

// With a max scale of 2 and offset of -0.5, a maxBlur of 0.9 gives 1.3, held to 1. The depth is
// not clamped.
void DOFOverrideParams::Apply(float& blurDepth, float& maxBlur, float& minBlur) const {
  blurDepth = blurDepth * mDepthScale + mDepthOffset;
  maxBlur = std::clamp(maxBlur * mMaxScale + mMaxOffset, 0.0f, 1.0f);
  minBlur = std::clamp(minBlur * mMinScale + mMinOffset, 0.0f, 1.0f);
}

void DOFProc::Init() {
  if (TheDOFProc) return;
  Cvn::Object* o = Cvn::Object::NewObject(StaticClassName());
  TheDOFProc = dynamic_cast<DOFProc*>(o);
  if (o && !TheDOFProc) {
    TheDebug.Notify(kNoticeRnd, "the factory of DOFProc makes a %s; there is no depth of field", o->ClassName());
    delete o;
  }
}

void DOFProc::Terminate() {
  delete TheDOFProc;
  TheDOFProc = nullptr;
}

DOFProc* DOFProc::Params() { return TheDOFProc; }

BEGIN_HANDLERS(DOFProc)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(DOFProc)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
