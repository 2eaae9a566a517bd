// AsyncFileCNT: an asynchronous file in downloaded content, each read on a short-lived thread.
#pragma once

#include <atomic>

#include "platform/AsyncFile.h"
#include "sdk/cnt/CNT.h"
#include "sdk/os/OSThread.h"

class AsyncFileCNT : public AsyncFile {
 public:
  // The name loses its leading "dlc/".
  AsyncFileCNT(const char* name, int flags);
  ~AsyncFileCNT() override;

 protected:
  int _Open() override;
  int _Write(const void*, int) override { return 0; }
  void _SeekToTell() override;
  void _ReadAsync(void* data, int bytes) override;
  bool _ReadDone() override;
  void _Close() override;

 private:
  static void* ReadThread(void* arg);

  char* mReadDest = nullptr;
  int mReadLength = 0;
  std::atomic<int> mReadResult{0};  // -1 while the thread reads
  bool mReading = false;
  OSThread mThread;
  CNTFileInfo mInfo;
};
