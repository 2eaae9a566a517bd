// UIUtl: the file paths of the UI's configuration and scenes. A path a type definition gives is
// relative to the folder of the script file that holds it; a path that leaves the data root is
// refused wherever the UI would load it.
#pragma once

#include "util/FilePath.h"

class DataArray;

// file made absolute against the folder of the script file entry was read from.
FilePath UIEntryPath(const DataArray* entry, const char* file);
// False, with a notice naming what (and who) asked for it, when the path leaves the data root.
bool UIPathInRoot(const FilePath& path, const char* who);
