// Benchmarks of the script language: reading configuration text, and running a loop body.
#include <benchmark/benchmark.h>

#include <string>

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "util/MakeString.h"

namespace {
// Configuration-like text: keyed lists, nested lists, numbers, strings, comments and commands.
std::string ConfigText(int entries) {
  std::string s;
  for (int i = 0; i < entries; i++) {
    s += MakeString("; entry %d\n(entry_%d\n   (name \"Entry number %d\")\n", i, i % 97, i);
    s += MakeString("   (values %d -%d 0x%x %d.25 1.5e3)\n", i, i * 3, i * 7, i);
    s += "   (flags visible selectable (colour 0.2 0.4 0.8 1.0))\n";
    s += MakeString("   (on_select {if {== $mode %d} {set $selected entry_%d}})\n", i % 5, i);
    s += "   /* a block comment */ (path [pos x])\n)\n";
  }
  return s;
}

void BM_ReadScriptText(benchmark::State& state) {
  std::string text = ConfigText(int(state.range(0)));
  for (auto _ : state) {
    DataArray* a = DataReadBuffer(text.data(), int(text.size()), "bench.dta");
    benchmark::DoNotOptimize(a);
    a->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadScriptText)->Arg(1000);

void BM_ReadDataOnlyText(benchmark::State& state) {
  std::string text = ConfigText(int(state.range(0)));
  for (auto _ : state) {
    DataArray* a = DataReadBuffer(text.data(), int(text.size()), "bench.dta", kDataReadDataOnly);
    benchmark::DoNotOptimize(a);
    a->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadDataOnlyText)->Arg(1000);

// One command of arithmetic on a variable, run again and again: the call of a built-in.
void BM_AddToVariable(benchmark::State& state) {
  DataArray* a = DataReadString("{+ $bench_a 1}");
  DataArray* add = a->Command(0);
  *DataVariable("bench_a") = 41;
  for (auto _ : state) benchmark::DoNotOptimize(add->Execute().LiteralInt());
  a->Release();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AddToVariable);

// One body command per pass; items are the commands run.
void BM_ForeachInt(benchmark::State& state) {
  int passes = int(state.range(0));
  std::string script = MakeString("{foreach_int $bench_i 0 %d {+= $bench_sum $bench_i}}", passes);
  DataArray* a = DataReadString(script.c_str());
  DataArray* loop = a->Command(0);
  for (auto _ : state) {
    *DataVariable("bench_sum") = 0;
    loop->Execute();
  }
  benchmark::DoNotOptimize(DataVariable("bench_sum")->LiteralInt());
  a->Release();
  state.SetItemsProcessed(int64_t(state.iterations()) * passes);
}
BENCHMARK(BM_ForeachInt)->Arg(100000);

// A body of three commands with nested arithmetic and a test.
void BM_ForeachIntBranchyBody(benchmark::State& state) {
  int passes = int(state.range(0));
  std::string script = MakeString(
      "{foreach_int $bench_i 0 %d {set $bench_x {* $bench_i 3}} "
      "{if {> $bench_x 10} {+= $bench_sum 1}} {-= $bench_sum {mod $bench_i 2}}}",
      passes);
  DataArray* a = DataReadString(script.c_str());
  DataArray* loop = a->Command(0);
  for (auto _ : state) {
    *DataVariable("bench_sum") = 0;
    loop->Execute();
  }
  a->Release();
  state.SetItemsProcessed(int64_t(state.iterations()) * passes * 3);
}
BENCHMARK(BM_ForeachIntBranchyBody)->Arg(100000);
}  // namespace
