// The console back-end: raw buttons of each kind, attachments coming and going, USB instruments
// giving way to remotes, locks, a fifth controller, USB reports and their states, and the direct
// readers.
#include <gtest/gtest.h>

#include "platform/JoypadTestUtil.h"
#include "platform/UsbWii.h"
#include "sdk/vi/VI.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"

using Msgs = std::vector<std::string>;

TEST_F(JoypadTest, EachKindsRawButtonsBecomeTheEngineButtons) {
  struct Case {
    uint32_t type;
    uint16_t core;
    uint16_t ext;
    uint32_t want;
  } cases[] = {
      {WPAD_DEV_CORE, WPAD_BUTTON_LEFT, 0, 1u << kPadDLeft},
      {WPAD_DEV_CORE, WPAD_BUTTON_UP, 0, 1u << kPadDUp},
      {WPAD_DEV_CORE, WPAD_BUTTON_PLUS, 0, 1u << kPadStart},
      {WPAD_DEV_CORE, WPAD_BUTTON_2, 0, 1u << kPadFaceTop},
      {WPAD_DEV_CORE, WPAD_BUTTON_1, 0, 1u << kPadFaceLeft},
      {WPAD_DEV_CORE, WPAD_BUTTON_B, 0, 1u << kPadFaceRight},
      {WPAD_DEV_CORE, WPAD_BUTTON_A, 0, 1u << kPadFaceBottom},
      {WPAD_DEV_CORE, WPAD_BUTTON_MINUS, 0, 1u << kPadSelect},
      {WPAD_DEV_CORE, WPAD_BUTTON_HOME, 0, 1u << kPadR3},
      {WPAD_DEV_CORE, 1 << 5, 0, 0},  // bits without a button
      // A guitar's remote is held sideways; the attachment's frets, strum and tilt switch.
      {WPAD_DEV_GUITAR, WPAD_BUTTON_LEFT, 0, 1u << kPadDDown},
      {WPAD_DEV_GUITAR, WPAD_BUTTON_UP, 0, 1u << kPadDLeft},
      {WPAD_DEV_GUITAR, 0, 1 << 0, 1u << kPadDUp},
      {WPAD_DEV_GUITAR, 0, 1 << 4, 1u << kPadFaceBottom},
      {WPAD_DEV_GUITAR, 0, 1 << 13, 1u << kPadL2},
      {WPAD_DEV_GUITAR, 0, 1 << 15, 1u << kPadDRight},
      {WPAD_DEV_DRUM, WPAD_BUTTON_RIGHT, 0, 1u << kPadDDown},
      {WPAD_DEV_DRUM, WPAD_BUTTON_HOME, 0, 1u << kPadL3},
      {WPAD_DEV_DRUM, 0, 1 << 6, 1u << kPadFaceRight},
      {WPAD_DEV_DRUM, 0, 1 << 13, 1u << kPadL2},
      {WPAD_DEV_DRUM, 0, 1 << 0, 0},
  };
  for (const Case& c : cases) {
    WPADHostReset();
    Remote(0, c.type);
    Settle();
    Press(0, c.core, c.ext);
    Frame();
    // The guitar's whammy at rest presses nothing.
    EXPECT_EQ(Pad(0).mButtons, c.want) << c.type << " " << c.core << " " << c.ext;
    WPADHostDisconnect(0);
    Frame();
  }
}

TEST_F(JoypadTest, AUsbInstrumentsReportBitsAndHatBecomeTheEngineButtons) {
  struct Case {
    uint16_t raw;
    uint8_t hat;
    uint32_t want;
  } cases[] = {
      {1 << 0, 8, 1u << kPadFaceLeft},   {1 << 1, 8, 1u << kPadFaceBottom}, {1 << 4, 8, 1u << kPadL1},
      {1 << 9, 8, 1u << kPadStart},      {1 << 11, 8, 1u << kPadR3},        {1 << 12, 8, 0},
      {0, 8, 0},                         {0, 15, 0},  // centred
      {0, 0, 1u << kPadDUp},             {0, 2, 1u << kPadDRight},          {0, 4, 1u << kPadDDown},
      {0, 6, 1u << kPadDLeft},           {0, 1, (1u << kPadDUp) | (1u << kPadDRight)},
      {0, 5, (1u << kPadDDown) | (1u << kPadDLeft)},
  };
  uint32_t guitar = Usb(kUsbGuitar);
  Report(guitar, 0);
  Settle();
  for (const Case& c : cases) {
    Report(guitar, c.raw, c.hat);
    Frames(2);
    EXPECT_EQ(Pad(0).mButtons, c.want) << c.raw << " hat " << int(c.hat);
  }
  unsigned resets = VIGetDimmingResets();
  Report(guitar, 1 << 2);
  Frames(2);
  EXPECT_GT(VIGetDimmingResets(), resets);  // input keeps the screen from dimming
}

TEST_F(JoypadTest, APluggedInAttachmentReconnectsThePadAsItsKind) {
  Remote(2);
  Settle();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 18 u2"}));
  WPADHostConnect(2, WPAD_DEV_GUITAR);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 0 0 u2"}));
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 22 u2"}));
  EXPECT_EQ(WPADGetDataFormat(2), uint32_t(WPAD_FMT_GUITAR));
  // Its buttons are read again after 30 polls.
  Press(2, 0, 1 << 4);
  Frames(29);
  EXPECT_TRUE(mRecorder.Take().empty());
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 2 u2"}));
}

TEST_F(JoypadTest, TheGuitarsTiltAndWhammyBar) {
  Remote(0, WPAD_DEV_GUITAR);
  Settle();
  struct Case {
    int16_t accY;
    uint8_t whammy;
    bool tilted;
    float rx;
  } cases[] = {
      {0, 128, false, -127.0f / 127}, {-85, 164, true, 0.0f}, {-84, 200, false, 127.0f / 127},
      {-120, 255, true, 1.0f},
  };
  for (const Case& c : cases) {
    WPADHostState s;
    s.accY = c.accY;
    s.whammy = c.whammy;
    WPADHostSetState(0, s);
    Frame();
    EXPECT_EQ(bool(Pad(0).mButtons & (1u << kPadR1)), c.tilted) << c.accY;
    EXPECT_NEAR(Pad(0).mSticks[1][0], c.rx, 0.01f) << int(c.whammy);
  }
}

TEST_F(JoypadTest, AReadErrorWaitsThirtyPollsWithThePadStillConnected) {
  Remote(0);
  Settle();
  Press(0, WPAD_BUTTON_A);
  WPADHostInjectReadErrors(0, 1);
  Frames(31);  // the failed read, then 30 polls of waiting
  EXPECT_TRUE(Pad(0).mConnected);
  EXPECT_EQ(Pad(0).mButtons, 0u);
  Frame();
  EXPECT_EQ(Pad(0).mButtons, 1u << kPadFaceBottom);
}

TEST_F(JoypadTest, AUsbGuitarGivesPadZeroToTheRemoteOfChannelZeroAndTakesPadOneWithItsUser) {
  uint32_t guitar = Usb(kUsbGuitar);
  Report(guitar, 1 << 1);
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadUsbKind1);
  uint8_t out[8];
  ASSERT_TRUE(HIDHostLastOutput(guitar, out, nullptr));
  EXPECT_EQ(out[2], 1 << 0);  // its lights show pad 0
  mRecorder.Take();
  Remote(0);
  Frame();
  // The guitar serves pad 1 at once, held button and all, with pad 0's user.
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 1 u0", "connect 1 24 u0"}));
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 18 u1"}));
  EXPECT_EQ(Pad(0).mType, kJoypadWiiCore);
  EXPECT_EQ(Pad(1).mType, kJoypadUsbKind1);
  EXPECT_EQ(Pad(1).mUser, mUsers.Local(0));
  EXPECT_EQ(Pad(0).mUser, mUsers.Local(1));
  Frame();
  ASSERT_TRUE(HIDHostLastOutput(guitar, out, nullptr));
  EXPECT_EQ(out[2], 1 << 1);
}

TEST_F(JoypadTest, APadLockedAsARemoteAcceptsAnAttachmentButNotAUsbDrumKit) {
  for (int c = 0; c < 4; c++) Remote(c);
  Settle();
  LockWiiJoypad(0);
  mRecorder.Take();
  // An attachment on the locked remote: still a remote.
  WPADHostConnect(0, WPAD_DEV_GUITAR);
  Frames(2);
  EXPECT_TRUE(mRecorder.Take().empty());
  EXPECT_EQ(Pad(0).mType, kJoypadWiiCore);
  // Gone, with a USB drum kit the only controller that could take the pad: the lock refuses it.
  WPADHostDisconnect(0);
  uint32_t drums = Usb(kUsbDrums);
  Report(drums, 0);
  Settle();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 0 0 u0"}));
  EXPECT_FALSE(Pad(0).mConnected);
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  // Unlocked, the drums take it.
  UnlockAllWiiJoypads();
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 26 u0"}));
}

TEST_F(JoypadTest, AFifthControllerOverflowsUntilItsStartButtonSwitchesItOff) {
  for (int c = 0; c < 4; c++) Remote(c);
  Settle();
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  uint32_t drums = Usb(kUsbDrums);
  Report(drums, 0);
  Frames(3);
  EXPECT_TRUE(ThePlatformMgr.ControllerOverflow());
  // While it lasts the pads deliver only buttons 9 to 11.
  Settle();
  Press(1, WPAD_BUTTON_A | WPAD_BUTTON_PLUS | WPAD_BUTTON_HOME);
  Frame();
  EXPECT_EQ(Pad(1).mButtons, (1u << kPadStart) | (1u << kPadR3));
  Press(1, 0);
  // The drum kit's start button switches it off; the overflow ends at the next poll.
  Report(drums, 1 << 9);
  Frames(2);
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  uint8_t out[8];
  ASSERT_TRUE(HIDHostLastOutput(drums, out, nullptr));
  EXPECT_EQ(out[2], 0);  // its lights off
  Frames(40);
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  EXPECT_EQ(Pad(1).mButtons, 0u);
}

TEST_F(JoypadTest, HomeOnAnExtraRemoteShowsTheHomeUnavailableIcon) {
  uint32_t guitars[4];
  for (int i = 0; i < 4; i++) {
    guitars[i] = Usb(kUsbGuitar);
    Report(guitars[i], 0);
  }
  Settle();
  // Every pad is served: the remote is the extra controller.
  Remote(0);
  Frames(2);
  EXPECT_TRUE(ThePlatformMgr.ControllerOverflow());
  Press(0, WPAD_BUTTON_HOME);
  Frames(2);
  EXPECT_FALSE(ThePlatformMgr.GetHomeMenu()->BanIconActive());  // read only once it settled
  Settle();
  EXPECT_TRUE(ThePlatformMgr.GetHomeMenu()->BanIconActive());
  // HOME on a served guitar does not count.
  ThePlatformMgr.GetHomeMenu()->ActivateBanIcon(false);
  Press(0, 0);
  for (uint32_t g : guitars) Report(g, 1 << 11);
  Frames(3);
  EXPECT_FALSE(ThePlatformMgr.GetHomeMenu()->BanIconActive());
}

TEST_F(JoypadTest, ADisableRequestSwitchesThePadsRemoteOff) {
  Remote(3);
  Settle();
  mRecorder.Take();
  DisableWiiJoypad(3);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 0 0 u3"}));
  EXPECT_TRUE(WPADHostSwitchedOff(3));
  // Using the remote again brings it back.
  Press(3, WPAD_BUTTON_A);
  Frames(3);
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 18 u3"}));
}

TEST_F(JoypadTest, UsbReportsGoThroughTheirStatesAndShortOnesAreRefused) {
  uint32_t guitar = Usb(kUsbGuitar);
  Frame();  // attached: the report protocol is asked for
  EXPECT_EQ(HIDHostProtocol(guitar), 0);
  EXPECT_FALSE(Pad(0).mConnected);
  Report(guitar, 1 << 1, 8, {127, 127, 200, 127});
  Settle();
  EXPECT_EQ(Pad(0).mButtons, 1u << kPadFaceBottom);
  EXPECT_NEAR(Pad(0).mSticks[1][0], 73.0f / 127, 1e-5f);
  {
    NoticeCatcher notices;
    uint8_t shortReport[10] = {1 << 2, 0, 8, 127, 127, 127, 127, 0, 0, 0};
    HIDHostSetReport(guitar, shortReport, sizeof(shortReport));
    Frames(3);
    EXPECT_EQ(Pad(0).mButtons, 1u << kPadFaceBottom);  // the last full report stands
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_TRUE(notices.Saw("shorter"));
  }
  // A read error other than the device going keeps the last values and reads again.
  HIDHostInjectReadError(guitar, -9);
  Report(guitar, 1 << 2);
  Frames(4);
  EXPECT_EQ(Pad(0).mButtons, 1u << kPadFaceRight);
  // The whammy bar at rest reads fully released.
  Report(guitar, 0);
  Frames(2);
  EXPECT_EQ(Pad(0).mSticks[1][0], -1.0f);
  HIDHostDetach(guitar);
  Frames(2);
  EXPECT_FALSE(Pad(0).mConnected);
}

TEST_F(JoypadTest, ABusyUsbLibraryIsAskedAgain) {
  HIDHostInjectBusy(3);
  uint32_t drums = Usb(kUsbDrums);
  Report(drums, 1 << 1, 8, {127, 127, 127, 127}, {10, 20, 255, 0});
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadUsbKind3);
  EXPECT_EQ(Pad(0).mButtons, 1u << kPadFaceBottom);
  // Raw pressures land on buttons 4 to 7.
  EXPECT_FLOAT_EQ(Pad(0).mPressures[6], 1.0f);
  EXPECT_FLOAT_EQ(Pad(0).mPressures[4], 10.0f / 255);
  EXPECT_EQ(Pad(0).mPressures[0], 0.0f);
}

TEST_F(JoypadTest, OnlyTheInstrumentMakersDevicesAreInstruments) {
  struct Case {
    uint16_t vid, pid;
    int kind;
  } cases[] = {
      {kTestVendor, 4, 1},       {kTestVendor, 0x3000, 1}, {kTestVendor, 0x300F, 1}, {kTestVendor, 0x3010, 2},
      {kTestVendor, 0x30FF, 2},  {kTestVendor, 5, 3},      {kTestVendor, 0x3100, 3}, {kTestVendor, 0x3110, 4},
      {kTestVendor, 0x31FF, 4},  {kTestVendor, 0x3200, 0}, {kTestVendor, 6, 0},      {0x1234, 0x3000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UsbInstrumentKind(c.vid, c.pid, kTestVendor), c.kind) << c.pid;
  HIDHostAttach(0x1234, 0x3000);
  Settle();
  EXPECT_FALSE(Pad(0).mConnected);
}

TEST_F(JoypadTest, TheSensorGuitarsModeGoesOutInItsOutputReport) {
  uint32_t guitar = Usb(kUsbQuorvin);
  Report(guitar, 0);
  Settle();
  EXPECT_TRUE(JoypadIsQuorvinGuitar(0));
  struct Case {
    int mode;
    uint8_t sent;
  } cases[] = {{0, 255}, {1, 64}, {7, 1}};
  for (const Case& c : cases) {
    JoypadSetQuorvinMode(0, c.mode);
    Frame();
    uint8_t out[8];
    uint8_t type = 0;
    ASSERT_TRUE(HIDHostLastOutput(guitar, out, &type));
    EXPECT_EQ(type, HID_REPORT_OUTPUT);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[3], c.sent) << c.mode;
  }
}

TEST_F(JoypadTest, DirectReadersAndThePointer) {
  EXPECT_EQ(JoypadPollWiiRemotes(), 0);
  kPadInfo info{};
  getKpadsInfo(info, 0);
  EXPECT_EQ(info.x, -400.0f);
  EXPECT_EQ(info.error, -4);
  Remote(1);
  Remote(2);
  Press(2, WPAD_BUTTON_A);
  EXPECT_EQ(JoypadPollWiiRemotes(), 1);
  Press(1, WPAD_BUTTON_HOME | WPAD_BUTTON_B);
  EXPECT_EQ(JoypadPollWiiRemotes(), 14);
  Settle();
  WPADHostState s = WPADHostGetState(1);
  s.pointerX = 0.5f;
  WPADHostSetState(1, s);
  getKpadsInfo(info, 1);
  EXPECT_EQ(info.x, 160.0f);
  EXPECT_EQ(info.held, uint32_t(WPAD_BUTTON_HOME | WPAD_BUTTON_B));
  JoypadWiiEnableDPD(false);
  for (int c = 0; c < 4; c++) EXPECT_FALSE(KPADHostDPDEnabled(c));
  s.pointerX = -0.5f;
  WPADHostSetState(1, s);
  getKpadsInfo(info, 1);
  EXPECT_EQ(info.x, 160.0f);  // the pointer holds still while sensing is off
  JoypadWiiEnableDPD(true);
  EXPECT_TRUE(KPADHostDPDEnabled(3));
  EXPECT_EQ(USBPoll(1), -1);
}

TEST_F(JoypadTest, ResettingGivesTheFirstFourLocalUsersPadsZeroToThree) {
  JoypadSwapPads(0, 3);
  EXPECT_EQ(JoypadGetUserFromPadNum(0), mUsers.Local(3));
  RunShape("{joypad_reset}");
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(JoypadGetUserFromPadNum(p), mUsers.Local(p));
    EXPECT_EQ(mUsers.Local(p)->GetPadNum(), p);
  }
  for (int p = 4; p < 8; p++) EXPECT_EQ(JoypadGetUserFromPadNum(p), nullptr);
  EXPECT_EQ(JoypadGetUserFromPadNum(8), nullptr);
  EXPECT_EQ(WPADHostAutoSleepTime(), 15);
}
