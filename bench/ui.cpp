// UI hot path: a frame of the UI manager over a menu screen of three panels holding 40 components
// (polled, with their script hooks asked, then drawn through the null back-end with the UI's
// camera and light).
#include <benchmark/benchmark.h>

#include <vector>

#include "render/Cam.h"
#include "render/Env.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

namespace {

const char* kBenchUIConfig =
    "(objects (Object (types)) (Cam (types)) (Environ (types)) (Trans (types)) (PanelDir (types))"
    " (UIPanel (types (menu)))"
    " (UIScreen (types (menu (panels bench_panel0 bench_panel1 bench_panel2))))"
    " (UIComponent (select_frames 6) (types)))"
    " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
    " (env (ambient 1 1 1)))"
    " (rnd (shadow_plane 0 0 1 0))";

// 14, 13 and 13 components in columns, each linked right and down to the next.
PanelDir* MenuScene(int panel, int components) {
  PanelDir* dir = new PanelDir;
  dir->SetName(MakeString("bench_menu%d", panel), dir);
  UIComponent* last = nullptr;
  for (int i = 0; i < components; i++) {
    auto* c = new UIComponent;
    c->SetName(MakeString("button%d", i), dir);
    c->SetLocalPos(Vector3(float(panel * 200 - 200), 0, float(200 - i * 30)));
    if (last) last->SetNavDown(c);
    last = c;
  }
  dir->SyncObjects();
  return dir;
}

void BM_UIFrameThreePanelsFortyComponents(benchmark::State& state) {
  ScopedConfig config(kBenchUIConfig);
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndCam);
  REGISTER_OBJ_FACTORY(RndEnviron);
  TheTaskMgr.Init();
  NullRnd rnd;
  Rnd* oldRnd = TheRnd;
  TheRnd = &rnd;
  UIManager* oldUI = TheUI;
  UIManager ui;
  TheUI = &ui;
  ui.Init();
  std::vector<UIPanel*> panels;
  const int counts[] = {14, 13, 13};
  for (int p = 0; p < 3; p++) {
    auto* panel = new UIPanel;
    panel->SetName(MakeString("bench_panel%d", p), ObjectDir::sMainDir);
    panel->SetType(Symbol("menu"));
    panel->SetLoadedDir(MenuScene(p, counts[p]), false);
    panels.push_back(panel);
  }
  auto* screen = new UIScreen;
  screen->SetName("bench_screen", ObjectDir::sMainDir);
  screen->SetType(Symbol("menu"));
  ui.GotoScreen(screen, false, false);
  ui.Poll();
  if (ui.CurrentScreen() != screen || ui.InTransition()) state.SkipWithError("the screen did not enter");
  for (auto _ : state) {
    ui.Poll();
    rnd.BeginDrawing();
    ui.Draw();
    rnd.EndDrawing();
  }
  delete screen;
  for (UIPanel* p : panels) delete p;
  ui.Terminate();
  TheUI = oldUI;
  TheRnd = oldRnd;
  TheTaskMgr.Terminate();
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
}
BENCHMARK(BM_UIFrameThreePanelsFortyComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
