// CharSleeve: the swing of the sleeve and the top sleeve, and the stored form.
#include "character/CharSleeve.h"

#include <cmath>

#include "character/CharUtl.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Each poll carries a point mass on from its last two positions by inertia and gravity, pulls it
// back towards the arm, holds it inside hard limits and writes the result as the sleeve's world
// transform. mPos, mLastPos and mLastDt take the motion from one poll to the next, and a teleport
// of the character restarts them. The stored form and Copy cover the settings, not this state.
const uint32_t kCharSleeveRev = 0;
constexpr float kSleeveGravity = -3.85827f;

// The bone's world transform: z pointing back at the arm along -e, y across it, at the arm's
// scale.
void SleeveOrient(RndTransformable* bone, const Vector3& e, const Vector3& px, const Vector3& at, float scale) {
  Transform t;
  Normalize(-e, t.m.z);
  Normalize(Cross(-e, px), t.m.y);
  // With y across the arm, this leaves x as the part of px at right angles to e.
  t.m.x = Cross(t.m.y, t.m.z);
  t.m.x *= scale, t.m.y *= scale, t.m.z *= scale;
  t.v = at;
  bone->SetWorldXfm(t);
}

// The direction of v at length l; a zero v stays zero.
Vector3 SleeveAtLength(const Vector3& v, float l) {
  Vector3 n;
  Normalize(v, n);
  return n * l;
}
}  // namespace

// With the range and both length allowances at 0, the clamps in Poll keep the sleeve exactly at
// its rest distance, in the plane across the arm.
CharSleeve::CharSleeve()
    : mSleeve(this),
      mTopSleeve(this),
      mLastDt(0),
      mInertia(0.5f),
      mGravity(1),
      mRange(0),
      mNegLength(0),
      mPosLength(0),
      mStiffness(0.02f),
      mCharacter(this) {}

void CharSleeve::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  // Null when the directory is no Character; Poll then sees no teleports.
  mCharacter = dynamic_cast<Character*>(dir);
}

void CharSleeve::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  if (!mSleeve) return;
  changedBy.push_back(mSleeve->TransParent());
  change.push_back(mSleeve.Ptr());
  change.push_back(mTopSleeve.Ptr());
}

void CharSleeve::Poll() {
  if (!mSleeve) return;
  RndTransformable* parent = mSleeve->TransParent();
  if (!parent) return;
  const Transform& pw = parent->WorldXfm();
  // Lengths are the arm's own: under a scaled parent (a band in its own units) they scale.
  float scale = Length(pw.m.x);
  // The negated test sends NaN to 1 as well as zero, since px divides by this.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const Vector3 px = pw.m.x * (1 / scale), pv = pw.v;
  const float r = std::fabs(mSleeve->LocalXfm().v.z) * scale;
  const float range = mRange * scale, negLength = mNegLength * scale, posLength = mPosLength * scale;
  const float dt = TheTaskMgr.DeltaSeconds();
  const float g = kSleeveGravity * mGravity * 60 * dt * dt * scale;
  // Like g, this grows with the square of the frame time: stiffness 0.02 gives 0.02 at 60 frames a
  // second and 1 - 0.98^4 = 0.078 at 30.
  const float k = 1 - std::pow(1 - mStiffness, (60 * dt) * (60 * dt));

  const bool reset = mCharacter && mCharacter->Teleported();
  if (reset) {
    Vector3 d(0, 0, -(r + posLength));
    const float s = Dot(d, px);
    const float cs = CharUtlClamp(s, -range, range);
    d += px * (cs - s);
    const Vector3 c = pv + px * cs;
    // Starts the point at full length, hanging down from the sleeve's present position, so that
    // the jump itself adds no swing.
    mPos = c + SleeveAtLength(mSleeve->WorldXfm().v + d - c, r + posLength);
    mLastPos = mPos;
    mLastDt = 0;
  }

  Vector3 p = mPos;
  // The last step is rescaled to this frame's length: inertia 0.5 after 1/60 s, now 1/30 s,
  // repeats it whole. A zero dt on either side drops it.
  if (mLastDt > 0 && dt > 0) p += (mPos - mLastPos) * (mInertia * dt / mLastDt);
  p.z += g;

  Vector3 e = p - pv;
  const float s = Dot(e, px);
  const float s2 = CharUtlClamp(s * (1 - k), -range, range);
  e += px * (s2 - s);

  const float l = Length(e);
  // With r 10, posLength 1 and k 0.02, a length of 12 eases to 11.96 and is then cut to 11.
  const float l2 = CharUtlClamp(l + k * (r - l), r - negLength, r + posLength);
  e = SleeveAtLength(e, l2);

  SleeveOrient(mSleeve, e, px, pv + e, scale);
  // After a reset both positions are equal, so the next poll starts without speed.
  mLastPos = reset ? pv + e : mPos;
  mLastDt = dt;
  mPos = pv + e;

  if (mTopSleeve) {
    const Vector3 top = e - px * Dot(e, px);
    SleeveOrient(mTopSleeve, top, px, pv + top, scale);
  }
}

void CharSleeve::Save(BinStream& s) {
  s << kCharSleeveRev;
  Cvn::Object::Save(s);
  // Load must read in this same order, which is not that of the members.
  s << mSleeve << mTopSleeve << mInertia << mGravity << mStiffness << mRange << mNegLength << mPosLength;
}

void CharSleeve::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  s >> mSleeve >> mTopSleeve >> mInertia >> mGravity >> mStiffness >> mRange >> mNegLength >> mPosLength;
}

void CharSleeve::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharSleeve* c = dynamic_cast<const CharSleeve*>(from)) {
    mSleeve = c->mSleeve.Ptr();
    mTopSleeve = c->mTopSleeve.Ptr();
    mInertia = c->mInertia;
    mGravity = c->mGravity;
    mStiffness = c->mStiffness;
    mRange = c->mRange;
    mNegLength = c->mNegLength;
    mPosLength = c->mPosLength;
  }
}

BEGIN_HANDLERS(CharSleeve)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharSleeve)
  SYNC_PROP(sleeve, mSleeve)
  SYNC_PROP(top_sleeve, mTopSleeve)
  SYNC_PROP(inertia, mInertia)
  SYNC_PROP(gravity, mGravity)
  SYNC_PROP(stiffness, mStiffness)
  SYNC_PROP(range, mRange)
  SYNC_PROP(neg_length, mNegLength)
  SYNC_PROP(pos_length, mPosLength)
END_PROPSYNCS
