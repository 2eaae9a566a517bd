// Fuzz target: venues from damaged bytes. A whole scene file whose root is a world directory
// (with its cameras, shots, overrides and old revisions), or, with plan bit 2, one record read
// straight into a camera shot (bit 3 clear) or a world directory (bit 3 set) of a small fixed
// venue, every revision's reader reachable. Each is then worked as the show works it: filed,
// entered, polled and drawn, shots found, forced and played at any frame, and each shot saved and
// read back to the same bytes. No frame may come out not a number, and everything made must go.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "ui/PanelDir.h"
#include "util/LoadMgr.h"
#include "world/CamShot.h"
#include "world/World.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (WorldDir (types))"
               " (CamShot (types)) (Group (types)) (Environ (types)) (Trans (types)) (Cam (types)) (Mesh (types))"
               " (Mat (types)) (Tex (types)) (TransAnim (types)))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    WorldInit();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(PanelDir);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndTransAnim);
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

float gClock = 0;

void Advance() {
  gClock += 1.0f / 30;
  TheTaskMgr.SetSecondsAndBeat(gClock, gClock * 2, false);
  TheTaskMgr.SetUISeconds(gClock, false);
}

// Whether the keyframes' lengths are numbers: then no frame may find a fraction that is not.
bool FiniteKeys(CamShot* shot) {
  for (CamShotFrame& k : shot->Keyframes()) {
    if (!std::isfinite(k.mDuration) || !std::isfinite(k.mBlend)) return false;
  }
  return std::isfinite(shot->Duration());
}

// A shot played over frames inside, at and past its ends, looping and not.
void Play(CamShot* shot) {
  float d = shot->Duration();
  const float frames[] = {-5, 0, 0.5f, d * 0.5f, d, d + 1, d * 3 + 7, 1e7f};
  bool finite = FiniteKeys(shot);
  for (int loop = 0; loop < 2; loop++) {
    shot->SetProperty(Symbol("looping"), DataNode(loop));
    for (float f : frames) {
      if (!std::isfinite(f)) continue;
      CamShotFrame *from, *to;
      float t = 0;
      shot->GetKey(f, from, to, t);
      FuzzCheck(!finite || !std::isnan(t));
      Advance();
      shot->SetFrame(f, 1);
    }
  }
}

void Work(WorldDir* world) {
  world->SyncObjects();
  FuzzCheck(TheWorld == world);
  world->Enter();
  std::vector<CamShot*> shots;
  for (ObjDirItr<CamShot> s(world, true); s; ++s) shots.push_back(s);
  CameraManager& mgr = world->GetCameraManager();
  for (int frame = 0; frame < 4; frame++) {
    Advance();
    if (!shots.empty()) {
      CamShot* s = shots[size_t(frame) % shots.size()];
      mgr.PickCameraShot(s->Category(), {});
      if (frame == 2) mgr.ForceCameraShot(mgr.ShotAfter(mgr.CurrentShot()));
    }
    world->Poll();
    world->DrawShowing();
    world->DrawShowingBudget(2);
  }
  mgr.GetFreeCam(0);
  world->Poll();
  for (CamShot* s : shots) {
    Play(s);
    FuzzCheckReadsBack(s);
  }
  mgr.ForceCameraShot(nullptr);
  world->Enter();
}

// A small venue for single records: a camera, two targets and a drawable to hide.
WorldDir* FixedVenue() {
  auto* w = new WorldDir;
  w->SetName("venue", w);
  auto* cam = new RndCam;
  cam->SetName("cam", w);
  w->SetCam(cam);
  for (const char* name : {"singer", "riser"}) {
    auto* t = new RndTransformable;
    t->SetName(name, w);
  }
  auto* mesh = new RndMesh;
  mesh->SetName("floor.mesh", w);
  return w;
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form, bit 2 one record (bit 3:
// a world's rather than a shot's); the rest is the file or the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  FuzzDisc();
  if (size == 0) return 0;
  if (data[0] & 4) {
    WorldDir* venue = FixedVenue();
    FuzzStream s(data, size);
    if (data[0] & 8) {
      venue->Load(s);
      Work(venue);
    } else {
      auto* shot = new CamShot;
      shot->SetName("fuzz.shot", venue);
      shot->Load(s);
      Work(venue);
    }
    delete venue;
  } else {
    ObjectDir* loaded = LoadSceneInput(data, size, "fz/venue.vesk");
    if (WorldDir* world = dynamic_cast<WorldDir*>(loaded)) Work(world);
    delete loaded;
  }
  FuzzCheck(TheWorld == nullptr);
  FuzzCheck(CamShot::sCurrent == nullptr);
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
