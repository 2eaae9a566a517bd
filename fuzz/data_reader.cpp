// Fuzz target for the script text reader: outside input in the data-only mode, and the
// compiler's mode; the tree read is printed and released.
#include <cstddef>
#include <cstdint>

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"
#include "util/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1u << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  for (DataReadMode mode : {kDataReadDataOnly, kDataReadCompile}) {
    DataArray* a = DataReadBuffer(text, int(size), "fuzz.dta", mode);
    if (!a) continue;
    String printed;
    a->Print(printed, kDataArray, false);
    a->Release();
  }
  return 0;
}
