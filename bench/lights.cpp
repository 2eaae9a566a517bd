// The venue lights: a frame of the light show cross-fading two presets over 64 spotlights, 8
// environments and 16 lights; and the spotlight drawer sorting and grouping 256 queued
// spotlights (one ambient set per colour group, counted against the groups).
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "render/Env.h"
#include "render/Lit.h"
#include "render/MultiMesh.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"
#include "world/World.h"

namespace {

// Both benchmarks start the task manager and the world code, build a WorldDir and name their
// objects into it, then delete only that directory at the end. The preset benchmark gives the
// scene two looks in turn, captures each in a LightPreset, and times the manager's Interp and Poll
// between them. The drawer benchmark fills SpotlightDrawer's queue through a static call and times
// one DrawWorld and the clearing of the queue. Each checks its result after the loop, so a run
// that did not do the intended work is reported as an error.
Transform LightsBenchAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// Every spotlight, environment and light with the look of one preset.
void LightsBenchLook(WorldDir* w, int look) {
  for (ObjDirItr<Spotlight> s(w, true); s; ++s) {
    s->SetColorIntensity(Cvn::Color(look ? 0.2f : 1, 0.5f, look ? 1 : 0.1f, 1), look ? 0.6f : 0.9f);
  }
  for (ObjDirItr<RndEnviron> e(w, true); e; ++e) {
    e->SetAmbientColor(Cvn::Color(0.1f * look, 0.2f, 0.3f, 1));
    // The fog runs from 10 to 200 for look 0 and from 50 to 300 for look 1, so the blend has a
    // real distance to cover.
    e->SetFogRange(10.0f + look * 40, 200.0f + look * 100);
  }
  for (ObjDirItr<RndLight> l(w, true); l; ++l) {
    l->SetColor(Cvn::Color(1, look ? 0.2f : 0.8f, 0.5f, 1));
    Transform t = LightsBenchAt(float(look) * 3, 2, 6);
    MakeRotMatrix(Vector3(0.3f * look, 0, 0.5f), t.m, true);
    l->SetLocalXfm(t);
  }
}

void BM_LightPresetBlend(benchmark::State& state) {
  TheTaskMgr.Init();
  WorldInit();
  auto* w = new WorldDir;
  w->SetName("venue", w);
  for (int i = 0; i < 64; i++) {
    auto* s = new Spotlight;
    s->SetName(MakeString("spot%02d", i), w);
    // An 8 by 8 grid: the integer division picks the row, so spotlight 63 stands at x 6, y 7.
    s->SetLocalXfm(LightsBenchAt(float(i % 8) * 2 - 8, float(i / 8), 8));
  }
  for (int i = 0; i < 8; i++) {
    auto* e = new RndEnviron;
    e->SetName(MakeString("env%d", i), w);
    e->SetProperty(Symbol("animate_from_preset"), DataNode(1));
    e->SetFogEnable(true);
    for (int k = 0; k < 2; k++) {
      auto* l = new RndLight;
      l->SetName(MakeString("light%d_%d", i, k), w);
      l->SetProperty(Symbol("animate_color_from_preset"), DataNode(1));
      l->SetProperty(Symbol("animate_position_from_preset"), DataNode(1));
      e->AddLight(l);
    }
  }
  for (int look = 0; look < 2; look++) {
    // The scene must wear a look before its preset is updated from it. Applying both looks first
    // would leave the two presets alike and the blend with nothing to change.
    LightsBenchLook(w, look);
    auto* p = new LightPreset;
    p->SetName(look ? "b.lp" : "a.lp", w);
    p->SetCategory(Symbol(look ? "B" : "A"));
    p->SyncTargets();
    p->UpdateState();
  }
  w->SyncObjects();
  LightPresetManager& mgr = w->GetLightPresetManager();
  float f = 0;
  for (auto _ : state) {
    f += 0.01f;
    // The wrap goes back to 0.01, not 0, so the blend stays strictly between the two presets and
    // neither end is timed.
    if (f >= 1) f = 0.01f;
    mgr.Interp(Symbol("A"), Symbol("B"), f);
    mgr.Poll();
  }
  const LightPreset* next = mgr.NextPreset();
  // The counts are those built above: 64 spotlights, 8 environments and 2 lights for each
  // environment.
  if (!next || next->Spotlights().size() != 64 || next->Lights().size() != 16 || next->Environments().size() != 8) {
    state.SkipWithError("the presets do not cover the scene");
  }
  delete w;
}
BENCHMARK(BM_LightPresetBlend);

// Counts the ambient sets: one per colour group.
class LightsBenchDrawer : public SpotlightDrawer {
 public:
  void SetAmbientColor(const Cvn::Color& c) override {
    mSets++;
    // The call still goes on to the base class, so the counted drawer does the same work as the
    // plain one.
    SpotlightDrawer::SetAmbientColor(c);
  }
  int mSets = 0;
};

void BM_SpotlightDrawerGroups(benchmark::State& state) {
  TheTaskMgr.Init();
  WorldInit();
  auto* w = new WorldDir;
  w->SetName("venue", w);
  const int n = int(state.range(0));
  std::vector<Spotlight*> spots;
  std::set<uint32_t> keys;
  for (int i = 0; i < n; i++) {
    auto* s = new Spotlight;
    s->SetName(MakeString("spot%03d", i), w);
    // 16 colours, queued in a scattered order.
    const int c = (i * 7) % 16;
    // As 7 and 16 share no factor, the index steps through all 16 colours (0, 7, 14, 5 and so on),
    // and neighbours in the queue differ. With 256 spotlights each colour comes 16 times.
    s->SetColorIntensity(Cvn::Color(c / 15.0f, 1 - c / 15.0f, 0.5f, 1), 1);
    // The expected group count comes from the distinct keys, so colours that share a key count as
    // one group.
    keys.insert(s->ColorKey());
    spots.push_back(s);
  }
  LightsBenchDrawer drawer;
  // No beam meshes, cans or flare materials: what is measured is the sorting and grouping.
  for (auto _ : state) {
    state.PauseTiming();
    // The queue is filled again for each pass, untimed, because the pass ends by clearing it.
    for (Spotlight* s : spots) SpotlightDrawer::DrawLight(s);
    // Reset for each pass, so the count checked after the loop is that of the last draw alone.
    drawer.mSets = 0;
    state.ResumeTiming();
    drawer.DrawWorld();
    SpotlightDrawer::ClearLights();
  }
  state.counters["groups"] = double(keys.size());
  state.counters["ambient_sets"] = double(drawer.mSets);
  if (drawer.mSets != int(keys.size())) state.SkipWithError("one ambient set per group");
  delete w;
}
BENCHMARK(BM_SpotlightDrawerGroups)->Arg(256);

}  // namespace
