// Fuzz target: multi-meshes, blur trails, wind and texture blenders read from damaged scene files
// in both byte orders and forms, then worked as the game works them: the multi-mesh drawn, its
// sphere made, its instances arranged and edited by script, a proxy attached and moved and its
// instance erased; trails drawn; the wind sampled; blenders' spheres made and controllers
// calibrated; each saved and read back whole. Nothing may crash, hang or read past an array.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/System.h"
#include "render/Blur.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/TexBlender.h"
#include "render/Trans.h"
#include "render/Wind.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(rnd (shadow_plane 0 0 1 0))"
               "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Mesh (types)) (Mat (types))"
               " (MultiMesh (types)) (RndMultiMeshProxy (types)) (Blur (types)) (Wind (types)) (TexBlender (types))"
               " (TexBlendController (types)))");
    RndTransformable::Init();
    RndMesh::Init();
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndMultiMesh);
    REGISTER_OBJ_FACTORY(RndMultiMeshProxy);
    REGISTER_OBJ_FACTORY(RndBlur);
    REGISTER_OBJ_FACTORY(RndTexBlender);
    REGISTER_OBJ_FACTORY(RndTexBlendController);
    RndWind::Init();
    return true;
  }();
  (void)sDone;
}

// Saved and read back into a fresh object of the class: the whole record is read.
template <class T>
void RoundTrip(T* o) {
  MemStream s;
  o->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  T back;
  back.Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
}

void Exercise(RndMultiMesh* mm) {
  if (mm->mInstances.size() > 5000) return;
  mm->DrawShowing();
  mm->UpdateSphere();
  std::list<RndMat*> mats;
  mm->Mats(mats, true);
  Send(mm, {S("sort_xfms"), DataNode(1.0f), DataNode(2.0f), DataNode(3.0f)});
  Send(mm, {S("scale_xfms"), DataNode(2.0f), DataNode(0.5f), DataNode(1.0f)});
  Send(mm, {S("distribute"), DataNode(7), DataNode(1.5f)});
  Send(mm, {S("scramble_xfms")});
  Send(mm, {S("random_xfms")});
  Send(mm, {S("set_scale"), DataNode(0), DataNode(1.0f), DataNode(2.0f), DataNode(3.0f)});
  Send(mm, {S("add_xfm"), DataNode(mm), DataNode(-1)});
  Send(mm, {S("add_xfms"), DataNode(2)});

  RndMultiMeshProxy proxy;
  proxy.SetMultiMesh(mm, mm->mInstances.begin());
  proxy.SetLocalPos(Vector3(4, 5, 6));
  proxy.WorldXfm();
  proxy.DrawShowing();
  FuzzCheck(proxy.GetInstance() && proxy.GetInstance()->xfm.v.x == 4);
  Send(mm, {S("remove_xfm"), DataNode(0)});
  FuzzCheck(!proxy.GetInstance());
  proxy.DrawShowing();
  RoundTrip(mm);
}

void Exercise(RndBlur* b) {
  for (int i = 0; i < 4; i++) {
    if (RndMesh* m = b->Mesh()) m->SetLocalPos(Vector3(float(i), 0, 0));
    b->DrawShowing();
  }
  RoundTrip(b);
}

void Exercise(RndWind* w) {
  Vector3 out;
  w->GetWind(Vector3(3, -7, 40), 12.5f, out);
  w->GetWind(Vector3(), -1e30f, out);
  RoundTrip(w);
}

void Exercise(RndTexBlender* b) {
  Sphere s;
  b->MakeWorldSphere(s, true);
  for (RndTexBlendController* c : b->Controllers()) {
    float d = 0;
    if (c) c->GetCurrentDistance(d);
  }
  RoundTrip(b);
}

void Exercise(RndTexBlendController* c) {
  Send(c, {S("set_all_distances")});
  RoundTrip(c);
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size > (1 << 16)) return 0;
  ObjectDir* dir = LoadSceneInput(data, size, "fz/multimesh.vesk");
  if (!dir) return 0;
  for (ObjDirItr<RndMultiMesh> m(dir, true); m; ++m) Exercise(m);
  for (ObjDirItr<RndBlur> b(dir, true); b; ++b) Exercise(b);
  for (ObjDirItr<RndWind> w(dir, true); w; ++w) Exercise(w);
  for (ObjDirItr<RndTexBlender> b(dir, true); b; ++b) Exercise(b);
  for (ObjDirItr<RndTexBlendController> c(dir, true); c; ++c) Exercise(c);
  delete dir;
  return 0;
}
