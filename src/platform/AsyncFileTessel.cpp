// AsyncFileTessel: transfers through the file server's hooks.
#include "platform/AsyncFileTessel.h"

#include "platform/Tessel.h"

// Passes opens, reads and writes to the file server, giving the file position with each transfer,
// so _SeekToTell only waits for a pending read.
AsyncFileTessel::~AsyncFileTessel() { Terminate(); }

int AsyncFileTessel::_Open() {
  int size = 0;
  if (!TesselClientOpen(mFilename.c_str(), mFlags, size, mServerHandle)) {
    mFail = true;
    return 0;
  }
  mHandleState = 1;
  return size;
}

int AsyncFileTessel::_Write(const void* data, int bytes) {
  // Flush passes mBufferOffset as the byte count and clears it only afterwards, so this difference
  // is where the buffer's first byte belongs.
  return TesselClientWrite(mServerHandle, mPosition - mBufferOffset, bytes, data);
}

void AsyncFileTessel::_SeekToTell() {
  while (!_ReadDone()) {}
}

void AsyncFileTessel::_ReadAsync(void* data, int bytes) {
  mReading = true;
  TesselClientRead(mServerHandle, mPosition, bytes, data, this);
}

bool AsyncFileTessel::_ReadDone() {
  if (mFail || !mReading) return true;
  if (!TesselClientReadDone(this)) return false;
  mReading = false;
  return true;
}

void AsyncFileTessel::_Close() {
  if (!mFail) TesselClientClose(this, mServerHandle);
}
