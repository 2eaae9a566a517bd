// CharLookAt: the limit box, the per-frame turn and the stored form.
#include "character/CharLookAt.h"

#include <algorithm>
#include <cmath>

#include "character/CharInterest.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Poll turns the pivot so that the source points at the target: it finds the wanted direction in
// the world, brings it into the pivot's parent frame, clamps it to a box, eases it from the last
// direction, adds jitter and lag, and blends by weight. In that frame y is forward, x carries
// pitch and z yaw. SyncLimits derives the box from the four limits, so it has to run after a
// change to one of them, as it does in the setters, Load and Copy.
const uint32_t kCharLookAtRev = 5;
// Short of 90 so that the tangents in SyncLimits stay finite and the cosine above zero.
constexpr float kLookAtMaxAng = 80;
constexpr float kLookAtDegToRad = 0.0174532924f;
constexpr float kLookAtRadToDeg = 57.29578f;
// Serves twice: in mPrevDir.x it marks that no direction is held, and in the box it leaves forward
// without an upper limit.
constexpr float kLookAtNone = 1e30f;

float LookAtClampAngle(float a) { return std::clamp(a, -kLookAtMaxAng, kLookAtMaxAng); }
}  // namespace

CharLookAt::CharLookAt()
    : mSource(this),
      mPivot(this),
      mTarget(this),
      mHalfTime(0),
      mMinYaw(-80),
      mMaxYaw(80),
      mMinPitch(-80),
      mMaxPitch(80),
      mMinWeightYaw(-1),
      mMaxWeightYaw(-1),
      mWeightYawSpeed(10000),
      mAllowRoll(true),
      mShowRange(false),
      mSourceRadius(0),
      mJitterEnabled(false),
      mJitterPitch(0),
      mJitterYaw(0),
      mPrevDir(kLookAtNone, 0, 0),
      mYawWeight(1),
      mSmoothedForward(0, 0, 0),
      mClamped(false),
      mNoParentNoticed(false) {
  SyncLimits();
}

RndTransformable* CharLookAt::GetSource() const { return mSource ? mSource.Ptr() : mPivot.Ptr(); }

void CharLookAt::SetMinYaw(float d) { mMinYaw = d, SyncLimits(); }
void CharLookAt::SetMaxYaw(float d) { mMaxYaw = d, SyncLimits(); }
void CharLookAt::SetMinPitch(float d) { mMinPitch = d, SyncLimits(); }
void CharLookAt::SetMaxPitch(float d) { mMaxPitch = d, SyncLimits(); }

void CharLookAt::SyncLimits() {
  mMinYaw = LookAtClampAngle(mMinYaw);
  mMaxYaw = LookAtClampAngle(mMaxYaw);
  mMinPitch = LookAtClampAngle(mMinPitch);
  mMaxPitch = LookAtClampAngle(mMaxPitch);
  // The widest limit sets how far forward may shrink, and the side limits are measured at that
  // depth. With yaw ±60 and pitch ±30, k = cos 60° = 0.5: y is at least 0.5, z within ±0.866, x
  // within ±0.289.
  const float c = std::max({std::fabs(mMinYaw), std::fabs(mMaxYaw), std::fabs(mMinPitch), std::fabs(mMaxPitch)});
  const float k = std::cos(c * kLookAtDegToRad);
  mBoxMin.Set(k * std::tan(mMinPitch * kLookAtDegToRad), k, k * std::tan(mMinYaw * kLookAtDegToRad));
  mBoxMax.Set(k * std::tan(mMaxPitch * kLookAtDegToRad), kLookAtNone, k * std::tan(mMaxYaw * kLookAtDegToRad));
}

void CharLookAt::Enter() {
  // With no direction held, the next turn goes straight to the target instead of easing.
  mPrevDir.Set(kLookAtNone, 0, 0);
  RndPollable::Enter();
}

void CharLookAt::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(GetSource());
  changedBy.push_back(mTarget.Ptr());
  change.push_back(mPivot.Ptr());
}

void CharLookAt::Poll() {
  RndTransformable* s = GetSource();
  const float dt = TheTaskMgr.DeltaSeconds();
  if (!mTarget || !mPivot || !s || dt < 0) return;
  Vector3 d = mTarget->WorldXfm().v - s->WorldXfm().v;
  float w = EffectiveWeight();

  // A negative minimum, the default, turns the yaw weighting off.
  if (mMinWeightYaw >= 0) {
    Vector3 f;
    Normalize(s->WorldXfm().m.y, f);
    Vector3 flat = d;
    f.z = 0;
    flat.z = 0;
    const float len = Length(flat) * Length(f);
    // The clamp keeps rounding from pushing acos out of its domain. A target straight above has no
    // flat length and counts as yaw 0.
    const float yaw = len > 0 ? std::acos(std::clamp(Dot(f, flat) / len, -1.0f, 1.0f)) * kLookAtRadToDeg : 0;
    // With limits 30 and 90, a yaw of 60 gives 0.5. Equal limits make a step, avoiding a division
    // by zero.
    float k = mMaxWeightYaw == mMinWeightYaw ? (yaw <= mMinWeightYaw ? 1.0f : 0.0f)
                                             : std::clamp((mMaxWeightYaw - yaw) / (mMaxWeightYaw - mMinWeightYaw), 0.0f, 1.0f);
    // Only a rise is limited; a fall takes effect at once. From 0 towards 0.5 at speed 2 with a
    // step of 0.1 s, k becomes 0.2.
    if (k > mYawWeight) {
      if (dt <= 0) {
        k = mYawWeight;
      } else if ((k - mYawWeight) / dt > mWeightYawSpeed) {
        k = mYawWeight + mWeightYawSpeed * dt;
      }
    }
    w *= k;
    mYawWeight = k;
  }
  // Comes after the yaw weight is stored, so that weight keeps following the target while the
  // pivot is left alone.
  if (w == 0) return;

  Vector3 lag(0, 0, 0);
  if (mSourceRadius > 0) {
    const Vector3& fwd = s->WorldXfm().m.y;
    if (dt > 0) mSmoothedForward = mSmoothedForward + (fwd - mSmoothedForward) * 0.1f;
    lag = fwd - mSmoothedForward;
    const float r = mSourceRadius * kLookAtDegToRad;
    const float l = Length(lag);
    // The radius, in degrees, caps the lag as a length in radians, close to the angle for small
    // turns: 5 allows about 0.087.
    if (l > r) lag = lag * (r / l);
  }

  Vector3 a;
  if (s != mPivot.Ptr()) {
    // The pivot is first turned by the arc that brings the source's forward onto the target. A
    // source hanging under the pivot moves with it, so the offset is taken again and the remaining
    // arc is applied to the pivot's forward.
    Transform pw = mPivot->WorldXfm();
    Cvn::Quat q;
    MakeRotQuat(s->WorldXfm().m.y, d, q);
    Cvn::Matrix3 r, m;
    MakeRotMatrix(q, r);
    Multiply(pw.m, r, m);
    pw.m = m;
    mPivot->SetWorldXfm(pw);
    d = mTarget->WorldXfm().v - s->WorldXfm().v;
    MakeRotQuat(s->WorldXfm().m.y, d, q);
    Multiply(mPivot->WorldXfm().m.y, q, a);
  } else {
    Normalize(d, a);
  }

  // A pivot without a parent turns in the world's frame.
  RndTransformable* parent = mPivot->TransParent();
  Cvn::Matrix3 frame;
  frame.Identity();
  if (parent) {
    frame = parent->WorldXfm().m;
  } else if (!mNoParentNoticed) {
    mNoParentNoticed = true;
    TheDebug.Notify(kNoticeChar, "%s: the pivot %s has no parent; it turns in the world's frame", Cvn::PathName(this),
                    mPivot->Name());
  }
  // The transpose undoes the parent's rotation, taking the direction from the world into its
  // frame.
  MultiplyTranspose(a, frame, a);
  Normalize(a, a);

  const Vector3 before = a;
  a.x = std::clamp(a.x, mBoxMin.x, mBoxMax.x);
  // A target straight behind, (0, −1, 0), becomes (0, k, 0), which normalises to straight ahead.
  a.y = std::clamp(a.y, mBoxMin.y, mBoxMax.y);
  a.z = std::clamp(a.z, mBoxMin.z, mBoxMax.z);
  // Compared before normalising, which could alter an untouched direction by rounding.
  mClamped = !(a == before);
  Normalize(a, a);

  // The share of the way covered is dt / (dt + half time): a half time of 0.1 s at a step of 0.025
  // s covers a fifth.
  if (mPrevDir.x != kLookAtNone && mHalfTime != 0) a = mPrevDir + (a - mPrevDir) * (dt / (dt + mHalfTime));
  // Kept before jitter and lag are added, so neither feeds into the next poll's easing.
  mPrevDir = a;

  if (mJitterEnabled && dt > 0) {
    const float jy = CharGazeRand().Float(-mJitterYaw, mJitterYaw);
    const float jp = CharGazeRand().Float(-mJitterPitch, mJitterPitch);
    // Added after the clamp, so jitter can carry the direction past the box.
    a.x += jp * kLookAtDegToRad;
    a.z += jy * kLookAtDegToRad;
  }
  if (mSourceRadius > 0) {
    Vector3 o;
    MultiplyTranspose(lag, frame, o);
    a = a - o;
  }

  Transform& local = mPivot->DirtyLocalXfm();
  if (mAllowRoll) {
    // Turning by part of the shortest arc builds on the pivot's present rotation instead of
    // replacing it.
    Cvn::Quat q, id, part;
    MakeRotQuat(local.m.y, a, q);
    id.Reset();
    Interp(id, q, w, part);
    Cvn::Matrix3 r, m;
    MakeRotMatrix(part, r);
    Multiply(local.m, r, m);
    local.m = m;
  } else {
    Vector3 fwd = local.m.y + (a - local.m.y) * w;
    Normalize(fwd, fwd);
    Vector3 x;
    // The side rows are built anew from forward, dropping earlier roll. Straight ahead, (0, 1, 0),
    // gives x = (0, 0, 1) and z = (−1, 0, 0); a forward along the x axis would make the cross
    // product zero.
    Normalize(Cross(fwd, Vector3(-1, 0, 0)), x);
    local.m.x = x;
    local.m.y = fwd;
    local.m.z = Cross(x, fwd);
  }
}

void CharLookAt::Save(BinStream& s) {
  s << kCharLookAtRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mSource << mPivot << mTarget << mHalfTime << mMinYaw << mMaxYaw << mMinPitch << mMaxPitch << mMinWeightYaw
    << mMaxWeightYaw << mWeightYawSpeed << mAllowRoll << mJitterEnabled << mJitterPitch << mJitterYaw
    << mSourceRadius;
}

void CharLookAt::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  s >> mSource >> mPivot >> mTarget >> mHalfTime >> mMinYaw >> mMaxYaw >> mMinPitch >> mMaxPitch;
  // Older streams leave the yaw weighting as the object has it, whereas roll and jitter below fall
  // back to fixed values.
  if (rev >= 2) s >> mMinWeightYaw >> mMaxWeightYaw >> mWeightYawSpeed;
  if (rev >= 3) {
    s >> mAllowRoll;
  } else {
    mAllowRoll = true;
  }
  if (rev >= 4) {
    s >> mJitterEnabled >> mJitterPitch >> mJitterYaw;
  } else {
    mJitterEnabled = false;
    mJitterPitch = mJitterYaw = 0;
  }
  if (rev >= 5) s >> mSourceRadius;
  SyncLimits();
}

void CharLookAt::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  if (const CharLookAt* l = dynamic_cast<const CharLookAt*>(from)) {
    mSource = l->mSource.Ptr();
    mPivot = l->mPivot.Ptr();
    mTarget = l->mTarget.Ptr();
    mHalfTime = l->mHalfTime;
    mMinYaw = l->mMinYaw;
    mMaxYaw = l->mMaxYaw;
    mMinPitch = l->mMinPitch;
    mMaxPitch = l->mMaxPitch;
    mMinWeightYaw = l->mMinWeightYaw;
    mMaxWeightYaw = l->mMaxWeightYaw;
    mWeightYawSpeed = l->mWeightYawSpeed;
    mAllowRoll = l->mAllowRoll;
    mSourceRadius = l->mSourceRadius;
    mJitterEnabled = l->mJitterEnabled;
    mJitterYaw = l->mJitterYaw;
    mJitterPitch = l->mJitterPitch;
  }
  // The box is derived again from the copied limits; the held direction, yaw weight and smoothed
  // forward stay this object's own.
  SyncLimits();
}

// The four angle limits below are set through their setters so that the box follows.
BEGIN_HANDLERS(CharLookAt)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLookAt)
  SYNC_PROP(source, mSource)
  SYNC_PROP(pivot, mPivot)
  SYNC_PROP(target, mTarget)
  SYNC_PROP(half_time, mHalfTime)
  SYNC_PROP_SET(min_yaw, mMinYaw, SetMinYaw(_val.Float()))
  SYNC_PROP_SET(max_yaw, mMaxYaw, SetMaxYaw(_val.Float()))
  SYNC_PROP_SET(min_pitch, mMinPitch, SetMinPitch(_val.Float()))
  SYNC_PROP_SET(max_pitch, mMaxPitch, SetMaxPitch(_val.Float()))
  SYNC_PROP(min_weight_yaw, mMinWeightYaw)
  SYNC_PROP(max_weight_yaw, mMaxWeightYaw)
  SYNC_PROP(weight_yaw_speed, mWeightYawSpeed)
  SYNC_PROP(allow_roll, mAllowRoll)
  SYNC_PROP(show_range, mShowRange)
  SYNC_PROP(source_radius, mSourceRadius)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
