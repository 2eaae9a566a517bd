// Fuzz target: a voice programmed from a DSP-ADPCM sample file's header (any addresses, loop,
// coefficients, predictor and scale, history, format and rate) over the data that follows,
// mixed for 16 blocks. The data sits in a buffer of exactly its size, so any read outside the
// sample memory is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "support/FuzzEnv.h"
#include "support/PumpedAudio.h"

namespace {
constexpr size_t kHeader = 0x60;

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(Be16(p)) << 16 | Be16(p + 2); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  [[maybe_unused]] static PumpedAudio* audio = new PumpedAudio;
  uint8_t h[kHeader] = {};
  for (size_t i = 0; i < kHeader && i < size; i++) h[i] = data[i];
  std::vector<uint8_t> memory(data + std::min(size, kHeader), data + size);

  AXVPB* v = AXAcquireVoice(15, nullptr);
  if (!v) return 0;
  AXPBADDR addr;
  addr.mLoopFlag = Be16(h + 0x0C) & 1;
  addr.mFormat = (h[0x0E] & 1) ? uint16_t(AX_PB_FORMAT_PCM16) : Be16(h + 0x0E);
  addr.mLoopAddress = Be32(h + 0x10);
  addr.mEndAddress = Be32(h + 0x14);
  addr.mCurrentAddress = Be32(h + 0x18);
  addr.mMemory = memory.empty() ? nullptr : memory.data();
  addr.mMemoryBytes = uint32_t(memory.size());
  AXSetVoiceAddr(v, &addr);
  AXPBADPCM adpcm;
  for (int i = 0; i < 16; i++) adpcm.mCoefs[i] = int16_t(Be16(h + 0x1C + 2 * i));
  adpcm.mGain = Be16(h + 0x3C);
  adpcm.mPredScale = Be16(h + 0x3E);
  adpcm.mYn1 = int16_t(Be16(h + 0x40));
  adpcm.mYn2 = int16_t(Be16(h + 0x42));
  AXSetVoiceAdpcm(v, &adpcm);
  AXPBADPCMLOOP loop;
  loop.mLoopPredScale = Be16(h + 0x44);
  loop.mLoopYn1 = int16_t(Be16(h + 0x46));
  loop.mLoopYn2 = int16_t(Be16(h + 0x48));
  AXSetVoiceAdpcmLoop(v, &loop);
  AXPBSRC src;
  src.mRatio = uint32_t(uint64_t(Be32(h + 0x08)) * 65536 / AX_SRC_NOMINAL_RATE);
  src.mCurrentAddressFrac = Be16(h + 0x4A);
  AXSetVoiceSrc(v, &src);
  AXSetVoiceSrcType(v, (h[0x4C] & 1) ? AX_SRC_TYPE_4TAP : AX_SRC_TYPE_LINEAR);
  MIXInitChannel(v, 0, 0, -960, -960, -960, 63.5f, 127, 0);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  AIHostPump(16 * AI_HOST_BLOCK_FRAMES, nullptr);
  AXFreeVoice(v);
  return 0;
}
