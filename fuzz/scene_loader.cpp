// Fuzz target: scene files of any shape through the directory loader: read from a stream given
// to it (either byte order, plain or cached, so embedded subdirectories and proxies are read in
// place) or opened from a disc file in its container. Every load must end, free all it made and
// leave the revision stack as it found it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "platform/System.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/FuzzEnv.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"

namespace {
// A disc of the target's own (removed at the exit), and a configuration with a few types.
const TempDir& Disc() {
  static bool sInit = [] {
    FuzzConfig("(objects (Object (types (t (a 1) (b (1 2)) (c 0 proxy_save))))"
               " (ObjectDir (types (t (a 1) (c 0 proxy_save) (sync_objects {$this set a 2})))))");
    return true;
  }();
  (void)sInit;
  return FuzzDisc();
}

}  // namespace

// The first byte picks how: bit 0 little-endian and bit 1 cached (a given stream), bit 2 a disc
// file (bit 1 then reads its platform form). The rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  const TempDir& disc = Disc();
  if (size == 0 || size > (1 << 20)) return 0;
  uint8_t plan = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  int n = int(size - 1);
  ObjectDir* dir = nullptr;
  if (plan & 4) {
    bool platform = (plan & 2) != 0;
    DirLoader::SetCacheMode(platform);
    disc.Write(platform ? "fz/gen/scene.vesk_wii" : "fz/scene.vesk", std::string(bytes, size_t(n)));
    dir = DirLoader::LoadObjects(FilePath("fz/scene.vesk"), nullptr, nullptr);
  } else {
    dir = LoadSceneBytes(const_cast<char*>(bytes), n, plan, "fz/scene.vesk");
  }
  delete dir;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  return 0;
}
