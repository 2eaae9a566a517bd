// The drum trainer's tab: entries from the template gems, and the templates posed and drawn.
#include "frontend/trainer/DrumTab.h"

#include "bandobjects/BandLabel.h"
#include "frontend/trainer/BeatData.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "script/Dir.h"
#include "songdata/GameGemList.h"

namespace {
// A gem this close outside the range still belongs to it.
constexpr float kTolerance = 5;

// Any template may be missing from the scene, so these three helpers turn a null one into a no-op
// and the drawing code below needs no checks of its own.
void Frame(RndAnimatable* anim, float frame) {
  if (anim) anim->SetFrame(frame, 1);
}
void Show(RndDrawable* d, bool on) {
  if (d) d->SetShowing(on);
}
void DrawIt(RndDrawable* d) {
  if (d) d->Draw();
}
}  // namespace

void DrumTabObjects::Find(ObjectDir* dir) {
  // Clearing first means that a null scene leaves no pointers from an earlier one.
  Clear();
  if (!dir) return;
  mKick = dir->Find<RndDrawable>("tabs_kick.grp", false);
  mNote = dir->Find<RndDrawable>("tabs_note.grp", false);
  mColor = dir->Find<RndAnimatable>("tab_color.mnm", false);
  mInfo = dir->Find<RndAnimatable>("tab_info.mnm", false);
  mNoteLane = dir->Find<RndAnimatable>("tab_note_lane.tnm", false);
  mKickTime = dir->Find<RndAnimatable>("tab_kick_time.tnm", false);
  mNoteTime = dir->Find<RndAnimatable>("tab_note_time.tnm", false);
  mTrack = dir->Find<RndDrawable>("2d_track.mesh", false);
  mCrash = dir->Find<RndAnimatable>("tab_crash.anim", false);
  mShift = dir->Find<RndAnimatable>("tab_shift.tnm", false);
  static const char* const kLabels[kNumLabels] = {"tab_01.lbl", "tab_02.lbl", "tab_03.lbl", "tab_04.lbl"};
  for (int i = 0; i < kNumLabels; i++) {
    mLabels[i] = dir->Find<BandLabel>(kLabels[i], false);
    if (mLabels[i]) mLabels[i]->SetInt(i + 1, false);
  }
}

void PopulateTabEntries(const BeatData& pattern, bool fill, const GameGemList& templates, std::vector<TabData>& out) {
  out.clear();
  // The fill's bounds are offsets, so the pattern's start is added back: a pattern at tick 9600
  // with a fill offset of 1440 has its fill begin at 11040.
  const float a = float(fill ? pattern.mStartTick + pattern.mFillStart : pattern.mStartTick);
  const float b = float(fill ? pattern.mStartTick + pattern.mFillEnd : pattern.mEndTick);
  // An empty range would divide by zero below; the entries simply stay empty.
  if (b <= a) return;
  const bool two = pattern.TwoColumns();
  for (const GameGem& gem : templates.GetGems()) {
    float t = float(gem.GetTick());
    if (!(a - kTolerance < t && t < b + kTolerance)) continue;
    t = t < a ? a : t > b ? b : t;
    float position, column;
    if (!two) {
      position = (t - a) / (b - a);
      column = 0.5f;
    } else if (t < a + 0.5f * (b - a)) {
      position = 2 * (t - a) / (b - a);
      column = 0;
    } else {
      position = 2 * (t - a) / (b - a) - 1;
      column = 1;
    }
    const int slots = gem.GetSlots();
    // Bit 0 is the kick and bits 1 to 4 are the pads, so a slot mask of 5 gives a kick and a pad
    // in lane 1.
    if (slots & 1) out.push_back({true, position, -1, column});
    for (int slot = 1; slot <= 4; slot++) {
      if (slots & (1 << slot)) out.push_back({false, position, slot - 1, column});
    }
  }
}

void RenderTabData(const DrumTabObjects& tab, const std::vector<TabData>& entries, bool lefty, bool twoColumns) {
  Show(tab.mTrack, true);
  if (twoColumns) {
    Frame(tab.mShift, 0);
    DrawIt(tab.mTrack);
    Frame(tab.mShift, 1);
  } else {
    Frame(tab.mShift, 0.5f);
  }
  DrawIt(tab.mTrack);
  Show(tab.mTrack, false);

  Show(tab.mKick, true);
  for (const TabData& e : entries) {
    if (!e.mKick) continue;
    // One template serves every kick, so it has to be posed and drawn before the next entry
    // overwrites the pose.
    Frame(tab.mKickTime, e.mPosition);
    Frame(tab.mShift, e.mColumn);
    DrawIt(tab.mKick);
  }
  Show(tab.mKick, false);

  Show(tab.mNote, true);
  for (const TabData& e : entries) {
    if (e.mKick) continue;
    Frame(tab.mNoteTime, e.mPosition);
    Frame(tab.mShift, e.mColumn);
    // Mirroring turns lane 0 into 3. Colour and lane animations take the same number, so a place
    // on the tab keeps its colour frame for either hand.
    const float lane = float(lefty ? 3 - e.mLane : e.mLane);
    Frame(tab.mColor, lane);
    Frame(tab.mNoteLane, lane);
    Frame(tab.mInfo, 0);
    DrawIt(tab.mNote);
  }

  BandLabel* const* l = tab.mLabels;
  auto showLabel = [](BandLabel* label, bool on) {
    if (label) label->SetShowing(on);
  };
  auto drawLabel = [](BandLabel* label) {
    if (label) label->Draw();
  };
  if (twoColumns) {
    for (int i = 0; i < DrumTabObjects::kNumLabels; i++) showLabel(l[i], true);
    Frame(tab.mShift, 0);
    drawLabel(l[0]);
    drawLabel(l[1]);
    Frame(tab.mShift, 1);
    drawLabel(l[2]);
    drawLabel(l[3]);
    for (int i = 0; i < DrumTabObjects::kNumLabels; i++) showLabel(l[i], false);
  } else {
    showLabel(l[0], true);
    showLabel(l[1], true);
    showLabel(l[2], false);
    showLabel(l[3], false);
    Frame(tab.mShift, 0.5f);
    drawLabel(l[0]);
    drawLabel(l[1]);
  }
  Show(tab.mNote, false);
}
