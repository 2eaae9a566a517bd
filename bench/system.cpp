// System speed: loading a script binary with its descrambling, nested configuration lookups, and
// the task manager's poll with most tasks waiting.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/dvd/DVD.h"
#include "support/CompiledScript.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/String.h"

namespace {
// A configuration-like text of about the given size: keyed lists of symbols, numbers, strings
// and nested lists.
std::string ConfigText(int bytes) {
  std::string text;
  for (int i = 0; int(text.size()) < bytes; i++) {
    text += "(entry_" + std::to_string(i % 500) + " (name \"an entry of the configuration\")";
    text += " (size " + std::to_string(i * 7) + ") (scale 1.25) (flags a_flag another_flag)";
    text += " (nested (x 1) (y 2) (z 3) (list (1 2 3 4 5 6 7 8))))\n";
  }
  return text;
}

void BM_LoadDtbFromMemory(benchmark::State& state) {
  std::string bytes = CompiledScript(ConfigText(int(state.range(0))));
  for (auto _ : state) {
    BufStream s(bytes.data(), int(bytes.size()));
    DataArray* a = ReadCacheStream(s, "bench.dta");
    benchmark::DoNotOptimize(a);
    a->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadDtbFromMemory)->Arg(64 << 10)->Arg(1 << 20);

// The whole road: the file layer, descrambling and the tree (no digest table registered).
void BM_DataReadFile(benchmark::State& state) {
  TempDir disc;
  std::string bytes = CompiledScript(ConfigText(1 << 20));
  disc.Write("config/gen/bench.dtb", bytes);
  std::string old = DVDRoot();
  DVDSetRoot(disc.Path().c_str());
  for (auto _ : state) {
    DataArray* a = DataReadFile("config/bench.dta");
    benchmark::DoNotOptimize(a);
    if (a) a->Release();
  }
  DVDSetRoot(old.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DataReadFile);

// Three levels of twenty keyed lists each; the keys sought are the last of each level.
void BM_SystemConfigThreeDeep(benchmark::State& state) {
  std::string text;
  for (int a = 0; a < 20; a++) {
    text += "(a" + std::to_string(a);
    for (int b = 0; b < 20; b++) {
      text += " (b" + std::to_string(b);
      for (int c = 0; c < 20; c++) text += " (c" + std::to_string(c) + " " + std::to_string(c) + ")";
      text += ")";
    }
    text += ")";
  }
  DataArray* tree = DataReadString(text.c_str());
  DataArray* saved = SystemConfig();
  if (saved) saved->AddRef();
  SetSystemConfig(tree);
  tree->Release();
  Symbol a("a19"), b("b19"), c("c19");
  for (auto _ : state) benchmark::DoNotOptimize(SystemConfig(a, b, c));
  SetSystemConfig(saved);
  if (saved) saved->Release();
}
BENCHMARK(BM_SystemConfigThreeDeep);

// A task that stays: polled each frame it is due.
class StayTask : public Task {
  OBJ_ABSTRACT_CLASS(StayTask)
  void Poll(float elapsed) override { mPolls++; }
  int mPolls = 0;
};
BEGIN_HANDLERS(StayTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(StayTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// 1,000 tasks on the UI timeline, 50 of them due.
void BM_TaskMgrPoll(benchmark::State& state) {
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  for (int i = 0; i < 1000; i++) TheTaskMgr.Start(new StayTask, kTaskUISeconds, i < 50 ? 0.0f : 100.0f);
  for (auto _ : state) TheTaskMgr.Poll();
  TheTaskMgr.ClearTasks();
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_TaskMgrPoll);
}  // namespace
