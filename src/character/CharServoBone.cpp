// CharServoBone: posing, the facing channels on the pelvis or the character, regulation towards
// a waypoint, and its stored form.
#include "character/CharServoBone.h"

#include <algorithm>

#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharDriver.h"
#include "character/CharUtl.h"
#include "character/Character.h"
#include "character/Waypoint.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Poses a character's bones and turns the clip's facing channels into movement. Poll first writes
// the pose, then either moves the pelvis by the absolute facing or moves the character by the
// per-frame delta, depending on mMoveSelf. When the character moves itself, Regulate then nudges
// it towards a waypoint. The facing pointers lead into this object's own channel storage and are
// looked up again whenever that is reallocated; the deltas are cleared after use so that they
// count once.
const uint32_t kCharServoBoneRev = 1;
}  // namespace

CharServoBone::CharServoBone()
    : mPelvis(nullptr),
      mFacingDeltaRotz(nullptr),
      mFacingDeltaPos(nullptr),
      mFacingRotz(nullptr),
      mFacingPos(nullptr),
      mMoveSelf(false),
      mDeltaChanged(false),
      mCharacter(nullptr),
      mRegulate(this),
      mOverrideClip(this),
      mOverrideBeat(0),
      mOverrideWaypoint(this) {
  mRegulateOffset.Set(0, 0, 0);
}

CharServoBone::~CharServoBone() {}

void CharServoBone::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  // Null when the directory is not a Character. The bones are still posed then, but the character
  // cannot be moved or regulated.
  mCharacter = dynamic_cast<Character*>(Dir());
}

void CharServoBone::ReallocateInternal() {
  CharBonesMeshes::ReallocateInternal();
  mFacingDeltaRotz = nullptr;
  mFacingRotz = nullptr;
  mFacingPos = nullptr;
  mPelvis = nullptr;
  mFacingDeltaPos = static_cast<Vector3*>(FindPtr(Symbol("bone_facing_delta.pos")));
  // The delta position channel decides whether there is facing at all: without it the other
  // pointers and the pelvis stay null, and Poll only poses.
  if (!mFacingDeltaPos) return;
  mFacingPos = static_cast<Vector3*>(FindPtr(Symbol("bone_facing.pos")));
  mPelvis = CharUtlFindBone("bone_pelvis", Dir());
  mFacingRotz = static_cast<float*>(FindPtr(Symbol("bone_facing.rotz")));
  mFacingDeltaRotz = static_cast<float*>(FindPtr(Symbol("bone_facing_delta.rotz")));
}

void CharServoBone::ZeroDeltas() {
  if (mFacingDeltaPos) mFacingDeltaPos->Set(0, 0, 0);
  if (mFacingDeltaRotz) *mFacingDeltaRotz = 0;
}

void CharServoBone::Enter() {
  ZeroDeltas();
  mRegulate = nullptr;
  // Each entry sets the mode afresh: the character moves itself exactly when the clip channels
  // include a facing delta.
  mMoveSelf = mFacingDeltaPos != nullptr;
  mDeltaChanged = false;
  RndPollable::Enter();
}

void CharServoBone::SetMoveSelf(bool on) {
  if (on == mMoveSelf) return;
  mMoveSelf = on;
  // Only a real change of mode raises the flag; the next Poll that can move something uses it to
  // switch over without a jump.
  mDeltaChanged = true;
}

void CharServoBone::Recenter() {
  if (mRegulate && mCharacter) mCharacter->Teleport(mRegulate);
}

void CharServoBone::PollDeps(std::list<Cvn::Object*>&, std::list<Cvn::Object*>& change) {
  StuffMeshes(change);
}

void CharServoBone::MoveToFacing(Transform& t) { CharMoveToFacing(t, mFacingRotz, mFacingPos); }

void CharServoBone::MoveToDeltaFacing(Transform& t) {
  // The offset is turned by the orientation t has before this frame's rotation is added, so
  // position must come before rotation.
  if (mFacingDeltaPos) {
    Vector3 d;
    Multiply(*mFacingDeltaPos, t.m, d);
    t.v.Set(t.v.x + d.x, t.v.y + d.y, t.v.z + d.z);
  }
  if (mFacingDeltaRotz) {
    Cvn::Matrix3 m;
    RotateAboutZ(t.m, *mFacingDeltaRotz, m);
    t.m = m;
    // The rotation accumulates frame after frame, so rounding errors are removed each time before
    // they can skew the matrix.
    CharOrthonormalize(t.m);
  }
}

void CharServoBone::Poll() {
  if (Meshes().empty()) return;
  // Must come first: the branches below read and adjust the pelvis pose written here.
  PoseMeshes();
  bool moved = false;
  // Moving needs the pelvis; moving the character needs one to sit in.
  if (mFacingDeltaPos && mPelvis) {
    moved = true;
    if (!mMoveSelf) {
      if (mDeltaChanged && mCharacter) {
        // Switching to a moving pelvis: t is the character advanced by the last delta and p is
        // where the pelvis stands with it. After the pelvis takes on its facing, the character is
        // set to inverse(pelvis) times p, so that pelvis times character is p again and the body
        // does not jump.
        Transform t = mCharacter->LocalXfm();
        MoveToDeltaFacing(t);
        Transform p;
        Multiply(mPelvis->LocalXfm(), t, p);
        MoveToFacing(mPelvis->DirtyLocalXfm());
        Transform inv;
        FastInvert(mPelvis->LocalXfm(), inv);
        Multiply(inv, p, mCharacter->DirtyLocalXfm());
      } else {
        MoveToFacing(mPelvis->DirtyLocalXfm());
      }
    } else if (mCharacter) {
      if (mDeltaChanged) {
        // Switching to a moving character: world is where the pelvis would stand with its facing
        // applied. The character is solved so that the pelvis reaches that place without the
        // facing, and later frames need only the deltas.
        Transform t = mPelvis->LocalXfm();
        MoveToFacing(t);
        Transform world;
        Multiply(t, mCharacter->LocalXfm(), world);
        Transform inv;
        FastInvert(mPelvis->LocalXfm(), inv);
        Multiply(inv, world, mCharacter->DirtyLocalXfm());
      } else {
        MoveToDeltaFacing(mCharacter->DirtyLocalXfm());
      }
      // Runs after the frame's own movement, because it predicts from the character's current
      // place.
      Regulate();
    }
  }
  // Without a delta channel or pelvis the switch was not carried out, so the flag stays up for a
  // later frame.
  if (moved) mDeltaChanged = false;
  ZeroDeltas();
}

void CharServoBone::RegulateOverride(CharClip* clip, float beat, Waypoint* waypoint, const char* bone) {
  mOverrideClip = clip;
  mOverrideBeat = beat;
  mOverrideWaypoint = waypoint;
  // The offset of an earlier override must not leak into this one; with no bone, or one not found,
  // the character's own position is regulated.
  mRegulateOffset.Set(0, 0, 0);
  if (bone && bone[0] && clip) {
    // Where the bone stands at that beat of the clip, in the clip's own space.
    const char* names[] = {bone, nullptr};
    ClipBonePredict predict(names, clip->GetResource(), clip->GetContext());
    if (RndTransformable* t = predict.Bone(0)) {
      predict.Predict(clip, beat);
      mRegulateOffset = t->WorldXfm().v;
    } else {
      TheDebug.Notify(kNoticeChar, "%s: no bone %s to regulate by in %s", Cvn::PathName(this), bone,
                      Cvn::PathName(clip));
    }
  }
}

void CharServoBone::Regulate() {
  if (!mRegulate && !mOverrideWaypoint) return;
  CharDriver* driver = mCharacter ? mCharacter->Driver() : nullptr;
  if (mOverrideWaypoint) {
    CharClipDriver* d = driver ? driver->FindClip(mOverrideClip.Ptr()) : nullptr;
    // The override lasts only as long as its clip is in the driver. Once the clip is gone the
    // override is dropped, and normal regulation can resume with the next call.
    if (!d) {
      mOverrideWaypoint = nullptr;
      return;
    }
    // The clip is queued but not yet the first one playing, so the override is kept and nothing is
    // corrected yet.
    if (d != driver->FirstPlaying()) return;
    // Beats left until the target beat. With the target at 8 and the clip at 5, db is 3 and the
    // convergence length is 2; once the beat is reached the override ends.
    const float db = mOverrideBeat - d->Beat();
    if (db > 0) {
      DoRegulate(mOverrideWaypoint, d, db, db / 1.5f);
    } else {
      mOverrideWaypoint = nullptr;
    }
    return;
  }
  if (!mCharacter) return;
  if (driver) {
    CharClipDriver* last = driver->Last();
    CharClipDriver* before = driver->Before(last);
    if (before && before->Delay() > 0 && last) {
      // The floor of 2 softens short delays: a delay of 6 converges over 4 beats, while 1.5 would
      // give 1 and uses 2 instead.
      DoRegulate(mRegulate, last, before->Delay(), std::max(before->Delay() / 1.5f, 2.0f));
    }
  }
  // mRegulate cannot be null here: the first test lets a null one through only with an override,
  // and that branch has returned.
  mRegulate->Constrain(mCharacter->DirtyLocalXfm());
}

void CharServoBone::DoRegulate(Waypoint* waypoint, CharClipDriver* driver, float beats, float converge) {
  if (!mCharacter || !waypoint || !driver || converge <= 0) return;
  Transform& m = mCharacter->DirtyLocalXfm();
  // Predicts where the clip will carry the character over the given beats, so that the correction
  // acts on the place of arrival, not on the present one.
  ClipPredict predict(driver->GetClip(), m.v, GetZAngle(m.m));
  predict.Predict(driver->Beat(), driver->Beat() + beats);
  // The share of the error removed in this poll: a step of 0.1 beat with converge at 2 removes a
  // twentieth.
  const float k = TheTaskMgr.DeltaBeat() / converge;
  const float a = predict.Angle();
  // The sine of a quarter turn plus a is the cosine of a.
  const float c = Sine(kHalfPi + a), s = Sine(a);
  const Vector3& p = predict.Pos();
  const Vector3& o = mRegulateOffset;
  // Turns the bone's offset by the predicted angle: at 90 degrees an offset of (1, 0, 0) adds (0,
  // 1, 0). The height is unaffected.
  const Vector3 target(p.x + o.x * c - o.y * s, p.y + o.x * s + o.y * c, p.z + o.z);
  Vector3 d;
  waypoint->ShapeDelta(target, d);
  m.v.Set(m.v.x + d.x * k, m.v.y + d.y * k, m.v.z + d.z * k);
  Cvn::Matrix3 r;
  RotateAboutZ(m.m, waypoint->ShapeDelta(a) * k, r);
  m.m = r;
}

void CharServoBone::Save(BinStream& s) {
  s << kCharServoBoneRev;
  // Just the object part is stored; the facing mode and waypoints are not, and Enter sets the mode
  // again.
  Cvn::Object::Save(s);
}

void CharServoBone::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
}

void CharServoBone::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  // The facing pointers are left out because they point into each servo's own storage.
  if (const CharServoBone* c = dynamic_cast<const CharServoBone*>(from)) mMoveSelf = c->mMoveSelf;
}

DataNode CharServoBone::OnRegulateOverride(DataArray* msg) {
  // The arguments start at index 2: clip, beat, waypoint and bone name. An empty name regulates
  // without an offset.
  RegulateOverride(dynamic_cast<CharClip*>(msg->GetObj(2)), msg->Float(3), dynamic_cast<Waypoint*>(msg->GetObj(4)),
                   msg->Str(5));
  return DataNode(0);
}

BEGIN_HANDLERS(CharServoBone)
  HANDLE(regulate_override, OnRegulateOverride)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharServoBone)
  SYNC_PROP_SET(move_self, mMoveSelf, SetMoveSelf(_val.Int() != 0))
  SYNC_PROP(delta_changed, mDeltaChanged)
  SYNC_PROP(regulate, mRegulate)
  if (CharBonesMeshes::SyncProperty(_val, _prop, _i, _op)) return true;
END_PROPSYNCS
