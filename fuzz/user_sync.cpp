// Fuzz target: a remote user's sync record as another console might send it, of any length and
// content.
#include <cstddef>
#include <cstdint>

#include "platform/User.h"
#include "support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  FuzzStream s(data, size);
  RemoteUser user;
  user.SyncLoad(s, 0);
  (void)user.UserName().length();
  return 0;
}
