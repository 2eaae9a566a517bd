// Fuzz target: render-directory scene files (groups, environments, lights, transforms, cameras,
// proxies, event triggers) read from damaged bytes, then worked as a frame works them: the lists
// rebuilt, drawn with each environment selected and restored, budgeted, animated, polled,
// collided and asked for their events. No group may end up inside itself, and every load must end
// and free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>

#include "platform/System.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Group (types)) (Environ (types))"
               " (Light (types)) (Trans (types)) (Cam (types))"
               " (EventTrigger (supported_events (hit miss)) (types (endgame_action (supported_events (win))))))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndLight);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(EventTrigger);
    return true;
  }();
  (void)sDone;
}

// A group's members never lead back to it: the walk from it ends within as many steps as there
// are groups.
void CheckNoCycle(RndGroup* g, RndGroup* start, int depth, int groups) {
  FuzzCheck(depth <= groups);
  for (Cvn::Object* m : g->Objects()) {
    FuzzCheck(m != static_cast<Cvn::Object*>(start));
    if (RndGroup* inner = dynamic_cast<RndGroup*>(m)) CheckNoCycle(inner, start, depth + 1, groups);
  }
}

void Work(RndDir* dir) {
  int groups = 0;
  for (ObjDirItr<RndGroup> g(dir, true); g; ++g) groups++;
  for (ObjDirItr<RndGroup> g(dir, true); g; ++g) CheckNoCycle(g, g, 0, groups);
  RndCam cam;
  cam.SetLocalPos(Vector3(0, -50, 0));
  cam.Select();
  RndEnviron outside;
  outside.Select(nullptr);
  dir->SyncObjects();
  for (int frame = 0; frame < 3; frame++) {
    dir->DrawShowing();
    FuzzCheck(RndEnviron::sCurrent == &outside);
    for (ObjDirItr<RndGroup> g(dir, true); g; ++g) {
      g->DrawShowingBudget(0.5f);
      g->UpdateSphere();
      FindEnviron(g);
      GroupOwner(g);
    }
    dir->SetFrame(float(frame), 1);
    dir->Poll();
    dir->UpdateSphere();
  }
  float dist = 0;
  Plane plane;
  dir->CollideShowing(Segment{Vector3(0, -100, 0), Vector3(0, 100, 0)}, dist, plane);
  std::list<RndDrawable::Collision> hits;
  dir->CollideList(Segment{Vector3(-5, -100, 1), Vector3(5, 100, -1)}, hits);
  dir->CollidePlane(Plane(0, 0, 1, 0));
  dir->Export(Message(Symbol("beat")), false);
  DataArrayPtr msg(DataNode(0), DataNode(Symbol("supported_events")));
  DataNode events = dir->Handle(msg.Ptr(), false);
  FuzzCheck(events.Type() == kDataArray && events.LiteralArray()->Size() <= RndDir::kMaxSupportedEvents);
  for (ObjDirItr<RndLight> l(dir, true); l; ++l) {
    l->SetPackedColor(l->PackedColor(), l->Intensity());
    FuzzCheck(l->GetType() >= RndLight::kPoint && l->GetType() <= RndLight::kShadowRef);
  }
  for (ObjDirItr<RndEnviron> e(dir, true); e; ++e) {
    e->Select(nullptr);
    e->DirLights();
    e->NumProjLights();
    e->GetColorXfm().AdjustColorXfm();
  }
  outside.Select(nullptr);
  dir->Enter();
  dir->Exit();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  FuzzDisc();
  ObjectDir* loaded = LoadSceneInput(data, size, "fz/scene.vesk");
  if (RndDir* dir = dynamic_cast<RndDir*>(loaded)) Work(dir);
  delete loaded;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  FuzzCheck(RndEnviron::sCurrent == nullptr);
  RndCam::sCurrent = nullptr;
  return 0;
}
