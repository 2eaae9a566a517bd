// RndTransAnim: its target, its keys owner and the key edits scripts ask of it.
#include "render/TransAnim.h"

#include "platform/Debug.h"
#include "render/UtlKeys.h"

RndTransAnim::RndTransAnim() : mTrans(this), mKeysOwner(this, this) {}

void RndTransAnim::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndAnimatable::Replace(from, to);
  if (from == mKeysOwner.TargetObj()) SetKeysOwner(dynamic_cast<RndTransAnim*>(to));
}

namespace {
// Widens [lo, hi] over a non-empty list; any tells whether a list has been taken yet.
template <class K>
void Widen(const K& keys, bool& any, float& lo, float& hi) {
  if (keys.empty()) return;
  lo = any && lo < keys.FirstFrame() ? lo : keys.FirstFrame();
  hi = any && hi > keys.LastFrame() ? hi : keys.LastFrame();
  any = true;
}
}  // namespace

void RndTransAnim::FrameRange(float& start, float& end) {
  start = end = 0;
  bool any = false;
  Widen(TransKeys(), any, start, end);
  Widen(RotKeys(), any, start, end);
  Widen(ScaleKeys(), any, start, end);
}

float RndTransAnim::StartFrame() {
  float start, end;
  FrameRange(start, end);
  return start;
}

float RndTransAnim::EndFrame() {
  float start, end;
  FrameRange(start, end);
  return end;
}

DataNode RndTransAnim::OnSplice(DataArray* msg) {
  RndTransAnim* src = dynamic_cast<RndTransAnim*>(msg->GetObj(2));
  if (!src) {
    TheDebug.Notify(kNoticeRnd, "%s: splice needs a transform animation", Cvn::PathName(this));
    return DataNode(0);
  }
  SpliceKeys(src, this, msg->Float(3), msg->Float(4));
  return DataNode(0);
}

DataNode RndTransAnim::OnLinearize(DataArray* msg) {
  // Element 5 is not read: a range comes as elements 6 and 7.
  float start = 0, end = 0;
  if (msg->Size() >= 8) {
    start = msg->Float(6);
    end = msg->Float(7);
  }
  LinearizeKeys(this, msg->Float(2), msg->Float(3) * 0.0174533f, msg->Float(4), start, end);
  return DataNode(0);
}

BEGIN_HANDLERS(RndTransAnim)
  HANDLE(splice, OnSplice)
  HANDLE(linearize, OnLinearize)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
