// AsyncFileWii: disc opens, 32-byte disc reads at priority 2 polled to completion, and the
// disc-error rule; on the host, files opened for writing are written inside the disc root, and
// the program's own output inside its output folder.
#include "platform/AsyncFileWii.h"

#include "platform/DiscErrorMgrWii.h"
#include "platform/PlatformMgr.h"
#include "sdk/os/OS.h"

// Reads the disc, or writes host files, on behalf of AsyncFile's buffer. _ReadAsync starts a read
// at mPosition, and _ReadDone polls it through DiscReadDone, which sorts the command's status into
// finished, pending or failed and reports disc errors to the platform manager. The counter below
// is shared by all files of this kind, so a poll of one file also changes the retries left for
// another.
int gFileRetryAttempts = 20;

bool DiscReadDone(DVDFileInfo* info, int& counter, bool& failed) {
  int s = DVDGetCommandBlockStatus(&info->mCB);
  switch (s) {
    case DVD_STATE_END:
      counter = 20;
      ThePlatformMgr.SetDiskError(0);
      return true;
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING: {
      counter = 20;
      int d = DVDGetDriveStatus();
      if (d == DVD_STATE_RETRY) {
        counter = 19;
      } else if (d == DVD_STATE_NO_DISK || d == DVD_STATE_WRONG_DISK) {
        ThePlatformMgr.SetDiskError(2);
        TheDiscErrorMgr.LoopUntilNoDiscError(info, true);
      } else {
        ThePlatformMgr.SetDiskError(0);
      }
      return false;
    }
    case DVD_STATE_RETRY:
      // From 20, the twentieth retry poll in a row reaches 0 and raises the disc error. The
      // counter is not refilled here, so further retry polls raise it again until another status
      // resets it.
      if (--counter <= 0) {
        ThePlatformMgr.SetDiskError(1);
        TheDiscErrorMgr.LoopUntilNoDiscError(info, false);
      }
      return false;
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
      counter = 20;
      ThePlatformMgr.SetDiskError(2);
      TheDiscErrorMgr.LoopUntilNoDiscError(info, false);
      return false;
    case DVD_STATE_FATAL_ERROR:
    case DVD_STATE_CANCELED:
      // The flag is set here but never cleared, so the caller must start it at false.
      failed = true;
      return true;
    default:
      return false;
  }
}

AsyncFileWii::~AsyncFileWii() { Terminate(); }

int AsyncFileWii::_Open() {
  bool ok;
  if (mFlags & kFileOutput) {
    ok = (mFlags & kFileWrite) &&
         DVDHostOpenOutput(mFilename.c_str(), mFlags & kFileCreate, mFlags & kFileTruncate, &mInfo);
  } else if (mFlags & kFileWrite) {
    ok = DVDHostOpenWrite(mFilename.c_str(), mFlags & kFileCreate, mFlags & kFileTruncate, &mInfo);
  } else {
    int entry = DVDConvertPathToEntrynum(mFilename.c_str());
    ok = entry >= 0 && DVDFastOpen(entry, &mInfo);
  }
  if (!ok) {
    mFail = true;
    return 0;
  }
  mHandleState = 1;
  return int(DVDGetLength(&mInfo));
}

int AsyncFileWii::_Write(const void* data, int bytes) {
  if (mHandleState != 1 || bytes <= 0) return 0;
  // Write has already moved mPosition past these bytes: flushing 131072 of them at position 131072
  // writes from offset 0. A short write fails the file.
  int n = DVDHostWrite(&mInfo, data, bytes, mPosition - bytes);
  if (n != bytes) mFail = true;
  return n < 0 ? 0 : n;
}

void AsyncFileWii::_SeekToTell() {
  while (!_ReadDone()) OSYieldThread();
  mPlatformPos = mPosition;
}

void AsyncFileWii::_ReadAsync(void* data, int bytes) {
  if (mHandleState != 1) return;
  mReading = true;
  int rounded = (bytes + 31) & ~31;
  if (!DVDReadAsyncPrio(&mInfo, data, rounded, mPosition, nullptr, 2)) {
    // No command is running, so the flag is dropped; otherwise _ReadDone would poll a read that
    // never started.
    mReading = false;
    mFail = true;
  }
}

bool AsyncFileWii::_ReadDone() {
  if (!mReading) return true;
  bool failed = false;
  if (!DiscReadDone(&mInfo, gFileRetryAttempts, failed)) return false;
  mReading = false;
  if (failed) mFail = true;
  return true;
}

void AsyncFileWii::_Close() {
  // The disc may still be writing into the buffer, which ~AsyncFile frees after this returns.
  if (mHandleState != 1) return;
  while (!_ReadDone()) OSYieldThread();
  if (!DVDClose(&mInfo)) mFail = true;
  mHandleState = -1;
}
