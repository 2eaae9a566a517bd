// Fuzz target: WAV and Bink stream readers over files of any shape, handing their data to a
// stream that takes it in portions, with seeks between. The first byte is the plan: bit 0 picks
// the Bink reader, bits 1-3 how much the stream takes an offer, bits 4-6 how often to seek; the
// seeks' frames come from the file's last bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/BinkReader.h"
#include "audio/BufFile.h"
#include "audio/StandardStream.h"
#include "audio/Synth.h"
#include "audio/WavReader.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "sdk/HostNotice.h"
#include "support/FuzzEnv.h"
#include "support/MemFile.h"

namespace {
void Quiet(const char*) {}

// Takes what the plan allows and reads every sample of it.
class TakingStream : public StandardStream {
 public:
  explicit TakingStream(int take) : StandardStream(new BufFile(nullptr, 0), 0.0f, 0.0f, Symbol("none"), false), mTake(take) {}
  void InitInfo(int channels, int sampleRate, bool floatSamples) override { mChannels = channels; }
  int ConsumeData(void** buffers, int frames, int start) override {
    int n = frames < mTake ? frames : mTake;
    for (int c = 0; c < mChannels; c++) {
      const int16_t* p = static_cast<const int16_t*>(buffers[c]);
      for (int i = 0; i < n; i++) mSum += p[i];
    }
    return n;
  }
  int mTake;
  int mChannels = 0;
  int64_t mSum = 0;
};

void Setup() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  FuzzConfig("(synth (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2))"
             "(objects (Object (types)) (SynthFader (types)))");
  // The streams' faders.
  Synth::RegisterClasses();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzEnvInit();
  Setup();
  HostSetNoticeFunc(Quiet);
  uint8_t plan = data[0];
  MemFile file(std::vector<uint8_t>(data + 1, data + size));
  static const int kTakes[] = {1 << 30, 0, 1, 7, 100, 1000, 2048, 5000};
  TakingStream stream(kTakes[(plan >> 1) & 7]);
  StreamReader* reader = (plan & 1) ? static_cast<StreamReader*>(new BinkReader(&file, &stream))
                                    : static_cast<StreamReader*>(new WavReader(&file, true, &stream));
  int every = (plan >> 4) & 7;
  for (int step = 0; step < 200 && !reader->Fail(); step++) {
    reader->Poll(1.0f);
    if (reader->Done()) reader->Seek(0);
    if (every && step % every == every - 1) {
      int at = int(data[size - 1 - size_t(step) % size]) * 997 - 5000;
      reader->Seek(at);
    }
    if (step == 50) reader->EnableReads(false);
    if (step == 60) reader->EnableReads(true);
  }
  delete reader;
  HostSetNoticeFunc(nullptr);
  return 0;
}
