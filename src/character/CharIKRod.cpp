// CharIKRod: the rod's frame, the captured offset and the stored form.
#include "character/CharIKRod.h"

#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Carries a transform along with a frame built between two ends. ComputeRod builds the frame and
// FrameUsable vets it for both users: SyncBones stores the held transform relative to the frame,
// and Poll multiplies that offset back onto the current frame. A capture therefore has to come
// before Poll can hold the transform where it was placed.
const uint32_t kCharIKRodRev = 2;
}  // namespace

CharIKRod::CharIKRod()
    : mLeftEnd(this), mRightEnd(this), mDestPos(0.5f), mSideAxis(this), mVertical(false), mDest(this),
      mReported(false) {
  mOffset.Reset();
}

// All four values are stored before the one capture. SetSideAxis and SetVertical capture nothing,
// so call them first or follow them with SyncBones.
void CharIKRod::Set(RndTransformable* left, RndTransformable* right, RndTransformable* dest, float destPos) {
  mLeftEnd = left;
  mRightEnd = right;
  mDest = dest;
  mDestPos = destPos;
  SyncBones();
}

bool CharIKRod::ComputeRod(Transform& frame) {
  if (!mDest || !mLeftEnd || !mRightEnd) return false;
  const Transform& l = mLeftEnd->WorldXfm();
  const Transform& r = mRightEnd->WorldXfm();
  Vector3 x;
  Interp(l.v, r.v, mDestPos, frame.v);
  if (mVertical) {
    x.Set(0, 0, -1);
  } else {
    Vector3 blended;
    Interp(l.m.x, r.m.x, mDestPos, blended);
    Normalize(blended, x);
  }
  // Only the direction of side matters, and only its part at right angles to x, which becomes the
  // frame's z.
  const Vector3 side = mSideAxis ? mSideAxis->WorldXfm().m.z : l.v - r.v;
  Vector3 y;
  Normalize(Cross(side, x), y);
  // Vertical, with the left end 2 units along x from the right: x is (0, 0, -1), side (2, 0, 0), y
  // (0, 1, 0) and z (1, 0, 0). As x and y are perpendicular unit vectors, z needs no normalising.
  frame.m.x = x;
  frame.m.y = y;
  frame.m.z = Cross(x, y);
  return true;
}

// Ends at one place without a side axis, or an end's x axis along the side, leave the frame no
// y axis: nothing can be held on it.
bool CharIKRod::FrameUsable(const Transform& frame) {
  // A NaN fails this test too, since it does not compare greater than 0. Success rearms the
  // notice, so a lasting fault is reported once and not every frame.
  if (LengthSquared(frame.m.x) > 0 && LengthSquared(frame.m.y) > 0) {
    mReported = false;
    return true;
  }
  if (!mReported) {
    mReported = true;
    TheDebug.Notify(kNoticeChar, "%s: the rod's ends give it no direction; the held transform stays as it is",
                    Cvn::PathName(this));
  }
  return false;
}

void CharIKRod::SyncBones() {
  Transform frame;
  if (!ComputeRod(frame) || !FrameUsable(frame)) return;
  // The offset is the held transform times the inverse frame, so offset times the same frame gives
  // the held transform back.
  Transform inv;
  Invert(frame, inv);
  Multiply(mDest->WorldXfm(), inv, mOffset);
}

void CharIKRod::Poll() {
  Transform frame;
  if (!ComputeRod(frame) || !FrameUsable(frame)) return;
  Transform world;
  Multiply(mOffset, frame, world);
  // Its parents recomputed first, so that their next change still reaches it.
  (void)mDest->WorldXfm();
  mDest->SetWorldXfm(world);
}

void CharIKRod::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mLeftEnd.Ptr());
  changedBy.push_back(mRightEnd.Ptr());
  changedBy.push_back(mSideAxis.Ptr());
  change.push_back(mDest.Ptr());
}

void CharIKRod::Save(BinStream& s) {
  s << kCharIKRodRev;
  Cvn::Object::Save(s);
  s << mLeftEnd << mRightEnd << mDestPos << mSideAxis << mVertical << mDest << mOffset;
}

void CharIKRod::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  s >> mLeftEnd >> mRightEnd >> mDestPos >> mSideAxis >> mVertical >> mDest >> mOffset;
}

void CharIKRod::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharIKRod* r = dynamic_cast<const CharIKRod*>(from);
  if (!r) return;
  mLeftEnd = r->mLeftEnd.Ptr();
  mRightEnd = r->mRightEnd.Ptr();
  mDestPos = r->mDestPos;
  mSideAxis = r->mSideAxis.Ptr();
  mVertical = r->mVertical;
  mDest = r->mDest.Ptr();
  // The offset is taken as it is, without a new capture, as it is in Load.
  mOffset = r->mOffset;
}

// Each property below is tied to SyncBones, so that an edit recaptures the offset and the held
// transform does not jump on the next Poll.
BEGIN_HANDLERS(CharIKRod)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKRod)
  SYNC_PROP_MODIFY(left_end, mLeftEnd, SyncBones())
  SYNC_PROP_MODIFY(right_end, mRightEnd, SyncBones())
  SYNC_PROP_MODIFY(dest_pos, mDestPos, SyncBones())
  SYNC_PROP_MODIFY(side_axis, mSideAxis, SyncBones())
  SYNC_PROP_MODIFY(vertical, mVertical, SyncBones())
  SYNC_PROP_MODIFY(dest, mDest, SyncBones())
END_PROPSYNCS
