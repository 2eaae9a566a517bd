// Fuzz target: WAV files and RIFF lists of any shape, read through a buffer stream.
#include <cstddef>
#include <cstdint>

#include "support/FuzzEnv.h"
#include "util/BufStream.h"
#include "util/WaveFile.h"

namespace {

// Walks every list to a small depth, as a reader looking for chunks would.
void Walk(IListChunk& list, int depth) {
  int n = 0;
  while (const ChunkHeader* h = list.Next()) {
    if (++n > 1000) return;
    if (h->mIsList && depth < 4) {
      IListChunk sub(list);
      Walk(sub, depth + 1);
    } else {
      IDataChunk data(list);
      char buf[64];
      data.Read(buf, sizeof(buf));
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  {
    BufStream s(const_cast<uint8_t*>(data), int(size), true);
    WaveFile wav(s);
    for (const WaveFileMarker& m : wav.mMarkers) (void)m.mName.length();
    WaveFileData samples(wav);
    char buf[4096];
    for (int i = 0; i < 64 && !samples.Eof() && !samples.Fail(); i++) samples.Read(buf, sizeof(buf));
  }
  {
    BufStream s(const_cast<uint8_t*>(data), int(size), true);
    IListChunk top(s, false);
    Walk(top, 0);
  }
  return 0;
}
