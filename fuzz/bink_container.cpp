// Fuzz target: Bink files of any shape opened by the video kit through the engine's file reading,
// every track read frame by frame with jumps between. The first byte is the plan: bits 0-1 how
// many polls each background read takes, bit 2 a movie's open (tracks need not be mono), bits
// 3-5 how often to jump; the jumps' frames come from the file's last bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/HostNotice.h"
#include "sdk/bink/Bink.h"
#include "support/FuzzEnv.h"
#include "support/MemFile.h"
#include "util/BinkIO.h"

namespace {
void Quiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzEnvInit();
  HostSetNoticeFunc(Quiet);
  uint8_t plan = data[0];
  MemFile file(std::vector<uint8_t>(data + 1, data + size), plan & 3);
  BinkInit();
  uint32_t flags = (plan & 4) ? 0x02000400 : 0x02804400;
  flags |= BINK_OPEN_FILE_HANDLE;
  HBINK bink = BinkOpen(reinterpret_cast<const char*>(&file), flags);
  if (bink) {
    std::vector<HBINKTRACK> tracks;
    for (uint32_t t = 0; t < bink->mNumTracks; t++) {
      if (HBINKTRACK track = BinkOpenTrack(bink, t)) tracks.push_back(track);
    }
    int every = (plan >> 3) & 7;
    std::vector<uint8_t> buffer;
    for (int step = 0; step < 64 && !bink->mReadError; step++) {
      for (HBINKTRACK track : tracks) {
        buffer.resize(track->mMaxSize);
        BinkGetTrackData(track, buffer.data());
      }
      if (every && step % every == every - 1) {
        BinkGoto(bink, data[size - 1 - size_t(step) % size] * 7u, BINK_GOTO_QUICK);
      } else {
        BinkNextFrame(bink);
      }
      if (step == 10) BinkControlBackgroundIO(bink, BINK_BG_SUSPEND | BINK_BG_WAIT);
      if (step == 12) BinkControlBackgroundIO(bink, BINK_BG_RESUME | BINK_BG_WAIT);
    }
    for (HBINKTRACK track : tracks) BinkCloseTrack(track);
    BinkClose(bink);
  }
  HostSetNoticeFunc(nullptr);
  return 0;
}
