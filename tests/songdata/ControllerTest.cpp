// Controllers from synthetic joypad messages: guitar strums, frets, solo taps, tilt and whammy;
// the drum kit's lane map for left-handed players, cymbal rules and velocities; the gamepad as a
// guitar; the choice of controller by type; malformed messages; and the two tilt filters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/System.h"
#include "platform/User.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/GuitarController.h"
#include "songdata/JoypadController.h"
#include "songdata/JoypadGuitarController.h"
#include "songdata/MercurySwitchFilter.h"
#include "songdata/SongDataTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

using Events = std::vector<std::string>;

namespace {
// Pad types by kind: 22 a guitar whose whammy is the right stick, 24 a guitar with a tilt axis and
// the whammy on the left stick, 23 a drum kit, 18 a remote.
const char* kControllerConfig = R"(
(joypad
   (controllers
      (none (detect (type 0)))
      (guitar (detect (type 22)) (traditional_whammy_val 1))
      (axis_guitar (detect (type 24)) (xbox_mercury_switch 1) (ly_whammy 1))
      (drum (detect (type 23)) (pad_shift_button 10) (cymbal_shift_button 3))
      (remote (detect (type 18))))
   (button_meanings (none)))
(beatmatcher
   (controllers
      (beatmatch_controller_mapping
         (guitar guitar) (axis_guitar guitar) (drum joypad) (axis_drum joypad) (remote joypad_guitar)
         (flat_remote joypad_guitar) (keyboard none)))
   (controller
      (guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4)) (controller_style cv_wii) (force_mercury 8) (shift_button 0))
      (axis_guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4)) (controller_style ro_xbox) (strum_buttons 20 21))
      (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4)) (force_mercury 8)
         (velocity_pressures (1 5) (2 4) (3 7) (4 6)))
      (axis_drum (slots (2 0) (5 1) (4 2) (7 3) (6 4)) (velocity_axes (1 LX)))
      (remote (slots (6 0) (5 1) (4 2) (7 3)) (force_mercury 11))
      (flat_remote (slots (6 0) (5 1)) (dpad_for_navigation 0))
      (keyboard (slots))))
)";

// One line per call, e.g. "swing 2 strum up", "tap 3", "nonstrum 1 down", "mercury 1.00".
class ControllerRecordingSink : public BeatMatchControllerSink {
 public:
  bool Swing(int slot, bool strum, bool up, bool solo) override {
    if (solo) {
      mEvents.push_back(MakeString("tap %d", slot));
      return mTakeTaps;
    }
    mEvents.push_back(MakeString("swing %d %s%s", slot, strum ? "strum" : "hit", strum ? (up ? " up" : " down") : ""));
    return true;
  }
  void ReleaseSwing() override { mEvents.push_back("release"); }
  void NonStrumSwing(int slot, bool down) override {
    mEvents.push_back(MakeString("nonstrum %d %s", slot, down ? "down" : "up"));
  }
  void MercurySwitch(float raw) override { mEvents.push_back(MakeString("mercury %.2f", raw)); }
  void ForceMercurySwitch(bool on) override { mEvents.push_back(on ? "force on" : "force off"); }
  void ChangeTrack(int direction) override { mEvents.push_back(MakeString("track %d", direction)); }
  void FretButtonDown(int slot) override { mEvents.push_back(MakeString("down %d", slot)); }
  void FretButtonUp(int slot) override { mEvents.push_back(MakeString("up %d", slot)); }
  void SetController(BeatMatchController* c) override {
    mEvents.push_back(MakeString("controller %s", c ? c->ClassName().Str() : "none"));
  }
  Events Take() {
    Events e;
    e.swap(mEvents);
    return e;
  }
  Events mEvents;
  bool mTakeTaps = true;
};

class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    JoypadInitCommon(SystemConfig("joypad"));
    AssociateUserAndPad(&mUser, 0);
    AssociateUserAndPad(&mOther, 1);
    Plug(0, 22);
    Plug(1, 22);
  }
  void TearDown() override {
    mController.reset();
    JoypadTerminateCommon();
  }

  void Plug(int pad, int kind) {
    JoypadData& d = *JoypadGetPadData(pad);
    d.mConnected = true;
    d.mType = kind;
  }
  JoypadData& Pad() { return *JoypadGetPadData(0); }
  // The pad's held buttons, as the joypad poll leaves them before it sends its messages.
  void Hold(std::initializer_list<int> buttons, std::initializer_list<int> newly = {}) {
    Pad().mButtons = 0;
    for (int b : buttons) Pad().mButtons |= 1u << b;
    Pad().mNewPressed = 0;
    for (int b : newly) Pad().mNewPressed |= 1u << b;
  }

  // A controller of the settings "beatmatcher" "controller" type.
  void Make(const char* type, bool lefty = false, bool disabled = false) {
    mController.reset(NewController(&mUser, SystemConfig("beatmatcher", "controller", type), &mSink, disabled, lefty));
    mSink.Take();
  }
  void Down(int button, LocalUser* user = nullptr) {
    mController->Handle(ButtonDownMsg(user ? user : &mUser, JoypadButton(button), 0, 0), true);
  }
  void Up(int button, LocalUser* user = nullptr) {
    mController->Handle(ButtonUpMsg(user ? user : &mUser, JoypadButton(button), 0, 0), true);
  }

  ScopedConfig mConfig{kControllerConfig};
  LocalUser mUser, mOther;
  ControllerRecordingSink mSink;
  std::unique_ptr<BeatMatchController> mController;
};

constexpr int kGreen = 6, kRed = 5, kYellow = 4, kBlue = 7, kOrange = 2;
constexpr int kStrumDown = kPadDUp, kStrumUp = kPadDDown;
}  // namespace

TEST_F(ControllerTest, GuitarStrumsAndFrets) {
  Make("guitar");
  Down(kStrumDown);  // no fret held
  Up(kStrumDown);
  Down(kGreen);
  Down(kRed);
  Down(kStrumUp);
  Up(kRed);  // green still held: a pull-off to it
  Up(kGreen);  // nothing left held: no pull-off
  EXPECT_EQ(mSink.Take(), Events({"swing -1 strum down", "release", "down 0", "nonstrum 0 down", "down 1",
                                  "nonstrum 1 down", "swing 1 strum up", "up 1", "nonstrum 0 up", "up 0"}));
  EXPECT_EQ(mController->GetFretButtons(), 0);
  // A left-handed player's strum bar runs the other way.
  Make("guitar", true);
  Down(kStrumDown);
  EXPECT_EQ(mSink.Take(), Events({"swing -1 strum up"}));
}

TEST_F(ControllerTest, GuitarSoloTapsWhileShifted) {
  Make("guitar");
  Hold({0});  // the shift button
  Down(kYellow);
  // Not taken as a tap: then it may be a hammer-on.
  mSink.mTakeTaps = false;
  Down(kBlue);
  Hold({});
  Down(kOrange);
  EXPECT_EQ(mSink.Take(), Events({"down 2", "tap 2", "down 3", "tap 3", "nonstrum 3 down", "down 4", "nonstrum 4 down"}));
  mController->SetAutoSoloButtons(true);
  EXPECT_TRUE(mController->IsShifted());
}

TEST_F(ControllerTest, GuitarTiltWhammyAndForcedTilt) {
  Make("guitar");
  Down(kPadR1);  // the guitar tilted up
  Up(kPadR1);
  Down(8);
  Up(8);
  EXPECT_EQ(mSink.Take(), Events({"mercury 1.00", "mercury 0.00", "force on", "force off"}));
  // The right stick from -1 at rest to 1 pressed all the way.
  struct {
    float rx, whammy;
  } cases[] = {{-1, 0}, {0, -0.5f}, {1, -1}, {-1.2f, 0}};
  for (auto c : cases) {
    Pad().mSticks[1][0] = c.rx;
    EXPECT_FLOAT_EQ(mController->GetWhammyBar(), c.whammy) << c.rx;
  }
  // This guitar has no tilt axis: the poll reads nothing.
  mController->Poll();
  EXPECT_TRUE(mSink.Take().empty());

  Plug(0, 24);
  Make("axis_guitar");
  Pad().mSticks[1][1] = -0.75f;
  Pad().mSticks[0][1] = -0.4f;
  mController->Poll();
  EXPECT_FLOAT_EQ(mController->GetWhammyBar(), -0.4f);
  Pad().mSticks[0][1] = 0.3f;
  EXPECT_FLOAT_EQ(mController->GetWhammyBar(), 0);
  // Its style reports tilt through no button, and its strum buttons come from its settings.
  Down(kPadR1);
  Down(21);
  EXPECT_EQ(mSink.Take(), Events({"mercury 0.75", "swing -1 strum up"}));
}

TEST_F(ControllerTest, OnlyItsOwnUsersMessagesAndOnlyWhileEnabled) {
  Make("guitar");
  Down(kGreen, &mOther);
  EXPECT_TRUE(mSink.Take().empty());
  Down(kGreen);
  Down(kRed);
  mController->Disable(true);
  Down(kYellow);
  EXPECT_EQ(mSink.Take(), Events({"down 0", "nonstrum 0 down", "down 1", "nonstrum 1 down", "up 0", "up 1"}));
  // Enabled again it catches up with the pad: yellow held meanwhile, the tilt off.
  Hold({kYellow});
  mController->Disable(false);
  EXPECT_EQ(mSink.Take(), Events({"down 2", "force off", "mercury 0.00"}));
  EXPECT_EQ(mController->GetFretButtons(), 4);
  // Made enabled, it reads the pad at once.
  Hold({kGreen, 8});
  Make("guitar");
  EXPECT_EQ(mController->GetFretButtons(), 1);
  Make("guitar", false, true);
  EXPECT_EQ(mController->GetFretButtons(), 0);
}

TEST_F(ControllerTest, MalformedMessagesGiveANoticeAndAreIgnored) {
  Make("guitar");
  struct {
    const char* text;
    bool user;  // element 2 becomes the controller's user
  } cases[] = {
      {"(0 button_down)", false},
      {"(0 button_down 0 6 0 0)", false},  // no user object
      {"(0 button_up 0 6 0)", true},       // no pad
      {"(0 button_down 0 green 0 0)", true},
      {"(0 button_down 0 1.5 0 0)", true},
      {"(0 button_up 0 6 0 pad)", true},
  };
  for (auto c : cases) {
    NoticeCatcher notices;
    DataArrayPtr m = Array(c.text);
    if (c.user) m->Node(2) = DataNode(static_cast<Cvn::Object*>(&mUser));
    DataNode r = mController->Handle(m.Ptr(), true);
    EXPECT_EQ(r.Type(), kDataInt);
    EXPECT_EQ(notices.Count(), 1) << c.text;
    EXPECT_TRUE(notices.Saw("GuitarController: a button_")) << c.text << ": " << notices.Last();
  }
  {
    NoticeCatcher notices;
    Down(kPadNumButtons);
    EXPECT_EQ(notices.Count(), 1);
  }
  // A well-formed message of another user is not a fault.
  NoticeCatcher notices;
  Down(kGreen, &mOther);
  EXPECT_EQ(notices.Count(), 0);
  EXPECT_TRUE(mSink.Take().empty());
  // Other messages stay unhandled.
  EXPECT_EQ(mController->Handle(Array("(0 joypad_connect 0 1 22)").Ptr(), false).Type(), kDataUnhandled);
}

TEST_F(ControllerTest, ControllersByTheKindOfTheirType) {
  struct {
    const char* type;
    const char* made;
  } cases[] = {{"guitar", "controller GuitarController"},
               {"drum", "controller JoypadController"},
               {"remote", "controller JoypadGuitarController"},
               {"keyboard", "controller none"}};
  Plug(0, 23);
  for (auto c : cases) {
    ControllerRecordingSink sink;
    std::unique_ptr<BeatMatchController> made(
        NewController(&mUser, SystemConfig("beatmatcher", "controller", c.type), &sink, true, false));
    EXPECT_EQ(sink.Take(), Events({c.made})) << c.type;
  }
  NoticeCatcher notices;
  ControllerRecordingSink sink;
  EXPECT_EQ(NewController(&mUser, nullptr, &sink, false, false), nullptr);
  EXPECT_EQ(sink.Take(), Events({"controller none"}));
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ControllerTest, LeftHandedDrumLanes) {
  // The kit's buttons: kick 2, red 5, yellow 4, blue 7, green 6; cymbal shift 3.
  struct {
    bool lefty, drum;
    std::initializer_list<int> held;
    int button, lane;
  } cases[] = {
      {false, true, {}, kBlue, 3},       {true, true, {}, kBlue, 2},    {true, false, {}, kBlue, 1},
      {true, true, {}, kRed, 4},         {true, true, {}, 2, 0},        {true, false, {}, 2, 4},
      {true, true, {}, kGreen, 1},       {true, true, {3}, kGreen, 4},  {false, true, {}, kGreen, 4},
  };
  Plug(0, 23);
  for (auto c : cases) {
    Make("drum", c.lefty);
    mController->SetDrum(c.drum);
    Hold(c.held);
    Down(c.button);
    EXPECT_EQ(mSink.Take(), Events({MakeString("swing %d hit", c.lane)}))
        << c.lefty << c.drum << " button " << c.button;
  }
  // A drum hit sends no fret press; its release is a fret release of its lane.
  Make("drum", true);
  mController->SetDrum(true);
  Up(kBlue);
  EXPECT_EQ(mSink.Take(), Events({"up 2"}));
  EXPECT_EQ(mController->SlotToButton(2), JoypadButton(kBlue));
}

TEST_F(ControllerTest, ShiftButtonsOfALeftHandedKit) {
  Plug(0, 23);
  Make("drum", true);
  mController->SetDrum(true);
  // Alone, with the button of the player's green held (the green cymbal while the cymbal shift is
  // held, else the red pad), the cymbal shift strikes green and the pad shift red.
  Hold({kGreen, 3}, {3});
  Down(3);
  Hold({kRed, 10}, {10});
  Down(10);
  // With a lane newly pressed in the same frame a shift button is just a button.
  Hold({kRed, 3, kYellow}, {3, kYellow});
  Down(3);
  // Not held: nothing.
  Hold({3}, {3});
  Down(3);
  EXPECT_EQ(mSink.Take(), Events({"swing 4 hit", "swing 1 hit"}));
  // Green with both shifts and no d-pad or other pad held strikes red as well.
  Hold({kGreen, 3, 10});
  Down(kGreen);
  Hold({kGreen, 3, 10, kYellow});
  Down(kGreen);
  EXPECT_EQ(mSink.Take(), Events({"swing 4 hit", "swing 1 hit", "swing 4 hit"}));
}

TEST_F(ControllerTest, CymbalsAndDrumSounds) {
  Plug(0, 23);
  // Cymbal shift 3, pad shift 10, d-pad up 12 (yellow) and down 14 (blue).
  struct {
    std::initializer_list<int> held;
    bool yellow, blue, green;
  } cases[] = {
      {{}, false, false, false},          {{3}, true, true, true},           {{3, 10}, false, false, true},
      {{3, 10, 12}, true, false, false},  {{3, 10, 14}, false, true, false}, {{10, 12}, false, false, false},
  };
  Make("drum");
  JoypadController* drums = static_cast<JoypadController*>(mController.get());
  for (auto& c : cases) {
    Hold(c.held);
    EXPECT_EQ(drums->IsCymbal(2), c.yellow);
    EXPECT_EQ(drums->IsCymbal(3), c.blue);
    EXPECT_EQ(drums->IsCymbal(4), c.green);
    EXPECT_FALSE(drums->IsCymbal(0));
    EXPECT_FALSE(drums->IsCymbal(1));
  }
  // The sound of a hit: a kit that reports its cymbals is heard by the shift buttons, one that
  // does not by the player's alternate mapping.
  Pad().mHasYellowCymbal = Pad().mHasGreenCymbal = true;
  Hold({3, 10, 12});
  EXPECT_EQ(drums->GetVirtualSlot(2), 5);
  EXPECT_EQ(drums->GetVirtualSlot(3), 3);
  EXPECT_EQ(drums->GetVirtualSlot(4), 8);
  EXPECT_EQ(drums->GetVirtualSlot(1), 1);
  Hold({3});
  EXPECT_EQ(drums->GetVirtualSlot(3), 7);
  EXPECT_EQ(drums->GetVirtualSlot(4), 4);
  Pad().mHasYellowCymbal = Pad().mHasGreenCymbal = false;
  Hold({});
  EXPECT_EQ(drums->GetVirtualSlot(2), 2);
  EXPECT_EQ(drums->GetVirtualSlot(4), 8);
  drums->UseAlternateMapping(true);
  EXPECT_EQ(drums->GetVirtualSlot(2), 5);
  EXPECT_EQ(drums->GetVirtualSlot(4), 4);
}

TEST_F(ControllerTest, VelocityBuckets) {
  Plug(0, 23);
  Make("drum");
  // Red's pressure is button 5's.
  struct {
    float pressure;
    int bucket;
  } cases[] = {{0, 0}, {0.1f, 0}, {0.2f, 6}, {0.5f, 4}, {0.8f, 2}, {0.95f, 1}};
  for (auto c : cases) {
    Pad().mPressures[5] = c.pressure;
    EXPECT_EQ(mController->GetVelocityBucket(1), c.bucket) << c.pressure;
  }
  EXPECT_EQ(mController->GetVelocityBucket(0), 0);  // the kick has no pressure
  // A left-handed player's lane 4 is the kit's red.
  Make("drum", true);
  mController->SetDrum(true);
  Pad().mPressures[5] = 0.95f;
  EXPECT_EQ(mController->GetVelocityBucket(4), 1);
  // From an axis instead.
  Make("axis_drum");
  Pad().mSticks[0][0] = 0.5f;
  EXPECT_EQ(mController->GetVelocityBucket(1), 4);
  // A remote user's kit is not read.
  RemoteUser remote;
  ControllerRecordingSink sink;
  std::unique_ptr<BeatMatchController> theirs(
      NewController(&remote, SystemConfig("beatmatcher", "controller", "drum"), &sink, false, false));
  EXPECT_EQ(theirs->GetVelocityBucket(1), 0);
  EXPECT_EQ(theirs->GetVirtualSlot(2), 2);
}

TEST_F(ControllerTest, GamepadAsGuitar) {
  Plug(0, 18);
  Make("remote");
  Down(kGreen);
  Up(kGreen);
  Down(kPadDLeft);
  Down(kPadDRight);
  Down(kPadSelect);
  Up(11);
  EXPECT_EQ(mSink.Take(),
            Events({"down 0", "swing 0 strum up", "up 0", "track -1", "track 1", "force on", "force off"}));
  Make("flat_remote");
  Down(kPadDLeft);
  Down(kRed);
  EXPECT_EQ(mSink.Take(), Events({"down 1", "swing 1 strum up"}));
  Pad().mSticks[0][1] = -0.25f;
  EXPECT_FLOAT_EQ(mController->GetWhammyBar(), -0.25f);
}

TEST(MercurySwitchFilter, AnySignHoldsForAWindowAfterEnoughHighReadings) {
  MercurySwitchFilter* f = NewMercurySwitchFilter(
      Array("(any_sign_filter (window 0.5) (num_frames 2) (threshold 0.5))").Ptr());
  ASSERT_NE(f, nullptr);
  struct {
    float ms, raw;
    bool on;
  } polls[] = {{0, 0.9f, false},   {17, 0.2f, false},  {34, 0.5f, false}, {51, 0.7f, true},
               {68, 0.1f, true},   {550, 0.0f, true},  {551, 0.0f, false}, {568, 0.9f, false},
               {585, 0.9f, true},  {602, 0.9f, true},  {1101, 0, true},    {1102, 0, false}};
  for (auto p : polls) EXPECT_EQ(f->Poll(p.ms, p.raw), p.on) << p.ms;
  f->Reset();
  EXPECT_FALSE(f->Poll(1103, 0.9f));
  delete f;
}

TEST(MercurySwitchFilter, LowPassStepsEvery17MsAndAtMostSixAPoll) {
  MercurySwitchFilter* f = NewMercurySwitchFilter(
      Array("(low_pass_filter (sensitivity 0.5) (on_threshold 0.99) (off_threshold 0.3))").Ptr());
  ASSERT_NE(f, nullptr);
  // 250 ms after the last poll: six steps give 0.984, under the threshold; fifteen would not.
  EXPECT_FALSE(f->Poll(250, 1.0f));
  EXPECT_TRUE(f->Poll(267, 1.0f));    // a seventh step: 0.992
  EXPECT_TRUE(f->Poll(284, 0.0f));    // 0.496: still above the off threshold
  EXPECT_FALSE(f->Poll(301, -5.0f));  // held at 0: 0.248, below the off threshold
  EXPECT_FALSE(f->Poll(301, 1.0f));   // no time passed: no step
  EXPECT_FALSE(f->Poll(400, 3.0f));   // held at 1: 1 - 0.752 / 64 = 0.988, six steps again
  delete f;
}

TEST(MercurySwitchFilter, UnknownKindsAndMissingKeysGiveNoFilter) {
  const char* cases[] = {"(high_pass_filter (sensitivity 1))", "(low_pass_filter (sensitivity 0.5) (on_threshold 1))",
                         "(any_sign_filter (window 0.5) (threshold 1))", "(5)"};
  for (const char* c : cases) {
    NoticeCatcher notices;
    EXPECT_EQ(NewMercurySwitchFilter(Array(c).Ptr()), nullptr) << c;
    EXPECT_EQ(notices.Count(), 1) << c;
  }
}
