// Fuzz target: scene-file containers of any shape, pumped and read to their end from a disc file.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Debug.h"
#include "sdk/dvd/DVD.h"
#include "support/TestEnv.h"
#include "util/ChunkStream.h"

namespace {
void Quiet(bool& fail, char* msg, bool wait) {}
std::string gDisc;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  TestEnvInit();
  TheDebug.SetModalCallback(Quiet);
  char tmpl[] = "/tmp/zora-fuzz-XXXXXX";
  if (const char* dir = mkdtemp(tmpl)) gDisc = dir;
  DVDSetRoot(gDisc.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool sInit = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)sInit;
  if (size > (1 << 20)) return 0;
  // Both byte orders: the name picks the platform.
  for (const char* name : {"f.vesk_wii", "f.vesk"}) {
    std::string path = gDisc + "/" + name;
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
