// FileLoader: loads a whole file into one buffer, or data embedded in another stream (a 32-bit
// length, then the bytes).
#pragma once

#include "util/Loader.h"
#include "util/String.h"

class BinStream;
class File;

class FileLoader : public Loader {
 public:
  // `name` is the file to open (usually the path itself); `extraFlags` are added to kFileRead;
  // `temporary` takes the buffer with the temporary strategy; a given `stream` (not owned) holds
  // the data embedded.
  FileLoader(const FilePath& file, const char* name, LoaderPos pos, int extraFlags, bool temporary, bool warn,
             BinStream* stream);
  ~FileLoader() override;

  bool IsLoaded() const override { return mState == &FileLoader::DoneLoading; }
  // Advances while this loader heads the queue and the manager's poll has time left.
  void PollLoading() override;

  int GetSize() const { return mSize; }
  // Embedded data whose length is negative or whose bytes the stream does not hold.
  bool Damaged() const { return mDamaged; }
  // Hands the buffer over (the caller frees it with MemFree); null for a file that could not be
  // read. Once loaded.
  char* GetBuffer(int* size);

  static void SaveData(BinStream& stream, const void* data, int bytes);

 private:
  void LoadStream();
  void OpenFile();
  void LoadFile();
  void DoneLoading() {}
  void* Alloc(int bytes);

  File* mFile = nullptr;
  BinStream* mStream;
  char* mBuffer = nullptr;
  int mSize = 0;
  bool mBufferTaken = false;
  bool mDamaged = false;
  bool mTemp;
  bool mWarn;
  int mFlags;
  String mFilename;
  void (FileLoader::*mState)();
};
