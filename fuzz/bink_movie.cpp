// Fuzz target: Bink movies of any shape played by the video kit as the movie player plays them:
// opened through the engine's file reading (or from memory, in the kit's word order), frame
// buffers registered, frames waited for, decoded and stepped through with jumps, pauses and the
// sound switched off and on. The first byte is the plan: bits 0-1 how many polls each background
// read takes, bit 2 from memory, bits 3-5 how often to jump, bit 6 pauses, bit 7 makes the
// clock run fast; the jumps' frames come from the file's last bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/HostNotice.h"
#include "sdk/bink/Bink.h"
#include "sdk/os/OS.h"
#include "support/FuzzEnv.h"
#include "support/MemFile.h"
#include "util/BinkIO.h"

namespace {
void Quiet(const char*) {}

// Pictures larger than this are opened and closed, not played: their frame buffers alone would
// be the input's whole budget.
constexpr uint32_t kMaxPixels = 512 * 512;

void Play(HBINK bink, const uint8_t* data, size_t size, uint8_t plan) {
  BINKFRAMEBUFFERS fb;
  BinkGetFrameBuffersInfo(bink, &fb);
  if (uint64_t(fb.mYABufferWidth) * fb.mYABufferHeight > kMaxPixels) return;
  std::vector<std::vector<uint8_t>> planes;
  auto give = [&](BINKPLANE& p, uint32_t w, uint32_t h) {
    if (!p.mAllocate) return;
    planes.emplace_back(size_t(w) * h);
    p.mBuffer = planes.back().data();
    p.mPitch = w;
  };
  for (int i = 0; i < fb.mTotalFrames; i++) {
    BINKFRAMEPLANESET& s = fb.mFrames[i];
    give(s.mYPlane, fb.mYABufferWidth, fb.mYABufferHeight);
    give(s.mCrPlane, fb.mCrCbBufferWidth, fb.mCrCbBufferHeight);
    give(s.mCbPlane, fb.mCrCbBufferWidth, fb.mCrCbBufferHeight);
    give(s.mAPlane, fb.mYABufferWidth, fb.mYABufferHeight);
  }
  BinkRegisterFrameBuffers(bink, &fb);
  BINKSUMMARY summary;
  BinkGetSummary(bink, &summary);
  int every = (plan >> 3) & 7;
  OSTime step = OS_TIMER_CLOCK / ((plan & 0x80) ? 5 : 60);
  for (int n = 0; n < 48 && !bink->mReadError; n++) {
    if (BinkWait(bink) == 0) {
      for (int skips = 0; BinkDoFrame(bink) && skips < 8; skips++) BinkNextFrame(bink);
      BinkNextFrame(bink);
    }
    if (every && n % every == every - 1) BinkGoto(bink, data[size - 1 - size_t(n) % size] * 3u, 0);
    if ((plan & 0x40) && n % 5 == 0) BinkPause(bink, (n / 5) & 1);
    if (n == 20) BinkSetSoundOnOff(bink, 0);
    if (n == 30) BinkSetSoundOnOff(bink, 1);
    OSAdvanceClock(step);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  FuzzEnvInit();
  HostSetNoticeFunc(Quiet);
  OSSetManualClock(true);
  uint8_t plan = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  BinkInit();
  HBINK bink = nullptr;
  MemFile file(bytes, plan & 3);
  std::vector<uint8_t> image;
  if (plan & 4) {
    // The engine loads the whole file and checks its size before the kit sees it.
    image = bytes;
    image.resize((image.size() + 3) & ~size_t(3));
    uint32_t said = uint32_t(image[4]) | uint32_t(image[5]) << 8 | uint32_t(image[6]) << 16 | uint32_t(image[7]) << 24;
    if (uint64_t(said) + 8 <= image.size()) {
      BinkReverseWords(image.data(), uint32_t(image.size()));
      bink = BinkOpen(reinterpret_cast<const char*>(image.data()), BINK_OPEN_FROM_MEMORY | BINK_OPEN_OWN_FRAME_BUFFERS);
    }
  } else {
    bink = BinkOpen(reinterpret_cast<const char*>(&file),
                    BINK_OPEN_IO_HOOK | BINK_OPEN_OWN_FRAME_BUFFERS | BINK_OPEN_FILE_HANDLE);
  }
  if (bink) {
    Play(bink, bytes.data(), bytes.size(), plan);
    BinkClose(bink);
  }
  OSSetManualClock(false);
  HostSetNoticeFunc(nullptr);
  return 0;
}
