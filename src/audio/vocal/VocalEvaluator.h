// VocalEvaluator: one frame of voice reduced to a compact spectral description for scoring.
#pragma once

class VocalInterpreter;

// Filled by EvaluateFrame: 34 bytes, each 0 to 255.
struct SpeechAnalysis {
  static constexpr int kPeaks = 32;
  unsigned char mLoudness;
  unsigned char mPeaks[kPeaks];  // spectral peak magnitudes, low frequencies first
  unsigned char mChange;         // how much the spectrum changes from bin to bin
};
static_assert(sizeof(SpeechAnalysis) == 34);

class VocalEvaluator {
 public:
  // Analyses the block through vi (which keeps the previous frame), fills out and gives the
  // frame's mean spectral energy; true.
  static bool EvaluateFrame(VocalInterpreter* vi, const short* samples, int count, SpeechAnalysis& out,
                            float& energy);
};
