// CharUtl: bone lookup by name and the test of what bone channels may animate.
#include "character/CharUtl.h"

#include <cstring>

#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/Dir.h"

namespace {
RndTransformable* UtlFindWithExtension(const char* name, const char* ext, ObjectDir* dir) {
  char buf[260];
  const char* dot = std::strrchr(name, '.');
  size_t head = dot ? size_t(dot - name) : std::strlen(name);
  if (head + 1 + std::strlen(ext) >= sizeof(buf)) return nullptr;
  std::memcpy(buf, name, head);
  buf[head] = '.';
  std::strcpy(buf + head + 1, ext);
  return dynamic_cast<RndTransformable*>(dir->FindObject(buf, false));
}
}  // namespace

RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir) {
  if (!name || !dir) return nullptr;
  if (RndTransformable* t = UtlFindWithExtension(name, "trans", dir)) return t;
  return UtlFindWithExtension(name, "mesh", dir);
}

bool CharUtlIsAnimatable(RndTransformable* t) {
  if (!t) return false;
  if (RndMesh* m = dynamic_cast<RndMesh*>(t); m && m->NumBones() > 0) return false;
  if (dynamic_cast<RndCam*>(t) || dynamic_cast<RndDir*>(t)) return false;
  return std::strncmp(t->Name(), "spot_", 5) != 0;
}
