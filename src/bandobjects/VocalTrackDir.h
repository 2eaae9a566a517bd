// VocalTrackDir: the scene directory of a singer's HUD: the pitch window with its note tubes, the
// lead and harmony lyric rows, the three pitch arrows, the phrase feedback label and the vocal
// player's streak and star-power meters, with the band track half every player HUD shares. The
// vocal track reads its layout (track and pitch bounds, lyric heights, the shown pitch range,
// colours, tube groups and materials) and calls the operations below; the track panels place it
// (top or bottom, head to head) and configure it.
//
// Its stored form is revision 6: the render directory, then (only as the root of its own file) the
// layout, styles and references, then the band track block. Revisions 0 to 5 load; 0 and 1 keep
// only a few of their settings.
#pragma once

#include <map>

#include "bandobjects/BandTrack.h"
#include "bandobjects/VocalHUDColor.h"
#include "math/Color.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class BandLabel;
class EventTrigger;
class PitchArrow;
class RndMesh;
class VocalTrack;

class VocalTrackDir : public RndDir, public BandTrack {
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
  // The eight bound transforms, in order.
  enum BoundTrans {
    kTrackLeftTrans,
    kTrackRightTrans,
    kTrackBottomTrans,
    kTrackTopTrans,
    kPitchBottomTrans,
    kPitchTopTrans,
    kPitchMidTrans,
    kNowBarTrans,
    kNumBoundTrans
  };
  // Lyric state bits: timing (0 preview, 1 coming, 2 now, 3 past), lead row, static, surge.
  enum LyricState { kLyricTiming = 3, kLyricLead = 4, kLyricStatic = 8, kLyricSurge = 16 };
  static constexpr int kRevision = 6;

  VocalTrackDir();
  ~VocalTrackDir() override;

  // ---- Scene plumbing ---------------------------------------------------------------------------
  void SetType(Symbol type) override { RndDir::SetType(type); }
  void Save(BinStream& s) override;
  void Load(BinStream& s) override { RndDir::Load(s); }
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SyncObjects() override;

  // ---- The band track half ----------------------------------------------------------------------
  void Reset() override;
  void TrackReset() override;
  void Retract(bool immediate) override;
  void Extend(bool immediate) override;
  void SpotlightPhraseSuccess() override;
  void Deploy() override;
  void PlayIntro() override;
  void SetPlayerLocal(float netAlpha) override;
  RndDir* ThisDir() override { return this; }
  const RndDir* ThisDir() const override { return this; }
  VocalTrackDir* AsVocalTrackDir() override { return this; }
  void RefreshCrowdRating(float value, CrowdMeterState state) override;
  void SetPerformanceMode(bool on) override;
  void TutorialReset() override;
  BandTrack* GetBandTrack() { return this; }

  // ---- What gameplay and the vocal track tell the HUD -------------------------------------------
  // Ratings 0 to 6 (the tokens "vox_rating_0" to "vox_rating_6"); 4 is the top one. Virtual, as
  // the next two, so that gameplay's tests can watch what the players show.
  virtual void ShowPhraseFeedback(int lead, int harmony1, int harmony2, bool flag);
  virtual void CanChat(bool show);
  // The streak meter's lead, harmony 1 and harmony 2 part bars live or not; fadeNow fades the
  // inactive ones at once.
  virtual void UpdateVocalMeters(bool part0, bool part1, bool part2, bool fadeNow);
  void SetStreakPct(float pct);
  int NumVocalParts();
  void SetupNetVocals();
  void SetEnableVocalsOptions(bool) {}
  static Symbol GetRating(int rating);
  PitchArrow* GetPitchArrow(int i) const;
  void SetTrack(VocalTrack* t) { mTrack = t; }

  // ---- Layout -----------------------------------------------------------------------------------
  // Stores the configuration, sends it "apply" and takes its "remote" and "align"; the meters and
  // the phrase label follow the alignment.
  void SetConfiguration(Cvn::Object* config);
  // The configuration named by placement, aspect, network play and tutorial; then a reset.
  void UpdateConfiguration();
  void ConfigPanels();
  // Places the panel ("lead", "pitch" or "harmony") from pos; answers where the next one starts.
  float AlignPanel(Symbol panel, float pos);
  // A "configurable_mesh" becomes a strip of 50-unit segments from x0 to x1, height high, at
  // (x, 0, z); an empty strip hides it.
  static void ConfigMesh(RndMesh* mesh, float x, float z, float height, float x0, float x1);
  // The shown range, held to a span of 18 to 48 semitones about its centre.
  void SetRange(float low, float high, int tonic);
  // The height of a pitch in the pitch window: held in it, or wrapped into it by whole ranges.
  float PitchToZ(float pitch, bool clamp) const;
  // The four lyric heights; a flag is set when its row's heights changed (never cleared).
  void RecalculateLyricZ(bool* leadChanged, bool* harmonyChanged);
  void UpdateFade();
  DataNode DataForEachConfigObj(DataArray* msg);

  // ---- Styles and feedback ----------------------------------------------------------------------
  // A scrolling lyric in preview is opaque black and transparent; any other state reads its
  // table entry (colour by state & 31, alpha by state & 11); a missing entry is opaque white, 1.
  Cvn::Color GetLyricColor(int state) const;
  float GetLyricAlpha(int state) const;
  void SetLyricColor(int key, const Cvn::Color& c) { mLyricColors[key] = c; }
  void SetLyricAlpha(int key, float a) { mLyricAlphas[key] = a; }
  const std::map<int, Cvn::Color>& LyricColors() const { return mLyricColors; }
  const std::map<int, float>& LyricAlphas() const { return mLyricAlphas; }
  DataNode OnSetLyricColor(const DataArray* msg);
  // Lead, harmony 1, harmony 2 (VocalHUDColor values, -1 none).
  void SetVocalLineColors(const int colors[3]);
  void UpdateTubeStyle();
  bool TogglePhonemeTubes();
  static bool TogglePhonemePullArrow();
  void ApplyArrowStyle(Cvn::Object* style);
  void ApplyFontStyle(Cvn::Object* style);
  void SortArrowFx();
  void HidePart(int part, bool fade);
  void ShowAllParts();
  void SetIsolatedPart(int part);
  DataNode OnIsolatePart(DataArray* msg);
  void UpdatePartIsolation();
  int IsolatedPart() const { return mIsolatedPart; }
  bool IsolationPending() const { return mIsolationPending; }

  // ---- What the vocal track reads ---------------------------------------------------------------
  float PitchWindowHeight() const { return mPitchTop - mPitchBottom; }
  float BottomPitch() const { return mLastMin; }
  float TopPitch() const { return mLastMax; }
  void SetDisplayRange(float bottom, float top) { mLastMin = bottom, mLastMax = top; }
  bool AlignedTop() const { return mAlignedTop; }
  bool IsTop() const { return mIsTop; }
  void SetTop(bool top) { mIsTop = top; }
  void SetHeadToHead(bool on) { mHeadToHead = on; }
  bool HeadToHead() const { return mHeadToHead; }
  float GlowAlpha() const { return mGlowAlpha; }
  static bool ShowPhonemeTubes();
  static bool AllowTubeGlow();
  static void SetShowPhonemeTubes(bool on);
  static void SetAllowTubeGlow(bool on);

  float mHiddenPartAlpha = 0.3f;
  bool mIsTop = true;
  bool mHeadToHead = false;
  int mFeedbackState[3] = {0, 0, 0};
  float mMinPitchRange = 12;
  float mPitchDisplayMargin = 3;
  float mArrowSmoothing = 0.85f;
  ObjPtrList<RndTransformable> mConfigurableObjects;
  float mSideFadeLength = 1.5f;
  ObjPtr<Cvn::Object> mConfiguration;
  ObjPtr<BandLabel> mPhraseFeedbackLabel;
  ObjPtr<EventTrigger> mPhraseFeedbackTrig, mSparklesOnlyTrig, mSpotlightSuccessTrig;
  bool mPitchWindow = true;
  float mPitchWindowHeight = 2.5f;
  ObjPtr<RndMesh> mPitchWindowMesh, mPitchWindowOverlay;
  bool mLeadLyrics = true;
  float mLeadLyricHeight = 0.4f;
  ObjPtr<RndMesh> mLeadLyricMesh;
  bool mHarmonyLyrics = true;
  float mHarmonyLyricHeight = 0.4f;
  ObjPtr<RndMesh> mHarmonyLyricMesh;
  ObjPtr<RndMesh> mLeftDecoMesh, mRightDecoMesh;
  float mNowBarWidth = 0.2f;
  ObjPtr<RndMesh> mNowBarMesh;
  bool mRemote = false;
  // The layout, in the directory's plane: x across the track, z up.
  float mTrackLeft = -20, mTrackRight = 20, mTrackBottom = 0, mTrackTop = 10;
  float mPitchBottom = 0, mPitchTop = 2;
  float mNowBar = -10;
  Symbol mPitchGuides;
  ObjPtr<Cvn::Object> mTubeStyle, mArrowStyle, mFontStyle;
  ObjPtr<RndText> mLeadText, mHarmonyText, mLeadPhonemeText, mHarmonyPhonemeText;
  float mLastMin = 36, mLastMax = 84;
  float mMiddleCZ = 0;
  int mTonic = 60;
  ObjPtr<RndAnimatable> mRangeScaleAnim, mRangeOffsetAnim;
  bool mAlignedTop = true;
  RndTransformable* mBoundTrans[kNumBoundTrans] = {};
  ObjPtr<RndGroup> mTubeGroups[kNumTubeGroups];
  ObjPtr<RndMat> mTubeMats[kNumTubeMats];
  ObjPtr<RndGroup> mVocalsGroup;
  ObjPtr<RndTransformable> mScroller, mLeadLyricScroller, mHarmonyLyricScroller;
  ObjPtr<RndGroup> mScrollGroups[3];
  float mLyricZ[4] = {0, 0, 0, 0};
  ObjPtr<RndMat> mLeadDeployMat, mHarmonyDeployMat;
  float mGlowSize = -1;
  float mGlowAlpha = 0.3f;
  ObjPtr<RndGroup> mArrowFxDrawGroup;
  // The groups of the deploy zones: scrolling, lead static, harmony static.
  ObjPtr<RndGroup> mScrollingDeployGroup, mLeadDeployGroup, mHarmonyDeployGroup;
  // Where the lyric rows sit in a scene without lyric meshes, lead then harmony.
  float mLeadRowZ = 0, mHarmonyRowZ = 0;

 private:
  void LoadOldBody(BinStream& s, int rev);
  void ConvertPrototype();
  RndDir* StreakMeterDir() const;
  // The owning track when one is bound.
  Track* OwnTrack() const;

  std::map<int, Cvn::Color> mLyricColors;
  std::map<int, float> mLyricAlphas;
  int mIsolatedPart = -1;
  bool mIsolationPending = false;
  VocalTrack* mTrack = nullptr;
};

// Whether the arrow is pulled towards the lyric row on unpitched frames (a debug switch).
bool DebugGetPhonemePullArrow();
void DebugSetPhonemePullArrow(bool on);
