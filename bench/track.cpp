// The track display's widgets: one frame of a gem widget with 200 instances on the track, as the
// gem code keeps it: a new instance enters at the far end, the one passed behind the now line is
// pruned, and every instance is submitted for drawing (two meshes each), through the immediate
// strategy and through the multi-mesh one. The meshes are the platform-neutral ones, so the figure
// is the widget's own work and the draw calls, not the back-end's drawing.
#include <benchmark/benchmark.h>

#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "script/Task.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"

namespace {

constexpr int kInstances = 200;

void BM_TrackWidgetFrame(benchmark::State& state) {
  const bool multi = state.range(0) != 0;
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  REGISTER_OBJ_FACTORY(RndMultiMesh);
  auto* track = new TrackDir;
  track->SetName("track", track);
  for (int i = 0; i < 5; i++) track->SetSlotPosition(i, SlotPosition{float(i) - 2, 0});
  auto* widget = new TrackWidget;
  widget->SetName("gem", track);
  for (const char* name : {"gem.mesh", "gem_glow.mesh"}) {
    auto* mesh = new RndMesh;
    mesh->SetName(name, track);
    widget->Meshes().push_back(mesh);
  }
  widget->SetMultiMesh(multi);
  widget->Enter();
  // One gem every 0.05 s: 200 of them cover the 10 s ahead of the now line.
  const float step = 0.05f;
  float next = 0;
  Transform xfm;
  for (int i = 0; i < kInstances; i++, next += step) {
    track->MakeWidgetXfm(i % 5, next, xfm);
    widget->AddInstance(xfm, 0);
  }
  float now = 0.3f;  // the cut-off behind the first gem
  for (auto _ : state) {
    TheTaskMgr.SetSecondsAndBeat(now, 0, false);
    track->MakeWidgetXfm(int(next / step) % 5, next, xfm);
    widget->AddInstance(xfm, 0);
    widget->Poll();
    widget->DrawShowing();
    now += step;
    next += step;
  }
  benchmark::DoNotOptimize(widget->Instances().size());
  state.counters["instances"] = double(widget->Instances().size());
  delete track;
}
BENCHMARK(BM_TrackWidgetFrame)->Arg(0)->Arg(1)->ArgName("multi_mesh");

}  // namespace
