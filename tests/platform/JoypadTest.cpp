// The pad records and their messages: connections, edges, meanings, stick buttons, cancelled
// d-pad directions, drum cymbals, controller types and the script functions.
#include <gtest/gtest.h>

#include "platform/JoypadTestUtil.h"
#include "script/ScriptRun.h"
#include "support/NoticeCatcher.h"

using Msgs = std::vector<std::string>;

TEST_F(JoypadTest, ARemoteConnectsAndItsButtonsReachSubscribersWithTheirMeanings) {
  Remote(0);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 18 u0"}));
  // Buttons are read only after the connection has settled.
  Press(0, WPAD_BUTTON_A);
  Frame();
  EXPECT_TRUE(mRecorder.Take().empty());
  Settle();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 0 u0"}));
  Press(0, WPAD_BUTTON_A | WPAD_BUTTON_PLUS);
  Frame();
  Press(0, WPAD_BUTTON_PLUS);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 11 4 0 u0", "up 6 1 0 u0"}));
  EXPECT_EQ(Pad(0).mButtons, 1u << kPadStart);
  EXPECT_EQ(JoypadControllerTypePadNum(0), Symbol("remote"));
  // Gone with a button held: its release (no type, no meaning) and then the disconnection.
  WPADHostDisconnect(0);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"up 11 0 0 u0", "connect 0 0 u0"}));
  EXPECT_FALSE(Pad(0).mConnected);
  EXPECT_EQ(Pad(0).mType, 0);
  EXPECT_EQ(JoypadControllerTypePadNum(0), Symbol("none"));
}

TEST_F(JoypadTest, OppositeDpadDirectionsCancelAndIgnoredButtonsAreCleared) {
  Remote(0);
  Remote(1, WPAD_DEV_GUITAR);
  Settle();
  mRecorder.Take();
  Press(0, WPAD_BUTTON_UP | WPAD_BUTTON_DOWN);
  Frame();
  EXPECT_TRUE(mRecorder.Take().empty());
  Press(0, WPAD_BUTTON_UP | WPAD_BUTTON_DOWN | WPAD_BUTTON_LEFT | WPAD_BUTTON_RIGHT | WPAD_BUTTON_B);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 5 2 0 u0"}));
  // The guitar's configuration ignores button 8 (minus); its other buttons pass.
  Press(1, WPAD_BUTTON_MINUS | WPAD_BUTTON_A);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 1 u1"}));
}

TEST_F(JoypadTest, ADrumKitsCymbalHitSendsNoDpadUpOrDownWhileItsOtherButtonsGo) {
  Remote(0, WPAD_DEV_DRUM);
  Settle();
  mRecorder.Take();
  // Core bit 0 is d-pad up on the drums' remote; attachment bits 7 and 5 are buttons 3 and 4.
  Press(0, 1 << 0, (1 << 7) | (1 << 5));
  Frame();
  // 3 or 4 held adds 10; 3 is the cymbal mask.
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 3 0 0 u0", "down 4 0 0 u0", "down 10 0 0 u0"}));
  EXPECT_TRUE(Pad(0).mHasYellowCymbal);
  EXPECT_FALSE(Pad(0).mHasGreenCymbal);
  EXPECT_FALSE(Pad(0).mHasBlueCymbal);
  // Without the cymbal the same d-pad press is sent, and the cymbal flag stays.
  Press(0, 0);
  Frame();
  mRecorder.Take();
  Press(0, 1 << 0);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 12 6 0 u0"}));
  EXPECT_TRUE(Pad(0).mHasYellowCymbal);
}

TEST_F(JoypadTest, SticksBecomeStickButtonsPastTheThresholdWherePadsHaveSticks) {
  struct Case {
    std::vector<uint8_t> analog;  // left x, y, right x, y; 127 at rest (the right x byte at
                                  // 127 is a guitar's whammy at rest: fully left)
    uint32_t buttons;
  } cases[] = {
      {{127, 127, 128, 127}, 0},
      {{191, 127, 128, 127}, 1u << kPadLStickRight},
      {{63, 127, 128, 127}, 1u << kPadLStickLeft},
      {{127, 191, 128, 127}, 1u << kPadLStickDown},  // a positive y is down
      {{127, 63, 128, 127}, 1u << kPadLStickUp},
      {{127, 127, 254, 0}, (1u << kPadRStickRight) | (1u << kPadRStickUp)},
      {{127, 127, 127, 127}, 1u << kPadRStickLeft},
      {{180, 127, 128, 127}, 0},  // 53 of 127 is not past half
  };
  uint32_t pad = Usb(kUsbStickpad);
  uint32_t drums = Usb(kUsbDrums);
  Report(pad, 0);
  Report(drums, 0);
  Settle();
  ASSERT_EQ(Pad(0).mType, kJoypadUsbKind4);
  ASSERT_EQ(Pad(1).mType, kJoypadUsbKind3);
  for (const Case& c : cases) {
    Report(pad, 0, 8, c.analog);
    Report(drums, 0, 8, c.analog);
    Frames(2);
    EXPECT_EQ(Pad(0).mButtons, c.buttons) << int(c.analog[0]) << " " << int(c.analog[1]);
    EXPECT_FLOAT_EQ(Pad(0).mSticks[0][0], (int(c.analog[0]) - 127) / 127.0f);
    // The drum kit has no sticks: they stay at rest and press nothing.
    EXPECT_EQ(Pad(1).mSticks[0][0], 0.0f);
    EXPECT_EQ(Pad(1).mButtons, 0u);
  }
}

TEST_F(JoypadTest, AStickExactlyAtTheThresholdPressesNothing) {
  TearDown();
  std::string config = kTestJoypadConfig;
  config.replace(config.find("(threshold 0.5)"), 15, "(threshold 1.0)");
  Start(config);
  uint32_t pad = Usb(kUsbStickpad);
  Report(pad, 0, 8, {254, 127, 128, 127});
  Settle();
  EXPECT_EQ(Pad(0).mSticks[0][0], 1.0f);
  EXPECT_EQ(Pad(0).mButtons, 0u);
}

TEST_F(JoypadTest, APadNoRuleRecognisesIsUnknownAndTakesTheUnknownMeanings) {
  TearDown();
  std::string config = kTestJoypadConfig;
  config.erase(config.find("(stickpad (detect"), std::string("(stickpad (detect (type 27)) (has_analog_sticks 1) (is_quorvin_guitar 0) (lefty_flip 0))").size());
  Start(config);
  uint32_t pad = Usb(kUsbStickpad);
  Report(pad, 0);
  Settle();
  EXPECT_EQ(JoypadControllerTypePadNum(0), Symbol("unknown"));
  EXPECT_EQ(Pad(0).mControllerType, Symbol());  // no detection succeeded
  mRecorder.Take();
  Report(pad, 1 << 1);  // raw bit 1 is button 6
  Frames(2);
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 0 u0"}));
}

TEST_F(JoypadTest, PollingForAButtonGivesEveryPadsPressesAndSendsNothing) {
  Remote(0);
  Remote(2);
  Settle();
  mRecorder.Take();
  Press(0, WPAD_BUTTON_A);
  Press(2, WPAD_BUTTON_B);
  EXPECT_EQ(JoypadPollForButton(-1), (1u << kPadFaceBottom) | (1u << kPadFaceRight));
  EXPECT_TRUE(mRecorder.Take().empty());
  Press(0, WPAD_BUTTON_2);
  Press(2, WPAD_BUTTON_1);
  EXPECT_EQ(JoypadPollForButton(2), 1u << kPadFaceLeft);
  // Messages flow again afterwards.
  Press(0, 0);
  Frame();
  EXPECT_FALSE(mRecorder.Take().empty());
}

TEST_F(JoypadTest, DetectionRulesReadTheRecord) {
  TearDown();
  Start(R"((joypad (threshold 0.5) (hold_ms 500.0) (repeat_ms 100.0)
     (controllers
        (none (detect (type 0)) (has_analog_sticks 0))
        (unknown (detect (type -1)) (has_analog_sticks 0))
        (held_start (detect (type 18) (button 11)) (has_analog_sticks 0))
        (pushed (detect (or (right (stick 0 X 1.0)) (down (stick 1 Y -1.0)))) (has_analog_sticks 0))
        (half_trigger (detect (trigger 1 0.5)) (has_analog_sticks 0))
        (odd (detect (type 19) (whatever 3)) (has_analog_sticks 0)))
     (button_meanings (none) (held_start (11 1) (6 2) (6 3)))))");
  struct Case {
    JoypadType type;
    uint32_t buttons;
    float lx, ry, tr;
    const char* want;
  } cases[] = {
      {18, 1u << 11, 0, 0, 0, "held_start"},
      {18, 0, 0, 0, 0, "unknown"},
      {18, 0, 1.0f, 0, 0, "pushed"},
      {20, 0, 0, -1.0f, 0, "pushed"},
      {20, 0, 0.99f, 0, 0, "unknown"},  // exact values only
      {21, 0, 0, 0, 0.5f, "half_trigger"},
      {19, 0, 0, 0, 0, "odd"},  // a rule of any other head holds
  };
  JoypadData& d = Pad(5);
  for (const Case& c : cases) {
    d = JoypadData();
    d.mConnected = true;
    d.mType = c.type;
    d.mButtons = c.buttons;
    d.mSticks[0][0] = c.lx;
    d.mSticks[1][1] = c.ry;
    d.mTriggers[1] = c.tr;
    EXPECT_EQ(JoypadControllerTypePadNum(5), Symbol(c.want)) << c.want;
  }
  d.mConnected = false;
  EXPECT_EQ(JoypadControllerTypePadNum(5), Symbol("none"));
  EXPECT_EQ(JoypadControllerTypePadNum(-1), Symbol("none"));
  // Meanings: the first pair of a button; the first button of a meaning.
  EXPECT_EQ(ButtonToAction(kPadFaceBottom, "held_start"), 2);
  EXPECT_EQ(ButtonToAction(kPadFaceBottom, "pushed"), 0);
  EXPECT_EQ(ButtonToAction(kPadStart, "none"), 0);
  d.mControllerType = "held_start";
  EXPECT_EQ(JoypadActionToButton(5, 3), kPadFaceBottom);
  EXPECT_EQ(JoypadActionToButton(5, 7), kPadNumButtons);
}

TEST_F(JoypadTest, AnalogValuesFallIntoBuckets) {
  struct Case {
    float v;
    int bucket;
  } cases[] = {{0.0f, 0}, {0.1f, 0}, {0.2f, 6}, {0.4f, 5}, {0.5f, 4}, {0.7f, 3}, {0.8f, 2}, {0.95f, 1}};
  for (const Case& c : cases) EXPECT_EQ(JoypadData::FloatToBucket(c.v), c.bucket) << c.v;
  JoypadData d;
  d.mSticks[1][0] = -0.2f;  // a negative value counts from the other end
  d.mPressures[5] = 0.95f;
  EXPECT_EQ(d.GetVelocityBucket("RX"), 2);
  EXPECT_EQ(d.GetPressureBucket(kPadFaceRight), 1);
  EXPECT_EQ(d.GetAxis("nonsense"), 0.0f);
}

TEST_F(JoypadTest, ScriptFunctionsAnswerSafelyForPadsOutOfRange) {
  Remote(1);
  Settle();
  Press(1, WPAD_BUTTON_A);
  Frame();
  struct Case {
    const char* script;
    const char* want;
    bool notice;
  } cases[] = {
      {"{joypad_is_button_down 1 6}", "1", false},
      {"{joypad_is_button_down 1 5}", "0", false},
      {"{joypad_is_button_down 1 40}", "0", false},
      {"{joypad_is_button_down 1 -3}", "0", false},
      {"{joypad_is_button_down 9 6}", "0", true},
      {"{joypad_is_button_down -1 6}", "0", false},  // a user without a pad
      {"{joypad_is_connected_padnum 1}", "1", false},
      {"{joypad_is_connected_padnum 12}", "0", true},
      {"{joypad_controller_type_padnum 1}", "'remote'", false},
      {"{joypad_controller_type_padnum 100}", "'none'", true},
      {"{joypad_vibrate 1}", "1", false},
      {"{joypad_vibrate -5}", "0", true},
      {"{joypad_set_vibrate 8 0}", "0", true},
      {"{joypad_is_quorvin_guitar 1}", "0", false},
      {"{joypad_is_quorvin_guitar 2147483647}", "0", true},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    EXPECT_EQ(RunShape(c.script), c.want) << c.script;
    EXPECT_EQ(notices.Count() > 0, c.notice) << c.script;
  }
  EXPECT_EQ(RunShape("{joypad_set_vibrate 1 0}"), "1");
  EXPECT_FALSE(JoypadVibrate(1));
}
