// Joypad clients: messages forwarded to the owner, the virtual d-pad, and repeats of held buttons
// at the configured times on the manual clock.
#include <gtest/gtest.h>

#include "platform/JoypadTestUtil.h"

using Msgs = std::vector<std::string>;

namespace {
class JoypadClientTest : public JoypadTest {
 protected:
  void SetUp() override {
    JoypadTest::SetUp();
    OSSetManualClock(true);
    JoypadClientResetDefaults();
    // The recorder listens to its client only.
    JoypadUnsubscribe(&mRecorder);
    mClient = std::make_unique<JoypadClient>(&mOwner);
    mOwner.mUsers = &mUsers;
  }
  void TearDown() override {
    mClient.reset();
    OSSetManualClock(false);
    JoypadTest::TearDown();
  }

  // One frame of 1/60 s.
  void Tick(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      OSAdvanceClock(OS_TIMER_CLOCK / 60);
      JoypadClientPoll();
    }
  }
  void Down(int pad, JoypadButton b, JoypadAction a) {
    ButtonDownMsg m(JoypadGetUserFromPadNum(pad), b, a, pad);
    mClient->Handle(m, false);
  }
  void Up(int pad, JoypadButton b, JoypadAction a, LocalUser* user) {
    ButtonUpMsg m(user, b, a, pad);
    mClient->Handle(m, false);
  }

  MsgRecorder mOwner;
  std::unique_ptr<JoypadClient> mClient;
};
}  // namespace

TEST_F(JoypadClientTest, AHeldButtonRepeatsAfterTheHoldTimeThenAtTheRepeatTime) {
  EXPECT_EQ(mClient->HoldMs(), 500.0f);
  EXPECT_EQ(mClient->RepeatMs(), 100.0f);
  mClient->SetRepeatMask(0xF000);
  Down(0, kPadDDown, kActionNavDown);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 14 8 0 u0"}));
  std::vector<int> at;  // the frames of the repeats
  for (int f = 1; f <= 60; f++) {
    Tick();
    if (mOwner.Take().size() == 1) at.push_back(f);
  }
  // 500 ms is frame 30; then every 100 ms, each a frame late at most.
  ASSERT_GE(at.size(), 5u);
  ASSERT_LE(at.size(), 6u);
  EXPECT_GE(at[0], 30);
  EXPECT_LE(at[0], 31);
  for (size_t i = 1; i < at.size(); i++) {
    EXPECT_GE(at[i] - at[i - 1], 6);
    EXPECT_LE(at[i] - at[i - 1], 7);
  }
  Up(0, kPadDDown, kActionNavDown, mUsers.Local(0));
  mOwner.Take();
  Tick(60);
  EXPECT_TRUE(mOwner.Take().empty());
}

TEST_F(JoypadClientTest, RepeatsCarryTheButtonActionAndPadOfThePress) {
  mClient->SetRepeatMask(1 << kPadFaceBottom);
  Down(2, kPadFaceBottom, kActionConfirm);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 6 1 2 u2"}));
  Tick(31);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 6 1 2 u2"}));
  // A button outside the mask is forwarded but never repeats.
  Down(1, kPadFaceRight, kActionCancel);
  Tick(60);
  Msgs got = mOwner.Take();
  EXPECT_EQ(got.front(), "down 5 2 1 u1");
  EXPECT_EQ(std::count(got.begin(), got.end(), "down 5 2 1 u1"), 1);
}

TEST_F(JoypadClientTest, TheVirtualDpadTurnsLeftStickPressesIntoDpadPressesAndRepeatsThem) {
  mClient->SetVirtualDpad(true);
  mClient->SetRepeatMask(0xF000);
  Down(1, kPadLStickUp, 3);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 12 3 1 u1"}));
  Tick(31);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 12 3 1 u1"}));
  Up(1, kPadLStickUp, 3, mUsers.Local(1));
  EXPECT_EQ(mOwner.Take(), Msgs({"up 12 3 1 u1"}));
  Tick(30);
  EXPECT_TRUE(mOwner.Take().empty());
  // Without it the stick buttons pass as they are.
  mClient->SetVirtualDpad(false);
  Down(1, kPadLStickRight, 0);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 17 0 1 u1"}));
}

TEST_F(JoypadClientTest, ANavigationPressOnAnotherPadStopsTheRepeatingPad) {
  Remote(0);
  Remote(1);
  Settle();
  mClient->SetRepeatMask(0xF000);
  Down(0, kPadDDown, kActionNavDown);
  Tick(10);
  Down(1, kPadDUp, kActionNavUp);
  mOwner.Take();
  Tick(40);
  // Only pad 1 repeats.
  Msgs got = mOwner.Take();
  ASSERT_FALSE(got.empty());
  for (const std::string& m : got) EXPECT_EQ(m, "down 12 6 1 u1");
}

TEST_F(JoypadClientTest, AReleaseStopsOnlyTheRepeatOfItsOwnButton) {
  mClient->SetRepeatMask(0xF000);
  Down(0, kPadDLeft, kActionNavLeft);
  Up(0, kPadDRight, kActionNavRight, mUsers.Local(0));
  mOwner.Take();
  Tick(31);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 15 9 0 u0"}));
  // The next press on the pad restarts its repeat.
  Down(0, kPadDUp, kActionNavUp);
  mOwner.Take();
  Tick(29);
  EXPECT_TRUE(mOwner.Take().empty());
  Tick(2);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 12 6 0 u0"}));
}

TEST_F(JoypadClientTest, WithoutAUserAReleaseIsDroppedAndAPressStartsNoRepeat) {
  mClient->SetRepeatMask(0xF000);
  ButtonDownMsg down(nullptr, kPadDUp, kActionNavUp, 5);
  mClient->Handle(down, false);
  EXPECT_EQ(mOwner.Take(), Msgs({"down 12 6 5 u-"}));
  Up(5, kPadDUp, kActionNavUp, nullptr);
  EXPECT_TRUE(mOwner.Take().empty());
  Tick(60);
  EXPECT_TRUE(mOwner.Take().empty());
}

TEST_F(JoypadClientTest, OtherMessagesGoToTheOwnerAndItsAnswerComesBack) {
  JoypadConnectionMsg connect(mUsers.Local(0), true, 18);
  EXPECT_EQ(mClient->Handle(connect, false), DataNode(0));
  EXPECT_EQ(mOwner.Take(), Msgs({"connect 1 18 u0"}));
  mOwner.mAnswer = DataNode(7);
  EXPECT_EQ(mClient->Handle(connect, false), DataNode(7));
  // The joypad messages themselves are answered by the client.
  ButtonDownMsg down(mUsers.Local(0), kPadStart, 4, 0);
  EXPECT_EQ(mClient->Handle(down, false), DataNode(0));
  JoypadClient orphan(nullptr);
  EXPECT_EQ(orphan.Handle(connect, false).Type(), kDataUnhandled);
}

TEST_F(JoypadClientTest, TheJoypadPollReachesTheClientsOwner) {
  Remote(3);
  Settle();
  mOwner.Take();
  Press(3, WPAD_BUTTON_A);
  Frame();
  EXPECT_EQ(mOwner.Take(), Msgs({"down 6 1 3 u3"}));
  // A deleted client hears nothing more.
  mClient.reset();
  Press(3, 0);
  Frame();
  EXPECT_TRUE(mOwner.Take().empty());
}
