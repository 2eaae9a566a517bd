// AsyncFileCNT: content opens through the mounted content's handle; reads on their own thread,
// the result handed back through an atomic.
#include "platform/AsyncFileCNT.h"

#include <cstdio>
#include <cstring>

#include "platform/Debug.h"
#include "platform/WiiContentMgr.h"
#include "sdk/os/OS.h"

// Reads a file of the mounted content without blocking the caller. _ReadAsync stores the request
// in members and starts a thread on it, _ReadDone polls the result and joins the thread, and
// _SeekToTell and _Close wait for that first because the thread uses the same mInfo.
AsyncFileCNT::AsyncFileCNT(const char* name, int flags)
    : AsyncFile(std::strncmp(name, "dlc/", 4) == 0 ? name + 4 : name, flags) {}

AsyncFileCNT::~AsyncFileCNT() { Terminate(); }

int AsyncFileCNT::_Open() {
  CNTHandle* handle = TheWiiContentMgr.CurrentContentHandle();
  if (!handle || CNTOpen(handle, mFilename.c_str(), &mInfo) != CNT_RESULT_OK) {
    mFail = true;
    return 0;
  }
  mHandleState = 1;
  return int(CNTGetLength(&mInfo));
}

void* AsyncFileCNT::ReadThread(void* arg) {
  AsyncFileCNT* f = static_cast<AsyncFileCNT*>(arg);
  int n = CNTRead(&f->mInfo, f->mReadDest, uint32_t(f->mReadLength));
  // The release store pairs with the acquire load in _ReadDone, so a caller that sees the result
  // also sees the bytes read.
  f->mReadResult.store(n, std::memory_order_release);
  return nullptr;
}

void AsyncFileCNT::_ReadAsync(void* data, int bytes) {
  if (mHandleState != 1) return;
  mReading = true;
  mReadResult = -1;
  mReadDest = static_cast<char*>(data);
  // Rounds up to a multiple of 32: 100 becomes 128, while a full buffer of 131072 is unchanged.
  mReadLength = (bytes + 31) & ~31;
  // The thread is joined when its result is taken, so it never outlives the file.
  OSCreateThread(&mThread, ReadThread, this, 0x2000, 15, false);
  OSResumeThread(&mThread);
}

bool AsyncFileCNT::_ReadDone() {
  if (!mReading) return true;
  if (mHandleState != 1) return false;
  int r = mReadResult.load(std::memory_order_acquire);
  if (r == -1) return false;
  OSJoinThread(&mThread);
  // A failed read still counts as done, so waiting loops end and find the error in mFail.
  if (r < 0) {
    TheDebug.Notify(kNoticeFile, "CNT READ FAILED %s = %d\n", mFilename.c_str(), r);
    mFail = true;
  }
  mReading = false;
  return true;
}

void AsyncFileCNT::_SeekToTell() {
  while (!_ReadDone()) OSYieldThread();
  if (mHandleState == 1 && CNTSeek(&mInfo, mPosition, 0) != CNT_RESULT_OK) mFail = true;
}

void AsyncFileCNT::_Close() {
  if (mHandleState != 1) return;
  while (!_ReadDone()) OSYieldThread();
  if (CNTClose(&mInfo) != CNT_RESULT_OK) mFail = true;
  mHandleState = -1;
}
