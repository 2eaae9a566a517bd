// The drum trainer's tab: the chosen pattern (or its fill) drawn flat as drum tablature, four pad
// lanes and a kick row, in one column or in two for patterns over 12 beats. The entries come from
// the pattern's template gems; each frame a few template objects of the trainer's scene are
// posed once per entry and drawn in immediate mode.
#pragma once

#include <vector>

class BandLabel;
class BeatData;
class GameGemList;
class ObjectDir;
class RndAnimatable;
class RndDrawable;

struct TabData {
  bool mKick;
  float mPosition;  // 0 at the column's start, 1 at its end
  int mLane;        // 0 to 3 for the pads, -1 for a kick
  float mColumn;    // 0 or 1, 0.5 for a tab of one column
};

// The scene's templates, each null when the scene lacks it.
struct DrumTabObjects {
  static constexpr int kNumLabels = 4;

  // Looks them up in the trainer's scene; the measure labels read 1 to 4.
  void Find(ObjectDir* dir);
  void Clear() { *this = DrumTabObjects(); }

  RndDrawable* mKick = nullptr;
  RndDrawable* mNote = nullptr;
  RndAnimatable* mColor = nullptr;
  RndAnimatable* mInfo = nullptr;
  RndAnimatable* mNoteLane = nullptr;
  RndAnimatable* mKickTime = nullptr;
  RndAnimatable* mNoteTime = nullptr;
  RndDrawable* mTrack = nullptr;
  RndAnimatable* mCrash = nullptr;
  RndAnimatable* mShift = nullptr;
  BandLabel* mLabels[kNumLabels] = {};
};

// The entries of a pattern's template gems, or of its fill's: a gem within 5 ticks of the range
// is drawn at its edge; a chord gives its kick first, then its pads in slot order.
void PopulateTabEntries(const BeatData& pattern, bool fill, const GameGemList& templates, std::vector<TabData>& out);
// The staff, the kicks, the pads and the measure numbers; a left-handed player's lanes mirrored.
void RenderTabData(const DrumTabObjects& tab, const std::vector<TabData>& entries, bool lefty, bool twoColumns);
