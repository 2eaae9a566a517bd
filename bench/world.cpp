// The world's camera direction: a camera shot's SetFrame (three keyframes, two targets, a
// parent, depth of field and shake, half of the frames inside a blend), and the camera manager
// filing 500 shots in 12 categories.
#include <benchmark/benchmark.h>

#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/World.h"

namespace {

Transform BenchAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// A world named in itself with its camera and two band members, current.
WorldDir* BenchWorld() {
  auto* w = new WorldDir;
  w->SetName("venue", w);
  auto* cam = new RndCam;
  cam->SetName("cam", w);
  w->SetCam(cam);
  const char* names[] = {"singer", "guitarist", "riser"};
  for (int i = 0; i < 3; i++) {
    auto* t = new RndTransformable;
    t->SetName(names[i], w);
    // The x positions come out as -2, 0 and 2 for singer, guitarist and riser, so the three stand
    // apart in a row.
    t->SetLocalXfm(BenchAt(float(i) * 2 - 2, 2, 1.5f));
  }
  return w;
}

void BM_CamShotSetFrame(benchmark::State& state) {
  TheTaskMgr.Init();
  DOFProc dof;
  DOFProc* oldDof = TheDOFProc;
  // The global points at a local from here on, so the old pointer has to be put back before this
  // function returns.
  TheDOFProc = &dof;
  WorldDir* w = BenchWorld();
  auto* shot = new CamShot;
  shot->SetName("move.shot", w);
  shot->SetProperty(Symbol("use_depth_of_field"), DataNode(1));
  for (int k = 0; k < 3; k++) {
    CamShotFrame f(shot);
    // The keyframes sit at x = 0, 3 and 6, so each blend has a real distance to cover.
    f.mWorldOffset = BenchAt(float(k) * 3, -10, 2);
    f.mDuration = 30;
    // A blend as long as the hold is what puts half of the frames inside a blend.
    f.mBlend = 30;
    f.mBlendEase = 2;
    f.mShakeNoiseAmp = 0.1f;
    f.mShakeNoiseFreq = 0.3f;
    f.mShakeMaxAngle.Set(1, 1);
    for (const char* t : {"singer", "guitarist"}) {
      f.mTargets.push_back(ShotTarget(shot));
      f.mTargets.back().SetEntity(w->Find<RndTransformable>(t, false));
    }
    f.mParent.SetEntity(w->Find<RndTransformable>("riser", false));
    f.mFocalTarget.SetEntity(w->Find<RndTransformable>("singer", false));
    shot->Keyframes().push_back(f);
  }
  shot->CacheFrames();
  shot->StartAnim();
  float frame = 0, seconds = 0;
  for (auto _ : state) {
    seconds += 1.0f / 60;
    // The clock moves 1/60 s an iteration, with two beats to the second, and runs on when the
    // frame wraps to 0.
    TheTaskMgr.SetSecondsAndBeat(seconds, seconds * 2, false);
    shot->SetFrame(frame, 1);
    frame += 1;
    if (frame >= shot->Duration()) frame = 0;
  }
  shot->EndAnim();
  delete w;
  TheDOFProc = oldDof;
}
BENCHMARK(BM_CamShotSetFrame);

void BM_CameraManagerSyncObjects(benchmark::State& state) {
  WorldDir* w = BenchWorld();
  const int shots = int(state.range(0));
  for (int i = 0; i < shots; i++) {
    auto* shot = new CamShot;
    shot->SetName(MakeString("shot%03d.shot", i), w);
    // With 500 shots, category00 to category07 get 42 each and category08 to category11 get 41.
    shot->SetCategory(Symbol(MakeString("category%02d", i % 12)));
  }
  CameraManager& mgr = w->GetCameraManager();
  for (auto _ : state) {
    mgr.SyncObjects();
    benchmark::DoNotOptimize(mgr.NumCategories());
  }
  // Checked once after the timed loop. The 12 matches the modulus above, so an Arg below 12 would
  // fail here.
  if (mgr.NumCategories() != 12) state.SkipWithError("the shots were not filed");
  delete w;
}
BENCHMARK(BM_CameraManagerSyncObjects)->Arg(500);

}  // namespace
