// Tutorial arrows: their states and drawing, and the panel's arrow lists.
#include "frontend/tutorial/TutorialArrow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bandobjects/GemTrackDir.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/TrackDir.h"

namespace {
constexpr const char kCallbackPrefix[] = "callback";
// Leaves out the terminating null that sizeof counts.
constexpr int kCallbackPrefixLen = int(sizeof(kCallbackPrefix)) - 1;
}  // namespace

// ---- An arrow -----------------------------------------------------------------------------------

TutorialArrow::TutorialArrow(ArrowDirection direction, float distance) : mDirection(direction), mDistance(distance) {
  FindArt();
  HandleAspect();
  mStateStart = TheTaskMgr.TutorialSeconds();
}

// Both lookups may come back null. The state machine copes without the animation, and Draw shows
// nothing without the mesh.
void TutorialArrow::FindArt() {
  ObjectDir* dir = TheTutorialPanel ? TheTutorialPanel->DataDir() : nullptr;
  mMesh = dir ? dir->Find<RndMesh>("arrow.mesh", false) : nullptr;
  mAnim = dir ? dir->Find<RndAnimatable>("arrow.anim", false) : nullptr;
}

// Stretches the distance of sideways arrows only; at aspect value 0 a distance of 0.09 becomes
// 0.16. Vertical arrows, a missing renderer and other aspect values keep a factor of 1.
void TutorialArrow::HandleAspect() {
  mAspect = 1.0f;
  if (mDirection != kArrowRight && mDirection != kArrowLeft) return;
  switch (TheRnd ? int(TheRnd->GetAspect()) : -1) {
    case 0: mAspect = 16.0f / 9.0f; break;
    case 1: mAspect = 4.0f / 3.0f; break;
    default: break;
  }
}

// Only starts the shrink, timed from now; HandleState reaches kDone once the animation has run
// back past frame 0.
void TutorialArrow::Exit() {
  mState = kShrinking;
  mStateStart = TheTaskMgr.TutorialSeconds();
}

// Screen y grows downwards, so an arrow pointing up sits below its target at +y.
Vector2 TutorialArrow::ScreenOffset(ArrowDirection direction) {
  switch (direction) {
    case kArrowUp: return Vector2(0, 1);
    case kArrowRight: return Vector2(-1, 0);
    case kArrowDown: return Vector2(0, -1);
    case kArrowLeft: return Vector2(1, 0);
  }
  return Vector2(0, 0);
}

// World axes with z up and x to the right, unlike the screen offsets.
Vector3 TutorialArrow::PointingAxis(ArrowDirection direction) {
  switch (direction) {
    case kArrowUp: return Vector3(0, 0, 1);
    case kArrowRight: return Vector3(1, 0, 0);
    case kArrowDown: return Vector3(0, 0, -1);
    case kArrowLeft: return Vector3(-1, 0, 0);
  }
  return Vector3(0, 0, 0);
}

void TutorialArrow::HandleState() {
  const float t = TheTaskMgr.TutorialSeconds();
  // Without an animation the end is frame 0, so growing finishes on the first update and shrinking
  // as soon as the clock moves.
  const float end = mAnim ? mAnim->EndFrame() : 0.0f;
  switch (mState) {
    case kGrowing: {
      // Frames come from time elapsed, not from counting calls: a 30-frame animation takes 2
      // seconds however often it is drawn.
      float frame = kFps * (t - mStateStart);
      if (frame >= end) {
        if (mAnim) mAnim->SetFrame(end, 1.0f);
        mBobPhase = 0.0f;
        mState = kShown;
      } else if (mAnim) {
        mAnim->SetFrame(frame, 1.0f);
      }
      break;
    }
    case kShown:
      if (mAnim) mAnim->SetFrame(end, 1.0f);
      // The sine's absolute value repeats every pi, so wrapping there causes no jump. At 3 radians
      // a second one bob lasts about 1.05 seconds and moves the arrow by 0 to 0.01.
      mBobPhase += 3.0f * TheTaskMgr.DeltaTutorialSeconds();
      while (mBobPhase > float(M_PI)) mBobPhase -= float(M_PI);
      mBobOffset = 0.01f * std::fabs(std::sin(mBobPhase));
      break;
    case kShrinking: {
      float frame = end - kFps * (t - mStateStart);
      if (frame < 0.0f) {
        if (mAnim) mAnim->SetFrame(0.0f, 1.0f);
        mState = kDone;
      } else if (mAnim) {
        mAnim->SetFrame(frame, 1.0f);
      }
      break;
    }
    default:
      break;
  }
}

// Works with two cameras: the target's own projects it to the screen, and the current one places
// the arrow back in the world at the shifted point. Until the target's camera is known, the state
// does not advance either.
void TutorialArrow::Draw() {
  RndCam* cam = GetCamera();
  if (!cam) return;
  HandleState();
  // Without its art an arrow keeps its clock but shows nothing.
  if (IsDone() || !mMesh || !RndCam::sCurrent) return;
  // Copied because the shared mesh is moved below and must return to this place for the next arrow
  // and for its scene.
  const Transform meshXfm = mMesh->WorldXfm();
  const Transform camXfm = RndCam::sCurrent->WorldXfm();
  Vector2 screen;
  cam->WorldToScreen(GetTransform().v, screen);
  Vector2 offset = ScreenOffset(mDirection);
  const float along = mDistance * mAspect + mBobOffset;
  screen.x += offset.x * along;
  screen.y += offset.y * along;
  Transform xfm;
  // The depth is the mesh's own distance along y from the current camera, not the target's, so
  // near and far targets get arrows of the same size.
  RndCam::sCurrent->ScreenToWorld(screen, meshXfm.v.y - camXfm.v.y, xfm.v);
  const float scale = 1.5f * Length(meshXfm.m.x);
  Vector3 y(0, 1, 0);
  // Builds axes whose z is the pointing direction. For a right arrow x is (0,0,-1), and x cross y
  // gives (1,0,0).
  Vector3 x = Cross(y, PointingAxis(mDirection));
  // A zero axis cannot be normalised.
  if (Length(x) > 0.0f) Normalize(x, x);
  Vector3 z = Cross(x, y);
  xfm.m.x = x * scale;
  xfm.m.y = y * scale;
  xfm.m.z = z * scale;
  const bool showing = mMesh->Showing();
  mMesh->SetWorldXfm(xfm);
  // Forced on for this one draw, so the scene can keep the mesh hidden.
  mMesh->SetShowing(true);
  mMesh->DrawShowing();
  mMesh->SetWorldXfm(meshXfm);
  mMesh->SetShowing(showing);
}

Transform TransformTutorialArrow::GetTransform() { return mTarget->WorldXfm(); }

// mCam arrives through the draw callback, so it is null until the target's pass has drawn once.
RndCam* TransformTutorialArrow::GetCamera() {
  auto* drawable = dynamic_cast<RndDrawable*>(mTarget);
  RndCam* own = drawable ? drawable->CamOverride() : nullptr;
  return own ? own : mCam;
}

Transform GemTutorialArrow::GetTransform() {
  GemTrack* track = TheTutorialPanel ? TheTutorialPanel->GetGemTrack() : nullptr;
  GemManager* gems = track ? track->GetGemManager() : nullptr;
  // A gem index outside the track's list yields the identity transform instead of reading past it.
  if (!gems || mGem < 0 || mGem >= gems->NumGems()) {
    Transform none;
    none.Reset();
    return none;
  }
  return gems->GetGem(mGem).GetTransform(mSlot);
}

RndCam* GemTutorialArrow::GetCamera() {
  GemTrackDir* dir = TheTutorialPanel ? TheTutorialPanel->GetGemTrackDir() : nullptr;
  return dir ? dir->GetGameCam() : nullptr;
}

// The current camera during this call is the one drawing the target's pass.
void RndDrawCallback::DrawShowing() {
  if (TheTutorialPanel) TheTutorialPanel->SetCamera(this, RndCam::sCurrent);
}

BEGIN_HANDLERS(RndDrawCallback)
  HANDLE_SUPERCLASS(RndDrawable)
END_HANDLERS

BEGIN_PROPSYNCS(RndDrawCallback)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS

// ---- The panel's arrows -------------------------------------------------------------------------

int TutorialPanel::GetLowestCallbackId() const {
  // Finds the smallest number not in use: with callback0 and callback2 taken it returns 1. The
  // length test keeps a bare "callback" from being read as 0.
  for (int n = 0;; n++) {
    bool taken = false;
    for (const ArrowStruct& a : mArrows) {
      const char* name = a.mCallback->Name();
      if (strlen(name) > size_t(kCallbackPrefixLen) && atoi(name + kCallbackPrefixLen) == n) taken = true;
    }
    if (!taken) return n;
  }
}

void TutorialPanel::GetCallbackName(char* name, int size) const {
  snprintf(name, size_t(size), "%s%d", kCallbackPrefix, GetLowestCallbackId());
}

// The target must be drawable, and must outlive the arrow, which keeps a plain pointer to it. The
// checks come before any allocation, so a refused call leaves nothing behind.
void TutorialPanel::PointArrow(int direction, RndTransformable* target, float distance) {
  if (!dynamic_cast<RndDrawable*>(target) || direction < 0 || direction > 3) return;
  auto* callback = new RndDrawCallback;
  char name[32];
  GetCallbackName(name, int(sizeof(name)));
  ObjectDir* dir = target->Dir();
  // The callback has to live in the target's directory and join its drawing, through the track's
  // draw group or a drawable resync; otherwise it would never be drawn and the arrow would get no
  // camera from it.
  callback->SetName(name, dir);
  if (auto* track = dynamic_cast<TrackDir*>(dir); track && track->DrawGroup()) {
    track->DrawGroup()->AddObject(callback);
  } else if (auto* rnd = dynamic_cast<RndDir*>(dir)) {
    rnd->SyncDrawables();
  }
  mArrows.push_back({target, new TransformTutorialArrow(target, ArrowDirection(direction), distance), callback});
}

// Starts the shrink on the first match; the entry and its callback stay in the list.
void TutorialPanel::RemoveArrow(RndTransformable* target) {
  for (ArrowStruct& a : mArrows) {
    if (a.mTarget == target) {
      a.mArrow->Exit();
      return;
    }
  }
}

// Needs no callback, as the camera comes from the track. The gem index is checked at draw time.
void TutorialPanel::PointGemArrow(int direction, int gem, int slot, float distance) {
  if (direction < 0 || direction > 3) return;
  mGemArrows.push_back(new GemTutorialArrow(gem, slot, ArrowDirection(direction), distance));
}

void TutorialPanel::RemoveGemArrow(int gem, int slot) {
  for (GemTutorialArrow* a : mGemArrows) {
    if (a->GetGemId() == gem && a->GetSlot() == slot) {
      a->Exit();
      return;
    }
  }
}

// Frees arrows at once, with no shrinking.
void TutorialPanel::ClearAllArrows() {
  for (ArrowStruct& a : mArrows) {
    // Read before the callback is deleted; the resync afterwards rebuilds the drawables without
    // it.
    ObjectDir* dir = a.mCallback->Dir();
    delete a.mArrow;
    delete a.mCallback;
    if (auto* rnd = dynamic_cast<RndDir*>(dir)) rnd->SyncDrawables();
  }
  mArrows.clear();
  for (GemTutorialArrow* a : mGemArrows) delete a;
  mGemArrows.clear();
}

// A callback that matches no arrow is ignored.
void TutorialPanel::SetCamera(RndDrawCallback* callback, RndCam* cam) {
  for (ArrowStruct& a : mArrows) {
    if (a.mCallback == callback) {
      a.mArrow->SetCamera(cam);
      return;
    }
  }
}
