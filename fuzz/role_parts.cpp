// Fuzz target: the renderer's role parts (transform, drawable, animatable), cameras and property
// sets read from damaged bytes, then worked as a frame works them: world transforms under every
// constraint, culling through the camera, an animation task polled over a fade and past its end.
// Nothing may crash, hang or leave a task behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/System.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Set.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"

namespace {
// Every role at once, its parts in the order a concrete class keeps them.
class FuzzThing : public RndTransformable, public RndDrawable, public RndAnimatable, public RndPollable {
  OBJ_CLASS_NAMED("FuzzThing")
  void Save(BinStream& s) override {}
  void Load(BinStream& s) override {
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    RndAnimatable::Load(s);
  }
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Highlight() override {}
  bool MakeWorldSphere(Sphere& s, bool total) override {
    Multiply(GetSphere().center, WorldXfm(), s.center);
    s.radius = GetSphere().radius;
    return s.radius != 0;
  }
  float EndFrame() override { return 40; }
};
BEGIN_HANDLERS(FuzzThing)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(FuzzThing)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Cam (types)) (Set (types))"
               " (FuzzThing (types))) (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    TheTaskMgr.Init();
    auto* root = new ObjectDir;
    root->SetName("root", root);
    auto* parent = new RndTransformable;
    parent->SetName("parent", root);
    (new RndTransformable)->SetName("aim", root);
    auto* cam = new RndCam;
    cam->SetName("cam", root);
    cam->SetLocalPos(Vector3(0, -20, 0));
    return root;
  }();
  return sRoot;
}
}  // namespace

// The first byte: bit 0 little-endian, bits 1-2 the object read (a transform, every role, a
// camera, a set), bit 3 a proxy loaded from its file; the rest is the part.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  ObjectDir* root = Root();
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  Cvn::Object* obj;
  switch ((plan >> 1) & 3) {
    case 0: obj = new RndTransformable; break;
    case 1: obj = new FuzzThing; break;
    case 2: obj = new RndCam; break;
    default: obj = new RndSet; break;
  }
  obj->SetName("target", root);
  gLoadingProxyFromDisk = (plan & 8) != 0;
  obj->Load(s);
  gLoadingProxyFromDisk = false;

  RndCam* cam = dynamic_cast<RndCam*>(root->FindObject("cam", false));
  cam->Select();
  if (RndCam* c = dynamic_cast<RndCam*>(obj)) {
    c->Select();
    Vector2 screen;
    Vector3 back;
    c->ScreenToWorld(screen, c->WorldToScreen(Vector3(1, 5, 2), screen), back);
  }
  if (auto* t = dynamic_cast<RndTransformable*>(obj)) {
    for (int i = 0; i < 3; i++) {
      t->WorldXfm();
      if (RndTransformable* p = t->TransParent()) p->SetDirty();
    }
    // Parents never form a loop.
    int depth = 0;
    for (RndTransformable* p = t; p; p = p->TransParent()) FuzzCheck(++depth < 1000);
  }
  if (auto* d = dynamic_cast<RndDrawable*>(obj)) {
    d->Draw();
    d->CollidePlane(Plane(0, 0, 1, 0));
  }
  if (auto* a = dynamic_cast<RndAnimatable*>(obj)) {
    auto clocks = [](float t, bool reset) {
      TheTaskMgr.SetSecondsAndBeat(t, t, reset);
      TheTaskMgr.SetUISeconds(t, reset);
      TheTaskMgr.SetTutorialSeconds(t, reset);
    };
    clocks(0, true);
    ObjPtr<AnimTask> task(nullptr, a->Animate(0.5f, false, 0));
    for (int frame = 1; frame <= 100 && task; frame++) {
      clocks(frame * 0.5f, false);
      TheTaskMgr.Poll();
    }
    FuzzCheck(!task || task->Looping());
  }
  if (auto* set = dynamic_cast<RndSet*>(obj)) set->SetProperty(Symbol("showing"), DataNode(0));
  delete obj;
  TheTaskMgr.ClearTasks();
  cam->Select();
  return 0;
}
