// FuzzEnv: brings the engine up once for a fuzz target.
#include "FuzzEnv.h"

#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "support/TestEnv.h"

namespace {
void Quiet(bool& fail, char* msg, bool wait) {}

class CachedBufStream : public BufStream {
 public:
  using BufStream::BufStream;
  bool Cached() const override { return true; }
};
}  // namespace

ObjectDir* LoadSceneBytes(char* bytes, int n, uint8_t plan, const char* file) {
  DirLoader::SetCacheMode(false);
  if (plan & 2) {
    CachedBufStream s(bytes, n, plan & 1);
    return DirLoader::LoadObjects(FilePath(file), nullptr, &s);
  }
  BufStream s(bytes, n, plan & 1);
  return DirLoader::LoadObjects(FilePath(file), nullptr, &s);
}

void FuzzEnvInit() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  TestEnvInit();
  TheDebug.SetModalCallback(Quiet);
}
