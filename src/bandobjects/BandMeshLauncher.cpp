// BandMeshLauncher: live copies of transform animations on a multi-mesh, particle bursts with
// fixed overrides, and the stored forms of revisions 0 and 1.
#include "bandobjects/BandMeshLauncher.h"

#include "bandobjects/MeterUtl.h"
#include "math/Trig.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/TransAnim.h"
#include "script/PropSync.h"

namespace {
// Save writes this number first and Load accepts nothing above it. A new field needs a higher
// number here and a matching test in Load, or older data would be read out of step.
const int32_t kMeshLauncherRev = 1;

// Takes one stored byte and treats any non-zero value as true. Save writes its flags as uint8_t,
// so each one has to come back through a one-byte read to keep the following float or colour
// aligned.
void MeshLauncherRead(BinStream& s, bool& flag) {
  uint8_t b = 0;
  s >> b;
  flag = b != 0;
}
}  // namespace

BandMeshLauncher::MeshInstance::MeshInstance(Cvn::Object* owner, RndTransAnim* a, RndTransformable* s)
    : anim(owner, a), space(owner, s), frame(0) {}

// A copy without an animation returns before the space is looked at, so it sits at the world
// origin even when a space is set. Otherwise the space's world transform is read afresh on each
// call, and a copy follows a space that moves after the launch.
void BandMeshLauncher::MeshInstance::Xfm(Transform& out) const {
  out.Reset();
  if (!anim) return;
  anim->MakeTransform(frame, out, true, 1.0f);
  if (space) Multiply(out, space->WorldXfm(), out);
}

// The clock starts at the present song time, so the first Poll counts only the time since
// construction. Started at 0 instead, a launcher made 60 seconds into a song would begin with a
// step of 1800 frames.
BandMeshLauncher::BandMeshLauncher()
    : mMultiMesh(this),
      mPart(this),
      mTrans(this),
      mNumParts(0),
      mUseLife(false),
      mLife(0),
      mUseSpeed(false),
      mSpeed(0),
      mUseSize(false),
      mSize(0),
      mUseDeltaSize(false),
      mDeltaSize(0),
      mUseStartColor(false),
      mStartColor(1, 1, 1, 1),
      mUseMidColor(false),
      mMidColor(1, 1, 1, 1),
      mUseEndColor(false),
      mEndColor(1, 1, 1, 1),
      mUseEmitDirection(false),
      mPitchLow(0),
      mPitchHigh(0),
      mYawLow(0),
      mYawHigh(0),
      mLastSeconds(MeterSongSeconds()) {}

BandMeshLauncher::~BandMeshLauncher() {}

// The new copy starts at frame 0. Rebuilding at once puts it on the multi-mesh without waiting for
// the next Poll. A null animation is accepted here, and the next UpdateFrames drops that entry.
void BandMeshLauncher::Launch(RndTransAnim* anim, RndTransformable* space) {
  mInstances.emplace_back(this, anim, space);
  ConstructTransforms();
}

// Ages each copy, then drops those that are past their end or have no animation. The test is
// strictly greater: with an end frame of 30, a copy at 29 stepped by 1 stays at 30, and the next
// forward step removes it.
void BandMeshLauncher::UpdateFrames(float deltaFrames) {
  for (auto it = mInstances.begin(); it != mInstances.end();) {
    it->frame += deltaFrames;
    if (!it->anim || it->frame > it->anim->EndFrame()) {
      // Erasing returns the following element, so the iterator is advanced only in the other
      // branch. Doing both would skip a copy.
      it = mInstances.erase(it);
    } else {
      ++it;
    }
  }
}

// Clears the multi-mesh's whole instance list and refills it from the live copies, so instances
// put there by other code do not outlast this call. Without a multi-mesh it does nothing, though
// UpdateFrames still ages the copies.
void BandMeshLauncher::ConstructTransforms() {
  if (!mMultiMesh) return;
  RndMultiMesh::InstanceList& list = mMultiMesh->mInstances;
  list.clear();
  for (const MeshInstance& m : mInstances) {
    Transform xfm;
    m.Xfm(xfm);
    list.push_back(RndMultiMesh::Instance(xfm));
  }
}

void BandMeshLauncher::Poll() {
  const float now = MeterSongSeconds();
  // Turns song seconds into frames at 30 a second: 0.5 seconds since the last poll gives 15
  // frames. A clock that stands still gives 0, and the copies hold their pose. The old time has to
  // be used before the next line replaces it.
  UpdateFrames(30 * (now - mLastSeconds));
  mLastSeconds = now;
  // Comes after the ageing, so copies that have just run out are already gone from the rebuilt
  // list.
  ConstructTransforms();
}

// Applies the chosen overrides, emits, then puts the emission box back. Only the box is restored:
// life, speed, sizes, colours and angles stay on the particle system after the burst, and a
// setting whose use flag is off keeps whatever the system already had.
void BandMeshLauncher::LaunchParticles() {
  if (!mPart) return;
  RndParticleSys* p = mPart;
  // Taken by value, so the unshifted corners survive the changes below. Without the restore at the
  // end, the offset would add up with each burst.
  const Vector3 box1 = p->mBoxExtent1, box2 = p->mBoxExtent2;
  if (mTrans) {
    const Vector3 to = mTrans->WorldXfm().v;
    const Vector3 from = p->WorldXfm().v;
    // Only the positions count, not rotation or scale. With the system at x = 2 and the target at
    // x = 10 the offset is 8, so a box corner at x = 1 moves to 9.
    const Vector3 offset(to.x - from.x, to.y - from.y, to.z - from.z);
    p->mBoxExtent1.Set(box1.x + offset.x, box1.y + offset.y, box1.z + offset.z);
    p->mBoxExtent2.Set(box2.x + offset.x, box2.y + offset.y, box2.z + offset.z);
  }
  // Passing the same number as low and high shrinks the range to a single value. The overrides
  // down to the end colour all work this way.
  if (mUseLife) p->SetLife(mLife, mLife);
  if (mUseSpeed) p->SetSpeed(mSpeed, mSpeed);
  if (mUseSize) p->SetStartSize(mSize, mSize);
  if (mUseDeltaSize) p->mDeltaSize.Set(mDeltaSize, mDeltaSize);
  if (mUseStartColor) p->SetStartColor(mStartColor, mStartColor);
  if (mUseMidColor) p->mMidColorLow = p->mMidColorHigh = mMidColor;
  if (mUseEndColor) p->SetEndColor(mEndColor, mEndColor);
  if (mUseEmitDirection) {
    // The stored pitch and yaw limits are in degrees and are converted here, so 90 becomes about
    // 1.571. Unlike the values above, they keep separate low and high ends.
    const float toRad = kPi / 180;
    p->mPitch.Set(mPitchLow * toRad, mPitchHigh * toRad);
    p->mYaw.Set(mYawLow * toRad, mYawHigh * toRad);
  }
  // Has to stay between the overrides and the restore, since the shifted box is in place only
  // until the next line.
  p->ExplicitParticles(mNumParts, true);
  p->mBoxExtent1 = box1;
  p->mBoxExtent2 = box2;
}

DataNode BandMeshLauncher::OnLaunch(DataArray* msg) {
  // Arguments begin at index 2. An absent argument or an object of another class becomes null,
  // which Launch accepts.
  RndTransAnim* anim = msg->Size() > 2 ? dynamic_cast<RndTransAnim*>(msg->GetObj(2)) : nullptr;
  RndTransformable* space = msg->Size() > 3 ? dynamic_cast<RndTransformable*>(msg->GetObj(3)) : nullptr;
  Launch(anim, space);
  return DataNode(0);
}

BEGIN_HANDLERS(BandMeshLauncher)
  HANDLE(launch, OnLaunch)
  HANDLE_ACTION(launch_particles, LaunchParticles())
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BandMeshLauncher)
  SYNC_SUPERCLASS(Cvn::Object)
  SYNC_PROP(multi_mesh, mMultiMesh)
  SYNC_PROP(part, mPart)
  SYNC_PROP(trans, mTrans)
  SYNC_PROP(num_parts, mNumParts)
  SYNC_PROP(use_life, mUseLife)
  SYNC_PROP(life, mLife)
  SYNC_PROP(use_speed, mUseSpeed)
  SYNC_PROP(speed, mSpeed)
  SYNC_PROP(use_size, mUseSize)
  SYNC_PROP(size, mSize)
  SYNC_PROP(use_delta_size, mUseDeltaSize)
  SYNC_PROP(delta_size, mDeltaSize)
  SYNC_PROP(use_start_color, mUseStartColor)
  SYNC_PROP(start_color, mStartColor)
  SYNC_PROP(start_alpha, mStartColor.a)
  SYNC_PROP(use_mid_color, mUseMidColor)
  SYNC_PROP(mid_color, mMidColor)
  SYNC_PROP(mid_alpha, mMidColor.a)
  SYNC_PROP(use_end_color, mUseEndColor)
  SYNC_PROP(end_color, mEndColor)
  SYNC_PROP(end_alpha, mEndColor.a)
  SYNC_PROP(use_emit_direction, mUseEmitDirection)
  SYNC_PROP(pitch_low, mPitchLow)
  SYNC_PROP(pitch_high, mPitchHigh)
  SYNC_PROP(yaw_low, mYawLow)
  SYNC_PROP(yaw_high, mYawHigh)
END_PROPSYNCS

void BandMeshLauncher::Copy(const Cvn::Object* from, CopyType type) {
  // The object part twice, as the stored form has it twice.
  Cvn::Object::Copy(from, type);
  Cvn::Object::Copy(from, type);
  // The cast comes after the object part, so a source of another class still passes on that much.
  // The live copies and the clock are not copied; this launcher goes on with its own.
  const BandMeshLauncher* l = dynamic_cast<const BandMeshLauncher*>(from);
  if (!l) return;
  mMultiMesh = l->mMultiMesh.Ptr();
  mPart = l->mPart.Ptr();
  mTrans = l->mTrans.Ptr();
  mNumParts = l->mNumParts;
  mUseLife = l->mUseLife;
  mLife = l->mLife;
  mUseSpeed = l->mUseSpeed;
  mSpeed = l->mSpeed;
  mUseSize = l->mUseSize;
  mSize = l->mSize;
  mUseDeltaSize = l->mUseDeltaSize;
  mDeltaSize = l->mDeltaSize;
  mUseStartColor = l->mUseStartColor;
  mStartColor = l->mStartColor;
  mUseMidColor = l->mUseMidColor;
  mMidColor = l->mMidColor;
  mUseEndColor = l->mUseEndColor;
  mEndColor = l->mEndColor;
  mUseEmitDirection = l->mUseEmitDirection;
  mPitchLow = l->mPitchLow;
  mPitchHigh = l->mPitchHigh;
  mYawLow = l->mYawLow;
  mYawHigh = l->mYawHigh;
}

// The order and widths here are a contract with Load: each flag comes straight before its value,
// and the count is forced to 32 bits. Any change has to be made in both.
void BandMeshLauncher::Save(BinStream& s) {
  s << kMeshLauncherRev;
  Cvn::Object::Save(s);
  Cvn::Object::Save(s);
  s << mMultiMesh << mPart << mTrans << int32_t(mNumParts);
  s << uint8_t(mUseLife) << mLife << uint8_t(mUseSpeed) << mSpeed << uint8_t(mUseSize) << mSize
    << uint8_t(mUseDeltaSize) << mDeltaSize;
  s << uint8_t(mUseStartColor) << mStartColor << uint8_t(mUseMidColor) << mMidColor << uint8_t(mUseEndColor)
    << mEndColor;
  s << uint8_t(mUseEmitDirection) << mPitchLow << mPitchHigh << mYawLow << mYawHigh;
}

void BandMeshLauncher::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision returns with only the number read, leaving all fields as they were.
  if (!MeterRevOk(s, this, "BandMeshLauncher", rev, 0, kMeshLauncherRev)) return;
  Cvn::Object::Load(s);
  Cvn::Object::Load(s);
  s >> mMultiMesh;
  // For revision 0 the particle settings keep the values they already had, which are the
  // constructor's on a fresh object.
  if (rev < 1) return;
  int32_t num = 0;
  s >> mPart >> mTrans >> num;
  mNumParts = num;
  MeshLauncherRead(s, mUseLife);
  s >> mLife;
  MeshLauncherRead(s, mUseSpeed);
  s >> mSpeed;
  MeshLauncherRead(s, mUseSize);
  s >> mSize;
  MeshLauncherRead(s, mUseDeltaSize);
  s >> mDeltaSize;
  MeshLauncherRead(s, mUseStartColor);
  s >> mStartColor;
  MeshLauncherRead(s, mUseMidColor);
  s >> mMidColor;
  MeshLauncherRead(s, mUseEndColor);
  s >> mEndColor;
  MeshLauncherRead(s, mUseEmitDirection);
  s >> mPitchLow >> mPitchHigh >> mYawLow >> mYawHigh;
}
