// UI hot paths: a frame of the UI manager over a menu screen of three panels holding 40 components
// (polled, with their script hooks asked, then drawn through the null back-end with the UI's
// camera and light), and a list's layout and drawing.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchMenu.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "ui/PanelDir.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "ui/UIColor.h"
#include "ui/UIComponent.h"
#include "ui/UIListArrow.h"
#include "ui/UIListDir.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

namespace {

// Builds two UI scenes in code, a menu screen run by a UIManager and a scrolling list, and times
// their frames without real graphics. Both benchmarks load this configuration through ScopedConfig
// before creating any objects, point the global renderer at a local NullRnd, and check that the
// scene reached the wanted state before the timed loop. Afterwards they put the globals back, so
// that benchmarks run later in the same process find them as they were.
const char* kBenchUIConfig =
    "(objects (Object (types)) (Cam (types)) (Environ (types)) (Trans (types)) (PanelDir (types))"
    " (UIPanel (types (menu)))"
    " (UIScreen (types (menu (panels bench_panel0 bench_panel1 bench_panel2))))"
    " (UIComponent (select_frames 6) (types)))"
    " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
    " (env (ambient 1 1 1)))"
    " (rnd (shadow_plane 0 0 1 0))";

void BM_UIFrameThreePanelsFortyComponents(benchmark::State& state) {
  ScopedConfig config(kBenchUIConfig);
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndCam);
  REGISTER_OBJ_FACTORY(RndEnviron);
  TheTaskMgr.Init();
  NullRnd rnd;
  // The old pointers are kept because rnd and ui are locals: left in place, TheRnd and TheUI would
  // dangle once the function returns.
  Rnd* oldRnd = TheRnd;
  TheRnd = &rnd;
  UIManager* oldUI = TheUI;
  UIManager ui;
  TheUI = &ui;
  ui.Init();
  std::vector<UIPanel*> panels;
  // Components per panel: 14 + 13 + 13 = 40.
  const int counts[] = {14, 13, 13};
  for (int p = 0; p < 3; p++) {
    auto* panel = new UIPanel;
    // The names must match the panels list of the menu screen type in kBenchUIConfig, so a change
    // to either needs the same change in the other.
    panel->SetName(MakeString("bench_panel%d", p), ObjectDir::sMainDir);
    panel->SetType(Symbol("menu"));
    panel->SetLoadedDir(BenchMenuScene(p, counts[p]), false);
    panels.push_back(panel);
  }
  auto* screen = new UIScreen;
  screen->SetName("bench_screen", ObjectDir::sMainDir);
  screen->SetType(Symbol("menu"));
  ui.GotoScreen(screen, false, false);
  ui.Poll();
  // SkipWithError does not return. The timed loop then makes no passes, and control still reaches
  // the cleanup that restores the globals.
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
  // These statics outlast the function, so they are cleared to keep a camera or environment of
  // this run from being current in a later benchmark.
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
}
BENCHMARK(BM_UIFrameThreePanelsFortyComponents)->Unit(benchmark::kMicrosecond);

// A list frame: the layout of a 7-slot list in mid-scroll (a step under way, a fade at both ends)
// and the drawing of its four widgets (a mesh per entry, the highlight, two arrows that show only
// while the list can move their way) through the null back-end.
class BenchListRows : public UIListProvider {
 public:
  int NumData() const override { return 200; }
  // Makes every seventh row inactive, starting at row 3: 3, 10, 17 and so on, with 101 just after
  // the row selected below.
  bool IsActive(int data) const override { return data % 7 != 3; }
};

// Hands the list state's scroll events to the UIListDir together with the widgets they affect. It
// owns neither the directory nor the vector, so both must outlive it.
class BenchListSteps : public UIListStateCallback {
 public:
  BenchListSteps(UIListDir* dir, std::vector<UIListWidget*>* widgets) : mDir(dir), mWidgets(widgets) {}
  void StartScroll(const UIListState& s, int dir, bool display) override { mDir->StartScroll(s, *mWidgets, dir, display); }
  void CompleteScroll(const UIListState& s) override { mDir->CompleteScroll(s, *mWidgets); }
  UIListDir* mDir;
  std::vector<UIListWidget*>* mWidgets;
};

// Makes a four-vertex mesh with a material of its own, both named in dir: "row" gives row.mesh and
// row.mat. Vertex positions and faces are left unset.
RndMesh* BenchListQuad(const char* name, UIListDir* dir) {
  auto* m = new RndMesh;
  m->SetName(MakeString("%s.mesh", name), dir);
  m->Verts().resize(4, true);
  auto* mat = new RndMat;
  mat->SetName(MakeString("%s.mat", name), dir);
  m->SetMat(mat);
  return m;
}

void BM_UIListLayoutAndDrawSevenSlotsFourWidgets(benchmark::State& state) {
  ScopedConfig config(kBenchUIConfig);
  RndTransformable::Init();
  NullRnd rnd;
  Rnd* oldRnd = TheRnd;
  TheRnd = &rnd;
  REGISTER_OBJ_FACTORY(UIListMesh);
  REGISTER_OBJ_FACTORY(UIListHighlight);
  REGISTER_OBJ_FACTORY(UIListArrow);
  UIListDir dir;
  dir.SetName("bench_list", &dir);
  dir.SetProperty("fade_offset", DataNode(2));
  auto* rows = new UIListMesh;
  rows->SetName("rows", &dir);
  rows->SetMesh(BenchListQuad("row", &dir));
  // Takes the material from the mesh just assigned, so SetMesh has to come first.
  rows->SetDefaultMat(rows->Mesh()->Mat());
  auto* hl = new UIListHighlight;
  hl->SetName("hl", &dir);
  hl->SetMesh(BenchListQuad("hl", &dir));
  auto* colour = new UIColor;
  colour->SetName("white", &dir);
  hl->SetColor(kUIListWidgetHighlight, UIComponent::kFocused, colour);
  // The index gives each arrow its name and its position, 0 or 1; both share the colour made for
  // the highlight.
  for (int p = 0; p < 2; p++) {
    auto* a = new UIListArrow;
    a->SetName(MakeString("arrow%d", p), &dir);
    a->SetMesh(BenchListQuad(MakeString("arrow%d", p), &dir));
    a->SetPosition(p);
    a->SetShowOnlyScroll(true);
    a->SetProperty("default_color", DataNode(colour));
  }
  std::vector<UIListWidget*> widgets;
  BenchListRows provider;
  // Keeps the address of the still empty vector, so scroll callbacks see the widgets that
  // CreateElements adds later.
  BenchListSteps steps(&dir, &widgets);
  UIListState list(&provider, &steps);
  list.SetNumDisplay(7, false);
  dir.CreateElements(nullptr, widgets, 7);
  list.SetProvider(&provider, &dir);
  // Row 100 of 200 is far from both ends, which leaves the list room to move either way, as both
  // arrows need in order to show.
  list.SetSelected(100, 96, true);
  dir.FillElements(list, widgets);
  // A step under way: a forward scroll a third done.
  list.Scroll(1, false);
  list.Scroll(1, false);
  list.Scroll(1, false);
  list.Scroll(1, false);
  list.Poll(0.0f);
  list.Poll(0.08f);
  // Four widgets are expected: the rows, the highlight and two arrows. A list that has already
  // settled would time a cheaper, different frame, so that case is reported as an error too.
  if (!list.IsScrolling() || widgets.size() != 4) {
    state.SkipWithError(MakeString("the list is not mid-step (%d widgets, first %d)", int(widgets.size()), list.FirstShowing()));
  }
  Transform world;
  world.Reset();
  for (auto _ : state) {
    rnd.BeginDrawing();
    dir.DrawWidgets(list, widgets, world, UIComponent::kFocused, nullptr);
    rnd.EndDrawing();
  }
  // Done while dir and the list are still alive, since locals are destroyed only at the end of the
  // function.
  UIListDeleteWidgets(widgets);
  TheRnd = oldRnd;
}
BENCHMARK(BM_UIListLayoutAndDrawSevenSlotsFourWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace
