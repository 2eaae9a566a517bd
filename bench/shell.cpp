// The front end's frame: the band UI's poll and draw of a menu screen of three panels (40
// components) with its help bar and the shared panels over it, through the null back-end; beside
// it, the plain UI manager's frame of the same screen, what the shell adds being the difference.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/shell/BandScreen.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/EventDialogPanel.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/ShellNet.h"
#include "BenchMenu.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

namespace {

// Both screen classes get a menu type with the same three panels, so the two runs show the same
// content; only the BandScreen type adds a helpbar list. The panel and type names here must match
// those MenuFrame gives its objects.
const char* kBenchShellConfig =
    "(objects (Object (types)) (Cam (types)) (Environ (types)) (Trans (types)) (PanelDir (types)) (UILabel (types))"
    " (UIPanel (types (menu)))"
    " (UIScreen (types (menu (panels bench_panel0 bench_panel1 bench_panel2))))"
    " (BandScreen (types (menu (panels bench_panel0 bench_panel1 bench_panel2)"
    "    (helpbar ((confirm helpbar_select) (cancel helpbar_back) (option helpbar_sort))))))"
    " (HelpBarPanel (types (helpbar))) (EventDialogPanel (types (event_dialog)))"
    " (UIComponent (select_frames 6) (types)))"
    " (helpbar (anim_speed 5) (switch_frames 100) (widgets ((confirm 0 1) (cancel 1 1) (option 2 1) (waiting 3 1))))"
    " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
    "  (env (ambient 1 1 1)) (ui_event_mgr (dialog_events) (transition_events)))"
    " (rnd (shadow_plane 0 0 1 0))";

// The help bar's scene: a label per legend.
PanelDir* HelpBarScene() {
  PanelDir* dir = new PanelDir;
  dir->SetName("bench_helpbar", dir);
  // The names are the widget names from the configuration's helpbar section with _text.lbl added,
  // so a new widget there needs a label here.
  for (const char* name : {"confirm_text.lbl", "cancel_text.lbl", "option_text.lbl", "waiting_text.lbl"}) {
    (new UILabel)->SetName(name, dir);
  }
  // Runs once the labels are in, as lists built earlier would lack them.
  dir->SyncObjects();
  return dir;
}

// The frame of the manager over the menu screen: with shell, the band UI with its shared panels.
void MenuFrame(benchmark::State& state, bool shell) {
  // Declared first and so destroyed last, after both managers and the renderer below.
  ScopedConfig config(kBenchShellConfig);
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndCam);
  REGISTER_OBJ_FACTORY(RndEnviron);
  TheTaskMgr.Init();
  NullRnd rnd;
  // The globals are about to point at objects on this stack frame, so their old values are kept
  // and put back before returning.
  Rnd* oldRnd = TheRnd;
  TheRnd = &rnd;
  UIManager* oldUI = TheUI;
  BandUI* oldBandUI = TheBandUI;
  ShellNetServices oldServices = TheShellNetServices;
  TheShellNetServices = ShellNetServices();
  BandUI bandUI;
  UIManager plainUI;
  // Both managers are constructed in either run, but only the chosen one is initialised, polled,
  // drawn and terminated. TheBandUI points at bandUI even in the plain run.
  UIManager& ui = shell ? bandUI : plainUI;
  TheUI = &ui;
  TheBandUI = &bandUI;
  ui.Init();
  // Holds the panels and the screen in order of creation, so that they can be deleted in reverse.
  std::vector<Cvn::Object*> made;
  if (shell) {
    auto* helpbar = new HelpBarPanel;
    helpbar->SetName("helpbar", ObjectDir::sMainDir);
    helpbar->SetType(Symbol("helpbar"));
    helpbar->SetLoadedDir(HelpBarScene(), false);
    made.push_back(helpbar);
    auto* dialog = new EventDialogPanel;
    dialog->SetName("event_dialog_panel", ObjectDir::sMainDir);
    made.push_back(dialog);
    for (const char* name : {"network_busy_panel", "content_loading_panel", "passive_messages_panel"}) {
      auto* p = new UIPanel;
      p->SetName(name, ObjectDir::sMainDir);
      made.push_back(p);
    }
  }
  // 14 + 13 + 13 gives the 40 components of the menu.
  const int counts[] = {14, 13, 13};
  for (int p = 0; p < 3; p++) {
    auto* panel = new UIPanel;
    panel->SetName(MakeString("bench_panel%d", p), ObjectDir::sMainDir);
    panel->SetType(Symbol("menu"));
    panel->SetLoadedDir(BenchMenuScene(p, counts[p]), false);
    made.push_back(panel);
  }
  UIScreen* screen = shell ? new BandScreen : new UIScreen;
  screen->SetName("bench_screen", ObjectDir::sMainDir);
  screen->SetType(Symbol("menu"));
  made.push_back(screen);
  // Comes after the panels and the screen are named and typed, because the screen is tied to its
  // panels only by the names in the configuration.
  ui.GotoScreen(screen, false, false);
  // Untimed polls that let the screen finish entering, so the loop measures a settled frame; the
  // checks below refuse the run if 20 were not enough.
  for (int i = 0; i < 20; i++) ui.Poll();
  if (ui.CurrentScreen() != screen || ui.InTransition()) state.SkipWithError("the screen did not enter");
  // A help bar still at height frame 0 is refused too, since the shell's figure is meant to
  // include it.
  if (shell && (!bandUI.HelpBar() || bandUI.HelpBar()->GetHeightFrame() == 0)) state.SkipWithError("no help bar");
  for (auto _ : state) {
    ui.Poll();
    rnd.BeginDrawing();
    ui.Draw();
    rnd.EndDrawing();
  }
  // The screen was added last and goes first, before the panels it refers to, and all of them go
  // while the manager still exists.
  for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
  ui.Terminate();
  TheUI = oldUI;
  TheBandUI = oldBandUI;
  TheShellNetServices = oldServices;
  TheRnd = oldRnd;
  TheTaskMgr.Terminate();
  // Drawing may have left these pointing at a camera or environment that is now gone, and the next
  // benchmark in the process would inherit them.
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
}

void BM_BandUIFrameMenuHelpBarThreePanels(benchmark::State& state) { MenuFrame(state, true); }
BENCHMARK(BM_BandUIFrameMenuHelpBarThreePanels)->Unit(benchmark::kMicrosecond);

void BM_PlainUIFrameSameScreen(benchmark::State& state) { MenuFrame(state, false); }
BENCHMARK(BM_PlainUIFrameSameScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
