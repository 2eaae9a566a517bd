// Singer: one voice of the band's vocal player: microphone position 0, 1 or 2 (also its microphone
// client id). Each frame it takes its microphone's pitch and level (through its SaytrMic), or
// makes them up when it autoplays or sings for another console, corrects the pitch for the song's
// tuning, pays out vibrato and follows sudden octave jumps; for every vocal part it keeps a score
// history, this frame's score cache and the phrase results, which the player uses to decide which
// part the singer sings, to settle singers matching two parts in unison, and to report at the end
// how well each part was sung. It also owns the microphone's effect chain ("sfx/mic_fx.vesk").
//
// Singer.cpp holds the microphone, the effects and the frame step; SingerScoring.cpp the per-part
// scoring bookkeeping. Everything is sized for at most three parts: no frame allocates.
#pragma once

#include <array>

#include "audio/MicClientMapper.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalScoreHistory.h"
#include "script/Dir.h"
#include "script/ObjDirPtr.h"

class Mic;
class SaytrMic;
class VibratoDetector;
class VocalPlayer;
class SongPos;

// A singer's results on one part: this phrase's, and the fractions summed over the song.
struct SingerResultsData {
  float mAssignedPhrasePoints = 0.0f;  // while assigned to the part, never above the phrase limit
  float mAssignedFractionSum = 0.0f;
  int mAssignedPhraseCount = 0;
  float mHitSum = 0.0f;  // this phrase's frame hit qualities, which settle ambiguities
  float mAllFramePhrasePoints = 0.0f;  // assigned or not, never above the phrase limit
  float mRawPhrasePoints = 0.0f;
  float mAllFrameFractionSum = 0.0f;
  int mAllFramePhraseCount = 0;
};

class Singer {
 public:
  static constexpr int kMaxParts = 3;
  static constexpr int kPitchHistory = 5;
  static constexpr int kPossibleRing = 100;
  static constexpr float kMaxVibratoPayout = 20.0f;

  // Two parts the singer currently matches equally.
  struct AmbiguousData {
    int mPartA = -1;
    int mPartB = -1;  // A < B
    bool mDiverged = false;
    int mAwardedPart = -1;
    float mPoints = -1.0f;  // frame points given to the awarded part while ambiguous
  };

  Singer(VocalPlayer* owner, int singerIndex);
  ~Singer();
  Singer(const Singer&) = delete;
  Singer& operator=(const Singer&) = delete;

  void PostLoad();
  // Takes the microphone the client mapper gives this singer (or, head to head, the player).
  void RefreshMic();
  Mic* GetMic() const;
  MicClientID GetMicClientID() const;

  // Game flow.
  void Start() {}
  void StartIntro();
  void Restart();
  void SetPaused(bool) {}
  void Jump(float ms, bool);
  void EnableController();
  void DisableController();
  void StartController();
  void StopController();

  // The frame, or its slice `slice` of `slices`: the input's pitch and level. The two floats (the
  // parts' pitch range) are not used.
  void Poll(float ms, const SongPos& pos, float, float, int slice = 0, int slices = 1);
  float AddToFreestyleDeployment(float ms);
  void ClearFreestyleDeployment() { mFreestyleMs = mFreestyleDurationMs = 0.0f; }
  void UpdateGhostPitch(float ms);
  void UpdatePitchHistory();
  int SuddenOctaveShift(float pitch) const;
  void ClearPitchHistory();

  // ---- Scoring against the parts (SingerScoring.cpp) ----
  VocalScoreCache& AccessScoreCache(int part);
  VocalScoreHistory& AccessScoreHistory(int part);
  void AppendToScoreHistory(float ms, int part, float hit, int octaveOffset);
  void AddAmbiguousPart(int a, int b);
  void DisableAmbiguousPart(int a, int b);
  float GetHistoricalScore(float ms, int part);
  void SetAssignedPart(int part, float bias);
  bool HasAssignedPart() const { return mAssignedPart != -1; }
  // assignedParts: the parts every singer was given this frame; count entries.
  void AllScoresAreIn(const int* assignedParts, int count);
  void ResolveAmbiguity();
  // phraseMaxima: each part's maximum of the ending phrase; the float is not used.
  void HandlePhraseEnd(float, const float* phraseMaxima, int count);
  float GetPartPercentage(int part) const;
  int GetFrameMatchType() const;
  void ClearScoreHistories();

  // ---- Set by the player, read by it and the vocal track ----
  void SetFrameMicPitch(float pitch) { mFramePitch = pitch; }
  void SetOctaveOffset(int octaves) { mOctaveOffset = octaves; }
  int GetOctaveOffset() const { return mOctaveOffset; }
  void SetSongTuning(float semitones) { mSongTuning = semitones; }
  void SetFrameTarget(float pitch) { mFrameTarget = pitch; }
  void SetFrameScore(float hit) { mFrameScore = hit; }
  void SetCandidateTarget(float pitch) { mCandidateTarget = pitch; }
  float GetCandidateTarget() const { return mCandidateTarget; }
  float GetFramePitch() const { return mFramePitch; }
  float GetFrameLevel() const { return mFrameLevel; }
  float GetSmoothedLevel() const { return mSmoothedLevel; }
  float GetFrameTarget() const { return mFrameTarget; }
  float GetFrameScore() const { return mFrameScore; }
  int GetAssignedPart() const { return mAssignedPart; }
  int GetSingerIndex() const { return mSingerIndex; }
  float GetPitchHistoryAverage() const { return mHistoryAverage; }
  int GetPitchHistoryCount() const { return mHistoryCount; }
  float GetVibratoPayout() const { return mVibratoPayout; }
  const SingerResultsData& GetResults(int part) const;
  int NumAmbiguities() const { return mNumAmbiguities; }
  const AmbiguousData& GetAmbiguity(int i) const { return mAmbiguities[size_t(i)]; }
  SaytrMic* GetAnalysis() const { return mAnalysis; }
  int GetMicID() const { return mMicID; }

  // Opens (0 dB) or closes (-96 dB) the effect sends named "special", and fires the deploy trigger.
  void SetMicSpecialFx(bool special, bool deploy);
  // For a remote or autoplaying singer: a level (and pitch) even without real input.
  void SetIsSinging(bool singing) { mSingingOverride = singing; }
  void Detune(float semitones) { mDetune = semitones; }
  void SetAutoplayToPart(int part) { mAutoplayPart = part; }
  int GetAutoplayToPart() const { return mAutoplayPart; }
  void SetAutoplayVariationMagnitude(float m) { mAutoplayVariation = m; }
  float GetAutoplayVariationMagnitude() const { return mAutoplayVariation; }
  void SetAutoplayOffset(float semitones) { mAutoplayOffset = semitones; }
  float GetAutoplayOffset() const { return mAutoplayOffset; }
  bool IsAutoplay() const { return mAutoplayPart != -1; }

 private:
  // The pitch and level of the frame, from the microphone or made up.
  void FrameStep(float ms, float pitch, float level);
  void DropAnalysis();
  void SetMicSend();
  bool ValidPart(int part) const { return part >= 0 && part < mNumParts; }

  VocalPlayer* mOwner;
  int mMicID = -1;
  bool mControllerRunning = false;
  int mSingerIndex;
  SaytrMic* mAnalysis = nullptr;
  int mSingingOverride = 0;
  float mDetune = 0.0f;
  float mFreestyleMs = 0.0f;
  float mFreestyleDurationMs = 0.0f;
  float mLoudThreshold = 0.8f;
  float mMicVolumeClamp = 1.0f;  // "mic_volume_clamp": each analysis wrapper's level scale
  float mSongTuning = 0.0f;
  float mFramePitch = 0.0f;
  float mFrameLevel = 0.0f;
  float mSmoothedLevel = 0.0f;
  float mFrameTarget = 0.0f;
  float mFrameScore = 0.0f;
  int mAssignedPart = -1;
  float mCandidateTarget = 0.0f;
  int mOctaveOffset = 0;
  std::array<float, kPitchHistory> mPitchHistory{};
  float mHistoryAverage = 0.0f;
  int mHistoryIndex = 0;
  int mHistoryCount = 0;
  std::array<float, kPossibleRing> mPossiblePoints{};
  int mRingIndex = 0;
  VibratoDetector* mVibratoDetector;
  float mVibratoReservoir = 0.0f;
  float mVibratoPayout = 0.0f;
  bool mSpecialFxOn = false;
  bool mDeployFxOn = false;
  ObjDirPtr<ObjectDir> mMicFxDir;
  int mAutoplayPart = -1;
  float mAutoplayVariation = 0.0f;
  float mAutoplayOffset = 0.0f;
  // Per part, for the owner's first kMaxParts parts.
  int mNumParts = 0;
  std::array<VocalScoreHistory, kMaxParts> mScoreHistories;
  std::array<VocalScoreCache, kMaxParts> mScoreCaches;
  std::array<SingerResultsData, kMaxParts> mResults;
  // Three parts make at most three pairs.
  std::array<AmbiguousData, kMaxParts> mAmbiguities;
  int mNumAmbiguities = 0;
  // What an index outside the parts reads and writes, so that a bad index harms nothing.
  VocalScoreCache mSpareCache;
  VocalScoreHistory mSpareHistory;
};
