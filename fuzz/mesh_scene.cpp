// Fuzz target: meshes, morphs and mesh deformers read from damaged scene files in both byte
// orders and forms, then worked as the game works them: faces checked against the vertices,
// patches made again in both forms (each within the budget and one byte's count, all covering
// the faces), volumes built and collided with, spheres and normals made, the mesh copied, saved
// and read back; morphs posed and deformers run. Nothing may crash, hang or read past an array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "math/BSP.h"
#include "platform/System.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "render/Morph.h"
#include "render/Trans.h"
#include "render/UtlMesh.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(rnd (shadow_plane 0 0 1 0))"
               "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Mesh (types)) (Morph (types))"
               " (MeshDeform (types)) (Mat (types)))");
    RndTransformable::Init();
    RndMesh::Init();
    REGISTER_OBJ_FACTORY(RndMorph);
    REGISTER_OBJ_FACTORY(RndMeshDeform);
    return true;
  }();
  (void)sDone;
}

// The patch list covers the faces, each patch within one byte's count.
void CheckPatches(RndMesh* m) {
  int sum = 0;
  for (uint8_t p : m->Patches()) sum += p;
  FuzzCheck(sum == int(m->Faces().size()));
}

void Exercise(RndMesh* m, ObjectDir* dir) {
  if (m->NumCompressedVerts() == 0 && m->OwnsGeometry()) {
    for (const RndMesh::Face& f : m->Faces()) FuzzCheck(m->FaceInRange(f));
  }
  if (m->OwnsGeometry() && m->Faces().size() <= 20000) {
    m->Sync(RndMesh::kSyncAll);
    CheckPatches(m);
    m->Sync(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches);
    CheckPatches(m);
  }
  m->SetVolume(RndMesh::kVolumeBox);
  float dist = 0;
  Plane plane;
  m->CollideShowing(Segment{{-5, -5, -5}, {5, 5, 5}}, dist, plane);
  if (m->Faces().size() <= 2000) {
    m->SetVolume(RndMesh::kVolumeBSP);
    m->CollideShowing(Segment{{0, 0, 10}, {0, 0, -10}}, dist, plane);
  }
  m->SetVolume(RndMesh::kVolumeTriangles);
  m->CollideShowing(Segment{{0, -10, 0}, {0, 10, 0}}, dist, plane);
  m->CollidePlane(Plane(0, 0, 1, 0));
  m->UpdateSphere();
  if (!m->Verts().empty()) m->SkinVertex(m->Verts()[0], nullptr);
  if (m->Verts().size() <= 5000) MakeNormals(m);
  Vector3 pos, norm;
  if (!m->Faces().empty()) RandomPointOnMesh(m, pos, norm);

  RndMesh* copy = new RndMesh;
  copy->SetName("fuzz_copy", dir);
  copy->Copy(m, Cvn::Object::kCopyFull);
  int nodes = 0, depth = 0;
  NumNodes(copy->GetBSPTree(), nodes, depth);
  if (nodes > 0 && nodes <= 64) BuildFromBSP(copy);
  MemStream s;
  copy->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  RndMesh back;
  back.Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
  delete copy;
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the cached form; the rest is the scene file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size > (1 << 16)) return 0;
  ObjectDir* dir = LoadSceneInput(data, size, "fz/meshes.vesk");
  if (!dir) return 0;
  for (ObjDirItr<RndMesh> m(dir, true); m; ++m) {
    if (std::string_view(m->Name()) != "fuzz_copy") Exercise(m, dir);
  }
  for (ObjDirItr<RndMorph> m(dir, true); m; ++m) {
    m->SetFrame(5, 0.5f);
    m->SetFrame(m->EndFrame(), 1);
  }
  for (ObjDirItr<RndMeshDeform> d(dir, true); d; ++d) {
    d->Reskin(nullptr, true);
    if (d->Mesh()) d->Mesh()->Sync(RndMesh::kSyncVertPos | RndMesh::kSyncVertNorm);
  }
  delete dir;
  return 0;
}
