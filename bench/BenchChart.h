// BenchChart: what the benchmarks' 3-minute charts share: the first track's tempo changes and
// time signature, and the beat track.
#pragma once

#include "midi/MidiWriter.h"

// 4/4 throughout, 125 and 120 beats a minute by turns every 32 beats, and a beat track of that
// many beats (a downbeat each measure), at 480 ticks a beat.
inline void BenchTempoAndBeats(MidiFileWriter& w, const char* name, int beats) {
  constexpr int kTick = 480;
  MidiTrackWriter& tempo = w.AddTrack(name);
  tempo.TimeSig(0, 4, 2);
  for (int beat = 0; beat < beats; beat += 32) tempo.Tempo(beat * kTick, beat % 64 ? 480000 : 500000);
  MidiTrackWriter& beat = w.AddTrack("BEAT");
  for (int b = 0; b < beats; b++) beat.Note(b * kTick, 120, 0, b % 4 ? 13 : 12);
}
