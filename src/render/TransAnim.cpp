// RndTransAnim: its target, its keys owner and the transform its keys give.
#include "render/TransAnim.h"

RndTransAnim::RndTransAnim() : mTrans(this), mKeysOwner(this, this) {}

void RndTransAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  if (from == mKeysOwner.TargetObj()) SetKeysOwner(dynamic_cast<RndTransAnim*>(to));
}

float RndTransAnim::StartFrame() { return TransKeys().FirstFrame(); }
float RndTransAnim::EndFrame() { return TransKeys().LastFrame(); }

void RndTransAnim::MakeTransform(float frame, Transform& xfm, bool whole, float blend) {
  if (whole) xfm.m.Identity();
  if (TransKeys().empty()) {
    if (whole) xfm.v.Zero();
    return;
  }
  Vector3 v;
  TransKeys().AtFrame(frame, v);
  if (blend != 1 && !whole) Interp(xfm.v, v, blend, v);
  xfm.v = v;
}

BEGIN_HANDLERS(RndTransAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
