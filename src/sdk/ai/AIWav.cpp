// The WAV output: 16-bit little-endian PCM, the float mix clamped to the 16-bit range.
#include <algorithm>
#include <cmath>

#include "sdk/ai/AI.h"
#include "sdk/ai/AIOutput.h"

namespace {
constexpr int kChannels = 2;
constexpr int kHeaderBytes = 44;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Low half first: 0x00010002 is stored as 02 00 01 00.
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// Full scale is lopsided: -1.0 gives -32768 exactly, but 1.0 gives 32768 and is clamped to 32767.
int16_t ToPcm16(float x) {
  float s = std::nearbyint(x * 32768.0f);
  return int16_t(std::clamp(s, -32768.0f, 32767.0f));
}
}  // namespace

bool AIWavFile::Open(const char* path) {
  mFile = std::fopen(path, "wb");
  if (!mFile) return false;
  mFrames = 0;
  mUnsynced = 0;
  // Writes a header with zero sizes, so the samples start right behind it.
  WriteSizes();
  return true;
}

void AIWavFile::WriteSizes() {
  uint32_t data = mFrames * kChannels * 2;
  uint8_t h[kHeaderBytes];
  std::copy_n("RIFF", 4, h);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. One second of mix has 192000 data
  // bytes, so 192036 here.
  Put32(h + 4, 36 + data);
  std::copy_n("WAVEfmt ", 8, h + 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, kChannels);
  Put32(h + 24, AI_HOST_RATE);
  Put32(h + 28, AI_HOST_RATE * kChannels * 2);
  Put16(h + 32, kChannels * 2);
  Put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  Put32(h + 40, data);
  long end = std::ftell(mFile);
  std::fseek(mFile, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof(h), mFile);
  // On the call from Open, end is 0 and the position already stands behind the header; later calls
  // must return to the end or the next samples would overwrite the first.
  if (end > kHeaderBytes) std::fseek(mFile, end, SEEK_SET);
  std::fflush(mFile);
}

void AIWavFile::Write(const float* frames, int count) {
  if (!mFile) return;
  // The data chunk's size is 32 bits: past 6 hours the rest of the mix is dropped.
  if (mFrames > (0xFFFFFFFFu - kHeaderBytes) / (kChannels * 2) - uint32_t(count)) return;
  uint8_t buf[AI_HOST_BLOCK_FRAMES * kChannels * 2];
  while (count > 0) {
    int n = std::min(count, AI_HOST_BLOCK_FRAMES);
    for (int i = 0; i < n * kChannels; i++) Put16(buf + 2 * i, uint16_t(ToPcm16(frames[i])));
    std::fwrite(buf, 1, size_t(n) * kChannels * 2, mFile);
    mFrames += uint32_t(n);
    mUnsynced += uint32_t(n);
    frames += n * kChannels;
    count -= n;
  }
  // Checked once per call: with blocks of 256 frames the sizes are renewed after 188 blocks, at
  // 48128 frames.
  if (mUnsynced >= uint32_t(AI_HOST_RATE)) {
    mUnsynced = 0;
    WriteSizes();
  }
}

void AIWavFile::Close() {
  // Makes a second Close, or one without an open file, harmless.
  if (!mFile) return;
  WriteSizes();
  std::fclose(mFile);
  mFile = nullptr;
}
