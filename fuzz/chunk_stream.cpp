// Fuzz target: scene-file containers of any shape, pumped and read to their end from a disc file.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/dvd/DVD.h"
#include "support/FuzzEnv.h"
#include "util/ChunkStream.h"

namespace {
// A disc of the target's own, made on first use.
const std::string& Disc() {
  static const std::string sDisc = [] {
    char tmpl[] = "/tmp/zora-fuzz-XXXXXX";
    std::string dir = mkdtemp(tmpl) ? tmpl : "";
    DVDSetRoot(dir.c_str());
    return dir;
  }();
  return sDisc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1 << 20)) return 0;
  // Both byte orders: the name picks the platform.
  for (const char* name : {"f.vesk_wii", "f.vesk"}) {
    std::string path = Disc() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    ChunkStream s(name, ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
    // Objects of 4 bytes read until the end or a failure; a stream that neither ends nor gives
    // data for seconds is a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.AtEnd()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      if (s.Eof()) continue;
      int32_t v;
      s >> v;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
  }
  return 0;
}
