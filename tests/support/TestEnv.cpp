// TestEnv: start-up of the services the tests rely on, in the order the system starts them.
#include "support/TestEnv.h"

#include <cstdio>
#include <cstdlib>

#include "math/Geo.h"
#include "math/MathBindings.h"
#include "math/MathConfig.h"
#include "math/Trig.h"
#include "platform/File.h"
#include "platform/PlatformBindings.h"
#include "platform/System.h"
#include "platform/ThreadCall.h"
#include "platform/Timer.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"
#include "util/Symbol.h"
#include "util/UtilBindings.h"

namespace {
void AddHeap(MemConfig& cfg, const char* name, int size, int region) {
  MemHeapConfig& h = cfg.mHeaps[cfg.mNumHeaps++];
  std::snprintf(h.mName, sizeof(h.mName), "%s", name);
  h.mSize = size;
  h.mRegion = region;
}
}  // namespace

void TestEnvInit() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  // The main thread is recorded first thing.
  ThreadCallPreInit();
  // The stand-ins' notices reach the engine's notice path, as the platform's start-up has it.
  SystemRouteHostNotices();
  // System pre-start: symbols, timers, the script module, then every core folder's functions.
  Symbol::PreInit(640000, 80000);
  Timer::Init();
  FileInit();
  DataInit();
  UtilBindingsInit();
  MathBindingsInit();
  PlatformBindingsInit();
  // The heaps of the game's configuration (config/tqgame_preinit.dta), no smaller: the program
  // run in a test's or a benchmark's process takes these, and its own MemInit is skipped. Plus a
  // small one for tests that exhaust a heap.
  MemConfig mem;
  mem.mBigHunk = 0x10000;
  AddHeap(mem, "main", 120000000, 0);
  AddHeap(mem, "fast", 12000000, 0);
  AddHeap(mem, "net", 6000000, 1);
  AddHeap(mem, "test_tiny", 64 << 10, 1);
  MemInit(mem);
  TheLoadMgr.Init();
  // System start-up.
  Symbol::Init();
  ObjectDir::Init();
  // The game's configuration defines it: the band's classes register at its start-up.
  DataArray* one = new DataArray(1);
  one->Node(0) = DataNode(1);
  DataSetMacro("INIT_BAND", one);
  one->Release();
  MathConfig math;
  TrigTableInit(math);
  GeoInit(math);
}

const char* TestDataDir() {
  const char* dir = std::getenv("ZORA_TEST_DATA");
  return dir ? dir : ZORA_SOURCE_DIR "/tests/data";
}

const char* TestBuiltDataRoot() {
  const char* root = std::getenv("ZORA_DATA_ROOT");
  return root ? root : ZORA_BUILD_DIR "/data";
}
