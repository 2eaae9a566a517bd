// VocalTrack: the track of a singer's band slot. It turns the song's vocal parts (lead and up to
// two harmonies) into the moving vocal HUD: note tubes at pitch height, lyrics under and over the
// pitch area, phrase markers, deploy zones, the pitch range that follows the song, and a pitch
// arrow for each singing microphone. The pictures live in the player's VocalTrackDir; the track
// owns the pools of tube plates, lyric plates and marker meshes it fills, and drives the
// directory's arrows and meters from the vocal player. The vocal player scores its frames
// through it (the phrase ends, the shown pitch range).
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "bandobjects/VocalTrackDir.h"
#include "script/ObjPtr.h"
#include "track/Track.h"

class Lyric;
class LyricPlate;
class NoteTube;
class RndMesh;
class RndText;
class StreakMeter;
class VocalPlayer;
struct TubePlate;
struct VocalNote;

enum VocalStyle : int { kVocalStyleStatic = 0, kVocalStyleScrolling = 1 };

class VocalTrack : public Track {
 public:
  struct RangeShift {
    float startMs, fromBottom, fromTop, toBottom, toTop, durationMs;
  };
  struct LyricShift {
    float x;
    float ms;
    bool quick;
  };
  // The kinds of per-part tube plate pools.
  enum TubeKind { kFront = 0, kBack = 1, kGlow = 2, kPhoneme = 3, kNumTubeKinds = 4 };
  static constexpr int kNumTubePools = kNumTubeKinds * 3 + 3;

  // The song track the display shows (a test's stand-in: no user).
  explicit VocalTrack(int trackNum = 0);
  explicit VocalTrack(BandUser* user);
  ~VocalTrack() override;

  DataNode Handle(DataArray* msg, bool warn) override;
  void Init() override;
  bool IsScrolling() const override;
  void RebuildVocalHUD() override { RebuildHUD(); }
  int NumSingers() const override;
  int GetNumVocalParts() override;
  void SetCanDeploy(bool can) override;
  void Poll(float ms) override;
  void SetDir(RndDir* dir) override;
  RndDir* GetDir() override { return mDir; }
  BandTrack* GetBandTrack() override { return mDir ? mDir->GetBandTrack() : nullptr; }
  void SetVocalStyle(int style) override;

  // ---- What the vocal player calls ----------------------------------------------------------
  // The track starts again for the player; the two ends are not used.
  virtual void Restart(VocalPlayer* player, float, float);
  virtual void RebuildHUD();
  virtual void OnPhraseComplete(float endMs, float nextEndMs, int points);
  // Shows or hides the phrase score read-out ("debug_score.grp"); the track panel's toggle.
  void ToggleScoreDebug();
  bool ScoreDebug() const { return mScoreDebug; }
  // Prints every tube plate pool (and, verbose, each plate and the lyric plates) to the debug
  // output.
  void DumpPlates() const;
  // The pitches shown at the bottom and top of the track; 0 without a directory.
  virtual float GetBottomDisplayPitch() const { return mDir ? mDir->BottomPitch() : 0; }
  virtual float GetTopDisplayPitch() const { return mDir ? mDir->TopPitch() : 0; }
  virtual VocalTrackDir* GetVocalTrackDir() { return mDir; }
  int TrackNum() const { return mTrackNum; }

  // ---- The layout -----------------------------------------------------------------------------
  void UpdateScrolling(float ms);
  void PrepareNoteTubes(float spanMs, int first, int& end, int part);
  NoteTube* GetNoteTube(bool pitched, int points, int part, bool deploy);
  // The syllable as shown: "-" joins in the static style, "=" shows a hyphen, else a word ends.
  static void UpdateSyllableText(String& text, bool isStatic, bool& wordEnd);
  bool IdenticalLyric(const VocalNote& a, const VocalNote& b) const;
  void BuildPhrase(float endMs, float nextEndMs);
  void UpdateVocalStyle();
  void UpdateLyricZ();

  // ---- State, for the HUD and its tests --------------------------------------------------------
  VocalPlayer* Player() const { return mPlayer; }
  float ScrollSpanMs() const { return mScrollSpanMs; }
  float TrackWidth() const { return mTrackWidth; }
  const std::deque<RangeShift>& RangeShifts() const { return mRangeShifts; }
  // A shift of the shown range queued behind the song's own.
  void QueueRangeShift(const RangeShift& s) { mRangeShifts.push_back(s); }
  const std::deque<LyricShift>& LeadShifts() const { return mLeadShifts; }
  const std::deque<LyricShift>& HarmonyShifts() const { return mHarmonyShifts; }
  const std::deque<LyricPlate*>& LeadPlates() const { return mLeadPlates; }
  const std::deque<LyricPlate*>& HarmonyPlates() const { return mHarmonyPlates; }
  // Pool i of the fifteen: kind x 3 + part, then spotlight, lead deploy, harmony deploy.
  const std::deque<TubePlate*>& TubePool(int i) const { return *mPools[size_t(i)]; }
  static const char* TubePoolName(int i);
  float PhraseEndMs() const { return mPhraseEndMs; }
  int RebuildCount() const { return mRebuilds; }
  VocalStyle GetVocalStyle() const { return mVocalStyle; }
  void SetDisplayMode(int mode) { mDisplayMode = mode; }
  // The song's scroll speed, when the song library has none to give (tests, tools).
  void SetSongScrollSpeed(float speed) { mScrollSpeedOverride = speed; }

 private:
  struct TimedMesh {
    RndMesh* mesh;
    float ms;
  };
  std::deque<TubePlate*>& Pool(TubeKind kind, int part) { return *mPools[size_t(kind * 3 + part)]; }
  std::deque<TubePlate*>& SpotlightPool() { return *mPools[12]; }
  std::deque<TubePlate*>& DeployPool(bool lead) { return *mPools[lead ? 13 : 14]; }
  // From the configuration tree, or from a track_graphics array read again from its file.
  void ReadTimingData(DataArray* reread = nullptr);
  // "config/track_graphics.dta" read again: the timing data from it, the HUD rebuilt.
  void ReloadTimingData();
  RndText* ScoreDebugText() const;
  float SongScrollSpeed() const;
  void InitPlatePool();
  void ClearAllTubePlates();
  void ResetAllTubePlates();
  TubePlate* GetCurrentPlate(std::deque<TubePlate*>& pool, int verts);
  void HookupTubePlates(NoteTube* tube);
  void UpdateAllTubePlates(float ms);
  void UpdateTubePlates(std::deque<TubePlate*>& pool, float ms);
  LyricPlate* GetNextLyricPlate(std::deque<LyricPlate*>& pool, bool lead);
  void PollLyricAnimations(std::deque<LyricPlate*>& pool, float ms);
  void ClearLyrics();
  void ClearTubes();
  void ClearTimedMeshes(std::deque<TimedMesh>& list);
  void InvalidateTimedMeshes(std::deque<TimedMesh>& list, float t);
  RndMesh* CreateMesh(const char* name);
  void ReturnMesh(RndMesh* mesh);
  void BuildRangeShifts();
  void UpdateRange(float ms);
  void UpdateLyricShifts(float ms, bool lead);
  void LayOutLyricRows(float ms, float lookEnd, bool section, float sectionStart, float sectionEnd);
  void LayOutLyricRow(int part, float ms, float lookEnd, bool section, float sectionStart, float sectionEnd);
  Lyric* CreateLyric(const std::vector<VocalNote>& notes, size_t& it, bool lead, bool checkPart);
  bool CheckDeploySections(Lyric* lyric, float startMs, int& index, const std::vector<std::pair<float, float>>& s,
                           bool isStatic, Lyric* previous, float& rowEnd);
  void BakeRow(int row, float rowX);
  void BuildDeployTube(int row, float x0, float x1, RndGroup* group, bool timed, float startMs, float endMs);
  void BuildScrollingDeployZones(float lookEnd);
  void PhraseMarkers(float lookEnd, bool section, float sectionStart, float sectionEnd);
  void PollKaraoke(float ms);
  void PollStreak();
  void UpdatePitchArrow(float ms, int i);
  // "vocal_feedback.anim" posed at the singer's level (told once when the scene has none).
  void PoseFreestyle(float level);
  float GetHarmonyScore(int i) const;
  bool MasksVisible() const;
  // The band track's streak meter, whose part bars follow the singers.
  StreakMeter* VocalStreakMeter();
  bool PlayerStateAt(float ms) const;
  bool CommonPhraseAt(int tick) const;

  int mTrackNum = 0;
  bool mScoreDebug = false;
  bool mVerbosePlates = false;
  VocalStyle mVocalStyle = kVocalStyleScrolling;
  int mDisplayMode = 2;
  float mScrollSpanMs = 3000;
  float mTrackWidth = 24;
  ObjPtr<VocalTrackDir> mDir;
  VocalPlayer* mPlayer = nullptr;
  std::deque<LyricPlate*> mLeadPlates, mHarmonyPlates;
  float mPrevPhraseEndMs = 0, mPhraseEndMs = 0, mNextPhraseEndMs = 0;
  int mNextLyricNote[3] = {0, 0, 0};
  int mNextMarkerPhrase = 0;
  int mNextTubeNote[3] = {0, 0, 0};
  int mNextDeploySection[2] = {0, 0};
  int mNextLyricPhrase[2] = {0, 0};
  std::vector<std::deque<TubePlate*>*> mPools;
  std::map<int, NoteTube*> mPitchedTubes[3];
  NoteTube* mPhonemeTubes[3] = {};
  NoteTube* mDeployTubes[2] = {};
  std::vector<RndMesh*> mMeshPool;
  std::deque<TimedMesh> mMarkerMeshes, mMaskMeshes;
  int mTonic = 60;
  std::deque<RangeShift> mRangeShifts;
  float mLeadRowX = 0.1f, mHarmonyRowX = 0.1f;
  std::deque<LyricShift> mLeadShifts, mHarmonyShifts;
  float mLeadShiftFromX = 0, mHarmonyShiftFromX = 0;
  float mStaticDeployXSize = 2.0f;
  float mStaticDeployBufferX = 0.5f;
  float mStaticPhraseMarginX = 0.1f;
  float mLyricShiftMs = 100;
  float mLyricQuickShiftMs = 20;
  float mLyricShiftAnticipationMs = 250;
  float mMinLyricHighlightMs = 100;
  float mPhraseHighlightMs = 500;
  float mLyricOverlapMs = 100;
  bool mBandArrangement = false;
  float mScrollSpeedOverride = 0;
  int mRebuilds = 0;
  bool mFreestyleMissingTold = false;
  // The parts' HUD colours from the directory's configuration.
  int mPartColors[3] = {-1, -1, -1};
};

// The flag the script function "vocal_jitter_debug" toggles.
bool VocalJitterDebug();

// Through the song's tempo map; 0 without one.
float VocalTickToMs(int tick);
int VocalMsToTick(float ms);
