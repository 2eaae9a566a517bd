// The HOME button: the menu opens where it may, pauses and draws through its callbacks and acts
// on the player's choice; where it may not, the ban icon shows for its times; a HOME button held
// across a close locks the menu until two releases.
#include <gtest/gtest.h>

#include "platform/ConsoleTestUtil.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/PlatformUI.h"
#include "sdk/os/OSPower.h"
#include "sdk/sc/SC.h"
#include "support/Messages.h"

namespace {
constexpr int kActionHome = 14;

// Stands in for the game's screens: the menu's permission checks read the two flags, which a test
// may change at any time, and messages are answered with 0.
class FakeUI : public PlatformUI {
 public:
  bool GetHomeMenuAllowed() const override { return mAllowed; }
  bool InTransition() const override { return mTransition; }
  DataNode Handle(DataArray* msg, bool warn) override { return DataNode(0); }
  bool mAllowed = true;
  bool mTransition = false;
};

// The menu belongs to ThePlatformMgr and outlives the fixture, so whatever SetUp attaches, or a
// test leaves behind, has to be undone in TearDown.
class HomeMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    // The menu's module has to be linked before a test opens the menu; the last test shows what
    // happens without it.
    HmbRsoInit();
    SetPlatformUI(&mUI);
    Home()->RegisterCallback(&mRec);
    ThePlatformMgr.AddSink(&mSink);
  }
  void TearDown() override {
    // A test may end, or fail, with the menu open, the icon showing or locks held. Each is undone
    // here so the next test starts with HOME working.
    if (Home()->IsActive()) Home()->ForceQuit();
    Home()->ActivateBanIcon(false);
    while (Home()->LockCount() > 0) Home()->UnlockHomeMenu();
    Home()->UnregisterCallback(&mRec);
    ThePlatformMgr.RemoveSink(&mSink);
    // Runs after the recorder and the sink are detached, so this last report reaches neither of
    // them.
    ThePlatformMgr.Draw();  // reports the menu closed
    ThePlatformMgr.SetOnlinePlayRequired(false);
    // mUI dies with the fixture, so the global pointer to it is dropped.
    SetPlatformUI(nullptr);
  }
  static HomeMenu* Home() { return ThePlatformMgr.GetHomeMenu(); }
  // Sends the message straight to ThePlatformMgr, past the joypad polling, and returns its answer.
  // The tests take an answer of 1 to mean that the press was handled, whether or not the menu
  // opened.
  static DataNode Button(const char* type, int action) {
    return Send(&ThePlatformMgr, {S(type), DataNode(static_cast<Cvn::Object*>(nullptr)), 9, action, 0});
  }
  static DataNode PressHome() { return Button("button_down", kActionHome); }
  static void ReleaseHome() { Button("button_up", kActionHome); }
  // A frame of the main loop as far as the HOME menu goes.
  static void Frame() {
    ThePlatformMgr.Poll();
    ThePlatformMgr.Draw();
  }
  // The menu opened and through its settling frames.
  void Open() {
    EXPECT_EQ(PressHome().Int(), 1);
    ASSERT_TRUE(Home()->IsActive());
    // No draw callback comes during these frames, so a test's own frames are the first to draw. A
    // failed ASSERT above leaves only this helper, and the test body carries on.
    for (int i = 0; i < HomeMenu::kSettleFrames; i++) Frame();
  }

  ManualClock mClock;
  FakeJoypad mPads;
  FakeUI mUI;
  CallbackRecorder mRec;
  MessageSink mSink;
};
}  // namespace

TEST_F(HomeMenuTest, HomeOpensTheMenuWhichPausesDrawsAndClosesThroughItsCallbacks) {
  Open();
  EXPECT_EQ(mRec.mLog, std::vector<std::string>{"open"});
  EXPECT_EQ(mSink.mMessages, std::vector<std::string>{"(ui_changed 1)"});
  EXPECT_EQ(Send(&ThePlatformMgr, {S("guide_showing")}).Int(), 1);
  Frame();
  Frame();
  // Two frames after settling give two draws and two calculations, so the settling frames added
  // none.
  EXPECT_EQ(mRec.Count("draw"), 2);
  EXPECT_EQ(HBMHostGetState().mCalcs, 2);
  // B on the first remote goes back to the game.
  FakeJoypad::Press(HBM_BUTTON_B);
  Frame();
  EXPECT_FALSE(Home()->IsActive());
  // The frame that takes the B press closes the menu without another draw.
  EXPECT_EQ(mRec.mLog, (std::vector<std::string>{"open", "draw", "draw", "close"}));
  EXPECT_EQ(mSink.mMessages, (std::vector<std::string>{"(ui_changed 1)", "(ui_changed 0)"}));
  // HOME was not held when the menu closed, so no lock is left.
  EXPECT_EQ(Home()->LockCount(), 0);
}

TEST_F(HomeMenuTest, WhereTheMenuMayNotOpenTheBanIconShowsAndTheAnswerIsStillHandled) {
  struct Case {
    const char* what;
    bool uiAllows, transition, online, overflow;
  } cases[] = {
      {"a panel forbids it", false, false, false, false},
      {"a screen transition runs", true, true, false, false},
      {"online play is required", true, false, true, false},
      {"the overflow dialog is up", true, false, false, true},
  };
  for (const Case& c : cases) {
    // All four conditions are set anew for each case, so exactly one of them stands in the menu's
    // way.
    mUI.mAllowed = c.uiAllows;
    mUI.mTransition = c.transition;
    ThePlatformMgr.SetOnlinePlayRequired(c.online);
    ThePlatformMgr.SetControllerOverflow(c.overflow);
    ThePlatformMgr.Poll();  // puts the overflow dialog up
    EXPECT_EQ(PressHome().Int(), 1) << c.what;
    EXPECT_FALSE(Home()->IsActive()) << c.what;
    EXPECT_TRUE(Home()->BanIconActive()) << c.what;
    // Taken down by hand, so that an icon left from this case cannot pass for the next one's.
    Home()->ActivateBanIcon(false);
    ThePlatformMgr.SetControllerOverflow(false);
    // Lets the manager see that the overflow is over before the next case sets its own condition.
    ThePlatformMgr.Poll();
  }
}

TEST_F(HomeMenuTest, TheBanIconFadesInHoldsAndFadesOutOnItsTimes) {
  mUI.mAllowed = false;
  PressHome();
  // The fades take 250 ms and the hold 1000 ms. Halfway through a fade, 255 * 125 / 250 is cut to
  // 127. A step that lands on a boundary already reports the next phase with the alpha reached so
  // far, which is why kFadeOut first appears at 255.
  struct Step {
    int afterMs;  // since the step before
    int alpha;
    int phase;
  } steps[] = {
      {0, 0, HomeMenu::kFadeIn},    {125, 127, HomeMenu::kFadeIn},  {125, 255, HomeMenu::kHold},
      {500, 255, HomeMenu::kHold},  {500, 255, HomeMenu::kFadeOut}, {125, 127, HomeMenu::kFadeOut},
      {125, 0, HomeMenu::kHidden},
  };
  for (const Step& s : steps) {
    ManualClock::AdvanceMs(s.afterMs);
    Home()->ShowBannedIcon();
    EXPECT_EQ(Home()->BanIconAlpha(), s.alpha) << "after " << s.afterMs;
    EXPECT_EQ(Home()->BanIconPhase(), s.phase) << "after " << s.afterMs;
  }
  EXPECT_FALSE(Home()->BanIconActive());
  // Each of the seven calls passed its alpha to the callback, the final 0 included.
  EXPECT_EQ(mRec.mBanAlphas.size(), 7u);
}

TEST_F(HomeMenuTest, AHomePressWhileTheBanIconShowsDoesNotRestartIt) {
  mUI.mAllowed = false;
  PressHome();
  ManualClock::AdvanceMs(1);
  Home()->ShowBannedIcon();
  // 300 ms is past the 250 ms fade in and well within the hold, so a restarted icon would show as
  // kFadeIn.
  ManualClock::AdvanceMs(300);
  Home()->ShowBannedIcon();
  EXPECT_EQ(Home()->BanIconPhase(), HomeMenu::kHold);
  PressHome();
  Home()->ShowBannedIcon();
  EXPECT_EQ(Home()->BanIconPhase(), HomeMenu::kHold);
  EXPECT_EQ(Home()->BanIconAlpha(), 255);
}

TEST_F(HomeMenuTest, HomeStillHeldWhenTheIconEndsStartsItAgain) {
  mUI.mAllowed = false;
  PressHome();
  // Every poll of the pad now reports HOME as held, which the menu checks when the icon's time is
  // up.
  FakeJoypad::sPoll = [] { return HomeMenu::kHomeHeld; };
  // Start, end of the fade in, end of the hold, end of the fade out. With HOME released the last
  // step would give kHidden.
  for (int ms : {0, 250, 1000, 250}) {
    ManualClock::AdvanceMs(ms);
    Home()->ShowBannedIcon();
  }
  EXPECT_TRUE(Home()->BanIconActive());
  EXPECT_EQ(Home()->BanIconPhase(), HomeMenu::kFadeIn);
}

TEST_F(HomeMenuTest, AMenuClosedWithHomeHeldOpensAgainOnlyAfterTwoReleases) {
  Open();
  // sPoll gives the state of the buttons as held, while Press hands the menu a fresh press. Both
  // are needed: the press closes the menu, and the held state makes the close lock it.
  FakeJoypad::sPoll = [] { return HomeMenu::kHomeHeld; };
  FakeJoypad::Press(HBM_BUTTON_HOME);
  Frame();
  ASSERT_FALSE(Home()->IsActive());
  EXPECT_EQ(Home()->LockCount(), 2);
  FakeJoypad::sPoll = [] { return 0; };
  // Locked: HOME neither opens the menu nor shows the icon.
  EXPECT_EQ(PressHome().Int(), 1);
  EXPECT_FALSE(Home()->IsActive());
  EXPECT_FALSE(Home()->BanIconActive());
  // The first release takes the count from 2 to 1, so the next press is still swallowed; the
  // second takes it to 0.
  ReleaseHome();
  PressHome();
  EXPECT_FALSE(Home()->IsActive());
  ReleaseHome();
  EXPECT_EQ(Home()->LockCount(), 0);
  PressHome();
  EXPECT_TRUE(Home()->IsActive());
}

TEST_F(HomeMenuTest, TheMenusChoicesLeaveTheProgram) {
  // In this style the child process runs the test again from its start, with its own SetUp,
  // instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::vector<uint32_t> presses;
    int status;
  } cases[] = {
      {"the system menu", {HBM_BUTTON_LEFT, HBM_BUTTON_LEFT, HBM_BUTTON_A}, 0},
      {"reset", {HBM_BUTTON_LEFT, HBM_BUTTON_A}, OS_HOST_RESTART_STATUS},
  };
  for (const Case& c : cases) {
    // The choice has to end the child process itself. Falling through to _Exit(9) gives a status
    // that no case expects, so a menu that stays open fails the test. Each case opens its menu in
    // a new child, and the parent's stays closed.
    EXPECT_EXIT(
        {
          Open();
          for (uint32_t b : c.presses) {
            FakeJoypad::Press(b);
            Frame();
          }
          std::_Exit(9);
        },
        testing::ExitedWithCode(c.status), "")
        << c.what;
  }
}

TEST_F(HomeMenuTest, PowerPressedWithTheMenuOpenClosesItAndPowersOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The power callbacks are registered inside the child, so they do not linger in the parent. One
  // frame after the press must be enough to exit with 0, or the 9 is returned.
  EXPECT_EXIT(
      {
        ThePlatformMgr.SystemInitPowerCallbacks();
        Open();
        Frame();
        OSHostPressPower();
        Frame();
        std::_Exit(9);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HomeMenuTest, TheModulesParametersFollowTheConsolesSettings) {
  // Language 1 is passed on as it is, while 0 and 9 are both recorded as 0. The horizontal
  // adjustment follows the aspect ratio alone. The frame step is 1 for NTSC and 1.2 for the other
  // two formats, VI_EURGB60 included.
  struct Case {
    int language, recorded;
    uint8_t aspect;
    int tvFormat;
    float adjustX, frameStep;
  } cases[] = {
      {1, 1, SC_ASPECT_RATIO_4x3, VI_NTSC, 1.0f, 1.0f},
      {0, 0, SC_ASPECT_RATIO_16x9, VI_PAL, 1.3684211f, 1.2f},
      {9, 0, SC_ASPECT_RATIO_4x3, VI_EURGB60, 1.0f, 1.2f},
  };
  for (const Case& c : cases) {
    SCSetLanguage(uint8_t(c.language));
    SCSetAspectRatio(c.aspect);
    VISetTvFormat(c.tvFormat);
    // Runs after the settings are changed, so that it picks them up. The language is checked here
    // in ButtonInfo and again in the module's state once the menu is open.
    Home()->Init();
    EXPECT_EQ(Home()->ButtonInfo().mLanguage, c.recorded) << c.language;
    EXPECT_EQ(Home()->ButtonInfo().mWorkMemSize, uint32_t(HomeMenu::kWorkMemSize));
    ASSERT_NE(Home()->ButtonInfo().mWorkMem, nullptr);
    Open();
    EXPECT_EQ(HBMHostGetState().mLanguage, c.recorded);
    EXPECT_FLOAT_EQ(HBMHostGetState().mAdjustX, c.adjustX);
    EXPECT_FLOAT_EQ(HBMHostGetState().mFrameStep, c.frameStep);
    EXPECT_TRUE(HBMHostGetState().mSoundCreated);
    // The next case's Open needs a closed menu to start from.
    Home()->ForceQuit();
  }
  // The console's settings are not part of the fixture, so they are put back for the tests that
  // follow.
  SCSetLanguage(1);
  SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
  VISetTvFormat(VI_NTSC);
}

TEST_F(HomeMenuTest, AnUnlinkedModuleSaysSoAndTheMenuClosesAtOnce) {
  HmbRsoTerminate();
  String out;
  TheDebug.SetReflect(&out);
  // The press still makes the menu active, so Open's check passes; it is in the frames that follow
  // that the missing module is noticed and the menu closes.
  Open();
  Frame();
  // Detached before out goes out of scope, since TheDebug holds its address.
  TheDebug.SetReflect(nullptr);
  EXPECT_FALSE(Home()->IsActive());
  EXPECT_NE(std::string(out.c_str()).find("\nError: call hmbModule unlinked function.\n"), std::string::npos);
  HmbRsoInit();
}
