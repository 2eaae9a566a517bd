// The credits screen of the data root, gone to straight from the title once it is at rest: the
// credits file's lines over the menus' background, rolling up after the list's pause until the
// last one is up and the panel's script has heard "credits_done", the credits music playing all
// the while; pictures of their first lines, in the pause, and part of the way through against
// golden ones (tests/data/golden/credits_start.png and credits_rolling.png; ZORA_UPDATE_GOLDEN=1
// writes them afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "audio/Stream.h"
#include "frontend/shell/CreditsPanel.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/os/OS.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kCreditsStart = 130, kCreditsShot = 700, kCreditsEnd = 1500;

const char* CreditsScreenName() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "-";
}

// Moves the run's clock on by a sixtieth of a second a pass, goes to the credits once the title has
// settled and ends once they are over; keeps whether the music ever played.
class CreditsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(CreditsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    ++mPass;
    auto* panel = ObjectDir::sMainDir->Find<CreditsPanel>("credits_panel", false);
    if (panel && panel->GetStream() && panel->GetStream()->IsPlaying()) sMusicPlayed = true;
    if (mGone && panel && panel->IsUp() && !panel->AutoScrollOn()) {
      End();
      return;
    }
    if (mGone || mPass < 40 || TheUI->InTransition() || std::string(CreditsScreenName()) != "title_screen") return;
    if (auto* screen = ObjectDir::sMainDir->Find<UIScreen>("credits_screen", false)) TheUI->GotoScreen(screen, false, false);
    mGone = true;
  }

 public:
  int mPass = 0;
  bool mGone = false;
  static inline bool sMusicPlayed = false;
};
BEGIN_HANDLERS(CreditsVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(CreditsVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void VisitCredits() { TheTaskMgr.Start(new CreditsVisitor, kTaskUISeconds, 0); }

void RecordCredits() {
  std::ofstream out(gAppRunResult);
  out << "screen " << CreditsScreenName() << "\n";
  auto* panel = ObjectDir::sMainDir->Find<CreditsPanel>("credits_panel", false);
  UIList* list = panel ? panel->List() : nullptr;
  out << "lines " << (panel ? panel->NumData() : -1) << " shown from " << (list ? list->FirstShowing() : -1) << " of "
      << (list ? list->NumDisplay() : -1) << "\n";
  out << "done " << DataVariable("credits_done")->Int() << " rolling " << (panel && panel->AutoScrollOn()) << "\n";
  out << "music " << CreditsVisitor::sMusicPlayed << "\n";
}
}  // namespace

TEST(CreditsScreen, TheCreditsRollToTheirLastLineOverTheMenusWithTheirMusic) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string start = dir.File("start.png"), startAt = std::to_string(kCreditsStart);
  std::string shot = dir.File("shot.png"), at = std::to_string(kCreditsShot), frames = std::to_string(kCreditsEnd);
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       frames.c_str(), "-host_shot_lead", "20", "-host_shot_at", startAt.c_str(), start.c_str(), "-host_shot_at", at.c_str(),
       shot.c_str()},
      RecordCredits, 0, "", VisitCredits);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen credits_screen");
  EXPECT_EQ(lines[1], "lines 39 shown from 30 of 9");
  EXPECT_EQ(lines[2], "done 1 rolling 0");
  EXPECT_EQ(lines[3], "music 1");
  GXHostImage first = ReadAppShot(start);
  ASSERT_EQ(first.width, 608);
  EXPECT_TRUE(MatchesGolden("credits_start", first, 4, 0.01));
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("credits_rolling", img, 4, 0.01));
}
