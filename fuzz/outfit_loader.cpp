// Fuzz target: outfit loader records read from damaged bytes into a loader of a type with
// restrictions (hide, unhide, exclusion pairs, desire, hidden outfits, an empty category), then
// selections, resets, queueing and clearing. Nothing may crash or hang, counters and indices stay
// in range, the record reads back to the same bytes, and no load outlives the loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "character/Char.h"
#include "character/OutfitLoader.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "script/DataRead.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types))"
        " (OutfitLoader (types"
        "  (band (category"
        "    (body (outfits (b0) (b1) (b2 (hidden)) (b3)))"
        "    (instrument (outfits (i0 (unhide (body b2))) (i1 (desire (body b3))) (i2) (i3 (hide (body b1) (nothing))))))"
        "   (exclusions (((instrument i2)) ((body b0))) (((body)) ((instrument i3)))))"
        "  (sparse (category (empty (outfits)) (lonely (outfits (l0 (hidden)))) (three (outfits (a) (b) (c))))))))");
    REGISTER_OBJ_FACTORY(RndDir);
    CharInit();
    return true;
  }();
  (void)sDone;
}

void CheckRanges(OutfitLoader* l) {
  for (OutfitLoader::Category& c : l->Categories()) {
    const int n = int(c.mOutfits.size());
    FuzzCheck(c.mShown >= -1 && c.mShown < n);
    FuzzCheck(c.mDesired >= -1 && c.mDesired < n);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  Setup();
  FuzzStream s(data, size);
  RndDir* dir = new RndDir;
  dir->SetName("char", dir);
  OutfitLoader* l = new OutfitLoader;
  l->SetName("OutfitLoader.outfit", dir);
  l->SetType(Symbol(s.Plan() & 2 ? "sparse" : "band"));
  l->Load(s);
  CheckRanges(l);
  FuzzCheckReadsBack(l);
  // Selections of every index (and past the ends), both ways.
  int k = 0;
  for (OutfitLoader::Category& c : l->Categories()) {
    for (int i = -2; i <= int(c.mOutfits.size()); i++) {
      l->Select(&c, i, (k++ & 1) ? 1 : -1);
      CheckRanges(l);
    }
  }
  l->SortLoad();
  l->Reset();
  CheckRanges(l);
  l->Clear();
  FuzzCheck(!l->IsLoading());
  delete dir;
  FuzzCheck(TheLoadMgr.Loaders().empty());
  return 0;
}
