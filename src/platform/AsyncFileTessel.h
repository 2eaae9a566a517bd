// AsyncFileTessel: an asynchronous file on the development file server (never chosen here).
#pragma once

#include "platform/AsyncFile.h"

class AsyncFileTessel : public AsyncFile {
 public:
  AsyncFileTessel(const char* name, int flags) : AsyncFile(name, flags) {}
  ~AsyncFileTessel() override;

 protected:
  int _Open() override;
  int _Write(const void* data, int bytes) override;
  void _SeekToTell() override;
  void _ReadAsync(void* data, int bytes) override;
  bool _ReadDone() override;
  void _Close() override;

 private:
  int mServerHandle = -1;
  bool mReading = false;
};
