// Tones: synthetic voices made in code for the pitch tests and benchmarks: a sine, a bright
// harmonic tone and a vowel-like one whose formants outweigh its fundamental, with white noise at
// a chosen signal-to-noise ratio.
#pragma once

#include <vector>

enum class Timbre { kSine, kBright, kVowel };

struct Tone {
  double mNote;  // MIDI note number; 69 is 440 Hz
  Timbre mTimbre = Timbre::kBright;
  double mPeak = 8000;   // the largest sample of the clean tone
  double mSnrDb = 0;     // 0: no noise
  int mSeed = 1;         // harmonic phases and noise
};

double NoteHz(double note);
// count samples of the tone at the rate, band-limited below 0.45 of the rate.
std::vector<short> MakeTone(const Tone& tone, int rate, int count);
