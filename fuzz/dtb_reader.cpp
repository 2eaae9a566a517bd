// Fuzz target for the binary script form read as outside data: each input is read as a .dtb
// (descrambled from its seed) and again as a plain array-pointer framing, with no directive run;
// the tree read is printed, saved and released.
#include <cstddef>
#include <cstdint>

#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataFile.h"
#include "support/FuzzEnv.h"
#include "util/BufStream.h"
#include "util/MemStream.h"
#include "util/String.h"

namespace {

void Use(DataArray* a) {
  if (!a) return;
  String printed;
  a->Print(printed, kDataArray, false);
  MemStream saved;
  saved << a;
  a->Release();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1u << 20)) return 0;
  void* bytes = const_cast<uint8_t*>(data);
  {
    BufStream s(bytes, int(size));
    Use(ReadCacheStream(s, "fuzz.dtb", true));
  }
  {
    BufStream s(bytes, int(size));
    DataSetLoadDataOnly(true);
    DataArray* a = nullptr;
    s >> a;
    DataSetLoadDataOnly(false);
    Use(a);
  }
  return 0;
}
