// DirLoader, least form: platform paths of scene files.
#include "script/DirLoader.h"

#include <cstring>

#include "platform/Paths.h"
#include "platform/System.h"
#include "util/MakeString.h"
#include "util/String.h"

bool DirLoader::sCacheMode = false;

const char* DirLoader::CachedPath(const char* file, bool force) {
  if (!file || !(sCacheMode || force) || std::strcmp(FileGetExt(file), "vesk") != 0) return file;
  String dir(FileGetPath(file));
  return MakeString("%s/gen/%s.vesk_%s", dir.c_str(), FileGetBase(file), PlatformSymbol(ConsolePlatform()).Str());
}
