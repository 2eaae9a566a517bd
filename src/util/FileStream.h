// FileStream: a binary stream over a File of the file layer, with an optional SHA-1 check of what
// it reads.
#pragma once

#include "util/BinStream.h"
#include "util/String.h"

class File;
class StreamChecksum;

class FileStream : public BinStream {
 public:
  // 0 read, 1 write (create, truncate), 2 read outside the archive, 3 write (create, append),
  // 4 write (create, truncate) inside the program's output folder: what the program makes for
  // the people running it from names that scripts give (screenshots).
  enum FileType { kRead = 0, kWrite = 1, kReadNoArc = 2, kAppend = 3, kWriteOutput = 4 };

  // Opens the file; the stream has failed when it cannot be opened.
  FileStream(const char* name, FileType type, bool littleEndian);
  // Wraps a file opened by someone else: no name, not owned.
  FileStream(File* file, bool littleEndian);
  ~FileStream() override;

  void Flush() override;
  int Tell() override;
  bool Eof() override;
  bool Fail() override { return mFail; }
  const char* Name() const override { return mFilename.c_str(); }
  // The file's size in bytes; 0 when it is not open.
  int Size();

  // Hashes every full read from here on, when a digest is known for the stream's name.
  void StartChecksum();
  // True only when every byte of the file was hashed and the digest matches.
  bool ValidateChecksum();
  void DeleteChecksum();

  static int OpenFlags(FileType type);

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override;

 private:
  File* mFile;
  String mFilename;
  bool mFail;
  StreamChecksum* mChecksum = nullptr;
  int mBytesChecksummed = 0;
};
