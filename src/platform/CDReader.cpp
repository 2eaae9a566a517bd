// CDReader: one disc record per ark file, opened on first use; reads of whole sectors at
// priority 2, lengths rounded up to 32 bytes at the ark's end.
#include "platform/CDReader.h"

#include <algorithm>
#include <vector>

#include "platform/Archive.h"
#include "platform/AsyncFileWii.h"
#include "platform/Debug.h"
#include "sdk/dvd/DVD.h"

// CDRead starts an asynchronous read on an ark's disc handle, and CDReadDone polls whichever read
// was started last. The two are joined by gPendingArk, so a second CDRead before the first is done
// would leave the first unpolled.
int gRetryAttempts = 20;

namespace {
struct ArkRecord {
  DVDFileInfo mInfo;
  bool mOpen = false;
  uint32_t mLength = 0;  // rounded up to 32 bytes
};
std::vector<ArkRecord*> gArks;
int gPendingArk = -1;
}  // namespace

void CDReaderTerminate() {
  for (ArkRecord* r : gArks) {
    if (r->mOpen) DVDClose(&r->mInfo);
    delete r;
  }
  gArks.clear();
  gPendingArk = -1;
}

int CDRead(int ark, int sector, int sectors, void* buffer) {
  if (!TheArchive || ark < 0 || ark >= TheArchive->NumArkfiles()) return -1;
  // A changed ark count closes and rebuilds every record, which also resets gPendingArk.
  if (gArks.size() != size_t(TheArchive->NumArkfiles())) {
    CDReaderTerminate();
    for (int i = 0; i < TheArchive->NumArkfiles(); i++) gArks.push_back(new ArkRecord);
  }
  ArkRecord& r = *gArks[size_t(ark)];
  if (!r.mOpen) {
    if (!DVDOpen(TheArchive->GetArkfileName(ark), &r.mInfo)) {
      TheDebug.Notify(kNoticeArchive, "COULDN'T OPEN %s", TheArchive->GetArkfileName(ark));
      return -1;
    }
    r.mOpen = true;
    // 5000 bytes become 5024, the next multiple of 32.
    r.mLength = (DVDGetLength(&r.mInfo) + 31) & ~31u;
  }
  int64_t offset = int64_t(sector) * 2048;
  // With mLength 5024, two sectors from sector 1 give min(2976, 4096) = 2976 bytes.
  int64_t length = std::min<int64_t>(int64_t(r.mLength) - offset, int64_t(sectors) * 2048);
  // A start at or past the end leaves no length; the offset must also fit the int passed below.
  if (length <= 0 || offset > INT32_MAX) return -1;
  if (!DVDReadAsyncPrio(&r.mInfo, buffer, int(length), int(offset), nullptr, 2)) return -1;
  gPendingArk = ark;
  return 0;
}

bool CDReadDone(bool& failed) {
  failed = false;
  // With no read started, the answer is done and not failed.
  if (gPendingArk < 0 || gPendingArk >= int(gArks.size())) return true;
  return DiscReadDone(&gArks[size_t(gPendingArk)]->mInfo, gRetryAttempts, failed);
}

bool CDGetError() { return false; }

bool CDReadExternal(DVDFileInfo*& handle, int ark, uint64_t offset) { return false; }
