// DiscErrorMgrWii, least form: wait out the error states.
#include "platform/DiscErrorMgrWii.h"

#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

DiscErrorMgrWii TheDiscErrorMgr;

void DiscErrorMgrWii::LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError) {
  for (;;) {
    int s = DVDGetCommandBlockStatus(&file->mCB);
    bool error = s == DVD_STATE_RETRY || s == DVD_STATE_NO_DISK || s == DVD_STATE_WRONG_DISK ||
                 ((s == DVD_STATE_BUSY || s == DVD_STATE_WAITING) && busyIsError);
    if (!error && DVDIsDiskIdentified()) return;
    OSYieldThread();
  }
}
