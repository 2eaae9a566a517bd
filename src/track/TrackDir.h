// TrackDir: the scene directory of one player's note highway. One axis of the scene is song time:
// y_per_second track units a second, drawn from bottom_y behind the now line to top_y ahead of it.
// The directory converts between seconds and track distance, builds the transforms widgets place
// their instances at, says where instances fall behind the track (the cut-off), and scrolls its
// anim group with the raw song clock so the surface moves with the notes. While live it draws only
// its draw group; stopped, as the root of its own file, it draws as a panel directory.
#pragma once

#include <vector>

#include "math/Mtx.h"
#include "render/Group.h"
#include "script/ObjPtr.h"
#include "ui/PanelDir.h"

class TrackWidget;

// A lane: its place across the track and its height.
struct SlotPosition {
  float x = 0;
  float z = 0;
};
// The fields "x" and "z".
bool PropSync(SlotPosition& p, DataNode& val, DataArray* path, int i, PropOp op);

class TrackDir : public PanelDir {
  OBJ_CLASS(TrackDir)

  TrackDir();
  ~TrackDir() override;

  // Revision 5: the panel directory, then (only as the root of its own file) the groups, the
  // scale and limits, the lanes, warn_on_resort, an empty text and a zero. Revisions 0 to 4 load.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // A freshly loaded track shows no stale notes: every widget is cleared.
  void SyncObjects() override;
  void DrawShowing() override;
  // The directory's poll, then the anim group posed at the scrolled distance.
  void Poll() override;
  // Just before and after the draw group draws.
  virtual void PreDraw() {}
  virtual void PostDraw() {}

  float SecondsToY(float s) const { return s * mYPerSecond; }
  float YToSeconds(float y) const { return y / mYPerSecond; }
  float TopSeconds() const { return mTopY / mYPerSecond; }
  float BottomSeconds() const { return mBottomY / mYPerSecond; }
  // 0 rather than a division by a scale that is not positive.
  float ViewTimeSeconds() const { return mYPerSecond > 0 ? mTopY / mYPerSecond : 0; }
  // Where the near end of the track is now: instances wholly behind it are gone.
  float CutOffY() const;

  // The rotation is always the identity. A lane outside the slots is told and taken as (0, 0).
  void MakeSecondsXfm(float s, Transform& out) const;
  void MakeSlotXfm(int slot, Transform& out) const;
  void MakeWidgetXfm(int slot, float s, Transform& out) const;

  // Also poses the anim group at once.
  void SetYPerSecond(float v);
  // The look-ahead in seconds; one that is not positive changes nothing.
  void SetScrollSpeed(float seconds);
  // Grows the lanes with (0, 0) entries as needed.
  void SetSlotPosition(int slot, const SlotPosition& p);
  bool ValidSlot(int slot) const { return slot >= 0 && slot < int(mSlots.size()); }
  // The lane, or null (with a notice naming what asked) for one outside the slots.
  const SlotPosition* Slot(int slot, const char* what) const;

  // Every widget of the tree cleared; the fill widgets ("gem_mash...", "drum_mash...") only.
  void ClearAllWidgets();
  void ClearAllFillWidgets();
  void ToggleRunning();
  // A designer's preview: one instance entering at the far end of a lane, now.
  void AddTestWidget(TrackWidget* w, int slot);

  bool Running() const { return mRunning; }
  float YPerSecond() const { return mYPerSecond; }
  float TopY() const { return mTopY; }
  float BottomY() const { return mBottomY; }
  const std::vector<SlotPosition>& Slots() const { return mSlots; }
  bool WarnOnResort() const { return mWarnOnResort; }
  RndGroup* DrawGroup() const { return mDrawGroup; }
  RndGroup* AnimGroup() const { return mAnimGroup; }
  void SetDrawGroup(RndGroup* g) { mDrawGroup = g; }
  void SetAnimGroup(RndGroup* g) { mAnimGroup = g; }
  void SetTopY(float y) { mTopY = y; }
  void SetBottomY(float y) { mBottomY = y; }

 private:
  // Now, in song seconds: the raw song clock.
  static float Now();
  void PoseAnimGroup();
  DataNode OnAddTestWidget(DataArray* msg);

  bool mRunning;
  ObjPtr<RndGroup> mDrawGroup;
  ObjPtr<RndGroup> mAnimGroup;
  float mYPerSecond;
  float mTopY;
  float mBottomY;
  std::vector<SlotPosition> mSlots;
  bool mWarnOnResort;
  // The tree's widgets at the last sync, pruned where nobody sees the board.
  ObjPtrList<TrackWidget> mWidgets;
};
