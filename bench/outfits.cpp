// Outfits: resetting a loader of 30 categories of 20 outfits (every outfit hiding, unhiding or
// desiring in the next category, exclusion pairs between neighbours), and merging a loaded
// outfit of 500 objects (250 the character has, 250 new) into a character of 1,000, the load of
// the file left out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "character/Char.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
constexpr int kCats = 30;
constexpr int kOutfits = 20;

std::string OutfitBenchConfig() {
  std::string cats;
  std::string excl;
  for (int c = 0; c < kCats; c++) {
    int next = (c + 1) % kCats;
    cats += MakeString("(c%d (outfits", c);
    for (int o = 0; o < kOutfits; o++) {
      const char* key = o % 3 == 0 ? "hide" : o % 3 == 1 ? "unhide" : "desire";
      if (o % 3 == 2) {
        cats += MakeString(" (o%d (desire (c%d o%d)))", o, next, o);
      } else {
        cats += MakeString(" (o%d (%s (c%d o%d)))", o, key, next, (o + 5) % kOutfits);
      }
    }
    cats += "))";
    excl += MakeString(" (((c%d o1)) ((c%d o2)))", c, next);
  }
  return "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Trans (types))"
         " (Mesh (types)) (OutfitLoader (types (bench (category " +
         cats + ") (exclusions" + excl + "))))) (rnd (shadow_plane 0 0 1 0))";
}

void BM_OutfitReset(benchmark::State& state) {
  ScopedConfig config(OutfitBenchConfig().c_str());
  CharInit();
  OutfitLoader* l = new OutfitLoader;
  l->SetType(Symbol("bench"));
  if (l->Categories().size() != size_t(kCats)) state.SkipWithError("the categories were not built");
  for (auto _ : state) {
    l->Reset();
    benchmark::DoNotOptimize(l->Categories()[0].mShown);
  }
  delete l;
}
BENCHMARK(BM_OutfitReset)->Unit(benchmark::kMicrosecond);

// The loader as the merge filter, the loaded objects' new ones deleted again between runs.
void BM_OutfitMerge(benchmark::State& state) {
  ScopedConfig config(OutfitBenchConfig().c_str());
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndMesh);
  CharInit();
  Character* c = new Character;
  c->SetName("char", c);
  for (int i = 0; i < 1000; i++) (new RndMesh)->SetName(MakeString("part%04d.mesh", i), c);
  OutfitLoader* l = new OutfitLoader;
  l->SetName("OutfitLoader.outfit", c);
  for (auto _ : state) {
    state.PauseTiming();
    RndDir* loaded = new RndDir;
    loaded->SetName("outfit.vesk", loaded);
    for (int i = 0; i < 500; i++) {
      // Half of them the character has; the others are new, each pointing at one it has.
      auto* m = new RndMesh;
      m->SetName(MakeString(i % 2 ? "part%04d.mesh" : "new%04d.mesh", i), loaded);
    }
    state.ResumeTiming();
    ReserveToFit(loaded, c, 5);
    l->MyMergeDirs(loaded, c, true);
    state.PauseTiming();
    delete loaded;
    for (int i = 0; i < 500; i += 2) delete c->FindObject(MakeString("new%04d.mesh", i), false);
    state.ResumeTiming();
  }
  delete c;
}
BENCHMARK(BM_OutfitMerge)->Unit(benchmark::kMillisecond);
}  // namespace
