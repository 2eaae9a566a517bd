// VocalTrackDir: the scene directory of a singer's HUD: the pitch window with its note tubes, the
// lead and harmony lyric rows, the three pitch arrows and the phrase feedback. The vocal track
// reads its layout (track and pitch bounds, lyric heights, the shown pitch range, colours) and
// drives its scrollers, groups and arrows. The scene's own layout and styles are not built yet:
// the directory binds its named objects and holds the layout values the vocal track needs, which
// a scene's builder sets.
#pragma once

#include <map>

#include "bandobjects/BandTrack.h"
#include "math/Color.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "track/TrackDir.h"

class PitchArrow;
class VocalTrack;

class VocalTrackDir : public TrackDir {
  OBJ_CLASS_NAMED("VocalTrackDir")
  static Cvn::Object* NewObject() { return new VocalTrackDir; }

  // The tube groups, in the scene's order.
  enum TubeGroup {
    kTubesGrp = 0,
    kSpotlightGrp = 1,
    kBackGrp = 2,     // + part
    kFrontGrp = 5,    // + part
    kGlowGrp = 8,     // + part
    kPhonemeGrp = 11, // + part
    kNumTubeGroups = 14,
  };
  // The tube materials, in the scene's order.
  enum TubeMat { kSpotlightMat = 0, kBackMat = 1, kFrontMat = 4, kGlowMat = 7, kPhonemeMat = 10, kNumTubeMats = 13 };
  // The lyric heights, in order.
  enum LyricHeight { kLeadZ = 0, kHarmonyZ = 1, kLeadPhonemeZ = 2, kHarmonyPhonemeZ = 3 };

  VocalTrackDir();

  void SyncObjects() override;

  // ---- What gameplay tells the HUD --------------------------------------------------------------
  // Rating 0 to 6 (the text "vox_rating_" and the rating); -1 when nothing was rated.
  virtual void ShowPhraseFeedback(int rating, int, int, bool deploying) {}
  virtual void SpotlightPhraseSuccess() {}
  virtual void CanChat(bool can) {}
  // Which of the three parts' meters are live; the last flag says the scoring was reset.
  virtual void UpdateVocalMeters(bool part0, bool part1, bool part2, bool reset) {}

  // ---- What the vocal track asks ----------------------------------------------------------------
  // Nothing for an empty or unchanged range; otherwise the span is held to 18 to 48 semitones
  // about its centre and becomes the shown range.
  void SetRange(float bottom, float top, int tonic);
  // The height of a pitch in the pitch window: held in it, or wrapped into it by whole ranges.
  float PitchToZ(float pitch, bool clamp) const;
  // key: lyric state + 4 lead row + 8 static layout + 16 band-energy colour.
  Cvn::Color GetLyricColor(int key) const;
  float GetLyricAlpha(int key) const;
  void SetLyricColor(int key, const Cvn::Color& c) { mLyricColors[key] = c; }
  void SetLyricAlpha(int key, float a) { mLyricAlphas[key] = a; }
  // The four lyric heights from the texts' and rows' heights; a row's flag is set when its
  // heights changed.
  void RecalculateLyricZ(bool* leadChanged, bool* harmonyChanged);
  void UpdateTubeStyle() {}
  void UpdateConfiguration() {}
  // The three arrows back to their state, their effects drawn in the shared group.
  void Reset();
  PitchArrow* GetPitchArrow(int i) const;
  void SetIsolatedPart(int part);
  void UpdatePartIsolation() { mIsolationPending = false; }
  int IsolatedPart() const { return mIsolatedPart; }
  void SortArrowFx();
  void SetVocalLineColors(const int colors[3]);
  void SetStreakPct(float pct) { mStreakPct = pct; }
  void SetNumParts(int n) { mNumParts = n; }
  void Deploy() {
    if (BandTrack* b = GetBandTrack()) b->Deploy();
  }
  void RefreshCrowdRating(float value, CrowdMeterState state);
  virtual BandTrack* GetBandTrack() { return nullptr; }
  void SetTrack(VocalTrack* t) { mTrack = t; }

  float PitchWindowHeight() const { return mPitchTop - mPitchBottom; }
  float BottomPitch() const { return mLastMin; }
  float TopPitch() const { return mLastMax; }
  void SetDisplayRange(float bottom, float top) { mLastMin = bottom, mLastMax = top; }

  // The layout, in the directory's plane: x across the track, z up.
  float mTrackLeft = -20, mTrackRight = 20, mTrackBottom = 0, mTrackTop = 10;
  float mPitchBottom = 0, mPitchTop = 2;
  float mNowBar = -10;
  float mLastMin = 36, mLastMax = 84;
  float mMiddleCZ = 0;
  int mTonic = 60;
  float mMinPitchRange = 12;
  float mPitchDisplayMargin = 3;
  float mArrowSmoothing = 0.85f;
  float mGlowSize = -1;
  bool mLeadLyrics = true, mHarmonyLyrics = true;
  float mLyricZ[4] = {0, 0, 0, 0};
  // The heights the lyric rows start from (the rows' meshes), lead then harmony.
  float mLeadRowZ = 0, mHarmonyRowZ = 0;
  Symbol mPitchGuides;
  float mStreakPct = 0;
  int mNumParts = 0;
  int mLineColors[3] = {-1, -1, -1};

  ObjPtr<RndText> mLeadText, mHarmonyText, mLeadPhonemeText, mHarmonyPhonemeText;
  ObjPtr<RndGroup> mTubeGroups[kNumTubeGroups];
  ObjPtr<RndMat> mTubeMats[kNumTubeMats];
  ObjPtr<RndMat> mLeadDeployMat, mHarmonyDeployMat;
  ObjPtr<RndTransformable> mScroller, mLeadLyricScroller, mHarmonyLyricScroller;
  // The groups of the deploy zones: scrolling, lead static, harmony static.
  ObjPtr<RndGroup> mScrollingDeployGroup, mLeadDeployGroup, mHarmonyDeployGroup;
  ObjPtr<RndGroup> mArrowFxDrawGroup;
  // The configuration object: its "lead_color", "harmony_1_color", "harmony_2_color".
  ObjPtr<Cvn::Object> mConfiguration;

 private:
  std::map<int, Cvn::Color> mLyricColors;
  std::map<int, float> mLyricAlphas;
  int mIsolatedPart = -1;
  bool mIsolationPending = false;
  VocalTrack* mTrack = nullptr;
};

// Whether the arrow is pulled towards the lyric row on unpitched frames (a debug switch).
bool DebugGetPhonemePullArrow();
void DebugSetPhonemePullArrow(bool on);
