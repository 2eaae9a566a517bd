// Runs a fuzz target over the files and folders named on the command line, for builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; i++) {
    std::filesystem::path p(argv[i]);
    if (argv[i][0] == '-') continue;  // libFuzzer flags
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::directory_iterator(p)) {
        if (e.is_regular_file()) { RunFile(e.path()); runs++; }
      }
    } else if (std::filesystem::is_regular_file(p)) {
      RunFile(p);
      runs++;
    }
  }
  uint8_t empty = 0;
  LLVMFuzzerTestOneInput(&empty, 0);
  std::printf("ran %d seed inputs\n", runs);
  return 0;
}
