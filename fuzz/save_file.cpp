// Fuzz target: the save file as the loader takes it, 1 MiB whose first bytes are the input: the
// version (the input's first byte, 40 to 48 as the plan picks it), a seed, then the input's bytes
// scrambled as a save stores them. The load takes all of it or nothing, and the profile it leaves
// still saves to its fixed size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/MemcardMgr.h"
#include "frontend/Profile.h"
#include "support/FuzzEnv.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1 || size > (1u << 20) - 8) return 0;
  std::vector<char> file(size_t(MemcardMgr::kSaveFileSize), 0);
  {
    BufStream s(file.data(), int(file.size()), true);
    s << int32_t(40 + data[0] % 9);
    s.EnableWriteEncryption(int(data[0]) * 7919 + 1);
    s.Write(data + 1, int(size - 1));
  }
  static FrontEndProfile* profile = [] {
    auto* p = new FrontEndProfile;
    p->Init(0);
    return p;
  }();
  int r = TheMemcardMgr.LoadBytes(profile, file.data(), int(file.size()));
  FuzzCheck(r == 0 || r == 5 || r == 10 || r == 11);
  FuzzCheck(TheMemcardMgr.GetSaveVersion() == MemcardMgr::kSaveVersion);
  MemStream out(true);
  profile->Save(out);
  FuzzCheck(out.BufferSize() == FrontEndProfile::SaveSize(MemcardMgr::kSaveVersion));
  return 0;
}
