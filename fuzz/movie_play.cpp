// Fuzz target: movie files on the disc played by the engine's players. With plan bit 0 the file
// is an uncompressed video shown by a movie object, frame by frame with jumps (bit 1: streamed);
// otherwise it is a Bink movie played full screen (bit 1: loaded whole first, bit 2: looping),
// polled, drawn and paused on a manual clock, then ended. The last bytes pick the frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/Tex.h"
#include "render_console/Movie.h"
#include "render_console/WiiMovie.h"
#include "script/DataArray.h"
#include "sdk/HostNotice.h"
#include "sdk/os/OS.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"
#include "util/LoadMgr.h"

namespace {
void Quiet(const char*) {}

void PlayBink(uint8_t plan, const uint8_t* data, size_t size) {
  DataArray* entry = new DataArray(2);
  entry->Node(0) = DataNode("fuzz/movie.bik");
  entry->Node(1) = DataNode(float(data[size - 1] % 3));
  Movie m;
  m.Begin(entry, 0, false, (plan & 4) != 0, (plan & 2) != 0, (plan & 8) != 0);
  entry->Release();
  for (int frame = 0; frame < 40; frame++) {
    TheLoadMgr.Poll();
    if (!m.Poll()) break;
    m.Draw();
    if (frame % 7 == 3) m.SetPaused(frame % 14 == 3);
    OSAdvanceClock(OS_TIMER_CLOCK / 20);
  }
  m.End();
}

void PlayVideo(uint8_t plan, const uint8_t* data, size_t size) {
  RndTex tex;
  WiiMovie m;
  m.SetTex(&tex);
  m.SetFile(FilePath(FilePath::sRoot.c_str(), "fuzz/movie.xbv"), (plan & 2) != 0);
  for (int step = 0; step < 24; step++) {
    float frame = (step % 4 == 3) ? float(int8_t(data[size - 1 - size_t(step) % size])) : float(step);
    m.SetFrame(frame, 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  FuzzEnvInit();
  const TempDir& disc = FuzzDisc();
  static bool sInit = [] {
    RndTex::Init();
    Movie::Init();
    return true;
  }();
  (void)sInit;
  HostSetNoticeFunc(Quiet);
  OSSetManualClock(true);
  uint8_t plan = data[0];
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (plan & 1) {
    disc.Write("fuzz/movie.xbv", file);
    PlayVideo(plan, data, size);
  } else {
    disc.Write("fuzz/movie.bik", file);
    PlayBink(plan, data, size);
  }
  OSSetManualClock(false);
  HostSetNoticeFunc(nullptr);
  return 0;
}
