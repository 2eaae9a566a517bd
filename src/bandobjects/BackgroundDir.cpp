// BackgroundDir: the views and the camera's moves between them, the transition and idle triggers,
// the adjacency the shots give, the authoring aids, and the stored form.
#include "bandobjects/BackgroundDir.h"

#include <cstring>
#include <string>

#include "audio/Synth.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITrigger.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Moves the camera between named views by looking up triggers, shots and sounds whose names are
// built from the two view names. ChangeView records the previous and current view, then fires a
// transition trigger or poses the camera through SnapCamToView; Poll follows a finished trigger
// with the current view's idle one. They share mCurrentTrigger, a plain pointer that
// RemovingObject clears. The authoring methods read the same shot names to choose which end
// keyframe to write. In loading, PreLoad hands the revision to PostLoad through PushRev and
// PopRev.
constexpr int32_t kBackgroundDirRev = 2;
// A new shot's first keyframe: its blend, and its field of view (about 34.52 degrees).
constexpr float kNewKeyBlend = 30.0f;
constexpr float kNewKeyFov = 0.6024178f;
}  // namespace

BackgroundDir::BackgroundDir() : mNewView(this), mAdjacentView(this), mViewToSnapTo(this), mShotToSnap(this) {}

BackgroundDir::~BackgroundDir() {}

void BackgroundDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

// With suffix ".trg", "a_to_b_to_c.trg" gives from "a" and to "b_to_c". Text after the suffix is
// ignored, and on failure from and to keep their old values, so callers must test the result.
bool BackgroundDir::SplitTransitionName(const char* name, const char* suffix, String& from, String& to) {
  const char* mark = name ? std::strstr(name, "_to_") : nullptr;
  const char* end = mark ? std::strstr(mark + 4, suffix) : nullptr;
  if (!end) return false;
  from = String(std::string(name, size_t(mark - name)).c_str());
  to = String(std::string(mark + 4, size_t(end - (mark + 4))).c_str());
  return true;
}

PanelDir* BackgroundDir::FindView(const char* name) { return name && *name ? Find<PanelDir>(name, false) : nullptr; }

UITrigger* BackgroundDir::FindTrigger(const char* name) { return Find<UITrigger>(name, false); }

PanelDir* BackgroundDir::OtherViewOfShot(CamShot* shot, PanelDir* view) {
  String from, to;
  if (!SplitTransitionName(shot->Name(), ".shot", from, to)) return nullptr;
  if (from == view->Name()) return FindView(to.c_str());
  if (to == view->Name()) return FindView(from.c_str());
  return nullptr;
}

// ---- Changing view ------------------------------------------------------------------------------

void BackgroundDir::ChangeView(PanelDir* view, bool snap) {
  if (!view) return;
  Symbol next(view->Name());
  if (next == mCurrentView && !snap) return;
  // Must be worked out before mPreviousView is overwritten. After a move from A to B, a request
  // for A finds mPreviousView equal to A and counts as reversing.
  const bool reversing = !mPreviousView.Null() && mPreviousView == next;
  // A snap leaves no previous view, so no cue plays below and the next change cannot count as a
  // reversal.
  mPreviousView = snap ? Symbol() : mCurrentView;
  mCurrentView = next;
  if (mCurrentTrigger) mCurrentTrigger->StopAnimations();
  if (snap) {
    SnapCamToView(view);
  } else if (UITrigger* trig = FindTrigger(MakeString("%s_to_%s.trg", mPreviousView.Str(), mCurrentView.Str()))) {
    // On a reversal the animations are not rewound to their start frame before the trigger fires.
    if (!reversing) trig->SetAnimsToStartFrame();
    trig->Trigger();
    mCurrentTrigger = trig;
  } else {
    SnapCamToView(view);
  }
  // The cue depends on the two names and not on the trigger, so an animated change that fell back
  // to a snap still plays it.
  if (!mPreviousView.Null() && !mCurrentView.Null() && TheSynth) {
    TheSynth->Play(MakeString("%s_to_%s.cue", mPreviousView.Str(), mCurrentView.Str()));
  }
}

void BackgroundDir::OnChangeView(Symbol name) {
  if (PanelDir* view = FindView(name.Str())) ChangeView(view, false);
}

void BackgroundDir::SnapCamToView(PanelDir* view) {
  if (!view) return;
  String from, to;
  // Three sources are tried in order: a trigger naming the view, a shot naming it, then the view's
  // own position. The first match ends the search. Only a trigger updates mCurrentTrigger, which
  // lets Poll go on to the idle animation.
  for (ObjDirItr<UITrigger> t(this, true); t; ++t) {
    if (!SplitTransitionName(t->Name(), ".trg", from, to)) continue;
    if (from == view->Name()) {
      t->PlayStartOfAnims();
      mCurrentTrigger = t;
      return;
    }
    if (to == view->Name()) {
      t->PlayEndOfAnims();
      mCurrentTrigger = t;
      return;
    }
  }
  for (ObjDirItr<CamShot> s(this, true); s; ++s) {
    if (!SplitTransitionName(s->Name(), ".shot", from, to)) continue;
    if (from == view->Name()) {
      // A run of 0.01 frame poses the camera at this end of the shot: with a start frame of 0 it
      // plays 0 to 0.01. The other end plays the last 0.01 the same way.
      s->Animate(s->StartFrame(), s->StartFrame() + 0.01f, kTaskSeconds, 0.0f, 0.0f);
      return;
    }
    if (to == view->Name()) {
      s->Animate(s->EndFrame() - 0.01f, s->EndFrame(), kTaskSeconds, 0.0f, 0.0f);
      return;
    }
  }
  if (RndCam* cam = Cam()) {
    Transform xfm;
    GetUICamTransForView(view, xfm);
    cam->SetLocalXfm(xfm);
    cam->SetDirty();
  }
}

void BackgroundDir::GetUICamTransForView(PanelDir* view, Transform& out) {
  out.Reset();
  if (!view) return;
  const float y = RequiredSystemConfig("ui", "cam", "y")->Float(1);
  out.v = view->WorldXfm().v;
  out.v.y += y;
}

// ---- Idling -------------------------------------------------------------------------------------

void BackgroundDir::Poll() {
  RndDir::Poll();
  if (mCurrentTrigger && mCurrentTrigger->IsDone()) PlayIdleAnim();
}

void BackgroundDir::PlayIdleAnim() {
  // When the view has no idle trigger this becomes null, and Poll then stops looking until another
  // trigger is set.
  mCurrentTrigger = FindTrigger(MakeString("%s.trg", mCurrentView.Str()));
  if (mCurrentTrigger) mCurrentTrigger->Trigger();
}

void BackgroundDir::Enter() {
  PanelDir::Enter();
  if (!mCurrentView.Null()) return;
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  DataArray* def = screen ? screen->TypeDef() : nullptr;
  Symbol view;
  // An unknown view name reaches ChangeView as null and changes nothing, so mCurrentView stays
  // null and the next Enter tries again.
  if (def && def->FindData(Symbol("background_view"), view, false)) ChangeView(FindView(view.Str()), true);
}

void BackgroundDir::RemovingObject(Cvn::Object* obj) {
  // Without this, Poll would call IsDone on a trigger that has been destroyed.
  if (obj && obj == static_cast<Cvn::Object*>(mCurrentTrigger)) mCurrentTrigger = nullptr;
  PanelDir::RemovingObject(obj);
}

// ---- Adjacency ----------------------------------------------------------------------------------

DataArray* BackgroundDir::AdjacentViews(PanelDir* view) {
  auto* out = new DataArray(1024);
  if (!view) {
    out->Node(0) = DataNode("");
    out->Resize(1);
    return out;
  }
  int n = 0;
  // Stopping at 1023 keeps the last of the 1024 nodes free for mAdjacentView. Two joined shots
  // give three nodes after the Resize.
  for (ObjDirItr<CamShot> s(this, true); s && n < 1023; ++s) {
    if (PanelDir* other = OtherViewOfShot(s, view)) out->Node(n++) = DataNode(static_cast<Cvn::Object*>(other));
  }
  out->Node(n++) = DataNode(static_cast<Cvn::Object*>(mAdjacentView.Ptr()));
  out->Resize(n);
  return out;
}

DataNode BackgroundDir::OnAdjacentViews(DataArray* msg) {
  DataArray* views = AdjacentViews(msg->Obj<PanelDir>(2));
  DataNode out(views, kDataArray);
  // Gives up the reference AdjacentViews handed over; the returned node keeps the array.
  views->Release();
  return out;
}

void BackgroundDir::HideNonAdjacentViews(PanelDir* view) {
  if (!view || !mIsolateView) return;
  // Hiding comes first and the joined views are shown again afterwards; the other order would hide
  // them too. This directory is a PanelDir itself, so it is passed over.
  for (ObjDirItr<PanelDir> d(this, true); d; ++d) {
    if (d != static_cast<PanelDir*>(this)) d->SetShowing(d == view);
  }
  for (ObjDirItr<CamShot> s(this, true); s; ++s) {
    if (PanelDir* other = OtherViewOfShot(s, view)) other->SetShowing(true);
  }
}

void BackgroundDir::ShowAllViews() {
  for (ObjDirItr<PanelDir> d(this, true); d; ++d) d->SetShowing(true);
}

// ---- Authoring ----------------------------------------------------------------------------------

void BackgroundDir::SnapCamShotToView(CamShot* shot, PanelDir* view, bool atEnd) {
  if (!shot || !view) return;
  ObjVector<CamShotFrame>& keys = shot->Keyframes();
  if (keys.empty()) {
    CamShotFrame key(shot);
    key.mBlend = kNewKeyBlend;
    key.mFieldOfView = kNewKeyFov;
    keys.push_back(key);
  }
  // With a single keyframe, front and back are the same, and writing the end would overwrite the
  // start. An empty shot asked for its end therefore gets two keyframes, the first with blend 30
  // and the second with 0.
  if (atEnd && keys.size() < 2) {
    CamShotFrame copy(shot, keys.front());
    copy.mBlend = 0.0f;
    keys.push_back(copy);
  }
  // The keyframe's transform is reset before the position goes in, so a rotation set by hand is
  // lost. The keyframe is picked here, after the push_back calls that may move the vector's
  // storage.
  GetUICamTransForView(view, atEnd ? keys.back().mWorldOffset : keys.front().mWorldOffset);
}

void BackgroundDir::SnapCamShot(CamShot* shot) {
  String from, to;
  if (!shot || !SplitTransitionName(shot->Name(), ".shot", from, to)) return;
  // The start goes first, so that in an empty shot the end keyframe is copied from one that
  // already has its place.
  if (PanelDir* start = FindView(from.c_str())) SnapCamShotToView(shot, start, false);
  if (PanelDir* end = FindView(to.c_str())) SnapCamShotToView(shot, end, true);
}

void BackgroundDir::SnapShotsToView(PanelDir* view) {
  if (!view) return;
  String from, to;
  for (ObjDirItr<CamShot> s(this, true); s; ++s) {
    if (!SplitTransitionName(s->Name(), ".shot", from, to)) continue;
    if (from == view->Name()) SnapCamShotToView(s, view, false);
    if (to == view->Name()) SnapCamShotToView(s, view, true);
  }
}

void BackgroundDir::PlaceInView(RndTransformable* obj, PanelDir* view) {
  if (!obj || !view) return;
  // The local transform is copied, so the object lands on the view only where both have the same
  // parent transform.
  obj->SetLocalXfm(view->LocalXfm());
  obj->SetDirty();
}

void BackgroundDir::ClearProxies() {
  for (ObjDirItr<PanelDir> d(this, true); d; ++d) {
    if (d != static_cast<PanelDir*>(this)) d->SetProxyFile(FilePath(), true);
  }
}

// ---- Stored form --------------------------------------------------------------------------------

void BackgroundDir::Save(BinStream& s) {
  s << kBackgroundDirRev;
  PanelDir::Save(s);
  s << mIsolateView;
}

void BackgroundDir::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  // A source that is only a PanelDir fails the cast and leaves mIsolateView as it was.
  if (const auto* b = dynamic_cast<const BackgroundDir*>(from)) mIsolateView = b->mIsolateView;
}

void BackgroundDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kBackgroundDirRev) {
    SceneDamage(s, MakeString("%s: BackgroundDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kBackgroundDirRev));
  } else {
    PanelDir::PreLoad(s);
  }
  // Pushed for a bad revision too, since PostLoad always pops one. It follows PanelDir::PreLoad so
  // that PostLoad can take it off before calling PanelDir::PostLoad.
  PushRev(rev);
}

void BackgroundDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kBackgroundDirRev) return;
  PanelDir::PostLoad(s);
  // The name has to be read to bring the stream past it, though the result is unused.
  if (rev == 0) ReadObjRef<RndDir>(s, this);
  if (rev >= 2) s >> mIsolateView;
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(BackgroundDir)
  HANDLE(adjacent_views, OnAdjacentViews)
  HANDLE_ACTION(place_in_view, PlaceInView(_msg->Obj<RndTransformable>(2), _msg->Obj<PanelDir>(3)))
  HANDLE_ACTION(clear_proxies, ClearProxies())
  HANDLE_ACTION(change_view, OnChangeView(_msg->Sym(2)))
  HANDLE_ACTION(change_view_dir, ChangeView(_msg->Obj<PanelDir>(2), _msg->Int(3) != 0))
  HANDLE_ACTION(hide_non_adjacent_views, HideNonAdjacentViews(_msg->Obj<PanelDir>(2)))
  HANDLE_ACTION(show_all_views, ShowAllViews())
  HANDLE_ACTION(snap_shots_to_view, SnapShotsToView(_msg->Obj<PanelDir>(2)))
  HANDLE_ACTION(snap_camshot, SnapCamShot(_msg->Obj<CamShot>(2)))
  HANDLE_SUPERCLASS(PanelDir)
END_HANDLERS

BEGIN_PROPSYNCS(BackgroundDir)
  SYNC_PROP(isolate_view, mIsolateView)
  SYNC_PROP_SET(current_view, mCurrentView, mCurrentView = Symbol(_val.Str()))
  SYNC_PROP(new_view, mNewView)
  SYNC_PROP(adjacent_view, mAdjacentView)
  SYNC_PROP_SET(previous_view, mPreviousView, mPreviousView = Symbol(_val.Str()))
  SYNC_PROP(view_to_snap_to, mViewToSnapTo)
  SYNC_PROP(shot_to_snap, mShotToSnap)
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS
