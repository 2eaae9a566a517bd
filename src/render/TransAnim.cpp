// RndTransAnim: its target and its keys owner.
#include "render/TransAnim.h"

RndTransAnim::RndTransAnim() : mTrans(this), mKeysOwner(this, this) {}

void RndTransAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  if (from == mKeysOwner.TargetObj()) SetKeysOwner(dynamic_cast<RndTransAnim*>(to));
}

BEGIN_HANDLERS(RndTransAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
