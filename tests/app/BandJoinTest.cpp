// Two people form a band from the menus, side by side: one on the keyboard (its guitar profile,
// as -host_seat guitar=keyboard seats it for the menus), one on a virtual game controller. From
// the title through the main menu's Quickplay to the band join screen, each joins a column of
// their own and works it at once with their own controller (the keyboard's player on the guitar
// at easy, the controller's on the drums at expert, after trying the drums' column's neighbour
// part), pictured against a golden while both are choosing (tests/data/golden/band_join_two.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh). Then the keyboard starts song selection, chooses the
// demo song, and the game seats and judges both, each on their own controller, and shows them on
// the results screen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/Debug.h"
#include "platform/JoypadWii.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UILabel.h"

namespace {
constexpr int kShotStill = 60, kShotDrawnPasses = 20;
int gJoinPad = -1;
std::string gJoinShot;
std::vector<std::string>& JoinLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

// The keyboard's hand: its guitar profile's keys by USB usage (1 confirms, Down and Up strum).
void KeyButton(int, const char* button, bool down) {
  const std::string b = button;
  HostKeysPushKey(b == "a" ? 0x1E : b == "b" ? 0x1F : b == "dpdown" ? 0x51 : 0x52, down, false);
}

std::string Seen() {
  return MenuScreenName() + " " + BandJoinState() + std::to_string(SongSelectCursor()) + " " +
         std::to_string(TheInputMgr && TheInputMgr->GetUser());
}

// A label of the current screen's focus panel, "-" when it is not shown.
std::string Shown(const std::string& name) {
  UIScreen* screen = TheUI->CurrentScreen();
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  UILabel* label = dir ? dir->Find<UILabel>(name.c_str(), false) : nullptr;
  return label && label->Showing() ? label->Text().c_str() : "-";
}

class BandJoiner : public Task {
  OBJ_ABSTRACT_CLASS(BandJoiner)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 40000) TheDebug.Exit(2, true);
    const std::string seen = Seen();
    if (mMenu.Busy() || mKeys.Busy(0, seen) || mPad.Busy(gJoinPad, seen)) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (on == "title_screen" || on == "main_menu_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "band_join_screen") {
      Join();
    } else if (on == "song_select_screen" && TheSongSortMgr) {
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      if (cursor != at && !mMenu.StrumReady()) return;
      mKeys.Hold(0, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", seen);
    } else if (on == "results_screen" && mStill++ > 30) {
      for (int i = 0; i < 2; i++) {
        const std::string n = std::to_string(i);
        JoinLines().push_back("results " + Shown("inst_" + n + ".lbl") + " " + Shown("diff_" + n + ".lbl"));
      }
      JoinLines().push_back("results third column " + Shown("inst_2.lbl"));
      TheDebug.Exit(0, true);
    }
  }

  // The two columns, one step a pass: the keyboard joins, then the controller; the keyboard
  // takes its guitar and moves on to the difficulty while the controller moves down to the drums
  // (the picture), then takes them at expert; the keyboard's player is ready at easy and starts.
  void Join() {
    const std::string keys = BandJoinSlotText(0, "option"), pad = BandJoinSlotText(1, "option");
    const std::string padPart = BandJoinSlotText(1, "part"), padDiff = BandJoinSlotText(1, "diff");
    const std::string seen = Seen();
    if (keys.empty()) return;
    if (keys == "join") {
      mKeys.Hold(0, "a", seen);
    } else if (pad == "join") {
      mPad.Hold(gJoinPad, "a", seen);
    } else if (keys == "part_select") {
      mKeys.Hold(0, "a", seen);
    } else if (pad == "part_select" && padPart != "2") {
      if (mMenu.StrumReady()) mPad.Hold(gJoinPad, "dpdown", seen);
    } else if (pad == "part_select" && !mShot) {
      // Both choosing: the keyboard's player the difficulty, the controller's the part.
      if (mStill == kShotStill - kShotDrawnPasses) GXHostSetExecutor(kGXHostGL);
      if (mStill++ < kShotStill) return;
      JoinLines().push_back(std::string("band join ") + (VIHostWriteScanout(gJoinShot.c_str()) ? "shot" : "not shot"));
      GXHostSetExecutor(kGXHostNull);
      mShot = true;
    } else if (pad == "part_select") {
      mPad.Hold(gJoinPad, "a", seen);
    } else if (pad == "diff_select" && padDiff != "3") {
      if (mMenu.StrumReady()) mPad.Hold(gJoinPad, "dpup", seen);
    } else if (pad == "diff_select" || keys == "diff_select") {
      if (pad == "diff_select") mPad.Hold(gJoinPad, "a", seen);
      else mKeys.Hold(0, "a", seen);
    } else if (keys == "diff_selected" && pad == "diff_selected") {
      JoinLines().push_back("joined " + BandJoinState());
      mKeys.Hold(0, "a", seen);
    }
  }

 public:
  MenuHands mMenu{0, KeyButton};
  PadPresses mKeys{KeyButton}, mPad;
  int mPasses = 0, mStill = 0;
  bool mShot = false;
};
BEGIN_HANDLERS(BandJoiner)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(BandJoiner)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartJoiner() { TheTaskMgr.Start(new BandJoiner, kTaskUISeconds, 0); }

void StartBandJoin() {
  // The keyboard's seat opened the host's controllers already; the game controller is plugged
  // in beside it.
  gJoinPad = HostVirtualPadAttach("Zora Test Gamepad");
  GXHostSetExecutor(kGXHostNull);
  StartJoiner();
  // The game's screen ends every task as it enters: the joiner comes back for the results.
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gJoinPad, "a", false);
    KeyButton(0, "a", false);
    StartJoiner();
  });
}

void RecordJoin() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : JoinLines()) out << line << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

TEST(BandJoin, TwoPeopleOnTheKeyboardAndAControllerChooseTheirPartsSideBySideAndBothPlay) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir, flash;
  gJoinShot = dir.File("band_join.png");
  JoinLines().clear();
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", flash.Path().c_str(),
                       "-host_seat", "guitar=keyboard"},
                      RecordJoin, 0, "", StartBandJoin);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  auto has = [&](const std::string& text) { return all.find(text) != std::string::npos; };
  EXPECT_TRUE(has("band join shot\n")) << all;
  // Column 0 the keyboard's guitar at easy, column 1 the controller's drums at expert.
  EXPECT_TRUE(has("joined diff_selected/0/0 diff_selected/2/3 join/")) << all;
  // Both seated as they chose, each judged on their part (the report names a difficulty but
  // expert).
  EXPECT_TRUE(has("player 1 (guitar, easy): score ")) << all;
  EXPECT_TRUE(has("player 2 (drum): score ")) << all;
  EXPECT_TRUE(has("results Guitar Easy\nresults Drums Expert\nresults third column -\n")) << all;
  EXPECT_TRUE(MatchesGolden("band_join_two", ReadAppShot(gJoinShot), 4, 0.01));
}
