// ShotTarget and CamShotFrame: resolving targets, the keyframe record of every revision, and the
// evaluation of a keyframe into a camera placement.
#include "world/CamShotFrame.h"

#include <algorithm>
#include <cmath>

#include "math/Rot.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "world/CamShot.h"

namespace {
// Save writes this number ahead of each target. Load reads it back only to keep the stream in step
// and branches on nothing.
const int32_t kShotTargetRev = 42;
const float kDegToRad = 0.01745329f;
const float kRadToDeg = 57.29578f;

// Aims xfm's y axis from its position at the point, with its z axis as the up hint.
void CamShotFrameAim(Transform& xfm, const Vector3& at) {
  // The old z axis must be read before it is overwritten. It is rebuilt from x and y at the end,
  // so the three axes stay perpendicular even when the hint is not square to the view.
  Vector3 y, x, z;
  Normalize(at - xfm.v, y);
  Normalize(Cross(y, xfm.m.z), x);
  z = Cross(x, y);
  xfm.m.x = x;
  xfm.m.y = y;
  xfm.m.z = z;
}

// The camera-space move that puts a point at distance d on screen at the offset.
Vector3 CamShotFrameScreenShift(RndCam* cam, const Vector2& offset, float d) {
  // The shift grows with distance and shrinks with the projection scale. An offset.x of 0.5 at
  // distance 10 with px = 2 gives -2.5, so the camera slides left and the point appears to the
  // right. A zero scale gives no shift on that axis instead of a division by zero.
  const Transform& p = cam->LocalProjectXfm();
  float px = p.m.x.x, pz = p.m.z.y;
  return Vector3(px != 0 ? -offset.x * d / px : 0, 0, pz != 0 ? offset.y * d / pz : 0);
}

float CamShotFrameLerp(float a, float b, float t) {
  float out;
  Interp(a, b, t, out);
  return out;
}
}  // namespace

// ---- ShotTarget ------------------------------------------------------------------------------

ShotTarget::ShotTarget(Cvn::Object* owner) : mEntity(owner) {}

// Binds the copied reference to the new owner instead of the owner held by the other target.
ShotTarget::ShotTarget(Cvn::Object* owner, const ShotTarget& other)
    : mEntity(owner, other.mEntity.Ptr()), mSubPart(other.mSubPart) {}

ShotTarget& ShotTarget::operator=(const ShotTarget& other) {
  mEntity = other.mEntity.Ptr();
  mSubPart = other.mSubPart;
  return *this;
}

// The sub-part is looked up by name on each call and matters only when the entity is a directory;
// other entities are returned as they are. The result is null without an entity, or when the named
// object is not an RndTransformable.
RndTransformable* ShotTarget::Resolve() const {
  RndTransformable* e = mEntity;
  if (!e || mSubPart.Null()) return e;
  if (ObjectDir* dir = dynamic_cast<ObjectDir*>(e)) {
    return dynamic_cast<RndTransformable*>(dir->FindObject(mSubPart.Str(), false));
  }
  return e;
}

// Null here means that no sub-part is named, so the entity itself is not passed off as a part.
RndTransformable* ShotTarget::GetPart() const { return mSubPart.Null() ? nullptr : Resolve(); }

// Only the name is kept, so the part is found again through whatever entity is set at the time of
// Resolve.
void ShotTarget::SetPart(RndTransformable* part) { mSubPart = part ? Symbol(part->Name()) : Symbol(); }

// The old sub-part named something inside the old entity, so it is dropped. Set the entity first
// and the part after it.
void ShotTarget::SetEntity(RndTransformable* entity) {
  mSubPart = Symbol();
  mEntity = entity;
}

void ShotTarget::Save(BinStream& s) const { s << kShotTargetRev << mEntity << mSubPart; }

// Fails only when a name was stored but no RndTransformable was found for it; an empty name is a
// valid empty target. The sub-part is read in either case, so the stream stays aligned for what
// follows.
bool ShotTarget::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  char name[128];
  Cvn::Object* o = ReadObjRefName(s, mEntity.Owner(), name);
  mEntity = dynamic_cast<RndTransformable*>(o);
  s >> mSubPart;
  return !name[0] || mEntity;
}

bool PropSync(ShotTarget& t, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  // Both properties are leaves, so longer paths and non-scalar operations are refused.
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kEntity("entity"), kSubpart("subpart");
  if (s == kEntity) {
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(t.Entity()));
    } else {
      t.SetEntity(dynamic_cast<RndTransformable*>(val.GetObj()));
    }
    return true;
  }
  if (s == kSubpart) {
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(t.GetPart()));
    } else {
      t.SetPart(dynamic_cast<RndTransformable*>(val.GetObj()));
    }
    return true;
  }
  return false;
}

// ---- Keyframes -------------------------------------------------------------------------------

CamShotFrame::CamShotFrame(Cvn::Object* owner)
    : mParent(owner),
      mFocalTarget(owner),
      mScreenOffset(0, 0),
      mShakeMaxAngle(0, 0),
      mTargets(owner),
      mDuration(0),
      mBlend(0),
      mBlendEase(0),
      mStartFrame(-1),
      mFieldOfView(1.2217305f),
      mZoomFov(0),
      mShakeNoiseFreq(0),
      mShakeNoiseAmp(0),
      mBlurDepth(0.5f),
      mMaxBlur(0.5f),
      mMinBlur(0),
      mFocusBlurMultiplier(0),
      mUseParentRotation(false),
      mParentFirstFrame(false),
      mTargetPoint(kUnset, 0, 0),
      mShot(dynamic_cast<CamShot*>(owner)) {
  mWorldOffset.Reset();
  mParentXfm.Reset();
}

// For a keyframe that moves to another shot: the delegated constructor takes mShot from the new
// owner and leaves the start frame and sampled state at their defaults, then only the authored
// values are copied.
CamShotFrame::CamShotFrame(Cvn::Object* owner, const CamShotFrame& other) : CamShotFrame(owner) {
  CopyAuthored(other);
}

// Also takes the start frame, the sampled parent and target, and mShot, so the copy stands for the
// same keyframe of the same shot, with its smoothing intact.
CamShotFrame::CamShotFrame(const CamShotFrame& other)
    : mWorldOffset(other.mWorldOffset),
      mParent(other.mParent),
      mFocalTarget(other.mFocalTarget),
      mScreenOffset(other.mScreenOffset),
      mShakeMaxAngle(other.mShakeMaxAngle),
      mTargets(other.mTargets),
      mDuration(other.mDuration),
      mBlend(other.mBlend),
      mBlendEase(other.mBlendEase),
      mStartFrame(other.mStartFrame),
      mFieldOfView(other.mFieldOfView),
      mZoomFov(other.mZoomFov),
      mShakeNoiseFreq(other.mShakeNoiseFreq),
      mShakeNoiseAmp(other.mShakeNoiseAmp),
      mBlurDepth(other.mBlurDepth),
      mMaxBlur(other.mMaxBlur),
      mMinBlur(other.mMinBlur),
      mFocusBlurMultiplier(other.mFocusBlurMultiplier),
      mUseParentRotation(other.mUseParentRotation),
      mParentFirstFrame(other.mParentFirstFrame),
      mParentXfm(other.mParentXfm),
      mTargetPoint(other.mTargetPoint),
      mShot(other.mShot) {}

// mShot stays this keyframe's own. The sampled state is cleared because it belonged to the old
// targets. Without the self-assignment check, assigning a keyframe to itself would lose that
// state.
CamShotFrame& CamShotFrame::operator=(const CamShotFrame& other) {
  if (this == &other) return *this;
  CopyAuthored(other);
  mStartFrame = other.mStartFrame;
  mParentXfm.Reset();
  mTargetPoint.Set(kUnset, 0, 0);
  return *this;
}

// Leaves out mStartFrame, mParentXfm, mTargetPoint and mShot, which callers treat differently. A
// new authored field belongs here and also in the copy constructor, Save, Load and PropSync.
void CamShotFrame::CopyAuthored(const CamShotFrame& other) {
  mWorldOffset = other.mWorldOffset;
  mParent = other.mParent;
  mFocalTarget = other.mFocalTarget;
  mScreenOffset = other.mScreenOffset;
  mShakeMaxAngle = other.mShakeMaxAngle;
  mTargets = other.mTargets;
  mDuration = other.mDuration;
  mBlend = other.mBlend;
  mBlendEase = other.mBlendEase;
  mFieldOfView = other.mFieldOfView;
  mZoomFov = other.mZoomFov;
  mShakeNoiseFreq = other.mShakeNoiseFreq;
  mShakeNoiseAmp = other.mShakeNoiseAmp;
  mBlurDepth = other.mBlurDepth;
  mMaxBlur = other.mMaxBlur;
  mMinBlur = other.mMinBlur;
  mFocusBlurMultiplier = other.mFocusBlurMultiplier;
  mUseParentRotation = other.mUseParentRotation;
  mParentFirstFrame = other.mParentFirstFrame;
}

void CamShotFrame::FixZeroOffset(Transform& w) {
  if (w.m.x == Vector3() && w.m.y == Vector3() && w.m.z == Vector3() && w.v == Vector3()) w.Reset();
}

// The order must match what Load reads for the newest revision. No revision is written here, so
// Load's caller has to supply it.
void CamShotFrame::Save(BinStream& s) const {
  s << mDuration << mBlend << mBlendEase << mFieldOfView << mWorldOffset << mScreenOffset << mBlurDepth << mMaxBlur
    << mMinBlur << mFocusBlurMultiplier;
  s << int32_t(mTargets.size());
  for (const ShotTarget& t : mTargets) t.Save(s);
  mFocalTarget.Save(s);
  mParent.Save(s);
  s << mUseParentRotation << mShakeNoiseAmp << mShakeNoiseFreq << mShakeMaxAngle.x << mShakeMaxAngle.y << mZoomFov
    << mParentFirstFrame;
}

// Returns false if a stored target, focal target or parent could not be found, but reads on to the
// end regardless so that the next keyframe starts at the right place. Shake, zoom and first-frame
// values missing from an old revision keep what the keyframe already had.
bool CamShotFrame::Load(BinStream& s, int rev) {
  float unused = 0;
  s >> mDuration >> mBlend >> mBlendEase >> mFieldOfView >> mWorldOffset >> mScreenOffset;
  FixZeroOffset(mWorldOffset);
  float depth = 0;
  s >> depth;
  // Before revision 23 the depth ran the other way, so a stored 0.3 becomes 0.7. Those revisions
  // also hold two floats that are skipped, one here and one after the focus multiplier.
  if (rev < 23) {
    mBlurDepth = 1 - depth;
    s >> unused;
  } else {
    mBlurDepth = depth;
  }
  // Older data without this field gets 1, not the constructor's 0.5.
  mMaxBlur = 1;
  if (rev >= 24) s >> mMaxBlur;
  mMinBlur = 0;
  if (rev >= 29) s >> mMinBlur;
  mFocusBlurMultiplier = 0;
  if (rev >= 21) s >> mFocusBlurMultiplier;
  if (rev < 23) s >> unused;
  bool found = true;
  int32_t count = 0;
  s >> count;
  mTargets.clear();
  // Nothing is allocated by the count: targets are read until it is used up or the stream fails.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    ShotTarget t(mTargets.Owner());
    if (!t.Load(s)) found = false;
    // A target cut short by a failing stream is not kept.
    if (!s.Fail()) mTargets.push_back(t);
  }
  if (rev >= 27 && !mFocalTarget.Load(s)) found = false;
  if (!mParent.Load(s)) found = false;
  s >> mUseParentRotation;
  if (rev >= 18) s >> mShakeNoiseAmp >> mShakeNoiseFreq >> mShakeMaxAngle.x >> mShakeMaxAngle.y;
  if (rev >= 22) s >> mZoomFov;
  if (rev >= 41) s >> mParentFirstFrame;
  mParentXfm.Reset();
  mTargetPoint.Set(kUnset, 0, 0);
  return found;
}

// Takes the targets and parent as they stand now, with no smoothing. This gives BuildTransform a
// point to ease from, and gives mParentFirstFrame a parent transform to hold.
void CamShotFrame::UpdateTarget() {
  GetCurrentTargetPosition(mTargetPoint);
  if (RndTransformable* p = mParent.Resolve()) mParentXfm = p->WorldXfm();
}

// Averages only the targets that resolve: heights 0 and 4 plus one unresolved target give 2. With
// none, the result is the origin, so callers need HasTargets to tell the two apart.
void CamShotFrame::GetCurrentTargetPosition(Vector3& out) const {
  Vector3 sum(0, 0, 0);
  int n = 0;
  for (const ShotTarget& t : mTargets) {
    if (RndTransformable* r = t.Resolve()) {
      sum = sum + r->WorldXfm().v;
      n++;
    }
  }
  out = n ? sum * (1.0f / float(n)) : sum;
}

bool CamShotFrame::HasTargets() const {
  return std::any_of(mTargets.begin(), mTargets.end(), [](const ShotTarget& t) { return t.Resolve() != nullptr; });
}

// The order of the targets does not matter, and two empty lists count as the same.
bool CamShotFrame::SameTargets(const CamShotFrame& other) const {
  if (mTargets.size() != other.mTargets.size()) return false;
  for (const ShotTarget& t : mTargets) {
    if (std::find(other.mTargets.begin(), other.mTargets.end(), t) == other.mTargets.end()) return false;
  }
  return true;
}

// Smooths the target point, takes the base placement from the path or the world offset, adds the
// parent, and aims if look is set. It updates mTargetPoint and mParentXfm, so each call moves the
// smoothing on by a step. With look false, the caller does the aiming and the screen shift.
void CamShotFrame::BuildTransform(RndCam* cam, Transform& out, bool look) {
  CamShot* shot = mShot;
  RndTransformable* parent = mParent.Resolve();
  Vector3 tp;
  GetCurrentTargetPosition(tp);

  // The farther the targets are from their spot on screen, the faster the camera catches up.
  cam->WorldXfm();
  Vector2 s;
  cam->WorldToScreen(tp, s);
  // The wanted spot in 0 to 1 screen coordinates: an offset of (0.5, 0) means (0.75, 0.5). A
  // target seen at (0.85, 0.5) is off by 0.1, and a filter of 0.5 then gives a = 0.05. The cap at
  // 1 keeps a from exceeding the filter.
  Vector2 e(s.x - 0.5f * (1 + mScreenOffset.x), s.y - 0.5f * (1 - mScreenOffset.y));
  float w = std::min(Length(e), 1.0f);
  float filter = shot ? shot->Filter() : 0;
  float a = filter * w;
  if (!TargetPointSet()) {
    a = 0;
  } else if (TheTaskMgr.DeltaSeconds() == 0) {
    // While time stands still the point must hold its place. A tiny weight does that, whereas 0
    // would make it jump to the target below.
    a = 1e-11f;
  }
  if (a == 0 || a == 1) {
    mTargetPoint = tp;
  } else {
    mTargetPoint = mTargetPoint + (tp - mTargetPoint) * a;
  }

  RndTransAnim* path = shot ? shot->Path() : nullptr;
  if (path) {
    float frac = 0;
    // A path frame of 0 or more is a fixed fraction of the path; a negative one follows the shot.
    // Frame 45 of a duration of 90 gives 0.5, which on a path ending at 200 is frame 100.
    if (shot->PathFrame() >= 0) {
      frac = shot->PathFrame();
    } else if (shot->Duration() > 0) {
      frac = shot->GetFrame() / shot->Duration();
    }
    out.Reset();
    path->MakeTransform(frac * path->EndFrame(), out, true, 1);
    // On a path, the first keyframe's offset serves every keyframe, so blending between them does
    // not pull the camera off the path.
    const Transform& first = shot->Keyframes().empty() ? mWorldOffset : shot->Keyframes().front().mWorldOffset;
    Multiply(first, out, out);
  } else {
    out = mWorldOffset;
  }

  if (parent) {
    // With mParentFirstFrame the parent is followed only while the start is pending; after that
    // the stored transform is used.
    bool live = !mParentFirstFrame || (shot && shot->StartPending());
    Transform p = live ? parent->WorldXfm() : mParentXfm;
    if (live && filter != 0) {
      ::Interp(mParentXfm.m, p.m, a, p.m);
      // Here a weight of 0 keeps the stored parent, unlike the target point above, which jumps. A
      // weight of 1 leaves p at the live position.
      if (a == 0) {
        p.v = mParentXfm.v;
      } else if (a != 1) {
        p.v = mParentXfm.v + (p.v - mParentXfm.v) * a;
      }
    }
    // The smoothed result is stored, so the next call eases on from it.
    if (live) mParentXfm = p;
    if (mUseParentRotation) {
      Multiply(out, p, out);
    } else {
      // Only the parent's position is added, so the camera keeps its own orientation when the
      // parent turns.
      out.v = out.v + p.v;
    }
    // Applies only with a parent and exactly one target. With the target at height 2 and a clamp
    // of 1.5, a camera at height 3 is raised to 3.5.
    if (shot && shot->ClampHeight() > 0 && mTargets.size() == 1) {
      if (RndTransformable* t = mTargets.front().Resolve()) {
        float h = t->WorldXfm().v.z + shot->ClampHeight();
        if (h > out.v.z) out.v.z = h;
      }
    }
  }

  if (look) {
    if (HasTargets()) CamShotFrameAim(out, mTargetPoint);
    Vector3 shift, moved;
    // The shift follows the aim because it is expressed along the aimed axes. It slides the camera
    // without turning it, which moves the target off centre.
    shift = CamShotFrameScreenShift(cam, mScreenOffset, Distance(out.v, mTargetPoint));
    Multiply(shift, out.m, moved);
    out.v = out.v + moved;
  }
}

// Blends this keyframe into the next by t, then weighs the result by blend against the camera's
// present placement. Shake is added last, so blend does not weaken it. Each call advances the
// smoothing and the shake by one step.
void CamShotFrame::Interp(CamShotFrame& to, float t, float blend, RndCam* cam) {
  CamShot* shot = mShot ? mShot : to.mShot;
  if (!shot || !cam) return;
  // An arctangent curve that keeps 0, 0.5 and 1 in place and is steepest in the middle: with an
  // ease of 1, t = 0.75 becomes about 0.795. Zero is skipped because it would divide by zero.
  if (mBlendEase != 0) t = 0.5f + std::atan(mBlendEase * (2 * t - 1)) / (2 * std::atan(mBlendEase));

  float fov = CamShotFrameLerp(mFieldOfView, to.mFieldOfView, t);
  fov = CamShotFrameLerp(cam->YFov(), fov, blend);
  // The frustum has to be set before BuildTransform, which reads the camera's projection to place
  // targets on screen.
  cam->SetFrustum(shot->NearPlane(), shot->FarPlane(), fov);

  bool hf = HasTargets(), ht = to.HasTargets(), same = SameTargets(to);
  Transform xf, xt, r;
  // With shared targets the aiming waits until the positions are blended, so the camera keeps
  // looking at them throughout the move. With different targets each placement is aimed first and
  // the rotations are blended.
  BuildTransform(cam, xf, !same);
  to.BuildTransform(cam, xt, !same);
  ::Interp(xf.v, xt.v, t, r.v);
  ::Interp(xf.m, xt.m, t, r.m);

  if (hf || ht) {
    if (same) {
      // Both aims start from the blended position and differ only in each keyframe's own smoothed
      // target point.
      Transform lf = r, lt = r;
      if (hf) CamShotFrameAim(lf, mTargetPoint);
      if (ht) CamShotFrameAim(lt, to.mTargetPoint);
      ::Interp(lf.m, lt.m, t, r.m);
    }
    float d;
    Vector2 so;
    if (hf && ht) {
      d = CamShotFrameLerp(Distance(mTargetPoint, r.v), Distance(to.mTargetPoint, r.v), t);
      ::Interp(mScreenOffset, to.mScreenOffset, t, so);
    } else if (hf) {
      d = Distance(mTargetPoint, r.v);
      so = mScreenOffset;
    } else {
      d = Distance(to.mTargetPoint, r.v);
      so = to.mScreenOffset;
    }
    // With different targets BuildTransform has already applied the shift, so doing it here too
    // would count it twice.
    if (same) {
      Vector3 moved;
      Multiply(CamShotFrameScreenShift(cam, so, d), r.m, moved);
      r.v = r.v + moved;
    }
  }

  float zoom = CamShotFrameLerp(mZoomFov, to.mZoomFov, t);
  // Zoom comes in only after the framing, so the screen shifts above are worked out from the
  // unzoomed field of view.
  cam->SetFrustum(shot->NearPlane(), shot->FarPlane(), fov + zoom);

  if (TheDOFProc) {
    RndTransformable* ff = mFocalTarget.Resolve();
    RndTransformable* ft = to.mFocalTarget.Resolve();
    if (shot->UseDepthOfField() && (ff || hf || ft || ht)) {
      float depth = CamShotFrameLerp(mBlurDepth, to.mBlurDepth, t);
      float maxBlur = CamShotFrameLerp(mMaxBlur, to.mMaxBlur, t);
      float minBlur = CamShotFrameLerp(mMinBlur, to.mMinBlur, t);
      float mult = CamShotFrameLerp(mFocusBlurMultiplier, to.mFocusBlurMultiplier, t);
      bool hasFrom = ff || hf, hasTo = ft || ht;
      // A focal target takes precedence over the averaged targets. A side with neither borrows the
      // other side's distance, so focus does not drift towards 0 during the blend.
      float df = ff ? Distance(r.v, ff->WorldXfm().v) : hf ? Distance(r.v, mTargetPoint) : 0;
      float dt = ft ? Distance(r.v, ft->WorldXfm().v) : ht ? Distance(r.v, to.mTargetPoint) : 0;
      if (!hasFrom) df = dt;
      if (!hasTo) dt = df;
      // The multiplier moves the focus relative to its distance: 10 with 0.2 focuses at 12.
      TheDOFProc->Set(cam, CamShotFrameLerp(df, dt, t) * (1 + mult), depth, maxBlur, minBlur);
    } else {
      TheDOFProc->UnSet();
    }
  }

  // The shot's weight against where the camera stands now.
  const Transform& now = cam->WorldXfm();
  ::Interp(now.v, r.v, blend, r.v);
  ::Interp(now.m, r.m, blend, r.m);

  float amp = CamShotFrameLerp(mShakeNoiseAmp, to.mShakeNoiseAmp, t);
  float freq = CamShotFrameLerp(mShakeNoiseFreq, to.mShakeNoiseFreq, t);
  Vector2 maxAngle;
  ::Interp(mShakeMaxAngle, to.mShakeMaxAngle, t, maxAngle);
  Vector3 posOffset, angles, moved;
  shot->Shake(freq, amp, maxAngle, posOffset, angles);
  // The position offset is turned by r.m before the shake angles change r.m.
  Multiply(posOffset, r.m, moved);
  r.v = r.v + moved;
  Cvn::Matrix3 turn;
  MakeRotMatrix(angles, turn, true);
  Multiply(r.m, turn, r.m);

  cam->SetLocalXfm(r);
}

// ---- Properties ------------------------------------------------------------------------------

namespace {
// Degrees outside, radians inside.
bool CamShotFrameSyncDegrees(float& member, DataNode& val, DataArray* path, int i, PropOp op) {
  // The constructor's default of 1.2217305 reads as 70 degrees.
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(member * kRadToDeg);
  } else {
    member = val.Float() * kDegToRad;
  }
  return true;
}

// An edit of the targets or the parent: the camera shows the keyframe, the edit happens, and the
// keyframe takes the camera's place again against what it now follows.
template <class Edit>
bool CamShotFrameRetarget(CamShotFrame& f, Edit edit) {
  // Sampling first lets SetFrame start from the current targets without lag, and a blend of 1 puts
  // the camera fully on the keyframe. SetPos must follow the edit so that the offset is stored
  // against the new targets or parent. The last sampling replaces points taken from the old ones.
  // Without a shot only the edit and the sampling happen.
  CamShot* shot = f.Shot();
  f.UpdateTarget();
  if (shot) shot->SetFrame(f.mStartFrame, 1.0f);
  bool handled = edit();
  if (shot) shot->SetPos(f);
  f.UpdateTarget();
  return handled;
}
}  // namespace

bool PropSync(CamShotFrame& f, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kWorldOffset("world_offset"), kParent("parent"), kFocal("focal_target"),
      kScreenOffset("screen_offset"), kMaxAngle("shake_maxangle"), kTargets("targets"), kDuration("duration"),
      kBlend("blend"), kEase("blend_ease"), kFov("field_of_view"), kZoom("zoom_fov"), kFreq("shake_noisefreq"),
      kAmp("shake_noiseamp"), kDepth("blur_depth"), kMaxBlur("max_blur"), kMinBlur("min_blur"),
      kMult("focus_blur_multiplier"), kParentRot("use_parent_rotation"), kFirst("parent_first_frame");
  if (s == kTargets) {
    // Reading the list, or its size, changes nothing.
    if (op & (kPropGet | kPropSize | kPropHandle)) return PropSync(f.mTargets, val, path, i + 1, op);
    return CamShotFrameRetarget(f, [&] { return PropSync(f.mTargets, val, path, i + 1, op); });
  }
  if (s == kParent) {
    // Only a plain read skips the retargeting here; any other operation on the parent goes through
    // it.
    if (op == kPropGet) return PropSync(f.mParent, val, path, i + 1, op);
    return CamShotFrameRetarget(f, [&] { return PropSync(f.mParent, val, path, i + 1, op); });
  }
  if (s == kWorldOffset) return PropSync(f.mWorldOffset, val, path, i + 1, op);
  if (s == kFocal) return PropSync(f.mFocalTarget, val, path, i + 1, op);
  if (s == kScreenOffset) return PropSync(f.mScreenOffset, val, path, i + 1, op);
  if (s == kMaxAngle) return PropSync(f.mShakeMaxAngle, val, path, i + 1, op);
  if (s == kDuration) return PropSync(f.mDuration, val, path, i + 1, op);
  if (s == kBlend) return PropSync(f.mBlend, val, path, i + 1, op);
  if (s == kEase) return PropSync(f.mBlendEase, val, path, i + 1, op);
  // The two field of view properties are in degrees for scripts, unlike the members behind them.
  if (s == kFov) return CamShotFrameSyncDegrees(f.mFieldOfView, val, path, i + 1, op);
  if (s == kZoom) return CamShotFrameSyncDegrees(f.mZoomFov, val, path, i + 1, op);
  if (s == kFreq) return PropSync(f.mShakeNoiseFreq, val, path, i + 1, op);
  if (s == kAmp) return PropSync(f.mShakeNoiseAmp, val, path, i + 1, op);
  if (s == kDepth) return PropSync(f.mBlurDepth, val, path, i + 1, op);
  if (s == kMaxBlur) return PropSync(f.mMaxBlur, val, path, i + 1, op);
  if (s == kMinBlur) return PropSync(f.mMinBlur, val, path, i + 1, op);
  if (s == kMult) return PropSync(f.mFocusBlurMultiplier, val, path, i + 1, op);
  if (s == kParentRot) return PropSync(f.mUseParentRotation, val, path, i + 1, op);
  if (s == kFirst) return PropSync(f.mParentFirstFrame, val, path, i + 1, op);
  return false;
}
