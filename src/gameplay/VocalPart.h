// VocalPart: the scoring view of one vocal harmony part (0, 1 or 2) of the current song. Each
// frame it follows song time through the part's phrases and notes, says which notes are within
// reach of a singer, scores a singer's pitch against them (a timing slop, octave folding and a
// pitch tolerance falling off as 0.1^((d / margin)^2)), and adds the points of the current phrase
// up to a cap that opens note by note; at each phrase end it rates the phrase and pays it out to
// the player. The notes are the song database's: the part holds none of its own.
//
// Units: song milliseconds, pitches as MIDI note numbers in floats (one unit a semitone). Weights
// are in milliseconds of full weight (GetNoteSliceWeight). VocalPart.cpp holds the notes and the
// scoring of singers, VocalPartPhrases.cpp the phrase bookkeeping.
#pragma once

#include <vector>

#include "songdata/VocalNoteList.h"

class Singer;
class VocalPlayer;
class SongPos;

// One frame of one singer scored against one part.
struct VocalScoreCache {
  float mHitQuality = 0.0f;     // 0 to 1; 1.0 for a silent singer where the part has no note
  float mFramePoints = 0.0f;    // after the phrase cap
  float mPhraseLimit = 0.0f;    // min(phrase maximum, phrase cap) when scored
  float mRawFramePoints = 0.0f;  // before the cap
  float mPossibleFramePoints = 0.0f;  // what a perfect hit would have given, after the cap
};

class VocalPart {
 public:
  typedef const VocalPhrase* PhraseMarker;

  // How the frame stands to the part (also a singer's, with 4 for no part).
  enum FrameMatchType { kMatchPitched = 0, kMatchUnpitched = 1, kMatchFreestyle = 3, kMatchNoPart = 4 };

  // The width of one step of the weight integral: a frame at 60 a second, in single precision.
  static constexpr float kFrameTimeMs = 16.666668f;
  // A flat note's weight rises as a square root over its first 150 ms.
  static constexpr float kAttackMs = 150.0f;

  // Reads the "scoring" "vocals" keys for the owner's difficulty and the game mode's
  // "vocal_smooth_update".
  VocalPart(VocalPlayer* owner, int part);

  // Life cycle, from the vocal player. The four that do nothing keep the player's calls uniform.
  void PostLoad();
  void Start() {}
  void StartIntro() {}
  void SetPaused(bool) {}
  void OnGameOver() {}
  void Restart();
  void Jump(float ms, bool);

  // ---- Notes and the scoring of singers (VocalPart.cpp) ----
  void CalcNoteWeights();
  float GetNoteSliceWeight(float fromMs, float toMs, int note) const;
  // The notes within the slop of the time, as a half-open range; both -1 when none.
  void GetNoteRange(float ms, int& first, int& end) const;
  bool NearNote(float ms) const;
  float GetSloppyPitch(float ms, int note, float pitch) const;
  float ScoreNote(float ms, int note, float& pitch, int& octaveShift, float& target) const;
  float GetBestHit(float ms, int first, int end, float& pitch, float, int& octaveShift, float, int& bestNote,
                   float& bestTarget) const;
  void CalculateScore(float ms, int note, float hit, VocalScoreCache& cache) const;
  // The level and level change are not used.
  void ScoreSinger(float ms, float pitch, float level, float levelChange, int octaveOffset, VocalScoreCache& cache,
                   int& octaveOut) const;
  bool CouldScoreAgainstPart(float ms, float pitch, float tolerance, float& target) const;

  void AddSingerCandidate(Singer* singer, float score);
  void ClearSingerCandidates();
  Singer* GetBestSingerCandidate() const { return mBestCandidate; }
  bool HasBestSingerCandidate() const { return mBestCandidate != nullptr; }
  void EnableScoring(bool on) { mScoringEnabled = on; }
  bool ScoringEnabled() const { return mScoringEnabled; }

  // ---- Phrases (VocalPartPhrases.cpp) ----
  void AddScore(const VocalScoreCache& cache) { AddPhrasePoints(cache.mFramePoints); }
  void AddPhrasePoints(float points);
  void ForcePhrasePointDelta(float points) { mPhrasePoints += points; }
  void SetPhraseScoreMultiplier(float m) { mPhraseScoreMultiplier = m; }
  void LocalDeployBandEnergy();

  void Poll(float ms, const SongPos& pos);
  void AfterPoll(float ms);
  void UpdateSmoothScore();

  void ResetScoring();
  float CalcPhraseScoreMax(const PhraseMarker& phrase) const;
  // The current phrase exists and the time is strictly after its end.
  bool AtPhraseEnd(float ms) const;
  // Rates and pays the ending phrase and moves to the next; the float is not used.
  void HandlePhraseEnd(int& rating, float& nextPhraseEnd, float& followingPhraseEnd, int& phrasePoints, float);

  PhraseMarker GetFirstPhraseMarker() const { return PhrasesBegin(); }
  // The phrase after the given one; the end stays the end.
  void GetNextPhraseMarker(PhraseMarker& phrase) const;
  bool IsPhraseMarkerAtEnd(const PhraseMarker& phrase) const { return phrase == PhrasesEnd(); }
  const PhraseMarker& CurrentPhrase() const { return mCurrentPhrase; }
  bool IsEmptyPhrase(const PhraseMarker& phrase) const;
  bool InEmptyPhrase() const { return IsEmptyPhrase(mCurrentPhrase); }
  bool InPlayablePhrase() const;
  bool InTambourinePhrase() const;
  int CalculateRemainingTambourineTicks() const;
  const std::vector<int>& TambourineGems() const;
  int GetSpotlightPhrase() const { return mSpotlightPhrase; }
  int NumPracticePhrases(const std::vector<VocalPhrase>& phrases) const;

  float FramePhraseMeterFrac() const;
  static bool FramePhraseMeterFracSorter(const VocalPart* a, const VocalPart* b);
  void SetRemotePhraseMeterFrac(float frac) { mRemotePhraseMeterFrac = frac; }
  float GetOverallPartHitPercentage() const;
  // The ints are not used.
  float GetPartHitPercentage(const std::vector<VocalPhrase>& phrases, int, int) const;

  // ---- What the player, the singers and the track display read ----
  int PartIndex() const { return mPartIndex; }
  const VocalNoteList* NoteList() const { return mNoteList; }
  const std::vector<float>& NoteWeights() const { return mNoteWeights; }
  int GetFrameMatchType() const { return mFrameMatchType; }
  bool InFreestyleSection() const { return mInFreestyleSection; }
  bool DeployedInSection() const { return mDeployedInSection; }
  float PhraseMaximum() const { return mPhraseMaximum; }
  float PhraseCap() const { return mPhraseCap; }
  float PhrasePoints() const { return mPhrasePoints; }
  float EnergyBonusPoints() const { return mEnergyBonusPoints; }
  float PhraseScoreMultiplier() const { return mPhraseScoreMultiplier; }
  float LastPollMs() const { return mLastPollMs; }
  float PitchMargin() const { return mPitchMargin; }
  float PitchFalloff() const { return mPitchFalloff; }
  float Slop() const { return mSlop; }

 private:
  PhraseMarker PhrasesBegin() const;
  PhraseMarker PhrasesEnd() const;
  const VocalNote& Note(int i) const { return mNoteList->Notes()[size_t(i)]; }
  int NumNotes() const;
  // Scores nothing: no length, or a pitched note whose pitches are no MIDI notes.
  static bool IsScoreable(const VocalNote& n);
  // Whether the note before the phrase's first note still sounds when the phrase starts.
  bool PreviousNoteOverlaps(const VocalPhrase& phrase) const;
  void ResetPhraseState();

  VocalPlayer* mOwner;
  int mPartIndex;
  VocalNoteList* mNoteList = nullptr;
  int mFreestyleCursor = 0;  // index into the note list's freestyle sections
  std::vector<float> mNoteWeights;
  float mRemotePhraseMeterFrac = 0.0f;
  float mPhraseScoreMultiplier = 1.0f;
  float mPhraseMaximum = 0.0f;
  float mPhraseCap = 0.0f;
  int mCapCursor = 0;
  float mPhrasePoints = 0.0f;
  float mEnergyBonusPoints = 0.0f;
  float mMeterSum = 0.0f;
  int mMeterCount = 0;
  float mLastPollMs = 0.0f;
  int mNoteCursor = 0;
  PhraseMarker mCurrentPhrase = nullptr;
  float mSmoothedPointsSent = 0.0f;
  bool mSmoothUpdates = false;
  int mPhraseValue = 0;
  float mSlop = 0.0f;
  float mPitchFalloff = 0.0f;
  float mPitchMargin = 0.0f;
  float mPitchedHitMultiplier = 0.0f;
  float mUnpitchedHitMultiplier = 0.0f;
  float mShortNoteThresholdMs = 0.0f;
  float mShortNoteMultiplier = 0.0f;
  int mSpotlightPhrase = -1;
  float mEasyUnpitchedMultiplier = 0.0f;
  float mCapGrowth = 0.0f;
  int mFrameMatchType = kMatchPitched;
  bool mInFreestyleSection = false;
  bool mDeployedInSection = false;
  Singer* mBestCandidate = nullptr;
  float mBestCandidateScore = 0.0f;
  bool mScoringEnabled = true;
};
