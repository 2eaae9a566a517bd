// TrackDir: time and distance, the lanes, scrolling and drawing, the widgets of the tree, the
// script messages and properties, and the saved form of every revision.
#include "track/TrackDir.h"

#include <cstring>

#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "render/Cam.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "track/TrackWidget.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Turns song seconds into distance along y with one scale, sets lanes across x and z, and drives
// the animation group from the same clock and scale, so the surface and the placed instances move
// together. The running flag gates the posing and test widgets, and takes part in choosing how the
// board draws. SyncObjects rebuilds the widget list that Poll walks when the host is unseen.
// Loading is split in two: PreLoad pushes the revision, PostLoad pops it and reads the fields in
// the order Save writes them.
const int32_t kTrackDirRev = 5;
}  // namespace

// The index i marks the next step of the path. A path that ends at the lane itself succeeds
// without touching val; an unknown key fails.
bool PropSync(SlotPosition& p, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  static const Symbol kX("x"), kZ("z");
  Symbol key = Cvn::PathKey(path, i);
  if (key == kX) return PropSync(p.x, val, path, i + 1, op);
  if (key == kZ) return PropSync(p.z, val, path, i + 1, op);
  return false;
}

TrackDir::TrackDir()
    : mRunning(true),
      mDrawGroup(this),
      mAnimGroup(this),
      mYPerSecond(10.0f),
      mTopY(10.0f),
      mBottomY(-3.0f),
      mWarnOnResort(false),
      mWidgets(this) {}

TrackDir::~TrackDir() = default;

// ---- Time and distance --------------------------------------------------------------------------

float TrackDir::Now() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

// With the constructor's scale of 10 and bottom of -3, the cut-off at 2 seconds is -3 + 20 = 17,
// the place of an instance made for second 1.7.
float TrackDir::CutOffY() const { return mBottomY + SecondsToY(Now()); }

// The pointer leads into mSlots, so it must not be kept across SetSlotPosition, a load or a copy,
// which can move the lanes.
const SlotPosition* TrackDir::Slot(int slot, const char* what) const {
  if (ValidSlot(slot)) return &mSlots[size_t(slot)];
  TheDebug.Notify(kNoticeTrack, "%s: %s: lane %d is not one of the %d lanes", Cvn::PathName(this), what, slot,
                  int(mSlots.size()));
  return nullptr;
}

void TrackDir::MakeSecondsXfm(float s, Transform& out) const {
  out.m.Identity();
  out.v.Set(0, SecondsToY(s), 0);
}

void TrackDir::MakeSlotXfm(int slot, Transform& out) const {
  out.m.Identity();
  const SlotPosition* p = Slot(slot, "MakeSlotXfm");
  out.v.Set(p ? p->x : 0, 0, p ? p->z : 0);
}

// A bad lane loses only x and z: the distance for s is still set, so the instance keeps its time.
void TrackDir::MakeWidgetXfm(int slot, float s, Transform& out) const {
  out.m.Identity();
  const SlotPosition* p = Slot(slot, "MakeWidgetXfm");
  out.v.Set(p ? p->x : 0, SecondsToY(s), p ? p->z : 0);
}

// The frame number is the scrolled distance: scale 10 at 2.5 seconds gives frame 25. While
// stopped, the group keeps the frame it has.
void TrackDir::PoseAnimGroup() {
  if (mAnimGroup && mRunning) mAnimGroup->SetFrame(mYPerSecond * Now(), 1.0f);
}

void TrackDir::SetYPerSecond(float v) {
  mYPerSecond = v;
  PoseAnimGroup();
}

// With mTopY at 10, a look-ahead of 2 seconds gives a scale of 5. Written as a negated test, the
// guard also turns away NaN. The group is not posed here; that waits for the next PoseAnimGroup.
void TrackDir::SetScrollSpeed(float seconds) {
  if (!(seconds > 0)) return;
  mYPerSecond = mTopY / seconds;
}

void TrackDir::SetSlotPosition(int slot, const SlotPosition& p) {
  if (slot < 0) {
    TheDebug.Notify(kNoticeTrack, "%s: SetSlotPosition: lane %d is below 0", Cvn::PathName(this), slot);
    return;
  }
  if (int(mSlots.size()) <= slot) mSlots.resize(size_t(slot) + 1);
  mSlots[size_t(slot)] = p;
}

// ---- Widgets ------------------------------------------------------------------------------------

void TrackDir::ClearAllWidgets() {
  for (ObjDirItr<TrackWidget> w(this, true); w; ++w) w->Clear();
}

void TrackDir::ClearAllFillWidgets() {
  for (ObjDirItr<TrackWidget> w(this, true); w; ++w) {
    const char* name = w->Name();
    // The lengths cover just the prefixes, so "gem_mash" with any ending matches.
    if (!strncmp(name, "gem_mash", 8) || !strncmp(name, "drum_mash", 9)) w->Clear();
  }
}

void TrackDir::ToggleRunning() {
  // The group goes back to frame 0 only when stopping, so this must look at the flag before it
  // flips.
  if (mRunning && mAnimGroup) mAnimGroup->SetFrame(0, 1.0f);
  mRunning = !mRunning;
}

void TrackDir::AddTestWidget(TrackWidget* w, int slot) {
  // Testing the lane here keeps a bad one quiet, where Slot would send a notice.
  if (!mRunning || !w || !ValidSlot(slot)) return;
  Transform xfm;
  MakeWidgetXfm(slot, Now(), xfm);
  // At 2 seconds, with scale 10 and top 10, y becomes 20 + 10 = 30, which the now line reaches one
  // second later.
  xfm.v.y += mTopY;
  w->AddInstance(xfm, 0);
}

// ---- Scrolling and drawing ----------------------------------------------------------------------

void TrackDir::Poll() {
  // Where no frame is ever seen the board's scrolling animation is left as it is: only the frame
  // shows it. What passes the board's end is still let go, or what keeps adding grows unbounded.
  if (SystemHostUnseen()) {
    if (!Showing()) return;
    for (TrackWidget* w : mWidgets) w->Poll();
    return;
  }
  RndDir::Poll();
  PoseAnimGroup();
}

void TrackDir::SyncObjects() {
  PanelDir::SyncObjects();
  // Widgets are cleared through the tree rather than through mWidgets, which still holds the list
  // of the previous sync.
  ClearAllWidgets();
  mWidgets.clear();
  for (ObjDirItr<TrackWidget> w(this, true); w; ++w) mWidgets.push_back(w);
}

void TrackDir::DrawShowing() {
  // A stopped track that sits inside another directory still draws its group; only the root of its
  // own file falls back to the panel's drawing.
  if (!mDrawGroup || (!mRunning && Dir() == this)) {
    PanelDir::DrawShowing();
    return;
  }
  RndCam* previous = nullptr;
  if (RndCam* cam = Cam()) {
    previous = RndCam::sCurrent;
    cam->Select();
  }
  // A hidden group skips PreDraw and PostDraw too, so neither hook may count on running every
  // frame.
  if (mDrawGroup->Showing()) {
    PreDraw();
    mDrawGroup->DrawShowing();
    PostDraw();
  }
  // Set only if this directory has a camera and another was current; otherwise there is nothing to
  // give back.
  if (previous) previous->Select();
}

// ---- Messages and properties --------------------------------------------------------------------

DataNode TrackDir::OnAddTestWidget(DataArray* msg) {
  AddTestWidget(dynamic_cast<TrackWidget*>(msg->GetObj(2)), msg->Int(3));
  return DataNode(0);
}

BEGIN_HANDLERS(TrackDir)
  HANDLE_ACTION(toggle_running, ToggleRunning())
  HANDLE(add_test_widget, OnAddTestWidget)
  HANDLE_ACTION(clear_all, ClearAllWidgets())
  HANDLE_SUPERCLASS(PanelDir)
END_HANDLERS

BEGIN_PROPSYNCS(TrackDir)
  SYNC_PROP(draw_group, mDrawGroup)
  SYNC_PROP(anim_group, mAnimGroup)
  SYNC_PROP(y_per_second, mYPerSecond)
  SYNC_PROP(top_y, mTopY)
  SYNC_PROP(bottom_y, mBottomY)
  SYNC_PROP(slots, mSlots)
  SYNC_PROP(warn_on_resort, mWarnOnResort)
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS

// ---- Copy and the saved form --------------------------------------------------------------------

void TrackDir::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  const TrackDir* t = dynamic_cast<const TrackDir*>(from);
  // An object of another class gets only the panel's part. The running flag and the widget list
  // are never copied.
  if (!t || t == this) return;
  mDrawGroup = t->mDrawGroup.Ptr();
  mAnimGroup = t->mAnimGroup.Ptr();
  mYPerSecond = t->mYPerSecond;
  mTopY = t->mTopY;
  mBottomY = t->mBottomY;
  mSlots = t->mSlots;
  mWarnOnResort = t->mWarnOnResort;
}

void TrackDir::Save(BinStream& s) {
  s << kTrackDirRev;
  PanelDir::Save(s);
  // PostLoad stops at the same test. The two must agree, or a nested track would read fields that
  // were not written.
  if (Dir() != this) return;
  s << mDrawGroup << mAnimGroup << mYPerSecond << mTopY << mBottomY;
  s << int32_t(mSlots.size());
  for (const SlotPosition& p : mSlots) s << p.x << p.z;
  s << mWarnOnResort << "" << int32_t(0);
}

void TrackDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kTrackDirRev) {
    SceneDamage(s, MakeString("%s: TrackDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kTrackDirRev));
  } else {
    PanelDir::PreLoad(s);
  }
  // Pushed even for a refused revision, so that PostLoad has one to pop, and after the base's
  // PreLoad, so that it comes off first.
  PushRev(rev);
}

void TrackDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kTrackDirRev) return;
  PanelDir::PostLoad(s);
  if (Dir() != this) return;
  // Fields a revision lacks keep their present values. The anim group came with revision 2 but
  // lies before the scale in the stream, hence the split tests.
  if (rev >= 1) mDrawGroup = ReadObjRef<RndGroup>(s, this);
  if (rev >= 2) mAnimGroup = ReadObjRef<RndGroup>(s, this);
  if (rev >= 1) s >> mYPerSecond >> mTopY >> mBottomY;
  if (rev >= 3) {
    int32_t count = 0;
    s >> count;
    // Nothing is allocated by the count: lanes are read until it is used up or the stream fails.
    std::vector<SlotPosition> slots;
    // A negative count reads no lanes, and a lane cut short by a failing stream is not kept.
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      SlotPosition p;
      s >> p.x >> p.z;
      if (!s.Fail()) slots.push_back(p);
    }
    mSlots = slots;
  }
  // Revision 5 is tested before 4 because its byte lies ahead of the trailing text and number; the
  // tests follow the stream's order.
  if (rev >= 5) {
    uint8_t warn = 0;
    s >> warn;
    mWarnOnResort = warn != 0;
  }
  if (rev >= 4) {
    char unused[256];
    s.ReadString(unused, sizeof(unused));
    int32_t zero = 0;
    s >> zero;
  }
}
