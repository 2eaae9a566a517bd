// CharUtl: finding bones by name.
#include "character/CharUtl.h"

#include <cstring>

#include "render/Trans.h"
#include "script/Dir.h"

namespace {
// The name with its extension replaced by ext (appended when it has none), cut to fit.
void CharUtlWithExtension(const char* name, const char* ext, char (&out)[260]) {
  const char* dot = std::strrchr(name, '.');
  size_t stem = dot ? size_t(dot - name) : std::strlen(name);
  const size_t extLen = std::strlen(ext);
  if (stem + extLen >= sizeof(out)) stem = sizeof(out) - 1 - extLen;
  std::memcpy(out, name, stem);
  std::memcpy(out + stem, ext, extLen + 1);
}
}  // namespace

RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir) {
  if (!name || !dir) return nullptr;
  char buf[260];
  CharUtlWithExtension(name, ".trans", buf);
  if (RndTransformable* t = dir->Find<RndTransformable>(buf, false)) return t;
  CharUtlWithExtension(name, ".mesh", buf);
  return dir->Find<RndTransformable>(buf, false);
}
