// UIUtl: paths against a script file's folder, kept inside the data root.
#include "ui/UIUtl.h"

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Utl.h"
#include "script/DataArray.h"

FilePath UIEntryPath(const DataArray* entry, const char* file) {
  Symbol script = entry ? entry->File() : Symbol();
  return FilePath(FileGetPath(script.Null() ? "" : script.Str()), file);
}

bool UIPathInRoot(const FilePath& path, const char* who) {
  if (path.empty() || !LeavesDataRoot(path.c_str())) return true;
  TheDebug.Notify(kNoticeUI, "%s: %s lies outside the data root; it is not loaded", who, path.c_str());
  return false;
}
