// Fuzz target: a sample file (either stored form, PCM16 or DSP-ADPCM with its header) read as a
// console sample with a loop and a speed chosen by the plan, then, when it is not refused,
// played on a console voice and mixed for a few blocks. The file's bytes sit in a buffer of
// exactly their size and the sample's data in its own block, so any read past either is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/Synth.h"
#include "audio/console/SynthSampleWii.h"
#include "audio/console/SynthWii.h"
#include "platform/System.h"
#include "render/RndOverlay.h"
#include "script/DataRead.h"
#include "sdk/ai/AI.h"
#include "support/FuzzEnv.h"
#include "util/FilePath.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(synth (use_null_synth 0) (mics 1) (mute 0))"
               "(rnd (overlays (synth_hud)))"
               "(objects (Object (types)) (SynthFader (types)) (SynthSample (types)))");
    RndOverlay::Init();
    AIHostSetOutput("pump");
    TheSynth = new SynthWii;
    TheSynth->Init();
    return true;
  }();
  (void)sDone;
}

// A console sample whose data comes straight from the bytes, as its file would give it.
class FuzzSample : public SynthSampleWii {
 public:
  void Read(BinStream& s, bool looped, int loopStart, int loopEnd) {
    mLooped = looped;
    mLoopStartSample = loopStart;
    mLoopEndSample = loopEnd;
    mSampleData.Load(s, FilePath::sNull);
    Sync(kSyncLoop);
  }
};
}  // namespace

// The plan: bit 0 looped; bits 1-2 the loop start (0, 1, half the samples, the last); bits 3-4
// the loop end (none, the last, the start, one past the last); bits 5-7 the transpose in
// octaves from -2 to +5. The rest is the sample file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size < 1 || size > (1 << 20)) return 0;
  uint8_t plan = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  // The loop points need the count, which only the header gives: read it once to learn it.
  int count = 0;
  {
    FuzzSample probe;
    BufStream s(file.data(), int(file.size()), false);
    probe.Read(s, false, 0, -1);
    count = probe.GetNumSamples();
  }
  const int last = std::max(count, 1) - 1;
  const int starts[] = {0, 1, count / 2, last};
  const int ends[] = {-1, last, starts[plan >> 1 & 3], count};
  FuzzSample sample;
  BufStream s(file.data(), int(file.size()), false);
  sample.Read(s, plan & 1, starts[plan >> 1 & 3], ends[plan >> 3 & 3]);
  if (SampleInst* inst = sample.NewInst()) {
    inst->SetSpeed(float(1 << ((plan >> 5) & 7)) / 4.0f);
    inst->Start();
    std::vector<float> mix(2 * AI_HOST_BLOCK_FRAMES);
    for (int b = 0; b < 8; b++) AIHostPump(AI_HOST_BLOCK_FRAMES, mix.data());
    delete inst;
  }
  return 0;
}
