// CharIKHand: the arm's solve, its stored form of every revision, copy and properties.
#include "character/CharIKHand.h"

#include <algorithm>
#include <cmath>

#include "character/CharLimbUtl.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Load branches on every revision up to this one, and refuses a higher one before reading anything
// past the first word.
const uint32_t kCharIKHandRev = 10;
}  // namespace

CharIKHand::CharIKHand()
    : mHand(this), mFinger(this), mTargets(this), mOrientation(true), mStretch(true), mScalable(false),
      mMoveElbow(true), mElbowSwing(0), mAlwaysIKElbow(false), mLengthsDirty(true), mInvLengthProduct(0),
      mLengthSquareSum(0), mConstrainWrist(false), mWristRadians(0), mLengthsValid(false),
      mReportedTargets(false) {}

void CharIKHand::SetHand(RndTransformable* hand) {
  mHand = hand;
  mLengthsDirty = true;
}

// A scalable arm is measured at every poll, since its bones may change length; others only after
// SetHand.
void CharIKHand::UpdateHand() {
  if (!mScalable && !mLengthsDirty) return;
  MeasureLengths();
  // Cleared after the measuring, because MeasureLengths reads the flag to decide whether to give
  // its notice.
  mLengthsDirty = false;
}

void CharIKHand::MeasureLengths() {
  if (!mHand) return;
  RndTransformable* elbow = mHand->TransParent();
  if (!elbow || !elbow->TransParent()) return;
  const float fore = Length(mHand->LocalXfm().v);
  const float upper = Length(elbow->LocalXfm().v);
  const float product = 2 * fore * upper;
  // Written as a negated test so that a NaN fails it too. The notice needs a dirty or previously
  // valid arm, so a scalable arm that stays bad does not repeat it at every poll.
  if (!(product > 0) || !std::isfinite(product)) {
    // An arm whose bones have no length cannot be bent to a reach; keep it as animated.
    if (mLengthsValid || mLengthsDirty) {
      TheDebug.Notify(kNoticeChar, "%s: a bone of the arm has no length; the arm is not solved", Cvn::PathName(this));
    }
    mLengthsValid = false;
    return;
  }
  // The parts of the law of cosines that do not depend on the target. Bones of 3 and 4 give a sum
  // of 25 and an inverse product of 1/24.
  mLengthSquareSum = fore * fore + upper * upper;
  mInvLengthProduct = 1 / product;
  mLengthsValid = true;
}

// Works in two stages: the elbow is bent until the hand is as far from the shoulder as the
// destination is, then the shoulder turns that hand onto the destination. Expects mDestination and
// the measured lengths to be set.
void CharIKHand::IKElbow(RndTransformable* elbow, RndTransformable* shoulder) {
  if (!elbow || !shoulder || !mLengthsValid) return;
  const Transform& sw = shoulder->WorldXfm();
  const Vector3 base = sw.v;
  const float c2 = DistanceSquared(base, mDestination);
  // Phi is the bend away from a straight arm. With bones of 3 and 4, a distance of 5 gives cosine
  // 0, a right angle, and 7 gives 1, a straight arm. The clamp keeps a farther destination at
  // straight and the root below real.
  const float cosPhi = std::clamp((c2 - mLengthSquareSum) * mInvLengthProduct, -1.0f, 1.0f);
  const float sinPhi = -std::sqrt(1 - cosPhi * cosPhi);
  Transform& el = elbow->DirtyLocalXfm();
  // The elbow becomes a pure hinge about its local Z axis, replacing its animated rotation. The
  // fixed sign of the sine makes it bend to the same side each time.
  el.m.Set(cosPhi, sinPhi, 0, -sinPhi, cosPhi, 0, 0, 0, 1);

  const Cvn::Matrix3 axes = shoulder->WorldXfm().m;
  Vector3 h, t;
  // Read after the bend, so this is where the hand now lies, in the shoulder's axes like the
  // destination beside it.
  MultiplyTranspose(mHand->WorldXfm().v - base, axes, h);
  MultiplyTranspose(mDestination - base, axes, t);
  if (mElbowSwing > 0) {
    const float hl = std::max(h.y * h.y + h.z * h.z, 16.0f);
    const float tl = std::max(t.y * t.y + t.z * t.z, 16.0f);
    // The sine of the angle between hand and destination around the shoulder's X axis, used
    // directly as radians. The floor of 16 damps it near that axis, where the angle is unsteady:
    // both 1 unit off it at right angles give 1/16 instead of 1.
    const float s = std::clamp((t.y * h.z - t.z * h.y) / std::sqrt(hl * tl), -mElbowSwing, mElbowSwing);
    const float c = std::cos(-s), sn = std::sin(-s);
    Transform& e = elbow->DirtyLocalXfm();
    for (int i = 0; i < 3; i++) {
      Vector3& r = e.m[i];
      const float y = r.y, z = r.z;
      r.y = y * c - z * sn;
      r.z = y * sn + z * c;
    }
    // The swing moved the hand, so its direction is taken again before the shoulder turns.
    MultiplyTranspose(mHand->WorldXfm().v - base, axes, h);
  }
  // A hand or destination on the shoulder gives no direction to turn toward.
  if (LengthSquared(h) == 0 || LengthSquared(t) == 0) return;
  Cvn::Quat q;
  MakeRotQuat(h, t, q);
  Cvn::Matrix3 turn;
  MakeRotMatrix(q, turn);
  Transform& sl = shoulder->DirtyLocalXfm();
  // The turn was found in the shoulder's own axes, so it goes on the left of the local matrix; the
  // other order would apply it in the parent's axes.
  Multiply(turn, sl.m, sl.m);
}

void CharIKHand::Poll() {
  if (!mHand || mTargets.empty()) return;
  UpdateHand();
  Solve();
}

// Goes from targets to a goal for the hand, from there to mDestination by weight, then solves the
// arm, places the hand and last limits the wrist. Each step reads world transforms left by the one
// before, so the order matters.
void CharIKHand::Solve() {
  float weight = EffectiveWeight();
  Vector3 targetPos;
  Cvn::Quat targetRot(0, 0, 0, 0);
  if (mTargets.size() == 1) {
    RndTransformable* t = mTargets.front();
    if (!t) return;
    const Transform& tw = t->WorldXfm();
    targetPos = tw.v;
    if (mOrientation) LimbOrthoQuat(tw.m, targetRot);
  } else {
    if (mTargets.size() > kMaxTargets && !mReportedTargets) {
      mReportedTargets = true;
      TheDebug.Notify(kNoticeChar, "%s: %d targets; only the first %d take part in the blend", Cvn::PathName(this),
                      mTargets.size(), kMaxTargets);
    }
    float weights[kMaxTargets];
    RndTransformable* used[kMaxTargets];
    int n = 0;
    float sum = 0;
    for (RndTransformable* t : mTargets) {
      if (n == kMaxTargets) break;
      if (!t) continue;
      used[n] = t;
      // Nearness is the length of the target's local position, its distance from its own parent.
      // At 12 units a target weighs 1 and at 24 a quarter; the floor keeps one at zero distance
      // finite.
      weights[n] = 144.0f / std::max(LengthSquared(t->LocalXfm().v), 0.001f);
      sum += weights[n];
      n++;
    }
    if (n == 0) return;
    // Distant targets fade the whole solve: two at 24 units sum to 0.5, which halves the weight
    // while each still has half of the blend.
    if (sum < 1) weight *= sum;
    const float inv = 1 / sum;
    for (int i = 0; i < n; i++) {
      const Transform& tw = used[i]->WorldXfm();
      const float share = weights[i] * inv;
      targetPos += tw.v * share;
      if (mOrientation) {
        Cvn::Quat q;
        LimbOrthoQuat(tw.m, q);
        // A quaternion and its negative are the same rotation, so one on the far side is added
        // negated; otherwise near-equal rotations could cancel out.
        const float k = Dot(q, targetRot) < 0 ? -share : share;
        targetRot.Set(targetRot.x + q.x * k, targetRot.y + q.y * k, targetRot.z + q.z * k, targetRot.w + q.w * k);
      }
    }
    if (mOrientation) Normalize(targetRot, targetRot);
  }

  if (mFinger) {
    Transform target;
    MakeRotMatrix(targetRot, target.m);
    target.v = targetPos;
    Transform fingerInv;
    // The goal so far is the finger's. Putting the hand's transform relative to the finger in
    // front of it gives the place the hand must take for the finger to land there.
    Invert(mFinger->WorldXfm(), fingerInv);
    Transform handToFinger;
    Multiply(mHand->WorldXfm(), fingerInv, handToFinger);
    Multiply(handToFinger, target, target);
    targetPos = target.v;
    targetRot.Set(target.m);
  }

  const Vector3 handPos = mHand->WorldXfm().v;
  if (weight == 0) {
    mDestination = handPos;
  } else if (weight == 1) {
    mDestination = targetPos;
  } else {
    mDestination = handPos + (targetPos - handPos) * weight;
  }

  RndTransformable* elbow = nullptr;
  RndTransformable* shoulder = nullptr;
  if (mMoveElbow) {
    elbow = mHand->TransParent();
    shoulder = elbow ? elbow->TransParent() : nullptr;
    // Without a shoulder there is no two-bone chain, so the hand is then placed directly.
    if (!shoulder) elbow = nullptr;
  }
  if (elbow && !mLengthsValid) return;
  // At weight 0 the destination is the hand's present place, so the always flag re-solves the
  // elbow and shoulder around a hand that has not been asked to move.
  if (weight != 0 || mAlwaysIKElbow) IKElbow(elbow, shoulder);

  if (weight != 0 && (!elbow || mOrientation || mStretch)) {
    Transform x = mHand->WorldXfm();
    // With stretch the hand is put on the destination even where the straight arm falls short;
    // without it, it stays where the arm carried it.
    if (!elbow || mStretch) x.v = mDestination;
    if (mOrientation) {
      Cvn::Quat rot = targetRot;
      if (weight < 1) {
        Cvn::Quat cur;
        cur.Set(x.m);
        Normalize(cur, cur);
        Interp(cur, targetRot, weight, rot);
      }
      MakeRotMatrix(rot, x.m);
    }
    mHand->SetWorldXfm(x);
  }

  // The wrist pivots about the finger, so without one there is nothing to keep in place.
  if (mConstrainWrist && weight > 0 && elbow && mFinger) {
    const Vector3 fingerPos = mFinger->WorldXfm().v;
    Vector3 e;
    Normalize(elbow->WorldXfm().m.x, e);
    Transform x = mHand->WorldXfm();
    Vector3 ax, ay;
    Normalize(x.m.x, ax);
    Normalize(x.m.y, ay);
    Vector3 az;
    Normalize(x.m.z, az);
    // Zero when the hand's Z axis is square to the fore-arm's X axis. An angle of 2.0 radians
    // gives about 0.43, and with a limit of 0.2 the hand turns back by about 0.23.
    const float d = std::acos(std::clamp(Dot(e, az), -1.0f, 1.0f)) - kHalfPi;
    if (std::fabs(d) > mWristRadians) {
      ax = LimbRotateAbout(ax, ay, d > 0 ? d - mWristRadians : d + mWristRadians);
      x.m.x = ax;
      x.m.y = ay;
      x.m.z = Cross(ax, ay);
      mHand->SetWorldXfm(x);
      // The hand was first set with its new rotation only, to see where that carries the finger.
      // Shifting it by the drift puts the finger back, and the arm is then solved again for the
      // shifted hand.
      x.v -= mFinger->WorldXfm().v - fingerPos;
      mHand->SetWorldXfm(x);
      mDestination = x.v;
      IKElbow(elbow, shoulder);
      // The arm recomputed first: a clean hand under a dirty elbow would miss the next pose's
      // dirty mark and keep this frame's place.
      (void)mHand->WorldXfm();
      // The second solve moved the hand along with its parents, so its transform is written once
      // more.
      mHand->SetWorldXfm(x);
    }
  }
}

// The bones appear in both lists because the solve starts from their animated pose and then
// overwrites it.
void CharIKHand::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mHand.Ptr());
  changedBy.push_back(mFinger.Ptr());
  for (RndTransformable* t : mTargets) changedBy.push_back(t);
  change.push_back(mHand.Ptr());
  change.push_back(mFinger.Ptr());
  if (mMoveElbow && mHand && mHand->TransParent()) {
    RndTransformable* elbow = mHand->TransParent();
    changedBy.push_back(elbow);
    change.push_back(elbow);
    if (RndTransformable* shoulder = elbow->TransParent()) {
      changedBy.push_back(shoulder);
      change.push_back(shoulder);
    }
  }
}

void CharIKHand::Save(BinStream& s) {
  s << kCharIKHandRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mHand << mFinger << mTargets;
  s << mOrientation << mStretch << mScalable << mMoveElbow << mElbowSwing << mAlwaysIKElbow << mConstrainWrist
    << mWristRadians;
}

void CharIKHand::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharIKHandRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharIKHandRev));
    return;
  }
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  // Held in a local until the end, where SetHand stores it and marks the lengths for measuring.
  RndTransformable* hand = ReadObjRef<RndTransformable>(s, this);
  if (rev >= 5) {
    s >> mFinger;
  } else {
    mFinger = nullptr;
  }
  if (rev >= 3) {
    s >> mTargets;
  } else {
    mTargets.clear();
    // Revisions before 3 store a single target instead of a list.
    if (RndTransformable* t = ReadObjRef<RndTransformable>(s, this)) mTargets.push_back(t);
  }
  s >> mOrientation >> mStretch;
  if (rev >= 2) {
    s >> mScalable;
  } else {
    mScalable = false;
  }
  if (rev >= 4) {
    s >> mMoveElbow;
  } else {
    mMoveElbow = true;
  }
  if (rev >= 6) {
    s >> mElbowSwing;
  } else {
    mElbowSwing = 0;
  }
  if (rev >= 7) s >> mAlwaysIKElbow;
  if (rev >= 8) s >> mConstrainWrist >> mWristRadians;
  // Only revision 9 carries this string and byte; they are skipped so that whatever follows is
  // read from the right place.
  if (rev == 9) {
    char skipped[128];
    s.ReadString(skipped, sizeof(skipped));
    uint8_t byte = 0;
    s >> byte;
  }
  SetHand(hand);
}

void CharIKHand::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharIKHand* h = dynamic_cast<const CharIKHand*>(from);
  if (!h) return;
  // The measured lengths are not copied; going through SetHand makes this object measure its own
  // at the next poll.
  SetHand(h->mHand);
  mFinger = h->mFinger.Ptr();
  mTargets = h->mTargets;
  mOrientation = h->mOrientation;
  mStretch = h->mStretch;
  mScalable = h->mScalable;
  mMoveElbow = h->mMoveElbow;
  mElbowSwing = h->mElbowSwing;
  mAlwaysIKElbow = h->mAlwaysIKElbow;
  mConstrainWrist = h->mConstrainWrist;
  mWristRadians = h->mWristRadians;
}

BEGIN_HANDLERS(CharIKHand)
  HANDLE_ACTION(measure_lengths, MeasureLengths())
  HANDLE_SUPERCLASS(CharWeightable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKHand)
  SYNC_PROP_SET(hand, static_cast<Cvn::Object*>(mHand.Ptr()), SetHand(PropSyncObj<RndTransformable>(_val)))
  SYNC_PROP(finger, mFinger)
  SYNC_PROP(targets, mTargets)
  SYNC_PROP(orientation, mOrientation)
  SYNC_PROP(stretch, mStretch)
  SYNC_PROP(scalable, mScalable)
  SYNC_PROP(move_elbow, mMoveElbow)
  SYNC_PROP(elbow_swing, mElbowSwing)
  SYNC_PROP(always_ik_elbow, mAlwaysIKElbow)
  SYNC_PROP(constrain_wrist, mConstrainWrist)
  SYNC_PROP(wrist_radians, mWristRadians)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
