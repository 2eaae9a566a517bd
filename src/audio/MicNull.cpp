// MicNull: noise from one generator shared by every noise microphone.
#include "audio/MicNull.h"

#include <algorithm>
#include <cstring>

#include "math/Rand.h"

namespace {
Rand& NoiseRand() {
  static Rand sRand(113831);
  return sRand;
}
}  // namespace

MicNull::MicNull() {
  std::memset(mBuf, 0x37, sizeof(mBuf));
  mTimer.Start();
}

int16_t* MicNull::GetBuf(int& samples) {
  for (int16_t& s : mBuf) s = int16_t(NoiseRand().Int(-32000, 32000));
  mTimer.Restart();
  samples = std::min(int((GetSampleRate() / 1000) * mTimer.GetLastMs()), int(kBufSamples));
  return mBuf;
}
