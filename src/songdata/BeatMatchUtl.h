// BeatMatchUtl: small functions shared by the chart parser, the gem lists, hit detection and the
// song audio: track types, player masks, slot counts, drum velocities and number scanning.
#pragma once

#include "util/Symbol.h"

class DataArray;

enum BeatmatchTrackType {
  kBeatmatchTrackDrum = 0,
  kBeatmatchTrackGuitar = 1,  // guitar, rhythm and bass
  kBeatmatchTrackVocals = 2,
  kBeatmatchTrackOther = 3,
};

BeatmatchTrackType InstrumentToTrackType(Symbol instrument);
// A mask of 0 is every player; players from 32 on play nothing of a nonzero mask.
bool GemPlayableBy(int playerMask, int player);
// The set bits of a slot mask.
int GemNumSlots(int laneMask);
// "beatmatcher" "audio" "drum_velocity_to_db": element bucket of its list; 0 dB without it.
float VelocityBucketToDb(int bucket);
// Decimal digits at text, which moves past them; 0 when there are none. Held at the int range.
int ConsumeNumber(const char*& text);
// Digits with at most one decimal point, which text moves past (a second point ends the number).
float ConsumeFloat(const char*& text);
// Whether the integer occurs in the array or any array inside it; false for null.
bool IsNumberAnywhereInArray(DataArray* array, int number);
