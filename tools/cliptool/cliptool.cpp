// cliptool: prints the animation clips of a scene file for people.
//
//   cliptool dump ROOT FILE [--platform] [--config FILE.dta]
//
// FILE is the scene file's path in the data root ROOT; --platform reads its platform form
// (gen/*.vesk_wii) instead of the source form. The configuration (by default the data root's
// source, data/config/tqgame.dta) gives the clips their types and the bone resources. The
// listing is ClipDump.h's; the notices of the load follow it on the error output.
#include <cstdio>
#include <string>

#include "../common/DescriptionTool.h"
#include "ClipDump.h"
#include "character/Char.h"
#include "platform/System.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"

// The build names the source tree; alone, the tool runs from it.
#ifndef ZORA_SOURCE_DIR
#define ZORA_SOURCE_DIR "."
#endif

namespace {
int Usage() {
  std::fprintf(stderr, "usage: cliptool dump ROOT FILE [--platform] [--config FILE.dta]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "dump") return Usage();
  const char* root = argv[2];
  const char* file = argv[3];
  bool platform = false;
  std::string configFile = ZORA_SOURCE_DIR "/data/config/tqgame.dta";
  for (int i = 4; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--platform") {
      platform = true;
    } else if (a == "--config" && i + 1 < argc) {
      configFile = argv[++i];
    } else {
      return Usage();
    }
  }
  ToolStart("cliptool");
  std::string text;
  if (!ToolReadFile(configFile.c_str(), text)) {
    std::fprintf(stderr, "cliptool: cannot read the configuration %s\n", configFile.c_str());
    return 1;
  }
  DataArray* tree = DataReadBuffer(text.data(), int(text.size()), configFile.c_str());
  if (!tree) {
    std::fprintf(stderr, "cliptool: the configuration %s does not read\n", configFile.c_str());
    return 1;
  }
  SetSystemConfig(tree);
  tree->Release();
  DVDSetRoot(root);
  CharInit();
  DirLoader::SetCacheMode(platform);
  ObjectDir* dir = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
  if (!dir) {
    std::fprintf(stderr, "cliptool: %s does not load\n", file);
    return 1;
  }
  std::fputs(DumpClips(dir).c_str(), stdout);
  delete dir;
  return 0;
}
