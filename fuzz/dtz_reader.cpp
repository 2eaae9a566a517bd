// Fuzz target for downloaded script data in the .dtz form: with plan bit 1 clear the input is the
// download itself (deflated data, then its 4-byte little-endian size); with it set the rest of the
// input is what the deflated data holds, deflated here with its true size, so that the array
// reader behind the inflater is reached too. Whatever is read is printed and released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/DataArray.h"
#include "support/FuzzEnv.h"
#include "util/Compress.h"
#include "util/NetLoader.h"
#include "util/String.h"

namespace {
constexpr int kMaxBytes = 1 << 20;

void Use(DataArray* a) {
  if (!a) return;
  String printed;
  a->Print(printed, kDataArray, false);
  a->Release();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1 || size > size_t(kMaxBytes)) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  int n = int(size - 1);
  if (!(data[0] & 2)) {
    Use(DataNetLoader::ReadData("fuzz.dtz", rest, n, kMaxBytes));
    return 0;
  }
  std::vector<char> dtz(size_t(CompressBound(n)) + 4);
  int packed = int(dtz.size()) - 4;
  if (!CompressMem(rest, n, dtz.data(), packed)) return 0;
  for (int i = 0; i < 4; i++) dtz[size_t(packed + i)] = char((uint32_t(n) >> (8 * i)) & 0xFF);
  Use(DataNetLoader::ReadData("fuzz.dtz", dtz.data(), packed + 4, kMaxBytes));
  return 0;
}
