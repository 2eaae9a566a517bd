// Fuzz target: a chart of any bytes read for its practice sections. The list must stay whole:
// names within their bound, every section unlocked, the whole song last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gameplay/PracticeSectionProvider.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  static PracticeSectionProvider* sProvider = new PracticeSectionProvider;
  FuzzStream s(data, size);
  sProvider->ReadSections(s, "fuzz.mid");
  for (int i = -1; i < sProvider->NumSections(); i++) {
    const PracticeSection& p = sProvider->GetSection(i);
    if (p.mLocked || std::strlen(p.mName.Str()) > 254) std::abort();
  }
  if (sProvider->NumData() != sProvider->NumSections() + 1) std::abort();
  return 0;
}
