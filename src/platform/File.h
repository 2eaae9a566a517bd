// File: the abstract file every read and write goes through, NewFile that picks its kind, the
// numbered-file table and the file layer's roots.
#pragma once

#include "util/String.h"

struct DVDFileInfo;

enum FileFlags {
  kFileRead = 0x2,
  kFileWrite = 0x4,
  kFileAppend = 0x100,
  kFileCreate = 0x200,
  kFileTruncate = 0x800,
  kFileNoArchive = 0x10000,
  kFileNoCache = 0x20000,
  kFileNoReadAhead = 0x40000,
  kFileReadAheadMask = 0x380000,  // 64 KB blocks an archive file reads ahead, bits 19-21
  kFileOutput = 0x400000,         // a write into the program's output folder, not the disc's side
};

class File {
 public:
  virtual ~File() {}
  virtual String Filename() const { return String(); }
  virtual int Read(void* data, int bytes) = 0;
  virtual bool ReadAsync(void* data, int bytes) = 0;
  virtual int Write(const void* data, int bytes) = 0;
  // Mode 0 from the start, 1 from the position, 2 from the end; returns the new position.
  virtual int Seek(int offset, int mode) = 0;
  virtual int Tell() = 0;
  virtual void Flush() = 0;
  virtual bool Eof() = 0;
  virtual bool Fail() = 0;
  virtual int Size() = 0;
  // For a compressed file the size of its contents inflated, else 0.
  virtual int UncompressedSize() = 0;
  // True once the read started by ReadAsync is done; bytes gets what has been read so far.
  virtual bool ReadDone(int& bytes) = 0;
  virtual bool GetFileHandle(DVDFileInfo*& handle) { return false; }
};

// Null for a missing file: a failed file is never returned. The caller deletes the file.
File* NewFile(const char* name, int flags);

// The numbered-file table of 128 slots: -1 when full or when the file cannot be opened.
int FileOpen(const char* name, int flags);
int FileClose(int slot);
int FileWrite(int slot, const void* data, int bytes);

struct FileStat {
  int mMode;
  int mSize;
  int mCTime;
  int mATime;
  int mMTime;
};
// Loose disc files only (not the archive): 0 and the record, or -1.
int FileGetStat(const char* name, FileStat* stat);
// Directories cannot be made on the console: -1.
int FileMkDir(const char* name);
void FileQualifiedFilename(char* out, int size, const char* name);
void FileQualifiedFilename(String& out, const char* name);
// More than 120 s since the disc was last read.
bool FileDiscSpunDown();

const char* FileRoot();
const char* FileExecRoot();
const char* FileSystemRoot();
void FileInit();
void FileTerminate();
