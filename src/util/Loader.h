// Loader: one asynchronous load, advanced a step at a time by the load manager while it heads the
// manager's queue.
#pragma once

#include "util/FilePath.h"

enum LoaderPos { kLoadFront = 0, kLoadQueued = 1, kLoadStacked = 2, kLoadBack = 3 };

class Loader {
 public:
  virtual ~Loader();
  virtual bool IsLoaded() const = 0;
  virtual void PollLoading() = 0;

  const FilePath& LoaderFile() const { return mFile; }
  LoaderPos GetPos() const { return mPos; }

 protected:
  // Registers with TheLoadMgr: queued by the position.
  Loader(const FilePath& file, LoaderPos pos);

  LoaderPos mPos;
  FilePath mFile;
};
