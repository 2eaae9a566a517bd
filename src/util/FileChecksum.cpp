// FileChecksum: the registered table.
#include "util/FileChecksum.h"

#include "util/ServiceLog.h"

namespace {
const FileChecksum* gChecksums = nullptr;
int gNumChecksums = 0;
bool gHasChecksums = false;
}  // namespace

void SetFileChecksumData(const FileChecksum* table, int count) {
  ServiceLog("SetFileChecksumData");
  gChecksums = table;
  gNumChecksums = count;
  gHasChecksums = true;
}

bool HasFileChecksumData() { return gHasChecksums; }
