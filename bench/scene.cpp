// Scene-file loading: a file of 20,000 small objects loaded at once (both forms), the same file
// loaded a poll at a time within the load manager's budget (the worst poll reported), and saved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "platform/Timer.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "support/TempDir.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
constexpr int kObjects = 20000;

// A directory of small objects, each with a note and a typed value, as a scene file's are.
ObjectDir* MakeScene() {
  auto* d = new ObjectDir;
  d->SetName("big", d);
  for (int i = 0; i < kObjects; i++) {
    auto* o = new Cvn::Object;
    o->SetName(MakeString("object%05d.mesh", i), d);
    o->SetNote("a small object");
    o->SetProperty(Symbol("level"), DataNode(i));
  }
  return d;
}

// The disc with the scene saved in both forms, made once.
const TempDir& Disc() {
  static const TempDir sDisc;
  static bool sMade = [] {
    DVDSetRoot(sDisc.Path().c_str());
    std::filesystem::create_directories(sDisc.File("bench/gen"));
    ObjectDir* d = MakeScene();
    for (bool platform : {false, true}) {
      DirLoader::SetCacheMode(platform);
      DirLoader::SaveObjects("bench/big.vesk", d);
    }
    delete d;
    return true;
  }();
  (void)sMade;
  DVDSetRoot(sDisc.Path().c_str());
  return sDisc;
}

void BM_LoadScene(benchmark::State& state) {
  Disc();
  DirLoader::SetCacheMode(state.range(0) != 0);
  for (auto _ : state) {
    ObjectDir* d = DirLoader::LoadObjects(FilePath("bench/big.vesk"), nullptr, nullptr);
    if (!d || d->HashTable().NumEntries() != kObjects + 1) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    delete d;
    state.ResumeTiming();
  }
  state.counters["objects/s"] = benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadScene)->ArgName("platform")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// As the game loads: one budgeted poll a frame; the worst poll's time against the budget.
void BM_LoadScenePolled(benchmark::State& state) {
  Disc();
  DirLoader::SetCacheMode(true);
  float period = float(state.range(0)) / 10.0f;
  float oldPeriod = TheLoadMgr.SetPeriod(period);
  double worst = 0, polls = 0;
  for (auto _ : state) {
    ObjDirPtr<ObjectDir> ptr;
    ptr.LoadFile("bench/big.vesk", true, false, kLoadBack);
    while (!ptr.IsLoaded()) {
      Timer t;
      t.Start();
      TheLoadMgr.Poll();
      t.Stop();
      worst = std::max(worst, double(t.Ms()));
      polls++;
    }
    ptr.Settle();
    if (!ptr) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    ptr = nullptr;
    state.ResumeTiming();
  }
  TheLoadMgr.SetPeriod(oldPeriod);
  state.counters["budget_ms"] = period;
  state.counters["worst_poll_ms"] = worst;
  state.counters["polls"] = benchmark::Counter(polls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadScenePolled)->ArgName("budget_x10ms")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SaveScene(benchmark::State& state) {
  Disc();
  DirLoader::SetCacheMode(true);
  ObjectDir* d = MakeScene();
  for (auto _ : state) {
    if (!DirLoader::SaveObjects("bench/saved.vesk", d)) state.SkipWithError("the scene was not saved");
  }
  delete d;
  state.counters["objects/s"] = benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);
}  // namespace
