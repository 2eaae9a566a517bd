// DataFile: the binary path mapping, read batches and checked reads of script files.
#include "script/DataFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "util/BufStream.h"
#include "util/FileChecksum.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/String.h"

namespace {
bool gReadingFile = false;
// The files read in the open batch by their mapped path: the array, or the integer 1 while the
// file is being read and 0 when it could not be.
std::map<String, DataNode>& ReadFiles() {
  static auto* sFiles = new std::map<String, DataNode>;
  return *sFiles;
}

// Downloaded content and console storage, as the file layer tells them (by the first five
// characters): outside data, which the built-in digests do not cover and which runs nothing.
bool OutsidePath(const char* path) {
  char head[6] = {};
  std::strncpy(head, path, 5);
  return std::strstr(head, "dlc/") || std::strstr(head, "nand/");
}

// The whole file in one buffer (the caller frees it), read before anything in it is looked at.
// The buffer grows with the bytes that arrive, so a size claimed by a damaged index allocates
// nothing. Null, with a notice, when the read ends before the file's size: what was left out
// could never be checked.
char* ReadWhole(FileStream& s, const char* name, int& size) {
  size = s.Size();
  constexpr int kStep = 1 << 16;
  int cap = std::min(std::max(size, 0), kStep);
  char* buf = static_cast<char*>(MemAlloc(std::max(cap, 1)));
  for (int got = 0; got < size && !s.Fail(); got = cap) {
    if (got == cap) {
      cap = int(std::min<int64_t>(int64_t(cap) * 2, size));
      buf = static_cast<char*>(MemRealloc(buf, cap));
    }
    s.Read(buf + got, cap - got);
  }
  if (s.Fail()) {
    TheDebug.Notify(kNoticeScript, "%s ends early: %d of %d bytes; the file is refused", name, s.Tell(), size);
    MemFree(buf);
    return nullptr;
  }
  return buf;
}

// Whether the bytes are the file's as shipped; reported as a data error when not. A file the
// tables lack is reported the same way, and then read unchecked.
bool DigestMatches(const char* name, const char* data, int size) {
  StreamChecksum sum;
  if (!sum.Begin(name, false)) return true;
  sum.Update(reinterpret_cast<const unsigned char*>(data), unsigned(size));
  return sum.Validate();
}
}  // namespace

const char* CachedDataFile(const char* path, bool& isBinary) {
  isBinary = true;
  if (!path) return "";
  if (std::strstr(path, ".dtb")) return path;
  String dir = FileGetPath(path);
  return MakeString("%s/gen/%s.dtb", dir, FileGetBase(path));
}

DataArray* ReadCacheStream(BinStream& s, const char* name, bool dataOnly) {
  s.EnableReadEncryption();
  DataArray::SetFile(Symbol(name));
  bool wasDataOnly = DataLoadDataOnly();
  DataSetLoadDataOnly(dataOnly || wasDataOnly);
  DataArray* a = nullptr;
  s >> a;
  DataSetLoadDataOnly(wasDataOnly);
  s.DisableEncryption();
  return a;
}

void WriteCacheStream(BinStream& s, const DataArray* a, int seed) {
  s.EnableWriteEncryption(seed);
  s << a;
  s.DisableEncryption();
}

void BeginDataRead() {
  gReadingFile = true;
}

void FinishDataRead() {
  gReadingFile = false;
  ReadFiles().clear();
}

bool DataReading() { return gReadingFile; }

DataArray* DataReadFile(const char* path, bool fail) {
  bool isBinary;
  String mapped = CachedDataFile(path, isBinary);
  String given = path ? path : "";
  bool ownBatch = !gReadingFile;
  DataNode* entry = nullptr;
  if (ownBatch) {
    BeginDataRead();
  } else {
    auto found = ReadFiles().find(mapped);
    if (found != ReadFiles().end()) {
      const DataNode& n = found->second;
      if (n.Type() == kDataArray) {
        DataArray* a = n.LiteralArray();
        a->AddRef();
        return a;
      }
      if (n.LiteralInt() == 1) {
        TheDebug.Notify(kNoticeScript, "%s includes itself; the inner read adds nothing", given);
      }
      return nullptr;
    }
    entry = &ReadFiles()[mapped];
    *entry = DataNode(1);
  }

  DataArray* a = nullptr;
  {
    FileStream s(mapped.c_str(), FileStream::kRead, false);
    int size = 0;
    char* data = s.Fail() ? nullptr : ReadWhole(s, mapped.c_str(), size);
    // Digest first: a file that fails it runs none of its directives.
    bool outside = OutsidePath(mapped.c_str());
    if (data && (outside || !HasFileChecksumData() || DigestMatches(mapped.c_str(), data, size))) {
      BufStream b(data, size, false);
      a = ReadCacheStream(b, given.c_str(), outside);
    }
    MemFree(data);
  }
  if (entry) {
    // The map may have grown during nested reads; entry stays valid in a std::map.
    *entry = a ? DataNode(a, kDataArray) : DataNode(0);
  }
  if (ownBatch) FinishDataRead();
  return a;
}
