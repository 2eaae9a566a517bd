// A menu screen's frame as a player meets it: the program itself, in a child process, headless on
// the pump, walked by a script of inputs (-host_inputs) to the main menu, or on to song selection
// with the cursor on the demo and its preview playing; once the screen has rested, the passes of
// its main loop are timed for 300 frames: the whole pass (the band UI's poll and draw with the
// menus' background, the help bar and the shared panels, the graphics executor's run). Through
// the OpenGL executor on Mesa's software rasteriser with 2 threads (aim: 10 ms or less), beside
// the null executor in the same run (the frame without its pixels), and the main menu with its
// background hidden (the background's share).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "BenchAppFrames.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "script/Dir.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
// The passes from the screen's settling to the first timed, and the passes timed.
constexpr int kRestPasses = 120;
constexpr int kPasses = 300;

struct MenuWalk {
  const char* screen;
  const char* script;
  bool background = true;  // false: the menus' background hidden, to weigh its share
};
const MenuWalk kMainMenu = {"main_menu_screen",
                            "screen title_screen\nwait 30\nkey 1\nscreen main_menu_screen\n"};
// The cursor moves onto the demo within the rest.
const MenuWalk kSongSelect = {"song_select_screen",
                              "screen title_screen\nwait 30\nkey 1\nscreen main_menu_screen\nkey 1\n"
                              "screen band_join_screen\nkey 1\nkey 1\nkey 1\nkey 1\nscreen song_select_screen\n"
                              "key Down\nkey Down\nkey Down\n"};
// The main menu without its background.
const MenuWalk kMainMenuBare = {kMainMenu.screen, kMainMenu.script, false};
const MenuWalk* gWalk = nullptr;

// Once a pass: the run's clock moved on a sixtieth of a second (headless on the pump nothing
// paces the frames), and the timer's pass told once the screen is up and out of its transition.
class MenuFrameClock : public Task {
  OBJ_ABSTRACT_CLASS(MenuFrameClock)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
    if (!mOn && screen && screen->Name() == std::string(gWalk->screen) && !TheUI->InTransition()) {
      mOn = true;
      auto* background = ObjectDir::sMainDir->Find<UIPanel>("background_panel", false);
      if (background && !gWalk->background) background->SetShowing(false);
    }
    if (mOn) bench_app_frames::Time();
  }
  bool mOn = false;
};
BEGIN_HANDLERS(MenuFrameClock)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(MenuFrameClock)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartMenuFrameClock() { TheTaskMgr.Start(new MenuFrameClock, kTaskUISeconds, 0); }

void BM_MenuFrame(benchmark::State& state, const MenuWalk& walk, const char* gfx) {
  TempDir dir;
  const std::string script = dir.File("inputs.txt"), flash = dir.File("flash");
  std::ofstream(script) << walk.script;
  gWalk = &walk;
  AppFrameRun run;
  run.started = StartMenuFrameClock;
  for (auto _ : state) {
    AppFrameTimes f = TimeAppFrames({"-host_gfx", gfx, "-host_nand", flash.c_str(), "-host_seat", "guitar=keyboard",
                                     "-host_inputs", script.c_str()},
                                    kRestPasses, kPasses, 3000, run);
    if (f.wallMs <= 0) {
      state.SkipWithError("the program never rested on the screen through the frames timed");
      return;
    }
    state.SetIterationTime(f.wallMs / 1000);
    state.counters["cpu_ms"] = f.cpuMs;
    state.counters["median_ms"] = f.Quantile(0.5);
    state.counters["p95_ms"] = f.Quantile(0.95);
    state.counters["draws"] = f.draws;
    state.counters["gl_draws"] = f.glDraws;
  }
}

struct MenuFrameRun {
  const char* name;
  const MenuWalk& walk;
  const char* gfx;
};
const MenuFrameRun kRuns[] = {{"BM_MenuFrame/main_menu_gl", kMainMenu, "gl"},
                              {"BM_MenuFrame/main_menu_null", kMainMenu, "null"},
                              {"BM_MenuFrame/main_menu_bare_gl", kMainMenuBare, "gl"},
                              {"BM_MenuFrame/song_select_gl", kSongSelect, "gl"},
                              {"BM_MenuFrame/song_select_null", kSongSelect, "null"}};
const bool gRegistered = [] {
  for (const MenuFrameRun& r : kRuns) {
    benchmark::RegisterBenchmark(r.name, BM_MenuFrame, r.walk, r.gfx)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();
}  // namespace
