// DataLoader: a script file loaded asynchronously through the load manager: its binary form from
// the disc, or the text of downloaded content and console storage (read as outside data).
#pragma once

#include "util/Loader.h"
#include "util/String.h"

class DataArray;
class File;

class DataLoader : public Loader {
 public:
  // With binary, the file opened is the binary form beside the text file; a path in "dlc/" or
  // "nand/" is always read as text.
  DataLoader(const FilePath& file, LoaderPos pos, bool binary);
  // Releases the array; an unfinished load closes its file and frees its buffer.
  ~DataLoader() override;

  bool IsLoaded() const override { return mState == &DataLoader::DoneLoading; }
  // Advances while this loader heads the queue and the manager's poll has time left.
  void PollLoading() override;
  // The array once loaded (null before, and for a file that could not be read); the loader holds
  // its one reference, so a caller that keeps it takes its own.
  DataArray* Data() const { return mData; }
  const char* OpenedPath() const { return mPath.c_str(); }
  bool Binary() const { return mBinary; }

 private:
  void OpenFile();
  void LoadFile();
  void DoneLoading() {}

  String mRequested;
  String mPath;
  bool mBinary;
  File* mFile = nullptr;
  int mSize = 0;
  char* mBuffer = nullptr;
  DataArray* mData = nullptr;
  void (DataLoader::*mState)();
};

// The load manager's factory for "dta": a loader of the binary form.
Loader* DataFactory(const FilePath& file, LoaderPos pos);
