// Archive, least form: the disc archive's index is not read yet, so TheArchive stays null and
// every read goes to loose files; an empty archive (for tests) holds no names.
#pragma once

#include <cstdint>

#include "platform/File.h"
#include "platform/Paths.h"

class Archive {
 public:
  // Where the file lies; false when the archive does not hold it.
  bool GetFileInfo(const char* name, int& ark, uint64_t& offset, int& size, int& uncompressedSize) const;
  void Enumerate(const char* dir, FileEnumerateCallback* callback, bool recurse, const char* pattern) const;
};

extern Archive* TheArchive;
void ArchiveInit();

// A file inside the archive; fails when the archive does not hold the name or it is opened to
// write.
class ArkFile : public File {
 public:
  ArkFile(const char* name, int flags);
  String Filename() const override { return mName; }
  int Read(void*, int) override { return 0; }
  bool ReadAsync(void*, int) override { return false; }
  int Write(const void*, int) override { return 0; }
  int Seek(int, int) override { return 0; }
  int Tell() override { return 0; }
  void Flush() override {}
  bool Eof() override { return true; }
  bool Fail() override { return mFail; }
  int Size() override { return mSize; }
  int UncompressedSize() override { return mUncompressedSize; }
  bool ReadDone(int& bytes) override {
    bytes = 0;
    return true;
  }

 private:
  String mName;
  bool mFail = true;
  int mSize = 0;
  int mUncompressedSize = 0;
};
