// DiscErrorMgrWii, least form: wait out the error states; the callback list.
#include "platform/DiscErrorMgrWii.h"

#include <algorithm>

#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

DiscErrorMgrWii TheDiscErrorMgr;

void DiscErrorMgrWii::RegisterCallback(Callback* cb) {
  if (cb && std::find(mCallbacks.begin(), mCallbacks.end(), cb) == mCallbacks.end()) mCallbacks.push_back(cb);
}

void DiscErrorMgrWii::UnregisterCallback(Callback* cb) { std::erase(mCallbacks, cb); }

void DiscErrorMgrWii::LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError) {
  for (;;) {
    int s = DVDGetCommandBlockStatus(&file->mCB);
    bool error = s == DVD_STATE_RETRY || s == DVD_STATE_NO_DISK || s == DVD_STATE_WRONG_DISK ||
                 ((s == DVD_STATE_BUSY || s == DVD_STATE_WAITING) && busyIsError);
    if (!error && DVDIsDiskIdentified()) return;
    OSYieldThread();
  }
}
