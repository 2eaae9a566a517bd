// Benchmark main: brings the engine up as the tests do, then runs the registered benchmarks.
#include <benchmark/benchmark.h>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TestEnvInit();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
