// Fuzz target: the "accomplishments" definitions read from any text (in the data-only mode), then
// every definition kept asked its questions about no profile and about a profile with a result, a
// lesson and a beat. A definition that cannot be read is refused; nothing may crash, a definition
// kept is one the fault check passed, no name is kept twice, and the list kinds' progress never
// counts more entries than they list.
#include <cstddef>
#include <cstdint>
#include <set>

#include "frontend/Accomplishment.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/Profile.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size > (1u << 16)) return 0;
  DataArray* read = DataReadBuffer(reinterpret_cast<const char*>(data), int(size), "fuzz.dta", kDataReadDataOnly);
  if (!read) return 0;
  static FrontEndProfile* sProfile = [] {
    auto* p = new FrontEndProfile;
    p->Init(0);
    p->SetLessonComplete(Symbol("lesson_a"));
    p->SetBeatComplete(Symbol("beat_a"), 2);
    p->GetSongStatus()->UpdateSong(1, kScoreBand, 1000, 3, 2, 4, true);
    return p;
  }();
  AccomplishmentManager mgr;
  // The text as the array itself (element 0 the key), or its first child list.
  mgr.ConfigureAccomplishmentData(read);
  if (read->Size() > 0 && read->Type(0) == kDataArray) mgr.ConfigureAccomplishmentData(read->Array(0));
  std::set<Symbol> seen;
  for (Symbol name : mgr.Names()) {
    FuzzCheck(seen.insert(name).second);
    const Accomplishment* acc = mgr.GetAccomplishment(name);
    FuzzCheck(acc != nullptr);
    for (const FrontEndProfile* p : {static_cast<const FrontEndProfile*>(nullptr), static_cast<const FrontEndProfile*>(sProfile)}) {
      acc->IsFulfilled(p);
      int progress = -7, goal = -7;
      bool shown = acc->InqProgressValues(p, progress, goal);
      const std::vector<Symbol>* entries = acc->GetIncrementalSymbols();
      if (entries) {
        for (Symbol e : *entries) acc->IsSymbolEntryFulfilled(p, e);
        if (shown) FuzzCheck(progress >= 0 && progress <= int(entries->size()) && goal == int(entries->size()));
      }
    }
  }
  read->Release();
  return 0;
}
