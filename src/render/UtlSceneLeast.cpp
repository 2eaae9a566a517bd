// The least scene and material queries meshes need before the scene helpers and materials are
// built: the animation controlling an object, a material found or made by name, and the default
// shader options (the defaults themselves here).
#include <cstring>

#include "platform/Paths.h"
#include "render/Anim.h"
#include "render/Mat.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

RndAnimatable* AnimController(Cvn::Object* o) {
  if (!o) return nullptr;
  const std::vector<ObjRef*>& refs = o->Refs();
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    if (!*it) continue;
    RndAnimatable* a = dynamic_cast<RndAnimatable*>((*it)->RefOwner());
    if (a && a->AnimTarget() == o) return a;
  }
  return nullptr;
}

MatShaderOptions GetDefaultMatShaderOpts(const Cvn::Object* o, RndMat* mat) { return MatShaderOptions(); }

RndMat* LookupOrCreateMat(const char* name, ObjectDir* dir) {
  if (!dir) return nullptr;
  const char* base = MakeString("%s", FileGetBase(name));
  const char* matName = MakeString("%s.mat", base);
  if (RndMat* m = dir->Find<RndMat>(matName, false)) return m;
  if (RndMat* m = dir->Find<RndMat>(base, false)) return m;
  TheLoadMgr.SetEditMode(true);
  RndMat* m = dynamic_cast<RndMat*>(Cvn::Object::NewObject(RndMat::StaticClassName()));
  TheLoadMgr.SetEditMode(false);
  if (m) m->SetName(matName, dir);
  return m;
}
