// Fuzz target: script files read from the disc with DataReadFile, their directives carried out:
// includes and merges of two more files, macros, conditionals, autorun bodies (through the
// computing functions alone). The input is up to three files' plain content, split at "\n--\n":
// root.dta, then inc.dta beside it and sub/more.dta below it, each written scrambled as the
// game's binary form. The first byte is the plan: bit 0 reads within an open batch, bit 1 checks
// the files against digests of what was written.
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/DataArray.h"
#include "script/DataFile.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"
#include "util/FileChecksum.h"
#include "util/String.h"

namespace {
const char* const kFiles[] = {"gen/root.dtb", "gen/inc.dtb", "sub/gen/more.dtb"};
// Each file as a relative and as an absolute name (the disc serves both): a checked file the
// table lacks would end the program.
const char* const kEntries[] = {"./gen/root.dtb", "./gen/inc.dtb", "./sub/gen/more.dtb",
                                ".//gen/root.dtb", ".//gen/inc.dtb", ".//sub/gen/more.dtb"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  const TempDir& disc = FuzzDisc();
  FuzzKeepComputingFuncs();
  if (size == 0 || size > (1 << 18)) return 0;
  uint8_t plan = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  static FileChecksum sTable[6];
  for (int i = 0; i < 3; i++) {
    size_t cut = i < 2 ? rest.find("\n--\n") : std::string::npos;
    std::string part = rest.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 4);
    std::string written = FuzzScramble(part.data(), part.size());
    disc.Write(kFiles[i], written);
    for (int j : {i, i + 3}) {
      sTable[j].file = kEntries[j];
      SHA1(reinterpret_cast<const unsigned char*>(written.data()), written.size(), sTable[j].checksum);
    }
  }
  ClearFileChecksumData();
  if (plan & 2) SetFileChecksumData(sTable, 6);
  if (plan & 1) BeginDataRead();
  DataArray* a = DataReadFile("root.dta");
  if (a) {
    String printed;
    a->Print(printed, kDataArray, false);
    a->Release();
  }
  if (plan & 1) FinishDataRead();
  ClearFileChecksumData();
  return 0;
}
