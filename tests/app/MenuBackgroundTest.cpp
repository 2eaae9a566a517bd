// The menus' background as a player meets it: behind the title the camera rests on the title's
// view and the menu music plays; asked for the main menu's view, the camera glides across to it
// over a second, and once there the view's idle drift begins. Three frames of one run, before,
// halfway and after, against golden pictures (tests/data/golden/menu_background_*.png;
// ZORA_UPDATE_GOLDEN=1 writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "audio/MetaMusic.h"
#include "bandobjects/BackgroundDir.h"
#include "frontend/MetaPanel.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UITrigger.h"
#include "ui/UIPanel.h"

namespace {
// Passes of the main loop: the change of view, a frame halfway through the glide and one after
// it (60 passes a second).
constexpr int kChange = 90, kHalfway = kChange + 30, kAfter = kChange + 80;

BackgroundDir* Background() {
  UIPanel* panel = ObjectDir::sMainDir->Find<UIPanel>("background_panel", false);
  return panel ? dynamic_cast<BackgroundDir*>(panel->LoadedDir()) : nullptr;
}

// Moves the run's clock on by a sixtieth of a second a pass, so that every run sees the same
// times, and asks the background for the main menu's view at a fixed pass, as a screen change
// would.
class ViewChanger : public Task {
  OBJ_ABSTRACT_CLASS(ViewChanger)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    if (mPass == kChange) {
      if (BackgroundDir* dir = Background()) dir->OnChangeView(Symbol("main"));
    }
    if (mPass >= kAfter) End();
  }
  int mPass = 0;
};
BEGIN_HANDLERS(ViewChanger)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ViewChanger)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartViewChanger() { TheTaskMgr.Start(new ViewChanger, kTaskUISeconds, 0); }

void RecordBackground() {
  std::ofstream out(gAppRunResult);
  BackgroundDir* dir = Background();
  out << "view " << (dir ? dir->CurrentView().Str() : "-") << " from " << (dir ? dir->PreviousView().Str() : "-") << "\n";
  UITrigger* trig = dir ? dir->CurrentTrigger() : nullptr;
  out << "trigger " << (trig ? trig->Name() : "-") << "\n";
  auto* meta = ObjectDir::sMainDir->Find<MetaPanel>("meta_panel", false);
  MetaMusic* music = meta ? meta->Music() : nullptr;
  out << "music " << (music && music->IsPlaying() ? "playing" : "silent") << "\n";
}
}  // namespace

TEST(MenuBackground, TheCameraGlidesFromTheTitlesViewToTheMainMenusAndIdlesThere) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  const int passes[] = {kChange, kHalfway, kAfter};
  std::vector<std::string> shots, at;
  for (int pass : passes) {
    shots.push_back(dir.File(("shot" + std::to_string(pass) + ".png").c_str()));
    at.push_back(std::to_string(pass));
  }
  const std::string frames = std::to_string(kAfter + 1);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_frames", frames.c_str(), "-host_shot_lead",
       "20", "-host_shot_at", at[0].c_str(), shots[0].c_str(), "-host_shot_at", at[1].c_str(), shots[1].c_str(),
       "-host_shot_at", at[2].c_str(), shots[2].c_str()},
      RecordBackground, 0, "", StartViewChanger);
  // The title's view was the one left; the main menu's idle drift plays; the menu music is on.
  EXPECT_EQ(lines, (std::vector<std::string>{"view main from title", "trigger main.trg", "music playing"}));
  const char* const names[] = {"menu_background_title", "menu_background_glide", "menu_background_main"};
  for (int i = 0; i < 3; i++) {
    GXHostImage img = ReadAppShot(shots[size_t(i)]);
    ASSERT_EQ(img.width, 608) << names[i];
    EXPECT_TRUE(MatchesGolden(names[i], img, 4, 0.01)) << names[i];
  }
}
