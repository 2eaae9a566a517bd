// Runs fuzz targets over the files and folders named on the command line, for builds without
// libFuzzer: "fuzz_seeds NAME [flags] PATH..." runs the target NAME of the program's table.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/FuzzTargets.h"

namespace {
void SeedRunFile(FuzzTargetFunc target, const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  target(bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  FuzzTargetFunc target = argc > 1 ? FindFuzzTarget(argv[1]) : nullptr;
  if (!target) {
    std::fprintf(stderr, "usage: %s TARGET [PATH...]; the targets:", argv[0]);
    for (int i = 0; i < gNumFuzzTargets; i++) std::fprintf(stderr, " %s", gFuzzTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int runs = 0;
  for (int i = 2; i < argc; i++) {
    std::filesystem::path p(argv[i]);
    if (argv[i][0] == '-') continue;  // libFuzzer flags
    std::error_code error;
    if (std::filesystem::is_directory(p, error)) {
      for (auto& e : std::filesystem::directory_iterator(p, error)) {
        if (e.is_regular_file()) {
          SeedRunFile(target, e.path());
          runs++;
        }
      }
    } else if (std::filesystem::is_regular_file(p, error)) {
      SeedRunFile(target, p);
      runs++;
    }
  }
  uint8_t empty = 0;
  target(&empty, 0);
  std::printf("ran %d seed inputs\n", runs);
  return 0;
}
