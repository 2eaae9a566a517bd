// Fuzz target: script files loaded through the load manager by DataLoader: the binary form of a
// game file (directives carried out, autorun bodies through the computing functions alone) or
// the text of console storage (outside data). The first byte is the plan: bit 0 the text form,
// bit 1 the load polled a frame at a time instead of forced; the rest is the file (for the
// binary form its plain content, written scrambled).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"
#include "util/LoadMgr.h"
#include "util/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  const TempDir& disc = FuzzDisc();
  FuzzKeepComputingFuncs();
  if (size == 0 || size > (1 << 18)) return 0;
  uint8_t plan = data[0];
  bool text = plan & 1;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!text) content = FuzzScramble(content.data(), content.size());
  const char* path = text ? "nand/fuzz/list.dta" : "fuzz/list.dta";
  disc.Write(text ? path : "fuzz/gen/list.dtb", content);
  Loader* loader = TheLoadMgr.AddLoader(FilePath(path), kLoadFront);
  DataLoader* dl = dynamic_cast<DataLoader*>(loader);
  if (!dl) std::abort();
  if (plan & 2) {
    for (int frame = 0; frame < 1000 && !dl->IsLoaded(); frame++) TheLoadMgr.Poll();
  }
  TheLoadMgr.PollUntilLoaded(dl);
  if (!dl->IsLoaded()) std::abort();
  if (DataArray* a = dl->Data()) {
    String printed;
    a->Print(printed, kDataArray, false);
  }
  delete dl;
  return 0;
}
