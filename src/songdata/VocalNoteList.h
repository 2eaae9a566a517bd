// VocalNoteList: one vocal part's sung notes, its phrases and lyric lines, its tambourine gems and
// the stretches where freestyle singing is allowed; the chart's faults are repaired with notices.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "util/String.h"
#include "util/Symbol.h"

class SongData;
class TempoMap;

struct VocalNote {
  bool PlayableBy(int part) const { return part >= 0 && part < 8 && (mParts >> part & 1); }
  float EndMs() const { return mMs + mDurationMs; }
  int EndTick() const { return mTick + mDurationTicks; }

  int mPhraseIndex = -1;  // set by NotesDone
  int mStartPitch = 0;
  int mEndPitch = 0;  // differs from the start on a slide
  float mMs = 0;
  int mTick = 0;
  float mDurationMs = 0;
  uint16_t mDurationTicks = 0;
  String mLyric;  // markup removed
  // Kept for the note's readers; the list never sets them.
  bool mPhraseEnd = false;
  bool mSpare = false;
  bool mUnpitched = false;  // spoken: not pitch-scored
  bool mCaret = false;
  bool mPercent = false;
  uint8_t mParts = 0;  // bit p: part p sings it
  bool mSlide = false;  // a slide continuation
  bool mSlash = false;  // ends a lyric line
  bool mShown = true;
};

struct VocalPhrase {
  bool PlayableBy(int part) const { return part >= 0 && part < 8 && (mParts >> part & 1); }
  int EndTick() const { return mTick + mDurationTicks; }

  float mMs = 0;
  float mDurationMs = 0;
  int mTick = -1;
  int mDurationTicks = -1;  // -1 while a player phrase is open
  int mFirstNote = -1;
  int mEndNote = -1;  // one past the last
  bool mHasPitchedNotes = false;
  // Kept for gameplay's scoring; the list never sets them.
  bool mScored = false;
  int mScoreInt = 0;
  float mScoreFloat = 0;
  float mLowPitch;
  float mHighPitch;
  uint8_t mParts = 0;  // bit p: part p sings it
  bool mTambourine = false;
  float mScoreExtra[2] = {0, 0};

  VocalPhrase();
};

typedef std::pair<float, float> FreestyleSection;  // start and end in ms

// Shared by every list; set from "scoring" "vocals" when the configuration has that array.
extern float gFreestyleMinDurationMs;
extern float gFreestylePadMs;

class VocalNoteList {
 public:
  explicit VocalNoteList(SongData* song);

  void SetSongName(const char* name) { mSongName = name; }
  void SetTrackName(Symbol name) { mTrackName = name; }
  Symbol TrackName() const { return mTrackName; }

  // Building, while the chart is read. A note on the tick of the last one is dropped.
  void AddNote(const VocalNote& note);
  void StartPlayerPhrase(int tick, int part);
  void EndPlayerPhrase(int tick, int part);
  void AddTambourineGem(int tick) { mTambourineGems.push_back(tick); }
  void CopyPhrasesFrom(const VocalNoteList* other);
  void CopyLyricPhrases() { mLyricPhrases = mPhrases; }
  // Checks and completes the part once its notes are in; firstPart only for the first part.
  void NotesDone(const TempoMap& tempo, bool firstPart);
  void Finalize();

  // Freestyle sections, which the parsed song combines over the parts.
  void GenerateLegalFreestyleSections(std::vector<FreestyleSection>& out) const;
  void SetFreestyleSections(const std::vector<FreestyleSection>& sections) { mFreestyle = sections; }
  void RemoveInvalidFreestyleSections();
  bool IsIllegalFreestyleSection(const FreestyleSection& s) const;
  void CapLastFreestyleSection(float ms);
  // Widens low and high by the pitched notes from the first at or after startTick to the last
  // at or before endTick (-1: to the end).
  void UpdatePitchRangeTickDelimited(int startTick, int endTick, float& low, float& high) const;

  // The target pitch at a time: 0 between notes; a slide moves linearly.
  float PitchAt(float ms) const;
  const VocalNote* NoteAt(float ms) const;
  const VocalNote* NextNote(float ms) const;
  // The tick of the first pitched note overlapping the range (both ends inclusive), or -1.
  int HasNoteInRange(int startTick, int endTick) const;
  int GetNumPracticePhrases(const std::vector<VocalPhrase>& phrases) const;
  void GetPracticePhrases(std::vector<VocalPhrase>& out, int startTick, int endTick) const;
  void GetPlayerTambourineGems(int part, std::vector<int>& out) const;
  const char* FmtTick(int tick) const;

  const std::vector<VocalPhrase>& Phrases() const { return mPhrases; }
  const std::vector<VocalPhrase>& LyricPhrases() const { return mLyricPhrases; }
  const std::vector<VocalNote>& Notes() const { return mNotes; }
  const std::vector<int>& TambourineGems() const { return mTambourineGems; }
  const std::vector<FreestyleSection>& FreestyleSections() const { return mFreestyle; }

 private:
  void Notice(const char* what) const;
  void DeterminePhraseTimes(const TempoMap& tempo);
  void DetermineFreestyleSections();
  // The index of the last note starting at or before ms, or -1.
  int LastNoteAtOrBefore(float ms) const;

  std::vector<VocalPhrase> mPhrases;
  std::vector<VocalPhrase> mLyricPhrases;
  std::vector<VocalNote> mNotes;
  std::vector<int> mTambourineGems;
  std::vector<FreestyleSection> mFreestyle;
  String mSongName;
  Symbol mTrackName;
  SongData* mSong;
};
