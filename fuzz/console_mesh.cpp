// Fuzz target: meshes of damaged scene files made as the console's, so that every sync packs
// their arrays and compiles their display lists; then every index a list holds must name a
// vertex of the arrays it is drawn with, and skinning of what the arrays hold stays inside them.
// Synced again as the game syncs mutable meshes, copied, and freed through the delayed free.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/System.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiRnd.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "sdk/gx/GXState.h"
#include "support/FuzzEnv.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(rnd (shadow_plane 0 0 1 0))"
               "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Mesh (types)) (Mat (types)))");
    RndTransformable::Init();
    RndMesh::Init();
    Cvn::Object::RegisterFactory(Symbol("Mesh"), WiiMesh::NewObject);
    return true;
  }();
  (void)sDone;
}

// Every primitive of the list walks, and every index (four of each vertex) is in range.
void CheckList(const WiiMesh* m) {
  const DisplayList& dl = m->GetDisplayList();
  if (dl.Empty()) return;
  const WiiMesh* g = static_cast<const WiiMesh*>(static_cast<const RndMesh*>(m)->GeomOwner());
  gx::State s;
  gx::DefaultState(s);
  for (int a : {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0}) s.vcd[a] = uint8_t(dl.Type());
  bool wide = dl.Type() == GX_INDEX16;
  bool whole = gx::ForEachListPrimitive(s, dl.Data(), dl.Size(), [&](uint32_t, uint32_t, uint32_t n, const uint8_t* v, uint32_t) {
    for (uint32_t i = 0; i < 4 * n; i++) {
      uint32_t index = wide ? uint32_t(gx::Be16(v + 2 * i)) : v[i];
      FuzzCheck(index < uint32_t(g->NumVerts()));
    }
  });
  FuzzCheck(whole);
}

void Exercise(WiiMesh* m) {
  CheckList(m);
  if (m->Weights() && m->PosNrm()) {
    int bones = m->NumSkinBones();
    std::vector<Transform> pose(static_cast<size_t>(bones));
    for (Transform& t : pose) t.Reset();
    std::vector<VPosNrm> out(size_t(m->NumVerts()));
    SkinChunked(m->PosNrm(), m->Weights(), m->NumVerts(), bones, pose.data(), out.data());
  }
  if (m->OwnsGeometry() && m->Faces().size() <= 20000) {
    m->SetMutable(RndMesh::kSyncAll);
    m->Sync(RndMesh::kSyncAll);
    CheckList(m);
    WiiMesh copy;
    copy.Copy(m, Cvn::Object::kCopyFull);
    CheckList(&copy);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size > (1 << 16)) return 0;
  ObjectDir* dir = LoadSceneInput(data, size, "fz/meshes.vesk");
  if (dir) {
    for (ObjDirItr<WiiMesh> m(dir, true); m; ++m) Exercise(m);
    delete dir;
  }
  // What the meshes handed to the delayed free goes, as two frames would let it.
  TheWiiRnd.SyncDestroy();
  TheWiiRnd.SyncDestroy();
  return 0;
}
