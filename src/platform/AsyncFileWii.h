// AsyncFileWii: an asynchronous file on the console's disc, with the disc-error rule its reads
// (and the block manager's) follow.
#pragma once

#include "platform/AsyncFile.h"
#include "sdk/dvd/DVD.h"

// One poll of a pending disc read under the disc-error rule: true when the read is over. A read
// the host could not perform ends with `failed` set rather than waiting for good.
bool DiscReadDone(DVDFileInfo* info, int& retryCounter, bool& failed);

class AsyncFileWii : public AsyncFile {
 public:
  AsyncFileWii(const char* name, int flags) : AsyncFile(name, flags) {}
  ~AsyncFileWii() override;

 protected:
  int _Open() override;
  int _Write(const void* data, int bytes) override;
  void _SeekToTell() override;
  void _ReadAsync(void* data, int bytes) override;
  bool _ReadDone() override;
  void _Close() override;

 private:
  int mPlatformPos = 0;
  bool mReading = false;
  DVDFileInfo mInfo;
};

extern int gFileRetryAttempts;
