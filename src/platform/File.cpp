// File: NewFile's resolution, the numbered files, the roots and the file-order log.
#include "platform/File.h"

#include <cstdio>
#include <cstring>

#include "platform/Archive.h"
#include "platform/AsyncFile.h"
#include "platform/BlockMgr.h"
#include "platform/FileCache.h"
#include "platform/Paths.h"
#include "platform/Tessel.h"
#include "sdk/dvd/DVD.h"
#include "util/FilePath.h"
#include "util/MemMgr.h"
#include "util/Option.h"

namespace {
// Turns a name and flags into an open file. NewFile answers a read from the file caches first,
// then from the archive when there is one and the flags allow it, and otherwise opens an
// AsyncFile; a plain write goes straight to AsyncFile. The numbered slots are a table over NewFile
// in which null marks a free slot. The roots are empty until FileInit has run and again after
// FileTerminate.
constexpr int kNumFiles = 128;
char gRoot[256];
char gExecRoot[256];
char gSystemRoot[256];
File* gFiles[kNumFiles];
File* gOpenCaptureFile = nullptr;
}  // namespace

const char* FileRoot() { return gRoot; }
const char* FileExecRoot() { return gExecRoot; }
const char* FileSystemRoot() { return gSystemRoot; }

void FileInit() {
  std::snprintf(gRoot, sizeof(gRoot), ".");
  std::snprintf(gExecRoot, sizeof(gExecRoot), ".");
  std::snprintf(gSystemRoot, sizeof(gSystemRoot), "%s", FileMakePath(gExecRoot, "../../system/run"));
  FilePath::sRoot.String::operator=(FileMakePath(FileRoot(), gRoot));
  TesselClientInit();
  if (const char* order = OptionStr("file_order", nullptr)) {
    delete gOpenCaptureFile;
    // Opened without kFileRead, so NewFile skips the caches and the archive and does not try to
    // log this open. If it fails, the pointer is null and no reads are logged.
    gOpenCaptureFile = NewFile(order, kFileWrite | kFileCreate | kFileTruncate);
  }
}

void FileTerminate() {
  delete gOpenCaptureFile;
  gOpenCaptureFile = nullptr;
  gRoot[0] = gExecRoot[0] = gSystemRoot[0] = 0;
}

File* NewFile(const char* name, int flags) {
  if (!name || !*name) return nullptr;
  char head[6] = {};
  std::strncpy(head, name, 5);  // only the first five characters count
  // "dlc/a/b" is cut to "dlc/a" and matches; "songs/dlc/a" is cut to "songs" and does not.
  if (std::strstr(head, "dlc/") || std::strstr(head, "nand/")) flags |= kFileNoArchive;
  char local[256];
  if (flags & kFileRead) name = FileLocalize(name, local);
  if ((flags & kFileRead) && !(flags & kFileNoCache)) {
    // A cache hit returns here and so does not reach the file-order log below.
    if (File* cached = FileCache::GetFileAll(name)) return cached;
  }
  File* file;
  if ((flags & kFileRead) && !(flags & kFileNoArchive) && TheArchive) {
    MemDoTempAllocations temp;
    // If the ArkFile fails, no loose file is tried: the check below returns null.
    file = new ArkFile(name, flags);
  } else {
    file = AsyncFile::New(name, flags & ~(kFileNoArchive | kFileNoCache | kFileReadAheadMask));
  }
  if (file->Fail()) {
    delete file;
    return nullptr;
  }
  if (gOpenCaptureFile && (flags & kFileRead)) {
    char line[300];
    int n = std::snprintf(line, sizeof(line), "'%s'\n", FileMakePath(".", name));
    // snprintf returns the length the whole line needed, not what it stored: a result of 350 is
    // capped at 299, which leaves the terminator out.
    gOpenCaptureFile->Write(line, n < int(sizeof(line)) ? n : int(sizeof(line)) - 1);
    gOpenCaptureFile->Flush();
  }
  return file;
}

int FileOpen(const char* name, int flags) {
  for (int i = 0; i < kNumFiles; i++) {
    if (gFiles[i]) continue;
    gFiles[i] = NewFile(name, flags);
    // A failed open leaves the slot null, so it stays free.
    return gFiles[i] ? i : -1;
  }
  return -1;
}

int FileClose(int slot) {
  if (slot < 0 || slot >= kNumFiles) return 0;
  delete gFiles[slot];
  gFiles[slot] = nullptr;
  return 1;
}

int FileWrite(int slot, const void* data, int bytes) {
  if (slot < 0 || slot >= kNumFiles || !gFiles[slot]) return 0;
  return gFiles[slot]->Write(data, bytes);
}

int FileGetStat(const char* name, FileStat* stat) {
  DVDFileInfo info;
  int entry = DVDConvertPathToEntrynum(name);
  if (entry < 0 || !DVDFastOpen(entry, &info)) return -1;
  if (stat) {
    stat->mMode = 0;
    stat->mSize = int(DVDGetLength(&info));
    // Fixed times: they cannot tell which of two files is newer.
    stat->mCTime = stat->mATime = stat->mMTime = 1000;
  }
  DVDClose(&info);
  return 0;
}

int FileMkDir(const char*) { return -1; }

void FileQualifiedFilename(char* out, int size, const char* name) {
  if (out && size > 0) std::snprintf(out, size_t(size), "%s", name ? name : "");
}

void FileQualifiedFilename(String& out, const char* name) {
  char buf[256];
  FileQualifiedFilename(buf, sizeof(buf), name);
  out = buf;
}

bool FileDiscSpunDown() { return TheBlockMgr.SpunDown(); }
