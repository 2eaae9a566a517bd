// Built-in script functions: script files, file status and path parts.
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataFunc.h"
#include "script/DataPrint.h"
#include "util/String.h"

namespace {
// Hands the file's array to the script as a value; DataRun is the one that goes on to execute it.
DataNode OnReadFile(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  DataArray* read = DataReadFile(a->Str(1), true);
  if (!read) return DataArgError(a, 0, "cannot read \"%s\"", a->Str(1));
  DataNode r(read, kDataArray);
  // DataReadFile gave this function a reference and the node holds another; dropping the first
  // leaves the node's to govern the array's life.
  read->Release();
  return r;
}

DataNode OnWriteFile(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  // Copied before argument 2 is evaluated, so nothing that evaluation does can change the path.
  String path(a->Str(1));
  DataArrayArg list(a, 2);
  if (list) DataWriteFile(path.c_str(), list.Ptr(), 0);
  return 0;
}

DataNode OnFileExists(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  FileStat stat;
  // FileGetStat answers 0 on success, hence the comparison: the script gets 1 for a file that is
  // there and 0 otherwise.
  return int(FileGetStat(a->Str(1), &stat) == 0);
}

// Every file the disc holds is read-only; a file that is not there is not.
DataNode OnFileReadOnly(DataArray* a) { return OnFileExists(a); }

DataNode DataBasename(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  return FileGetBase(a->Str(1));
}

// Gives just the innermost folder's name, not the whole path: for "a/b/c.dta" the folder part is
// "a/b" and the answer "b". A folder part without a slash is returned whole.
DataNode DataDirname(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  const char* dir = FileGetPath(a->Str(1));
  const char* slash = std::strrchr(dir, '/');
  return slash ? slash + 1 : dir;
}

DataNode DataRun(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  String path(FileMakePath(FileExecRoot(), a->Str(1)));
  DataArray* script = DataReadFile(path.c_str(), true);
  if (!script) return DataArgError(a, 0, "cannot read \"%s\"", path);
  // The script runs from its first element with the caller's current object. The result is stored
  // in a node of its own before the script's reference is dropped, as that may free the array.
  DataNode r = script->ExecuteScript(0, DataThis(), nullptr, 0);
  script->Release();
  return r;
}

const DataFuncEntry kFileFuncs[] = {
    {"read_file", OnReadFile},
    {"write_file", OnWriteFile},
    {"file_exists", OnFileExists},
    {"file_read_only", OnFileReadOnly},
    {"basename", DataBasename},
    {"dirname", DataDirname},
    {"run", DataRun},
};
}  // namespace

void DataInitFileFuncs() { DataRegisterFuncs(kFileFuncs); }
