// Fuzz target: data embedded in another stream, read by a whole-file loader (its 32-bit length,
// then that many bytes), with lengths of any value against the bytes really there. The first byte
// is the plan (bit 0 little-endian, bit 1 the temporary allocation strategy); the rest is the
// stream. The load is polled a bounded number of times; once loaded, the buffer must hold exactly
// the bytes that followed the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/FuzzEnv.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

namespace {
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 20)) return 0;
  FuzzStream s(data, size);
  // A short budget: a poll that waits on the stream gives up quickly.
  float period = TheLoadMgr.SetPeriod(0.05f);
  FileLoader* loader =
      new FileLoader(FilePath("embedded.bin"), "embedded.bin", kLoadFront, 0, (s.Plan() & 2) != 0, false, &s);
  for (int i = 0; i < 4 && !loader->IsLoaded(); i++) TheLoadMgr.Poll();
  if (loader->IsLoaded()) {
    int bytes = 0;
    char* buf = loader->GetBuffer(&bytes);
    if (buf) {
      // What followed the length is what the buffer holds.
      FuzzCheck(size >= 5 && bytes >= 0 && size_t(bytes) <= size - 5);
      FuzzCheck(std::memcmp(buf, data + 5, size_t(bytes)) == 0);
    } else {
      FuzzCheck(bytes == 0);
    }
    MemFree(buf);
  }
  delete loader;
  TheLoadMgr.SetPeriod(period);
  return 0;
}
