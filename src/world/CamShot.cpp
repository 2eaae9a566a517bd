// CamShot: starting and ending a shot, the frame it shows, finding its keyframes, the shake,
// capturing the camera, hiding and showing, its crowd entries, and the stored form of every
// revision.
#include "world/CamShot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/Rand.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/MultiMesh.h"
#include "render/PostProc.h"
#include "render/TransAnim.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "ui/PanelDir.h"
#include "util/BinStream.h"
#include "world/Crowd.h"
#include "world/Spotlight.h"
#include "world/WorldDir.h"

// Plays a camera shot made of keyframes, each held for a time and then blended into the next.
// StartAnim makes the shot current, resets the state of the last run and hides or shows its
// drawables; SetFrame picks the keyframes through GetKey, moves the camera and sends the start and
// end messages; EndAnim undoes the hiding. GetKey relies on the start frames and duration that
// CacheFrames derives, so CacheFrames has to follow a change of the keyframes. Save writes the
// newest revision only, while Load turns older ones into the same fields.
CamShot* CamShot::sCurrent = nullptr;

namespace {
// The revision Save writes and the newest one Load knows. A new stored field needs a higher number
// and a branch in Load.
const int32_t kCamShotRev = 42;

// Messages a shot sends its type, one refilled array each.
DataNode CamShotTell(CamShot* shot, const char* what) {
  static Message sMsg(Symbol(""));
  sMsg.SetType(Symbol(what));
  return shot->HandleType(sMsg);
}

// Every selected multi-mesh proxy that something refers to: its multi-mesh and the instance's
// place in it; each is let go of.
std::vector<std::pair<RndMultiMesh*, int>> CamShotSelection() {
  std::vector<std::pair<RndMultiMesh*, int>> out;
  for (auto& entry : RndMultiMesh::sProxyPool) {
    RndMultiMeshProxy* proxy = entry.first;
    if (!proxy || proxy->Refs().empty() || !proxy->MultiMesh()) continue;
    RndMultiMesh* mm = proxy->MultiMesh();
    const RndMultiMesh::Instance* inst = proxy->GetInstance();
    // The place is counted by walking to the instance with the same address. A proxy whose
    // instance is not found adds nothing, but is let go of all the same.
    int index = 0, found = -1;
    for (const RndMultiMesh::Instance& i : mm->mInstances) {
      if (&i == inst) {
        found = index;
        break;
      }
      index++;
    }
    proxy->SetMultiMesh(nullptr, mm->mInstances.end());
    if (found >= 0) out.push_back({mm, found});
  }
  return out;
}
}  // namespace

// ---- Crowd entries ---------------------------------------------------------------------------

CamShotCrowd::CamShotCrowd(Cvn::Object* owner) : mCrowd(owner), mCrowdRotate(0), mShot(dynamic_cast<CamShot*>(owner)) {}

CamShotCrowd::CamShotCrowd(Cvn::Object* owner, const CamShotCrowd& other) : CamShotCrowd(owner) { *this = other; }

// The owner and mShot stay as they are: an entry copied into another shot belongs to that shot.
CamShotCrowd& CamShotCrowd::operator=(const CamShotCrowd& other) {
  mCrowd = other.mCrowd.Ptr();
  mCrowdRotate = other.mCrowdRotate;
  mChars3D = other.mChars3D;
  return *this;
}

// The pairs in mChars3D index into the old crowd, so they cannot be kept for a new one.
void CamShotCrowd::SetCrowd(WorldCrowd* crowd) {
  mCrowd = crowd;
  mChars3D.clear();
}

// The crowd is handed the emptied list too; clearing only the entry would leave it with the list
// it was given before.
void CamShotCrowd::ClearCrowdChars() {
  mChars3D.clear();
  if (mCrowd) mCrowd->Set3DCharList(mChars3D, mShot);
}

void CamShotCrowd::SetCrowdChars() {
  // Taking the selection lets its proxies go, so it is taken once and handed on.
  std::vector<std::pair<RndMultiMesh*, int>> selected = CamShotSelection();
  // With nothing selected the present list is kept.
  if (selected.empty()) return;
  ClearCrowdChars();
  AddSelected(selected);
}

// Unlike SetCrowdChars, this keeps the list and appends to it.
void CamShotCrowd::AddCrowdChars() { AddSelected(CamShotSelection()); }

// Every placement counts while the indices are taken: the crowd's billboards all back in their
// multi-meshes, none drawn in 3-D.
void CamShotCrowd::AddSelected(const std::vector<std::pair<RndMultiMesh*, int>>& selected) {
  if (selected.empty() || !mCrowd) return;
  // Both values are put back at the end; only the first is raised to 1 in between.
  float fullness = mCrowd->Fullness(), fullness3D = mCrowd->Fullness3D();
  mCrowd->Set3DCharList({}, mShot);
  mCrowd->SetFullness(1.0f, fullness3D);
  for (auto& [mm, instance] : selected) {
    int def = mCrowd->FindCharDef(mm);
    // A multi-mesh that is not one of this crowd's is passed over.
    if (def < 0) continue;
    std::pair<int, int> pair(def, instance);
    // Pairs stay unique, so adding the same character again changes nothing.
    if (std::find(mChars3D.begin(), mChars3D.end(), pair) == mChars3D.end()) mChars3D.push_back(pair);
  }
  mCrowd->Set3DCharList(mChars3D, mShot);
  mCrowd->SetFullness(fullness, fullness3D);
}

void CamShotCrowd::Save(BinStream& s) const {
  s << mCrowd << int32_t(mCrowdRotate) << int32_t(mChars3D.size());
  for (auto& [def, instance] : mChars3D) s << int32_t(def) << int32_t(instance);
  // The stamp ties the index pairs to the crowd as it is now; Load compares it with the crowd's
  // stamp at that time.
  s << int32_t(mCrowd ? mCrowd->ModifyStamp() : -1);
}

namespace {
// A 3-D list: a count, then pairs; nothing is allocated by the count.
void CamShotLoadChars(BinStream& s, std::vector<std::pair<int, int>>& chars) {
  chars.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    int32_t a = 0, b = 0;
    s >> a >> b;
    // Kept only when both numbers were read, so a stream that ends early leaves no half-read pair.
    if (!s.Fail()) chars.push_back({a, b});
  }
}

// A stamp that is not the crowd's: the list's indices belong to another crowd.
void CamShotCheckStamp(CamShotCrowd& c, int32_t stamp) {
  // Without a crowd the stored stamp has to be -1. On a mismatch only the list goes, and the crowd
  // stays.
  if (c.mCrowd ? c.mCrowd->ModifyStamp() != stamp : stamp != -1) c.mChars3D.clear();
}
}  // namespace

void CamShotCrowd::Load(BinStream& s) {
  char name[128];
  mCrowd = dynamic_cast<WorldCrowd*>(ReadObjRefName(s, mCrowd.Owner(), name));
  int32_t rotate = 0, stamp = -1;
  s >> rotate;
  mCrowdRotate = rotate;
  CamShotLoadChars(s, mChars3D);
  s >> stamp;
  // Comes last because it needs the crowd, the list and the stamp.
  CamShotCheckStamp(*this, stamp);
}

bool PropSync(CamShotCrowd& c, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kCrowd("crowd"), kRotate("crowd_rotate");
  if (s == kCrowd) {
    if (i + 1 != path->Size() || !ScalarOp(op)) return false;
    if (op == kPropGet) {
      val = DataNode(static_cast<Cvn::Object*>(c.Crowd()));
    } else {
      // Goes through SetCrowd rather than a plain assignment, so that the old crowd's 3-D list is
      // dropped as well.
      c.SetCrowd(PropSyncObj<WorldCrowd>(val));
    }
    return true;
  }
  if (s == kRotate) return PropSync(c.mCrowdRotate, val, path, i + 1, op);
  return false;
}

// ---- The shot --------------------------------------------------------------------------------

CamShot::CamShot()
    : mKeyframes(this),
      mLooping(false),
      mLoopKeyframe(0),
      mFilter(0.9f),
      mClampHeight(-1),
      mFadeTime(0),
      mNear(1.0f),
      mFar(1000.0f),
      mUseDOF(false),
      mSyncAnim(this),
      mPath(this),
      mPathFrame(-1),
      mPlatformOnly(0),
      mHideList(this),
      mShowList(this),
      mDrawOverrides(this),
      mPostProcOverrides(this),
      mGlowSpot(this),
      mCrowds(this),
      mPS3PerPixel(true),
      mFlags(0),
      mEnabled(true),
      mDuration(0),
      mShown(this),
      mHidden(this),
      mLastTo(-1),
      mLastFrom(-1),
      mStartPending(true),
      mOver(false),
      mHiding(false),
      mTargetsValid(true),
      mInSetFrame(false) {}

CamShot::~CamShot() {
  // A shot destroyed while it runs still gives its drawables their visibility back.
  UnHide();
  if (sCurrent == this) sCurrent = nullptr;
}

void CamShot::Init() { REGISTER_OBJ_FACTORY(CamShot); }

Cvn::Object* CamShot::AnimTarget() {
  // Made on the first call, shared by all shots and never deleted.
  static Cvn::Object* sTarget = new Cvn::Object;
  return sTarget;
}

RndCam* CamShot::GetCam() const {
  // The camera belongs to the panel directory; a shot in another kind of directory gets null,
  // which SetFrame and SetPos test for.
  PanelDir* dir = dynamic_cast<PanelDir*>(Dir());
  return dir ? dir->Cam() : nullptr;
}

CamShotFrame* CamShot::Key(int i) { return i >= 0 && i < int(mKeyframes.size()) ? &mKeyframes[i] : nullptr; }

float CamShot::GetDurationSeconds() const {
  // A shot counted in beats reports 0 seconds. The others run at 30 frames a second, so 90 frames
  // are 3 seconds.
  if (Units() == kTaskBeats) return 0;
  return mDuration / 30.0f;
}

// mOver, set by SetShotOver and cleared by StartAnim, keeps the message to one per start. A
// looping shot is never over.
bool CamShot::CheckShotOver(float frame) { return !mOver && !mLooping && frame >= mDuration; }

void CamShot::SetShotOver() {
  CamShotTell(this, "shot_over");
  mOver = true;
}

bool CamShot::ShotOk(CamShot* current) {
  // A target or parent that failed to load rules the shot out before script is asked.
  if (!mTargetsValid) return false;
  static Message sMsg(Symbol("shot_ok"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  sMsg.Arg(0) = DataNode(static_cast<Cvn::Object*>(current));
  DataNode r = HandleType(sMsg);
  // The message is static, so the current shot is taken out again rather than referred to between
  // calls.
  sMsg.Arg(0) = DataNode(static_cast<Cvn::Object*>(nullptr));
  // A shot without a handler is allowed. A string refuses it whatever the text says, and another
  // result allows it when it is not null.
  if (r.Type() == kDataUnhandled) return true;
  if (r.Type() == kDataString) return false;
  return r.NotNull();
}

// ---- Starting, hiding, frames ----------------------------------------------------------------

void CamShot::StartAnim() {
  // Set before the message, so a start_shot handler already finds this shot as the current one.
  sCurrent = this;
  CamShotTell(this, "start_shot");
  if (WorldDir* world = dynamic_cast<WorldDir*>(Dir())) {
    if (mFadeTime > 0) world->StartBlur(mFadeTime, mFadeTime, Units());
    world->SetCrowds(mCrowds);
  }
  // Readies SetFrame for a new run: both messages can go out again, and since -1 matches no
  // keyframe, the first one has its targets updated.
  mStartPending = true;
  mOver = false;
  mLastTo = mLastFrom = -1;
  // The shake begins at rest, so no offset carries over from the last run.
  mShakePos = mShakeAngle = mShakePosGoal = mShakeAngleGoal = mShakePosVel = mShakeAngleVel = Vector3();
  for (CamShotCrowd& c : mCrowds) {
    if (c.mCrowd) c.mCrowd->Set3DCharList(c.mChars3D, this);
  }
  DoHide();
}

void CamShot::EndAnim() {
  // Visibility is restored before the message, so a stop_shot handler sees the drawables as they
  // were before the shot.
  UnHide();
  CamShotTell(this, "stop_shot");
  // If another shot has become current meanwhile, it keeps its place.
  if (sCurrent == this) sCurrent = nullptr;
}

void CamShot::DoHide() {
  // A second pass would clear both records while the drawables are already changed, and UnHide
  // could no longer restore them.
  if (mHiding) return;
  mShown.clear();
  mHidden.clear();
  for (RndDrawable* d : mHideList) {
    // Only a drawable whose state really changes is recorded, so one that was already hidden stays
    // hidden after the shot.
    if (d && d->Showing()) {
      d->SetShowing(false);
      mHidden.push_back(d);
    }
  }
  for (RndDrawable* d : mShowList) {
    if (d && !d->Showing()) {
      d->SetShowing(true);
      mShown.push_back(d);
    }
  }
  mHiding = true;
}

void CamShot::UnHide() {
  // The destructor, Load and list edits call this without knowing whether the shot is hiding
  // anything.
  if (!mHiding) return;
  for (RndDrawable* d : mShown) {
    if (d) d->SetShowing(false);
  }
  for (RndDrawable* d : mHidden) {
    if (d) d->SetShowing(true);
  }
  mShown.clear();
  mHidden.clear();
  mHiding = false;
}

void CamShot::SetFrame(float frame, float blend) {
  // The sync animation or a message handler may set this shot's frame again; such an inner call is
  // dropped. Each way out below has to clear the flag, or the shot would stay frozen.
  if (mInSetFrame) return;
  RndAnimatable::SetFrame(frame, blend);
  RndCam* cam = GetCam();
  if (!cam || mKeyframes.empty()) return;
  mPathFrame = -1;
  mInSetFrame = true;
  // Stretched to the length of the shot: at frame 50 of 100, a sync animation of 200 frames is set
  // to 100.
  if (mSyncAnim && EndFrame() > 0) mSyncAnim->SetFrame(frame * mSyncAnim->EndFrame() / EndFrame(), 1.0f);
  // The sync animation may have run script that changed the keyframes: everything is looked up now.
  CamShotFrame* from = nullptr;
  CamShotFrame* to = nullptr;
  float t = 1;
  GetKey(frame, from, to, t);
  // Null when script has just emptied the keyframes.
  if (!to) {
    mInSetFrame = false;
    return;
  }
  // Indices are remembered between frames rather than pointers, which a change of the keyframes
  // could leave dangling.
  int toIndex = int(to - mKeyframes.data());
  int fromIndex = from ? int(from - mKeyframes.data()) : -1;
  // Where no frame is ever seen the camera and its targets stay where they are; the shot's sync
  // animation and its messages still run.
  const bool seen = !SystemHostUnseen();
  // A disabled shot keeps its targets up to date on each frame, but moves no camera and sends
  // neither message.
  if (!mEnabled) {
    if (seen) to->UpdateTarget();
    if (seen && from) from->UpdateTarget();
    mInSetFrame = false;
    return;
  }
  if (seen) {
    // Targets are updated only when the shot arrives at another keyframe.
    if (toIndex != mLastTo) to->UpdateTarget();
    if (!from) {
      // During a hold there is no keyframe to come from, so one empty frame shared by all shots
      // stands in. It is given the shot for this call only and keeps no pointer to it afterwards.
      static CamShotFrame sNullFrame(nullptr);
      sNullFrame.SetShot(this);
      sNullFrame.Interp(*to, 1.0f, blend, cam);
      sNullFrame.SetShot(nullptr);
    } else {
      if (fromIndex != mLastFrom) {
        // When a hold turns into its blend, from is the keyframe that was to until now, so its
        // targets are already updated.
        if (fromIndex != mLastTo) from->UpdateTarget();
        mLastFrom = fromIndex;
      }
      from->Interp(*to, t, blend, cam);
    }
    mLastTo = toIndex;
  }
  // Comes before the test for the end, so shot_started precedes shot_over even when both fall in
  // one frame.
  if (CheckShotStarted()) {
    CamShotTell(this, "shot_started");
    mStartPending = false;
  }
  if (CheckShotOver(frame)) SetShotOver();
  mInSetFrame = false;
}

void CamShot::CacheFrames() {
  float start = 0;
  for (CamShotFrame& k : mKeyframes) {
    k.mStartFrame = start;
    // A keyframe takes its hold and then its blend: two of them with hold 30 and blend 10 start at
    // 0 and 40, and mDuration is 80.
    start += k.mDuration + k.mBlend;
  }
  mDuration = start;
}

// During a hold only to is set and t is 1. During a blend from is the keyframe being left, to the
// one ahead and t the part already done. Both stay null only when there are no keyframes.
void CamShot::GetKey(float frame, CamShotFrame*& from, CamShotFrame*& to, float& t) {
  from = nullptr;
  to = nullptr;
  t = 1;
  int count = int(mKeyframes.size());
  if (count == 0) return;
  // Written with the negation so that a frame that is not a number also gives the first keyframe.
  if (!(frame > 0) || mDuration <= 0) {
    to = &mKeyframes[0];
    return;
  }
  CamShotFrame& last = mKeyframes[count - 1];
  if (frame >= last.mStartFrame) {
    // A shot that does not loop, or whose loop keyframe is out of range, stays on its last
    // keyframe.
    if (!mLooping || mLoopKeyframe < 0 || mLoopKeyframe >= count) {
      to = &last;
      return;
    }
    CamShotFrame& loop = mKeyframes[mLoopKeyframe];
    float span = mDuration - loop.mStartFrame;
    // Wraps into the stretch from the loop keyframe to the end: with a loop start of 40 and a
    // duration of 100, frame 130 becomes 40 + 30 = 70.
    if (frame >= mDuration) {
      // A loop of no length holds at its keyframe rather than dividing by nothing.
      frame = span > 0 ? loop.mStartFrame + std::fmod(frame - mDuration, span) : loop.mStartFrame;
    }
    // Tested again because wrapping may have moved the frame before the last keyframe. With that
    // one starting at 80, hold 10 and blend 10, frame 95 is halfway back to the loop keyframe: t =
    // 0.5.
    if (frame >= last.mStartFrame) {
      if (last.mBlend <= 0 || frame <= last.mStartFrame + last.mDuration) {
        to = &last;
      } else {
        from = &last;
        to = &loop;
        t = (frame - last.mStartFrame - last.mDuration) / last.mBlend;
      }
      return;
    }
  }
  // The search keeps the start of lo at or before the frame and the start of hi after it. This
  // holds at the outset, since the frame is not negative and lies before the last start, so lo
  // ends as the keyframe being played.
  int lo = 0, hi = count - 1;
  while (hi > lo + 1) {
    int mid = (lo + hi) / 2;
    float start = mKeyframes[mid].mStartFrame;
    if (frame == start) {
      to = &mKeyframes[mid];
      return;
    }
    if (frame > start) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  CamShotFrame& k = mKeyframes[lo];
  if (frame > k.mStartFrame + k.mDuration && k.mBlend > 0) {
    from = &k;
    to = &mKeyframes[hi];
    // The limit of 1 catches rounding at the very end of the blend.
    t = std::min((frame - k.mStartFrame - k.mDuration) / k.mBlend, 1.0f);
  } else {
    to = &k;
  }
}

void CamShot::Shake(float freq, float amp, const Vector2& maxAngle, Vector3& posOffset, Vector3& angles) {
  // While time stands still the last offsets are given again, so a paused camera neither shakes on
  // nor jumps back.
  if (TheTaskMgr.DeltaSeconds() <= 0) {
    posOffset = mShakePos;
    angles = mShakeAngle;
    return;
  }
  // The limits come in degrees; the factor is pi / 180.
  float ax = maxAngle.x * 0.01745329f, az = maxAngle.y * 0.01745329f;
  // New goals are chosen only when a random draw falls below freq. On other calls the camera keeps
  // springing towards the old ones.
  if (LookRand().Float() < freq) {
    float theta = LookRand().Float(0, 2 * kPi);
    float r = amp * LookRand().Float();
    // A sine a quarter turn ahead is a cosine, so x and z get a random direction of length r, and
    // y a third of x.
    float c = r * Sine(theta + kHalfPi);
    mShakePosGoal = mShakePosGoal + Vector3(c, 0.333f * c, r * Sine(theta));
    mShakeAngleGoal.x += LookRand().Float(-ax, ax);
    mShakeAngleGoal.y = 0;
    mShakeAngleGoal.z += LookRand().Float(-az, az);
  }
  float len = Length(mShakePosGoal);
  // A goal beyond amp is folded back along its own direction: with amp 1, a length of 1.2 becomes
  // 0.8.
  if (len > amp) {
    Vector3 dir;
    Normalize(mShakePosGoal, dir);
    mShakePosGoal = dir * (2 * amp - len);
  }
  mShakeAngleGoal.x = std::clamp(mShakeAngleGoal.x, -ax, ax);
  mShakeAngleGoal.z = std::clamp(mShakeAngleGoal.z, -az, az);
  // Scales the step to an emulated frame rate: at 30 frames a second k is 2 and the damping 0.9
  // squared, or 0.81.
  float k = 1;
  if (RndPostProc* pp = RndPostProc::Current()) {
    if (pp->EmulateFps() > 0) k = 60.0f / pp->EmulateFps();
  }
  float damp = std::pow(0.9f, k);
  // A damped spring: 2% of the remaining way goes into both the offset and the velocity. The
  // velocity carries over to the next call, so the motion can swing past its goal and settle.
  auto spring = [&](const Vector3& goal, Vector3& offset, Vector3& vel) {
    Vector3 d = (goal - offset) * 0.02f;
    offset = offset + vel * k + d;
    vel = (vel + d) * damp;
  };
  spring(mShakePosGoal, mShakePos, mShakePosVel);
  spring(mShakeAngleGoal, mShakeAngle, mShakeAngleVel);
  posOffset = mShakePos;
  angles = mShakeAngle;
}

// Stores the camera's present view in the key: the world place first, then the framing of the
// targets, then the place relative to the parent, and for the first keyframe the path taken out
// last. False means that there is no camera.
bool CamShot::SetPos(CamShotFrame& key) {
  RndCam* cam = GetCam();
  if (!cam) return false;
  key.mWorldOffset = cam->WorldXfm();
  Transform& w = key.mWorldOffset;
  if (key.HasTargets()) {
    Vector3 tp;
    key.GetCurrentTargetPosition(tp);
    Vector2 s;
    cam->WorldToScreen(tp, s);
    // Moves the origin to the middle of the screen and turns y over: a target at (0.75, 0.25)
    // gives (0.5, 0.5).
    key.mScreenOffset.Set(2 * (s.x - 0.5f), -2 * (s.y - 0.5f));
    // The stored place looks straight at the targets; the screen offset frames them at play.
    Vector3 forward;
    Normalize(w.m.y, forward);
    Vector3 diff = tp - w.v;
    // Only the part of diff across the view is added, so the distance along the view stays the
    // same.
    w.v = w.v + (diff - forward * Dot(diff, forward));
  } else {
    key.mScreenOffset.Set(0, 0);
  }
  key.mFieldOfView = cam->YFov();
  if (RndTransformable* parent = key.mParent.Resolve()) {
    Transform p = parent->WorldXfm();
    // With the identity in place of the parent's rotation, only its position is taken out.
    if (!key.mUseParentRotation) p.m.Identity();
    Transform inv;
    FastInvert(p, inv);
    Multiply(w, inv, w);
  }
  // Compared by address: key has to be the element of mKeyframes itself, not a copy.
  if (mPath && !mKeyframes.empty() && &key == &mKeyframes.front()) {
    Transform at;
    at.Reset();
    mPath->MakeTransform(0, at, true, 1);
    w.v = w.v - at.v;
    if (!key.HasTargets()) w.m.Identity();
  }
  return true;
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode CamShot::OnKeyIndex(DataArray* msg, bool setPos) {
  CamShotFrame* key = Key(msg->Int(2));
  // An index out of range answers 0, which for set_pos is also the answer of a failed capture.
  if (!key) return DataNode(0);
  if (setPos) return DataNode(SetPos(*key) ? 1 : 0);
  return DataNode(key->HasTargets() ? 1 : 0);
}

DataNode CamShot::OnCrowd(DataArray* msg, int op) {
  int i = msg->Int(2);
  if (i < 0 || i >= int(mCrowds.size())) return DataNode(0);
  CamShotCrowd& c = mCrowds[i];
  if (op == 0) {
    c.SetCrowdChars();
  } else if (op == 1) {
    c.AddCrowdChars();
  } else {
    c.ClearCrowdChars();
  }
  return DataNode(0);
}

BEGIN_HANDLERS(CamShot)
  HANDLE_EXPR(has_targets, OnKeyIndex(_msg, false))
  HANDLE_EXPR(set_pos, OnKeyIndex(_msg, true))
  HANDLE_EXPR(duration_seconds, GetDurationSeconds())
  HANDLE_EXPR(set_3d_crowd, OnCrowd(_msg, 0))
  HANDLE_EXPR(add_3d_crowd, OnCrowd(_msg, 1))
  HANDLE_EXPR(clear_3d_crowd, OnCrowd(_msg, 2))
  HANDLE_ACTION(gen_hide_list, )
  HANDLE_ACTION(clear_hide_list, )
  HANDLE_ACTION(get_occluded, )
  HANDLE_EXPR(platform_ok, PlatformOk() ? 1 : 0)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// "flags" alone is the whole word; one more element is a mask (an integer, or BIT_ and the name
// of a data macro holding it): read 1 when any of its bits is set, write to set or clear them.
bool CamShot::SyncFlags(DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return PropSync(mFlags, val, path, i, op);
  if (i + 1 != path->Size() || !ScalarOp(op)) return false;
  int mask = 0;
  const DataNode& key = path->Evaluate(i);
  if (key.Type() == kDataInt) {
    mask = key.LiteralInt();
  } else if (key.Type() == kDataSymbol) {
    const char* name = key.LiteralSym().Str();
    // The name after the four characters of BIT_ is looked up, so BIT_FOO uses the macro FOO.
    DataArray* macro = std::strncmp(name, "BIT_", 4) == 0 ? DataGetMacro(Symbol(name + 4)) : nullptr;
    if (!macro || macro->Size() == 0 || macro->Type(0) != kDataInt) {
      TheDebug.Notify(kNoticeWorld, "%s: flags %s names no bit macro", Cvn::PathName(this), name);
      return false;
    }
    mask = macro->LiteralInt(0);
  } else {
    return false;
  }
  if (op == kPropGet) {
    val = DataNode(int32_t(mFlags & mask) > 0 ? 1 : 0);
  } else if (val.NotNull()) {
    mFlags |= mask;
  } else {
    mFlags &= ~mask;
  }
  return true;
}

// Edits apply the next time the shot starts; the hiding of this start is undone first.
bool CamShot::SyncHideList(ObjPtrList<RndDrawable>& list, DataNode& val, DataArray* path, int i, PropOp op) {
  // Queries leave the hiding in place; only operations that may change the list undo it.
  if (!(op & (kPropGet | kPropSize))) UnHide();
  return PropSync(list, val, path, i, op);
}

// An edit of the keyframes also runs CacheFrames, which keeps the start frames and the duration in
// step with them.
BEGIN_PROPSYNCS(CamShot)
  SYNC_PROP_MODIFY(keyframes, mKeyframes, CacheFrames())
  SYNC_PROP(looping, mLooping)
  SYNC_PROP(loop_keyframe, mLoopKeyframe)
  {
    OBJ_NAME_MATCHES(category) {
      if (_i + 1 != _prop->Size() || !ScalarOp(_op)) return false;
      if (_op == kPropGet) {
        _val = DataNode(mCategory);
      } else {
        mCategory = _val.ForceSym();
      }
      return true;
    }
  }
  SYNC_PROP(filter, mFilter)
  SYNC_PROP(clamp_height, mClampHeight)
  SYNC_PROP(fade_time, mFadeTime)
  SYNC_PROP(near_plane, mNear)
  SYNC_PROP(far_plane, mFar)
  SYNC_PROP(use_depth_of_field, mUseDOF)
  SYNC_PROP(sync_anim, mSyncAnim)
  SYNC_PROP(path, mPath)
  SYNC_PROP(path_frame, mPathFrame)
  SYNC_PROP(platform_only, mPlatformOnly)
  {
    OBJ_NAME_MATCHES(hide_list) return SyncHideList(mHideList, _val, _prop, _i + 1, _op);
  }
  {
    OBJ_NAME_MATCHES(show_list) return SyncHideList(mShowList, _val, _prop, _i + 1, _op);
  }
  SYNC_PROP(draw_overrides, mDrawOverrides)
  SYNC_PROP(postproc_overrides, mPostProcOverrides)
  SYNC_PROP(glow_spot, mGlowSpot)
  SYNC_PROP(crowds, mCrowds)
  SYNC_PROP(ps3_per_pixel, mPS3PerPixel)
  {
    OBJ_NAME_MATCHES(flags) return SyncFlags(_val, _prop, _i + 1, _op);
  }
  SYNC_PROP(enabled, mEnabled)
  {
    OBJ_NAME_MATCHES(duration) {
      // Can only be read, because CacheFrames derives it from the keyframes.
      if (_i + 1 != _prop->Size() || _op != kPropGet) return false;
      _val = DataNode(mDuration);
      return true;
    }
  }
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Stored form and copy --------------------------------------------------------------------

void CamShot::Save(BinStream& s) {
  // Load reads these fields in the same order for the newest revision, so the two have to change
  // together.
  s << kCamShotRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << int32_t(mKeyframes.size());
  for (const CamShotFrame& k : mKeyframes) k.Save(s);
  s << mLooping << int32_t(mLoopKeyframe) << mNear << mFar << mUseDOF << mFilter << mClampHeight << mPath << mFadeTime
    << mCategory << int32_t(mPlatformOnly) << mHideList << mShowList << mGlowSpot << mDrawOverrides
    << mPostProcOverrides << mPS3PerPixel << int32_t(mFlags) << mSyncAnim;
  s << int32_t(mCrowds.size());
  for (const CamShotCrowd& c : mCrowds) c.Save(s);
}

// Reads revisions below 13, which store two fixed views and one length, and turns them into one or
// two keyframes.
void CamShot::LoadOldKeys(BinStream& s, int rev) {
  mLooping = false;
  mLoopKeyframe = 0;
  float fov[2];
  Transform xfm[2];
  Vector2 offset[2];
  float unused = 0, length = 0;
  s >> fov[0] >> fov[1];
  // Below revision 9 the tangent of the half angle is scaled by 0.75: 90 degrees become about
  // 73.7.
  if (rev < 9) {
    for (float& f : fov) f = 2 * std::atan(0.75f * std::tan(f / 2));
  }
  s >> xfm[0] >> xfm[1] >> offset[0] >> offset[1] >> unused >> length >> mNear >> mFar >> mUseDOF;
  // Read as the keyframe records that replace them are.
  for (Transform& x : xfm) CamShotFrame::FixZeroOffset(x);
  float depth = 1;
  if (rev >= 10) {
    float a = 0, b = 0, c = 0;
    // All three are read to keep the stream in step, though only the first is used.
    s >> a >> b >> c;
    depth = 1 - a;
  }
  if (rev < 4) {
    bool seconds = false;
    s >> seconds;
    SetRate(seconds ? k30_fps : k480_fpb);
  }
  s >> mFilter;
  // Replaced only after the read, because the stream holds a value in these revisions too.
  if (rev < 7) mFilter = 0.9f;
  s >> mClampHeight;
  // Gathers what both views share: targets, parent and blur. Each keyframe starts as a copy of it.
  CamShotFrame proto(this);
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    ShotTarget t(this);
    if (!t.Load(s)) mTargetsValid = false;
    if (!s.Fail()) proto.mTargets.push_back(t);
  }
  if (!proto.mParent.Load(s)) mTargetsValid = false;
  proto.mUseParentRotation = false;
  if (rev >= 11) s >> proto.mUseParentRotation;
  proto.mMaxBlur = 1;
  proto.mMinBlur = 0;
  proto.mFocusBlurMultiplier = 0;
  proto.mBlurDepth = depth;
  mKeyframes.clear();
  auto add = [&](int which, float blend) {
    CamShotFrame k(this, proto);
    k.mDuration = 0;
    k.mBlend = blend;
    k.mWorldOffset = xfm[which];
    k.mScreenOffset = offset[which];
    k.mFieldOfView = fov[which];
    mKeyframes.push_back(k);
  };
  // With a length, the first view blends into the second over that time; without one only the
  // second view is kept.
  if (length > 0) add(0, length);
  add(1, 0);
}

void CamShot::Load(BinStream& s) {
  // UnHide has to run before the lists are replaced; a shot that was hiding does so again at the
  // end with the loaded ones.
  bool wasHiding = mHiding;
  UnHide();
  int32_t word = 0;
  s >> word;
  // The revision is the low 16 bits of the word.
  int rev = word & 0xFFFF;
  if (rev > kCamShotRev) {
    TheDebug.Notify(kNoticeWorld, "%s: camera shot revision %d is newer than %d; it is read as %d", Cvn::PathName(this),
                    rev, kCamShotRev, kCamShotRev);
    rev = kCamShotRev;
  }
  mTargetsValid = true;
  float unused = 0;
  if (rev >= 1) {
    Cvn::Object::Load(s);
    RndAnimatable::Load(s);
  }
  if (rev >= 13) {
    int32_t count = 0;
    s >> count;
    mKeyframes.clear();
    // Nothing is allocated by the count: keyframes are read until it is used up or the stream fails.
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      CamShotFrame key(this);
      if (!key.Load(s, rev)) mTargetsValid = false;
      if (!s.Fail()) mKeyframes.push_back(key);
    }
    s >> mLooping;
    int32_t loop = 0;
    if (rev >= 31) s >> loop;
    mLoopKeyframe = loop;
    // A value without a use now, read only so that the fields after it are found; other reads into
    // unused do the same.
    if (rev < 40) s >> unused;
    s >> mNear >> mFar >> mUseDOF >> mFilter >> mClampHeight;
  } else {
    LoadOldKeys(s, rev);
  }
  {
    char name[128];
    mPath = dynamic_cast<RndTransAnim*>(ReadObjRefName(s, this, name));
  }
  mFadeTime = 0;
  if (rev >= 2) s >> mFadeTime;
  if (rev >= 3) {
    s >> mCategory;
    if (rev < 38) s >> unused;
  }
  int32_t platform = 0;
  if (rev >= 34) s >> platform;
  // Revision 34 numbers the platforms differently: 1 becomes 2, 2 becomes 4 and other values
  // become 0.
  if (rev == 34) platform = platform == 1 ? 2 : platform == 2 ? 4 : 0;
  mPlatformOnly = platform;
  // Revision 0 stores this part after the shot's own first fields, the later ones at the front.
  if (rev == 0) RndAnimatable::Load(s);

  // Up to revision 41 a shot has a single crowd whose parts lie between other fields. They are
  // gathered here and added to mCrowds at the end if a crowd was found.
  CamShotCrowd old(this);
  int32_t stamp = -1;
  if (rev >= 5 && rev <= 41) CamShotLoadChars(s, old.mChars3D);
  if (rev >= 8 && rev <= 41) s >> stamp;
  if (rev >= 6) mHideList.Load(s, false);
  if (rev >= 28) mShowList.Load(s, false);
  if (rev >= 12 && rev <= 41) {
    char name[128];
    old.mCrowd = dynamic_cast<WorldCrowd*>(ReadObjRefName(s, this, name));
  } else if (rev <= 11) {
    // Revisions up to 11 name no crowd, so the first one in the directory is taken unless
    // hide_crowd is a non-zero integer.
    const DataNode* hide = Property(Symbol("hide_crowd"), false);
    if (!hide || hide->Type() != kDataInt || hide->LiteralInt() == 0) {
      ObjDirItr<WorldCrowd> first(Dir(), true);
      old.mCrowd = first;
    }
  }
  if (rev >= 33 && rev <= 41) {
    int32_t rotate = 0;
    s >> rotate;
    old.mCrowdRotate = rotate;
  }
  // The stamp is read before the crowd is known, so the check has to wait until here.
  if (rev >= 8 && rev <= 41) CamShotCheckStamp(old, stamp);
  if (rev == 14) s >> unused >> unused >> unused;
  // These two revisions store one shake for the whole shot, which is copied to each keyframe; only
  // 17 has the angle limits.
  if (rev == 16 || rev == 17) {
    float freq = 0, amp = 0;
    s >> freq >> amp;
    Vector2 maxAngle;
    if (rev == 17) s >> maxAngle;
    for (CamShotFrame& k : mKeyframes) {
      k.mShakeNoiseFreq = freq;
      k.mShakeNoiseAmp = amp;
      if (rev == 17) k.mShakeMaxAngle = maxAngle;
    }
  }
  if (rev >= 20) {
    char name[128];
    mGlowSpot = dynamic_cast<Spotlight*>(ReadObjRefName(s, this, name));
  }
  if (rev >= 30) mDrawOverrides.Load(s, false);
  if (rev >= 32) mPostProcOverrides.Load(s, false);
  if (rev >= 36) s >> mPS3PerPixel;
  if (rev >= 37) {
    int32_t flags = 0;
    s >> flags;
    mFlags = flags;
  }
  if (rev >= 40) {
    char name[128];
    mSyncAnim = dynamic_cast<RndAnimatable*>(ReadObjRefName(s, this, name));
  }
  mCrowds.clear();
  if (rev >= 42) {
    int32_t count = 0;
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      CamShotCrowd c(this);
      c.Load(s);
      if (!s.Fail()) mCrowds.push_back(c);
    }
  } else if (old.mCrowd) {
    mCrowds.push_back(old);
  }
  CacheFrames();
  // The old indices may now name other keyframes; -1 makes the next SetFrame update the targets.
  mLastTo = mLastFrom = -1;
  if (wasHiding) DoHide();
}

void CamShot::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const CamShot* c = dynamic_cast<const CamShot*>(from);
  // Copying a shot onto itself would clear the very lists it is about to read.
  if (c && c != this) {
    mKeyframes.clear();
    // Each keyframe is rebuilt with this shot as its owner rather than the source.
    for (const CamShotFrame& k : c->mKeyframes) mKeyframes.push_back(CamShotFrame(this, k));
    mCrowds.clear();
    for (const CamShotCrowd& e : c->mCrowds) mCrowds.push_back(CamShotCrowd(this, e));
    mNear = c->mNear;
    mFar = c->mFar;
    mUseDOF = c->mUseDOF;
    mFilter = c->mFilter;
    mClampHeight = c->mClampHeight;
    mSyncAnim = c->mSyncAnim.Ptr();
    mPath = c->mPath.Ptr();
    mFadeTime = c->mFadeTime;
    mPlatformOnly = c->mPlatformOnly;
    mCategory = c->mCategory;
    mHideList = c->mHideList;
    mShowList = c->mShowList;
    mLooping = c->mLooping;
    mLoopKeyframe = c->mLoopKeyframe;
    mGlowSpot = c->mGlowSpot.Ptr();
    mDrawOverrides = c->mDrawOverrides;
    mPostProcOverrides = c->mPostProcOverrides;
    mPS3PerPixel = c->mPS3PerPixel;
    mFlags = c->mFlags;
  }
  CacheFrames();
  mLastTo = mLastFrom = -1;
}
