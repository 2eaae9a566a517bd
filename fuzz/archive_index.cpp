// Fuzz target: archive indexes of any shape, read, looked up, enumerated and merged. The input is
// the index's content before scrambling, so that mutations reach past the version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "support/FuzzEnv.h"

namespace {
void Ignore(const char* dir, const char* file) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1 << 20)) return 0;
  std::string index = FuzzScramble(data, size, true);
  Archive a;
  if (!a.Read(index.data(), int(index.size()), 256)) return 0;
  int ark, bytes, uc;
  uint64_t offset;
  for (const char* name : {"config/gen/tqgame.dtb", "./a.bin", "x", "a/b/c"})
    a.GetFileInfo(name, ark, offset, bytes, uc);
  a.Enumerate("", Ignore, true, nullptr);
  a.Enumerate("config", Ignore, false, "config/*.dta");
  for (int i = 0; i < a.NumArkfiles() && i < 16; i++) a.IsValidBlock(i, 3);
  // The index merged into a copy of itself, as a patch.
  Archive patch;
  patch.Read(index.data(), int(index.size()), 0);
  a.Merge(patch);
  a.GetFileInfo("./a.bin", ark, offset, bytes, uc);
  return 0;
}
