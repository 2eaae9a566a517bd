// TestEnv: start-up of the services the tests rely on, in the order the system starts them.
#include "support/TestEnv.h"

#include <cstdlib>

#include "platform/Timer.h"
#include "script/DataContext.h"
#include "util/Option.h"
#include "util/Symbol.h"

void TestEnvInit() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  // System pre-start: symbols, options, timers, then the script module's functions.
  Symbol::PreInit(640000, 80000);
  OptionInit();
  Timer::Init();
  DataInit();
  // System start-up.
  Symbol::Init();
}

const char* TestDataDir() {
  const char* dir = std::getenv("ZORA_TEST_DATA");
  return dir ? dir : ZORA_SOURCE_DIR "/tests/data";
}
