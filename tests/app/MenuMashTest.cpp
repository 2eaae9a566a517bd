// The menus under a careless hand on the keyboard's guitar: a key held down with the window's
// auto-repeat, two keys in the same instant, keys pressed all through a screen change. Each case
// starts on the main menu once it has settled, plays its keys pass by pass, and then a plain
// press must still do what it says: the menus stay usable, and nothing is entered twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/MenuHands.h"
#include "platform/Debug.h"
#include "script/Task.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/os/OS.h"
#include "support/TempDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"

namespace {
// The keyboard guitar's keys by USB usage.
constexpr int kKeyConfirm = 0x1E, kKeyBack = 0x1F, kKeyDown = 0x51, kKeyUp = 0x52;

enum class Mash { kHeldDown, kHeldDownUnrepeated, kConfirmAndBack, kUpAndDown, kConfirmThroughTheChange };
Mash gMash = Mash::kHeldDown;

void MashKey(int usage, bool down, bool repeat = false) { HostKeysPushKey(usage, down, repeat); }

// Takes the menus on the title, waits for the main menu to settle, mashes, then records what the
// screen became and tries one plain press.
class Masher : public Task {
  OBJ_ABSTRACT_CLASS(Masher)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) TheDebug.Exit(2, true);
    const std::string on = MenuScreenName();
    if (on != mLastScreen) {
      mLastScreen = on;
      if (mPhase > 0) mScreens.push_back(on);
    }
    if (mPhase == 0) {
      if (on == "title_screen" && mPasses > 60) Tap(kKeyConfirm);
      if (on == "main_menu_screen" && !TheUI->InTransition() && ++mSettled > 40) {
        mPhase = 1;
        mAt = 0;
        mStart = MenuList() ? MenuList()->Selected() : -1;
      }
      Release();
      return;
    }
    if (mPhase == 1) {
      if (Play(mAt++)) return;
      mPhase = 2;
      mAt = 0;
      return;
    }
    // Settled: what the keys made of the menus, then a plain confirm on whatever is there.
    if (++mAt == 60) {
      mSelected = MenuList() ? MenuList()->Selected() : -1;
      mSettledOn = on;
      mScreens.push_back("|");
      Tap(kKeyConfirm);
    }
    Release();
    if (mAt == 200) TheDebug.Exit(0, true);
  }

  // The case's keys at pass `at` of the mash; false once it is over.
  bool Play(int at) {
    switch (gMash) {
      case Mash::kHeldDown:
      case Mash::kHeldDownUnrepeated:
        // Held for two seconds: a window repeats the key every few passes.
        if (at == 0) MashKey(kKeyDown, true);
        if (gMash == Mash::kHeldDown && at > 0 && at < 120 && at % 3 == 0) MashKey(kKeyDown, true, true);
        if (at == 120) MashKey(kKeyDown, false);
        return at < 120;
      case Mash::kConfirmAndBack:
      case Mash::kUpAndDown: {
        const int a = gMash == Mash::kConfirmAndBack ? kKeyConfirm : kKeyUp;
        const int b = gMash == Mash::kConfirmAndBack ? kKeyBack : kKeyDown;
        if (at == 0) {
          MashKey(a, true);
          MashKey(b, true);
        }
        if (at == 5) {
          MashKey(b, false);
          MashKey(a, false);
        }
        return at < 5;
      }
      case Mash::kConfirmThroughTheChange:
        // Confirm, then confirm again and again while the screen changes, and once it has.
        if (at % 8 == 0) MashKey(kKeyConfirm, true);
        if (at % 8 == 4) MashKey(kKeyConfirm, false);
        if (at > 8 && !TheUI->InTransition() && at % 8 == 5) return false;
        return true;
    }
    return false;
  }

  void Tap(int usage) {
    if (mHeld) return;
    MashKey(usage, true);
    mHeld = usage;
    mHeldFor = 0;
  }
  void Release() {
    if (mHeld && ++mHeldFor == 5) {
      MashKey(mHeld, false);
      mHeld = 0;
    }
  }

 public:
  int mPasses = 0, mPhase = 0, mAt = 0, mSettled = 0, mStart = -1, mSelected = -1, mHeld = 0, mHeldFor = 0;
  std::string mLastScreen, mSettledOn;
  std::vector<std::string> mScreens;
};
BEGIN_HANDLERS(Masher)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(Masher)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

Masher* gMasher = nullptr;

void StartMasher() {
  gMasher = new Masher;
  TheTaskMgr.Start(gMasher, kTaskUISeconds, 0);
}

void RecordMash() {
  std::ofstream out(gAppRunResult);
  if (!gMasher) return;
  out << "from " << gMasher->mStart << " to " << gMasher->mSelected << " on " << gMasher->mSettledOn << "\n";
  std::string seen;
  for (const std::string& s : gMasher->mScreens) seen += (seen.empty() ? "" : " ") + s;
  out << seen << "\n";
  out << "entries " << MenuEntries() << "\n";
}

std::vector<std::string> MashRun(Mash mash) {
  gMash = mash;
  TempDir flash;
  return RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_seat",
                          "guitar=keyboard", "-host_frames", "20000"},
                         RecordMash, 0, "", StartMasher);
}
}  // namespace

// Held down, the cursor runs down the main menu as a held strum does, no faster for the window's
// repeated key; two keys at once and confirm pressed through the change to the band join screen
// enter one screen, once; a plain confirm then does what it says.
TEST(MenuMash, AHeldKeyTwoKeysAtOnceAndKeysThroughAScreenChangeLeaveTheMenusUsable) {
  const std::vector<std::string> held = MashRun(Mash::kHeldDown), unrepeated = MashRun(Mash::kHeldDownUnrepeated);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], unrepeated[0]) << "the window's repeats are not presses";
  int from = -1, to = -1;
  ASSERT_EQ(std::sscanf(held[0].c_str(), "from %d to %d on main_menu_screen", &from, &to), 2) << held[0];
  EXPECT_EQ(from, 0);
  EXPECT_GT(to, 1) << "held, the cursor keeps going";
  EXPECT_EQ(held[1].rfind("| ", 0), 0u) << held[1];
  EXPECT_EQ(held[1].find(' ', 2), std::string::npos) << "one screen entered: " << held[1];
  EXPECT_NE(held[1], "| main_menu_screen");

  const struct {
    Mash mash;
    const char* name;
    const char* settled;
    const char* screens;
  } kCases[] = {
      // confirm is taken, back is not: the band join screen, where confirm then joins
      {Mash::kConfirmAndBack, "confirm and back at once", "on band_join_screen", "band_join_screen |"},
      // the second strum of the instant is dropped, or they cancel: the cursor stays
      {Mash::kUpAndDown, "up and down at once", "from 0 to 0 on main_menu_screen", "| band_join_screen"},
      {Mash::kConfirmThroughTheChange, "confirm through the change", "on band_join_screen", "band_join_screen |"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = MashRun(c.mash);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(c.settled), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], c.screens);
  }
}
