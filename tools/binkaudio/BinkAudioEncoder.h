// BinkAudioEncoder: one mono track of Bink audio (the DCT bitstream), block by block.
//
// A block reconstructs the N samples of its window (N = 512, 1024 or 2048 by rate); the decoder
// keeps the first N - N/16 of them and cross-fades the first N/16 with the previous window's
// tail, so windows start N - N/16 samples apart and need no analysis window: both halves of a
// cross-fade reconstruct the same input. The coefficients are those of a DCT-II scaled to the
// decoder's inverse, quantised per band with a step of 1.1652^q.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

class BinkAudioEncoder {
 public:
  static constexpr int kMaxQuality = 95;

  // Whether the rate's bands come out in strictly rising order, as the encoder needs.
  static bool RateSupported(int rate);

  // quality: the least quantiser index, 0 (about 16-bit transparent) to 95.
  BinkAudioEncoder(int rate, int quality);

  int WindowSamples() const { return mN; }
  int BlockSamples() const { return mN - mN / 16; }

  // Appends the block coding the window's N samples (zero past the signal), padded to whole
  // 32-bit words.
  void EncodeBlock(const int16_t* window, std::vector<uint8_t>& out);

 private:
  void Transform(const int16_t* window);

  int mN;
  int mQuality;
  std::vector<int> mBands;  // coefficient edges: band b is [mBands[b], mBands[b + 1])
  std::vector<double> mSteps;
  std::vector<double> mCoefs;
  std::vector<std::complex<double>> mFft;
  std::vector<std::complex<double>> mTwiddle;  // the FFT's roots
  std::vector<std::complex<double>> mShift;    // e^(-i pi k / 2N), turning the FFT into the DCT
  std::vector<int> mMagnitudes;
};
