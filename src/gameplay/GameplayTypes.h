// GameplayTypes: the shared vocabulary of gameplay: the track, controller, score-type and
// difficulty enumerations, their conversions to and from the script symbols that the
// configuration's macros spell, and the game's scrubbing record.
#pragma once

#include <cstdint>

#include "util/Symbol.h"

enum TrackType : int {
  kTrackDrum = 0,
  kTrackBass = 1,
  kTrackGuitar = 2,
  kTrackVocals = 3,
  kTrackNone = 4,  // no instrument track; pairs with the band score type
  kNumTrackTypes = 5,
};

enum ControllerType : int {
  kControllerDrum = 0,
  kControllerGuitar = 1,
  kControllerVocals = 2,  // a microphone
  kControllerNone = 3,
  kNumControllerTypes = 4,
};

enum ScoreType : int {
  kScoreDrum = 0,
  kScoreBass = 1,
  kScoreGuitar = 2,
  kScoreVocals = 3,
  kScoreHarmony = 4,
  kScoreBand = 5,
  kNumScoreTypes = 6,  // also "none of these"
};

enum Difficulty : int {
  kDifficultyEasy = 0,
  kDifficultyMedium = 1,
  kDifficultyHard = 2,
  kDifficultyExpert = 3,
  kNumDifficulties = 4,  // also "no valid difficulty"
};

// Each symbol conversion looks its macro up at every call ("TRACK_SYMBOLS",
// "CHAR_INSTRUMENT_SYMBOLS", "SCORE_TYPE_SYMBOLS", "DIFF_SYMBOLS"). A value outside the macro
// (or a macro missing) gives the empty symbol with a notice, never a read past the table.
Symbol TrackTypeToSym(TrackType t);
TrackType SymToTrackType(Symbol s);
Symbol ControllerTypeToSym(ControllerType c);
ControllerType SymToControllerType(Symbol s);
TrackType ControllerTypeToTrackType(ControllerType c);
ControllerType TrackTypeToControllerType(TrackType t);
ScoreType TrackTypeToScoreType(TrackType t);
TrackType ScoreTypeToTrackType(ScoreType s);
Symbol ScoreTypeToSym(ScoreType s);
Symbol DifficultyToSym(Difficulty d);
Difficulty SymToDifficulty(Symbol s);
// The integer under "story" "default_difficulty" of the configuration.
Difficulty DefaultDifficulty();

// The game's scrubbing: where the shuttle starts, the song's length (both ms), whether it runs,
// and the number "set_shuttle" was given (stored only).
struct Shuttle {
  Shuttle() {}
  void SetActive(bool active) { mActive = active; }

  float mStartMs = 0.0f;
  float mSongLengthMs = 0.0f;
  bool mActive = false;
  int32_t mValue = 0;
};
