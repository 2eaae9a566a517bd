// DataFile: the binary path mapping, read batches and checked reads of script files.
#include "script/DataFile.h"

#include <cstring>
#include <map>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "util/FileChecksum.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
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

// Reads the rest of the file, so that the digest covers every byte even when the array ended
// early (damaged or altered data is then caught by the digest).
void DrainForChecksum(FileStream& s, int size) {
  char buf[4096];
  for (int left = size - s.Tell(); left > 0 && !s.Fail();) {
    int n = left < int(sizeof(buf)) ? left : int(sizeof(buf));
    s.Read(buf, n);
    left -= n;
  }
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
        TheDebug.Notify(MakeString("script: %s includes itself; the inner read adds nothing", given));
      }
      return nullptr;
    }
    entry = &ReadFiles()[mapped];
    *entry = DataNode(1);
  }

  DataArray* a = nullptr;
  {
    FileStream s(mapped.c_str(), FileStream::kRead, false);
    if (!s.Fail()) {
      bool outside = OutsidePath(mapped.c_str());
      bool check = HasFileChecksumData() && !outside;
      if (check) s.StartChecksum();
      a = ReadCacheStream(s, given.c_str(), outside);
      if (check) {
        DrainForChecksum(s, s.Size());
        s.ValidateChecksum();
      }
    }
  }
  if (entry) {
    // The map may have grown during nested reads; entry stays valid in a std::map.
    *entry = a ? DataNode(a, kDataArray) : DataNode(0);
  }
  if (ownBatch) FinishDataRead();
  return a;
}
