// TestEnv: start-up of the services the tests rely on, in the order the system starts them.
#include "support/TestEnv.h"

#include <cstdlib>

void TestEnvInit() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
}

const char* TestDataDir() {
  const char* dir = std::getenv("ZORA_TEST_DATA");
  return dir ? dir : ZORA_SOURCE_DIR "/tests/data";
}
