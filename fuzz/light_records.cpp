// Fuzz target: the venue lights' records from damaged bytes, every revision's reader reachable.
// The plan byte's bit 0 picks little-endian; bits 1 and 2 the record: a spotlight, a light
// preset, a light hue (its table in the cached form) or a spotlight drawer, read into a small lit
// venue (a character with a bone, spotlights, an environment with a light, presets). Each is then
// worked as the show works it: presets filed, blended, forced and captured, spotlights polled and
// queued and the queue drawn, colours recoloured; and each record saved and read back to the same
// bytes. Everything made must go, and no queue may keep what went.
#include <cmath>
#include <string>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "character/Character.h"
#include "platform/System.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/LoadMgr.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"
#include "world/World.h"

namespace {
void LightsFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (WorldDir (types))"
        " (Character (types)) (Spotlight (types)) (LightPreset (types)) (LightHue (types)) (SpotlightDrawer (types))"
        " (Environ (types)) (Light (types)) (Trans (types)) (Mesh (types)) (Mat (types)) (Flare (types))"
        " (MultiMesh (types)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    WorldInit();
    REGISTER_OBJ_FACTORY(Character);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndLight);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndTransformable);
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

class LightsFuzzCachedStream : public BufStream {
 public:
  using BufStream::BufStream;
  bool Cached() const override { return true; }
};

// The venue the records are read into, with names they may refer to.
WorldDir* LightsFuzzVenue() {
  auto* w = new WorldDir;
  w->SetName("venue", w);
  auto* ch = new Character;
  ch->SetName("singer", w);
  auto* bone = new RndTransformable;
  bone->SetName("bone_pelvis.mesh", ch);
  bone->SetTransParent(ch, false);
  auto* env = new RndEnviron;
  env->SetName("stage.env", w);
  env->SetProperty(Symbol("animate_from_preset"), DataNode(1));
  auto* light = new RndLight;
  light->SetName("key.lit", w);
  env->AddLight(light);
  auto* can = new RndMesh;
  can->SetName("can.mesh", w);
  for (const char* name : {"spot1", "spot2"}) {
    auto* s = new Spotlight;
    s->SetName(name, w);
    s->SetTarget(ch);
    s->SetLightCan(can);
  }
  auto* drawer = new SpotlightDrawer;
  drawer->SetName("drawer", w);
  for (const char* name : {"a.lp", "b.lp"}) {
    auto* p = new LightPreset;
    p->SetName(name, w);
    p->SetCategory(Symbol("show"));
  }
  return w;
}

void LightsFuzzWork(WorldDir* w) {
  w->SyncObjects();
  FuzzCheck(TheWorld == w);
  w->Enter();
  LightPresetManager& mgr = w->GetLightPresetManager();
  float beat = 0;
  for (int frame = 0; frame < 6; frame++) {
    beat += 0.5f;
    TheTaskMgr.SetSecondsAndBeat(beat / 2, beat, false);
    if (frame == 2) mgr.ForcePreset(w->Find<LightPreset>("a.lp", false), 2.0f);
    if (frame == 4) mgr.ForcePreset(nullptr, 0.0f);
    mgr.Interp(Symbol("show"), Symbol("fuzz"), frame * 0.2f);
    w->Poll();
    for (ObjDirItr<Spotlight> s(w, true); s; ++s) s->DrawShowing();
    if (SpotlightDrawer::sCurrent) SpotlightDrawer::sCurrent->DrawWorld();
    SpotlightDrawer::ClearLights();
  }
  // Each is read back once first: loading drops the spotlights no preset may animate, and a
  // spotlight's bounds are worked out again where it now points.
  auto readsBack = [](Cvn::Object* o) {
    const std::string saved = FuzzSaved(o);
    BufStream s(const_cast<char*>(saved.data()), int(saved.size()));
    o->Load(s);
    FuzzCheckReadsBack(o);
  };
  for (ObjDirItr<LightPreset> p(w, true); p; ++p) {
    p->SyncTargets();
    p->Animate(1);
    readsBack(p);
  }
  for (ObjDirItr<Spotlight> s(w, true); s; ++s) readsBack(s);
  w->Enter();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  LightsFuzzSetup();
  FuzzDisc();
  if (size == 0 || size > (1 << 16)) return 0;
  WorldDir* venue = LightsFuzzVenue();
  const int kind = (data[0] >> 1) & 3;
  if (kind == 2) {
    LightsFuzzCachedStream s(const_cast<uint8_t*>(data + 1), int(size - 1), data[0] & 1);
    auto* hue = new LightHue;
    hue->SetName("fuzz.hue", venue);
    hue->Load(s);
    Cvn::Color out;
    const Cvn::Color in[] = {{1, 0, 0, 1}, {0.2f, 0.5f, 0.9f, 0.5f}, {3, 2, 1, 1}, {0, 0, 0, 0}};
    for (const Cvn::Color& c : in) hue->TranslateColor(c, out);
    // A hue lent to a preset recolours what it applies.
    venue->Find<LightPreset>("a.lp", false)->SetHue(hue);
  } else {
    FuzzStream s(data, size);
    Cvn::Object* o = nullptr;
    if (kind == 0) o = new Spotlight;
    if (kind == 1) o = new LightPreset;
    if (kind == 3) o = new SpotlightDrawer;
    o->SetName("fuzz", venue);
    o->Load(s);
    if (kind == 3) FuzzCheckReadsBack(o);
  }
  LightsFuzzWork(venue);
  delete venue;
  FuzzCheck(TheWorld == nullptr);
  FuzzCheck(SpotlightDrawer::sLights.empty() && SpotlightDrawer::sCans.empty());
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
