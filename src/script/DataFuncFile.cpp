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
DataNode OnReadFile(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  DataArray* read = DataReadFile(a->Str(1), true);
  if (!read) {
    DataFuncNotify(a, "cannot read \"%s\"", a->Str(1));
    return 0;
  }
  DataNode r(read, kDataArray);
  read->Release();
  return r;
}

DataNode OnWriteFile(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  String path(a->Str(1));
  DataArray* list = a->Array(2);
  if (list) {
    DataArrayPtr keep(list);
    DataWriteFile(path.c_str(), list, 0);
  }
  return 0;
}

DataNode OnFileExists(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  FileStat stat;
  return int(FileGetStat(a->Str(1), &stat) == 0);
}

// Every file the disc holds is read-only; a file that is not there is not.
DataNode OnFileReadOnly(DataArray* a) { return OnFileExists(a); }

DataNode DataBasename(DataArray* a) {
  if (!DataHasArgs(a, 1)) return "";
  return FileGetBase(a->Str(1));
}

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
  if (!script) {
    DataFuncNotify(a, "cannot read \"%s\"", path);
    return 0;
  }
  DataNode r = script->ExecuteScript(0, DataThis(), nullptr, 0);
  script->Release();
  return r;
}
}  // namespace

void DataInitFileFuncs() {
  DataRegisterFunc("read_file", OnReadFile);
  DataRegisterFunc("write_file", OnWriteFile);
  DataRegisterFunc("file_exists", OnFileExists);
  DataRegisterFunc("file_read_only", OnFileReadOnly);
  DataRegisterFunc("basename", DataBasename);
  DataRegisterFunc("dirname", DataDirname);
  DataRegisterFunc("run", DataRun);
}
