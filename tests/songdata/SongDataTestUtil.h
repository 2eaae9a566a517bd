// Helpers of the song-data tests: script arrays from text, gems from a few numbers.
#pragma once

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/GameGem.h"

// The first array the text holds, e.g. Array("(3 4)") is (3 4).
inline DataArrayPtr Array(const char* text) {
  DataArray* read = DataReadString(text);
  DataArrayPtr first(read && read->Size() > 0 && read->Type(0) == kDataArray ? read->Array(0) : nullptr);
  if (read) read->Release();
  return first;
}

// A gem of the track at tick, its time at 480 ticks a second (the default tempo map's).
inline MultiGemInfo Gem(int tick, int slots, int rule = kGemAutoHopo, int track = 0) {
  MultiGemInfo g;
  g.mTrack = track;
  g.mSlots = slots;
  g.mTick = tick;
  g.mMs = float(tick) * 1000 / 480;
  g.mStrumRule = rule;
  return g;
}
