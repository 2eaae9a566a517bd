// FuzzEnv: brings the engine up once for a fuzz target.
#include "FuzzEnv.h"

#include "platform/Debug.h"
#include "support/TestEnv.h"

namespace {
void Quiet(bool& fail, char* msg, bool wait) {}
}  // namespace

void FuzzEnvInit() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  TestEnvInit();
  TheDebug.SetModalCallback(Quiet);
}
