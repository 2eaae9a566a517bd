// The band show's camera shot per frame: SetPreFrame and SetFrame of a chain of three shots, the
// first with four members as targets (teleported, one held in place, one frozen later, one
// looking at an interest) and ten timed triggers, frames running on through the chain and back.
#include <benchmark/benchmark.h>

#include "bandobjects/BandCamShot.h"
#include "character/CharInterest.h"
#include "character/Character.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/World.h"

namespace {

Transform BandBenchAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

BandCamShot* BandBenchShot(const char* name, WorldDir* w, float duration) {
  auto* shot = new BandCamShot;
  shot->SetName(name, w);
  for (int k = 0; k < 2; k++) {
    CamShotFrame f(shot);
    f.mWorldOffset = BandBenchAt(float(k) * 3, -10, 2);
    f.mDuration = duration / 4;
    f.mBlend = duration / 4;
    shot->Keyframes().push_back(f);
  }
  shot->CacheFrames();
  return shot;
}

void BM_BandCamShotFrame(benchmark::State& state) {
  TheTaskMgr.Init();
  DOFProc dof;
  DOFProc* oldDof = TheDOFProc;
  TheDOFProc = &dof;
  auto* w = new WorldDir;
  w->SetName("venue", w);
  auto* cam = new RndCam;
  cam->SetName("cam", w);
  w->SetCam(cam);
  BandCamShot* shot = BandBenchShot("lead.shot", w, 100);
  BandCamShot* a = BandBenchShot("a.shot", w, 50);
  BandCamShot* b = BandBenchShot("b.shot", w, 80);
  shot->NextShots().push_back(a);
  shot->NextShots().push_back(b);
  auto* interest = new CharInterest;
  interest->SetName("crowd.interest", w);
  const char* names[] = {"dorvil", "dunmo", "fenwy", "oskel"};
  for (int i = 0; i < 4; i++) {
    auto* c = new Character;
    c->SetName(names[i], w);
    c->SetLocalXfm(BandBenchAt(float(i) * 2 - 3, 4, 0));
    shot->Targets().push_back(shot->Targets().MakeElem());
    BandCamShot::Target& t = shot->Targets().back();
    t.UpdateTarget(c);
    t.mTo = BandBenchAt(float(i), 5, 0);
    if (i == 1) t.SetFlag(BandCamShot::kTargetTeleportHold, true);
    if (i == 2) {
      t.SetFlag(BandCamShot::kTargetFreeze, true);
      t.mFreezeDelay = 60;
    }
    if (i == 3) {
      t.mFocusInterest = interest;
      t.mFocusStart = 10;
      t.mFocusDuration = 60;
      t.mFocusHeadWeight = 1;
    }
  }
  for (int k = 0; k < 10; k++) {
    auto* trig = new EventTrigger;
    trig->SetName(MakeString("cue%d.trig", k), w);
    shot->Triggers().push_back(shot->Triggers().MakeElem());
    shot->Triggers().back().mFrame = float(k * 9);
    shot->Triggers().back().mTrigger = trig;
  }
  shot->SortTriggers();
  shot->StartAnim();
  float frame = 0;
  const float total = shot->GetTotalDuration();
  for (auto _ : state) {
    shot->SetPreFrame(frame, 1);
    shot->SetFrame(frame, 1);
    frame += 1;
    if (frame >= total) frame = 0;
  }
  if (total != 230) state.SkipWithError("the chain is not three shots long");
  shot->EndAnim();
  delete w;
  TheDOFProc = oldDof;
}
BENCHMARK(BM_BandCamShotFrame);

}  // namespace
