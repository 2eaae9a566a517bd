// dtbc: compiles script text (.dta) into the binary form the game reads (.dtb): the text reader's
// compile mode keeps every directive as a node, and the array is written scrambled.
//
//   dtbc [-seed N] input.dta output.dtb
//
// Any notice while reading fails the compile: data that reads with faults is not shipped. The
// scrambling seed defaults to one drawn from the text, so a build is reproducible.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Debug.h"
#include "platform/ThreadCall.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "util/MemStream.h"
#include "util/Symbol.h"

namespace {
int gNotices = 0;
void CountNotice(bool& fail, char* msg, bool wait) { gNotices++; }

// FNV-1a of the text, kept positive: the seed of the scrambling.
int SeedOf(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return int(h & 0x7fffffff);
}

int Usage() {
  std::fprintf(stderr, "usage: dtbc [-seed N] input.dta output.dtb\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  bool seedGiven = false;
  int seed = 0;
  int arg = 1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "-seed") == 0) {
    seed = std::atoi(argv[arg + 1]);
    seedGiven = true;
    arg += 2;
  }
  if (argc - arg != 2) return Usage();
  const char* input = argv[arg];
  const char* output = argv[arg + 1];

  ThreadCallPreInit();
  Symbol::PreInit(640000, 80000);
  Symbol::Init();
  DataInitFuncs();
  TheDebug.SetModalCallback(CountNotice);

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dtbc: cannot read %s\n", input);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DataArray* a = DataReadBuffer(text.data(), int(text.size()), input, kDataReadCompile);
  if (!a || gNotices > 0) {
    std::fprintf(stderr, "dtbc: %s does not compile\n", input);
    if (a) a->Release();
    return 1;
  }
  MemStream bytes;
  WriteCacheStream(bytes, a, seedGiven ? seed : SeedOf(text));
  a->Release();

  std::error_code ec;
  std::filesystem::path out(output);
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file.write(bytes.Buffer(), bytes.BufferSize());
  file.close();
  if (!file) {
    std::fprintf(stderr, "dtbc: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
