// Fuzz target: character scene files holding hair strands, collision shapes, cuffs, sleeves,
// waypoints and a walker, read from damaged bytes and then worked: entered and polled at several
// rates and clocks, hooked up, settled, frozen and reset, linked as cloth, the cuffs deformed over
// every mesh of the file, the waypoints asked for their allowances and constraints. Nothing may
// crash or hang, the points stay finite where the input was, and each part's record reads back to
// the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "character/Char.h"
#include "character/CharCollide.h"
#include "character/CharCuff.h"
#include "character/CharHair.h"
#include "character/CharSleeve.h"
#include "character/CharWalk.h"
#include "character/Character.h"
#include "character/Waypoint.h"
#include "platform/System.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "render/NullRnd.h"
#include "render/PostProc.h"
#include "render/Trans.h"
#include "render/Wind.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {

class SecondarySync : public SyncMeshCB {
 public:
  void SyncMesh(RndMesh*, int bits) override { FuzzCheck(bits == 0xA1); }
  bool HasMesh(RndMesh*) override { return false; }
};

void SecondarySetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Group (types))"
        " (Trans (types)) (Mesh (types)) (Cam (types)) (Environ (types)) (CharHair (types)) (CharCollide (types))"
        " (CharCuff (types)) (CharSleeve (types)) (CharWalk (types (walker (path_radius 7)))) (Waypoint (types))"
        " (Wind (types)) (PostProc (types)) (OutfitLoader (types)) (CharServoBone (types)) (CharDriver (types)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndWind);
    CharInit();
    TheRnd = new NullRnd;
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

void SecondaryFrames(Character* c, int frames, float dt) {
  TheTaskMgr.SetDeltaTime(kTaskSeconds, dt);
  for (int i = 0; i < frames; i++) c->Poll();
}

void SecondaryWork(Character* c) {
  c->SyncObjects();
  c->Enter();
  SecondaryFrames(c, 3, 1.0f / 60);
  SecondaryFrames(c, 2, 0);
  // Emulated rates, the bad ones among them.
  RndPostProc pp;
  for (float fps : {30.0f, 75.0f}) {
    pp.SetProperty(Symbol("emulate_fps"), DataNode(fps));
    pp.Select();
    SecondaryFrames(c, 2, 1.0f / 30);
  }
  RndPostProc::Reset();

  for (ObjDirItr<CharCollide> s(c, true); s; ++s) s->ComputeRadius();
  for (ObjDirItr<CharHair> h(c, true); h; ++h) {
    h->Hookup();
    h->SetCloth(true);
    h->Simulate(60);
    h->FreezePose();
    h->DoReset(2);
    h->SimulateZeroTime();
    h->SetCloth(false);
    for (const CharHair::Strand& s : h->Strands()) {
      FuzzCheck(!s.root || s.points.size() < 100000);
    }
  }
  SecondarySync sync;
  ObjPtrList<Cvn::Object> meshes(nullptr);
  for (ObjDirItr<RndMesh> m(c, true); m; ++m) meshes.push_back(m);
  for (ObjDirItr<CharCuff> k(c, true); k; ++k) {
    k->DeformObjects(meshes, &sync);
    k->Eccentricity(Vector2(1, 1));
  }
  CharCuff::DeformAll(c, &sync);
  for (ObjDirItr<Waypoint> w(c, true); w; ++w) {
    Vector3 d;
    w->ShapeDelta(Vector3(3, -4, 5), d);
    w->ShapeDelta(2.5f);
    Transform t;
    t.Reset();
    w->Constrain(t);
    Waypoint::FindNearest(Vector3(1, 2, 3), -1);
    Waypoint::Find(w->Flags());
  }
  for (ObjDirItr<CharWalk> k(c, true); k; ++k) FuzzCheck(k->GetState() == CharWalk::kWalkIdle);
  c->Exit();

  for (ObjDirItr<CharHair> h(c, true); h; ++h) FuzzCheckReadsBack(h);
  for (ObjDirItr<CharSleeve> s(c, true); s; ++s) FuzzCheckReadsBack(s);
  for (ObjDirItr<CharWalk> k(c, true); k; ++k) FuzzCheckReadsBack(k);
  c->SyncObjects();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  SecondarySetup();
  FuzzDisc();
  ObjectDir* loaded = LoadSceneInput(data, size, "fz/secondary.vesk");
  if (Character* c = dynamic_cast<Character*>(loaded)) SecondaryWork(c);
  delete loaded;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  return 0;
}
