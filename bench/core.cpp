// The engine core's hot paths: symbol lookup, formatted text and evaluating a simple command.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/DataArray.h"
#include "util/MakeString.h"
#include "util/Symbol.h"

namespace {
// 16-character texts; interning 45900 of them brings the 92681-slot table to about half load.
std::vector<std::string>& Texts() {
  static std::vector<std::string> sTexts = [] {
    std::vector<std::string> texts;
    char buf[32];
    for (int i = 0; i < 45900; i++) {
      std::snprintf(buf, sizeof(buf), "bench_sym_%06d", i);
      texts.push_back(buf);
      Symbol s(buf);
    }
    return texts;
  }();
  return sTexts;
}

void BM_SymbolLookupExisting(benchmark::State& state) {
  std::vector<std::string>& texts = Texts();
  size_t i = 0;
  for (auto _ : state) {
    Symbol s(texts[i].c_str());
    benchmark::DoNotOptimize(s);
    i = (i + 7919) % texts.size();
  }
}
BENCHMARK(BM_SymbolLookupExisting);

// The same lookup over a small working set (the names code builds at run time are few).
void BM_SymbolLookupHot(benchmark::State& state) {
  std::vector<std::string>& all = Texts();
  std::vector<std::string> texts;
  for (size_t i = 0; i < 64; i++) texts.push_back(all[(i * 7919) % all.size()]);
  size_t i = 0;
  for (auto _ : state) {
    Symbol s(texts[i].c_str());
    benchmark::DoNotOptimize(s);
    i = (i + 1) & 63;
  }
}
BENCHMARK(BM_SymbolLookupHot);

void BM_MakeStringThreeArgs(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    const char* s = MakeString("%s/%d_%.2f", "songs/track", n++, 1.5f);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_MakeStringThreeArgs);

void BM_MakeStringThreeInts(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    const char* s = MakeString("%d:%02d.%03d", n, n & 63, n & 1023);
    n++;
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_MakeStringThreeInts);

void BM_EvaluateAddVarOne(benchmark::State& state) {
  DataNode* a = DataVariable("bench_a");
  *a = 41;
  DataArrayPtr cmd(nullptr);
  cmd->Resize(3);
  cmd->Node(0) = Symbol("+");
  cmd->Node(1) = DataNode(a);
  cmd->Node(2) = 1;
  DataNode node(cmd.Ptr(), kDataCommand);
  for (auto _ : state) {
    int r = node.Int();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EvaluateAddVarOne);
}  // namespace
