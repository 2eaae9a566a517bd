// The beat matcher: strum debouncing with bounce and drum-echo forgiveness, autoplay ignoring the
// controller, track changes, fills enabled and disabled around a fill under way, jumps, tilt, and
// the input log's controller lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/User.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchOutput.h"
#include "songdata/BeatMatcher.h"
#include "songdata/Playback.h"
#include "songdata/WatcherTestUtil.h"
#include "sdk/os/OS.h"
#include "support/TempDisc.h"

namespace {
// A controller that answers the velocity and whammy it is given.
class TestController : public BeatMatchController {
 public:
  explicit TestController(BeatMatchControllerSink* sink)
      : BeatMatchController(nullptr, Array("(test (slots))").Ptr(), sink, false) {}
  void Disable(bool on) override { mDisabled = on; }
  bool IsDisabled() const override { return mDisabled; }
  float GetWhammyBar() const override { return mWhammy; }
  int GetFretButtons() const override { return 0; }
  int GetVelocityBucket(int slot) const override { return mBucket; }
  void OnButtonDown(JoypadButton) override {}
  void OnButtonUp(JoypadButton) override {}
  bool mDisabled = false;
  float mWhammy = 0;
  int mBucket = 0;
};

// Also the swings and track changes the matcher passes on.
class MatcherSink : public RecordingSink {
 public:
  void Swing(int track, int slot, float ms, bool up, bool solo) override {
    if (mSwings) Add(MakeString("swing %d @%g", slot, ms));
  }
  void ChangeTrack(const UserGuid&, int oldTrack, int newTrack) override {
    Add(MakeString("track %d to %d", oldTrack, newTrack));
  }
  void MercurySwitch(bool on, float ms) override { Add(MakeString("tilt %s @%g", on ? "on" : "off", ms)); }
  bool mSwings = true;
};

class BeatMatcherTest : public testing::Test {
 protected:
  static inline const UserGuid kPlayer{7, 0, 0, 0};

  // The chart as the guitar part, or the drum part for "drum"; more are the settings' extra keys.
  // Other trees of the settings may follow.
  void Load(const TestChart& chart, const char* controller = "guitar", const char* more = "", const char* trees = "") {
    mMatcher.reset();
    mController.reset();
    mConfig.reset();
    mConfig = std::make_unique<ScopedConfig>(
        (WatcherConfig().insert(std::string("(beatmatcher").size(), std::string(" ") + more) + " " + trees).c_str());
    bool drums = std::string(controller) == "drum";
    mSong = std::make_unique<SongData>();
    mPlayers = std::make_unique<PlayerTrackConfigList>(1);
    mPlayers->AddConfig(kPlayer, 0, Symbol(drums ? "drum" : "guitar"), 3, 0, false);
    mMatcher = std::make_unique<BeatMatcher>(kPlayer, 0, 1, Symbol(controller), mSong.get(), nullptr,
                                             SystemConfig("beatmatcher"), nullptr);
    mSink = MatcherSink();
    mSink.mEvents = &mEvents;
    mMatcher->RegisterSink(mSink);
    mController = std::make_unique<TestController>(mMatcher.get());
    mMatcher->SetController(mController.get());
    std::vector<uint8_t> bytes = chart.Bytes(drums ? "PART DRUMS" : "PART GUITAR");
    DataArrayPtr meta = Array(drums ? "(song (name \"t\") (tracks ((drum))))" : "(song (name \"t\") (tracks ((guitar))))");
    std::vector<MidiReceiver*> receivers;
    mSong->Load(meta.Ptr(), bytes.data(), int(bytes.size()), "t.mid", 4, mPlayers.get(), receivers, true, Symbol());
    ASSERT_EQ(mMatcher->NumTracks(), 1);
    mMatcher->Jump(-1);
    mMatcher->Poll(0);
    mEvents.clear();
  }
  void TearDown() override {
    mMatcher.reset();
    mController.reset();
  }

  // The settings' controller of the type, reading pad 0 (connected, of the kind) for the user.
  std::unique_ptr<BeatMatchController> PadController(const char* type, int padKind, LocalUser& user) {
    JoypadInitCommon(SystemConfig("joypad"));
    AssociateUserAndPad(&user, 0);
    JoypadData& pad = *JoypadGetPadData(0);
    pad.mConnected = true;
    pad.mType = padKind;
    return std::unique_ptr<BeatMatchController>(
        NewController(&user, SystemConfig("beatmatcher", "controller", type), mMatcher.get(), false, false));
  }

  // Steps such as "down 0 @990, strum 0 @1000, release @1070, strum 0 @1100 up": a step at a new
  // time polls there first. Steps: poll, strum S [up], hit S, down S, up S, hammer S, release,
  // bucket B (the controller's next velocity), tilt R, force 0|1, track T, change D. A swing not
  // taken adds "not taken".
  Events Run(const std::string& steps) {
    mEvents.clear();
    std::stringstream in(steps);
    std::string step;
    while (std::getline(in, step, ',')) {
      char op[16] = {}, dir[8] = {};
      float value = 0, ms = 0;
      if (std::sscanf(step.c_str(), " %15s %f @%f %7s", op, &value, &ms, dir) < 3 &&
          std::sscanf(step.c_str(), " %15s @%f", op, &ms) != 2) {
        ADD_FAILURE() << "bad step: " << step;
        continue;
      }
      if (ms != mMatcher->GetNow()) mMatcher->Poll(ms);
      std::string o = op;
      int v = int(value);
      bool taken = true;
      if (o == "strum") {
        taken = mMatcher->Swing(v, true, std::string(dir) == "up", false);
      } else if (o == "hit") {
        taken = mMatcher->Swing(v, false, false, false);
      } else if (o == "down") {
        mMatcher->FretButtonDown(v);
      } else if (o == "up") {
        mMatcher->FretButtonUp(v);
      } else if (o == "hammer") {
        mMatcher->NonStrumSwing(v, true);
      } else if (o == "release") {
        mMatcher->ReleaseSwing();
      } else if (o == "bucket") {
        mController->mBucket = v;
      } else if (o == "tilt") {
        mMatcher->MercurySwitch(value);
      } else if (o == "force") {
        mMatcher->ForceMercurySwitch(v != 0);
      } else if (o == "track") {
        mMatcher->SetTrack(v);
      } else if (o == "change") {
        mMatcher->ChangeTrack(v);
      } else if (o != "poll") {
        ADD_FAILURE() << "bad step: " << step;
      }
      if (!taken) mEvents.push_back("not taken");
    }
    Events out;
    out.swap(mEvents);
    return out;
  }

  void Check(const TestChart& chart, const char* controller, std::initializer_list<WatcherCase> cases) {
    for (const WatcherCase& c : cases) {
      Load(chart, controller);
      EXPECT_EQ(Run(c.steps), c.events) << c.name;
    }
  }

  std::unique_ptr<ScopedConfig> mConfig;
  std::unique_ptr<SongData> mSong;
  std::unique_ptr<PlayerTrackConfigList> mPlayers;
  std::unique_ptr<BeatMatcher> mMatcher;
  std::unique_ptr<TestController> mController;
  MatcherSink mSink;
  Events mEvents;
};

TEST_F(BeatMatcherTest, StrumsCloseToATakenSwingAreDroppedOrForgiven) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(1500, 1);
  Check(chart, "guitar",
        {
            {"40 ms after a hit: dropped before any event", "down 0 @990, strum 0 @1000, strum 0 @1040",
             {"swing 0 @1000", "hit 0 @1000", "not taken"}},
            {"52 ms after: still dropped; 53: judged", "down 0 @990, strum 0 @1000, strum 0 @1052, strum 0 @1053",
             {"swing 0 @1000", "hit 0 @1000", "not taken", "swing 0 @1053", "miss 1 slot 0 @1053"}},
            {"40 ms after a strum not taken: judged",
             "down 0 @990, strum 0 @1000 up, release @1070, strum 0 @1100 up, strum 0 @1140 up",
             {"swing 0 @1000", "hit 0 @1000", "swing 0 @1100", "not taken", "swing 0 @1140", "miss 1 slot 0 @1140"}},
            {"the bar bouncing back: forgiven",
             "down 0 @990, strum 0 @1000 up, release @1070, strum 0 @1100 up",
             {"swing 0 @1000", "hit 0 @1000", "swing 0 @1100", "not taken"}},
            {"the other direction is a strum of its own",
             "down 0 @990, strum 0 @1000 up, release @1070, strum 0 @1100 down",
             {"swing 0 @1000", "hit 0 @1000", "swing 0 @1100", "miss 1 slot 0 @1100"}},
            {"the bar back too long ago", "down 0 @990, strum 0 @1000 up, release @1040, strum 0 @1100 up",
             {"swing 0 @1000", "hit 0 @1000", "swing 0 @1100", "miss 1 slot 0 @1100"}},
            {"too long after the last swing", "down 0 @990, strum 0 @1000 up, release @1130, strum 0 @1160 up",
             {"swing 0 @1000", "hit 0 @1000", "swing 0 @1160", "miss 1 slot 0 @1160"}},
        });
}

TEST_F(BeatMatcherTest, ASoftDrumHitRightAfterAHardOneIsItsEcho) {
  TestChart chart;
  chart.Gem(1000, 2).Gem(1500, 2);
  Check(chart, "drum",
        {
            {"20 ms after: forgiven", "bucket 3 @1000, hit 1 @1000, bucket 1 @1020, hit 1 @1020",
             {"swing 1 @1000", "hit 0 @1000", "swing 1 @1020", "not taken"}},
            {"30 ms after: judged", "bucket 3 @1000, hit 1 @1000, bucket 1 @1030, hit 1 @1030",
             {"swing 1 @1000", "hit 0 @1000", "swing 1 @1030", "miss 0 slot 1 @1030"}},
            {"after a soft hit: judged", "bucket 2 @1000, hit 1 @1000, bucket 2 @1020, hit 1 @1020",
             {"swing 1 @1000", "hit 0 @1000", "swing 1 @1020", "miss 0 slot 1 @1020"}},
        });
}

TEST_F(BeatMatcherTest, AutoplayIgnoresTheControllerButNotTrackSettings) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(1500, 1);
  Load(chart);
  mMatcher->SetAutoplay(true);
  EXPECT_EQ(Run("down 0 @990, strum 0 @995, hammer 0 @995, tilt 0.9 @995, force 1 @995, change 1 @995"),
            Events({"not taken"}));
  EXPECT_EQ(Run("poll @1001, poll @1501"), Events({"hit 0 @1001", "hit 1 @1501"}));
  // The one track is the only one to go to; another is refused.
  EXPECT_EQ(Run("track 0 @1600, track 1 @1600, track -1 @1600"), Events({"track 0 to 0"}));
  mMatcher->SetAutoplay(false);
  // A change to a track the song lacks is refused.
  EXPECT_EQ(Run("change 1 @1700, change -1 @1700"), Events());
}

TEST_F(BeatMatcherTest, FillsAreNeverEnteredInTheMiddle) {
  TestChart chart;
  chart.Gem(500, 1).Fill(1000, 500).Gem(2000, 1).Fill(3000, 500).Gem(4000, 1);
  auto tick = [](int ms) { return TestChart::Tick(ms); };
  Load(chart, "drum");
  // Disabled at first.
  EXPECT_FALSE(mMatcher->InFill(tick(1200), false));
  // Enabled during the first fill: from the second on.
  Run("poll @1200");
  mMatcher->SetFillsEnabled(true);
  EXPECT_FALSE(mMatcher->InFillNow());
  EXPECT_FALSE(mMatcher->InFill(tick(1400), false));
  EXPECT_TRUE(mMatcher->InFill(tick(3200), false));
  EXPECT_TRUE(mMatcher->IsFillCompletion(tick(3500)));
  // Disabled during the second: it plays out as a fill, the next is none.
  Run("poll @3200");
  mMatcher->SetFillsEnabled(false);
  EXPECT_TRUE(mMatcher->InFill(tick(3400), false));
  EXPECT_TRUE(mMatcher->FillsEnabled(tick(3500)));
  EXPECT_FALSE(mMatcher->FillsEnabled(tick(3510)));
  // The player's own switch and the forced fill override the rest.
  mMatcher->ToggleNoFills();
  EXPECT_FALSE(mMatcher->InFill(tick(3400), false));
  mMatcher->ForceFill(true);
  EXPECT_TRUE(mMatcher->InFill(tick(2000), false));
  mMatcher->ForceFill(false);
  mMatcher->ToggleNoFills();
  // A jump disables fills; a jump to now changes nothing.
  mMatcher->SetFillsEnabled(mMatcher->GetTick());
  mMatcher->Jump(mMatcher->GetNow());
  EXPECT_TRUE(mMatcher->FillsEnabled(mMatcher->GetTick()));
  mMatcher->Jump(0);
  EXPECT_FALSE(mMatcher->FillsEnabled(tick(3400)));
  // The coda: from its tick on, the freestyle inside its fills; entering it enables fills.
  mMatcher->SetCodaStartTick(tick(2500));
  EXPECT_FALSE(mMatcher->InCoda(tick(2400)));
  EXPECT_TRUE(mMatcher->InCodaFreestyle(tick(3100), false));
  EXPECT_FALSE(mMatcher->InCodaFreestyle(tick(2600), false));
  mMatcher->EnterCoda();
  EXPECT_TRUE(mMatcher->InFill(tick(1200), false));
}

TEST_F(BeatMatcherTest, AFillEndingOnTheCodasFirstTickLeavesTheCrashThereToBeHit) {
  TestChart chart;
  chart.Gem(500, 1).Fill(1000, 500).Gem(1500, 16).Fill(2000, 500).Gem(2600, 16);
  auto tick = [](int ms) { return TestChart::Tick(ms); };
  Load(chart, "drum");
  mMatcher->SetCodaStartTick(tick(1500));
  // Only a fill that starts inside the coda is its freestyle.
  EXPECT_FALSE(mMatcher->InCodaFreestyle(tick(1500), true));
  EXPECT_TRUE(mMatcher->InCodaFreestyle(tick(2000), true));
  EXPECT_TRUE(mMatcher->InCodaFreestyle(tick(2500), true));
  Run("poll @1400");
  EXPECT_EQ(Run("hit 4 @1500"), Events({"swing 4 @1500", "hit 1 @1500"}));
}

namespace {
// Pads of kind 22 are guitars, 23 drum kits, 18 remotes; each controller type has its lanes.
const char* const kTestPads =
    "(joypad (controllers (none (detect (type 0))) (guitar (detect (type 22))) (drum (detect (type 23))"
    " (pad_shift_button 10) (cymbal_shift_button 3)) (remote (detect (type 18)))) (button_meanings (none)))";
const char* const kTestControllers =
    "(controller (guitar (slots (6 0) (5 1) (4 2) (7 3) (2 4)) (controller_style cv_wii))"
    " (drum (slots (2 0) (5 1) (4 2) (7 3) (6 4))) (padguitar (slots (6 0) (5 1) (4 2) (7 3)))"
    " (gamepad (slots (6 0) (5 1) (4 2) (7 3))))";
constexpr int kMatcherRed = 5;
}  // namespace

// A frame held up (at 15 a second, or stalled for half a second): each button the pad's readings
// saw go down meanwhile is judged at the song time it was played at, carried from the last poll on
// the host's clock, the frets' before the strum; never before that poll, nor past the time since.
TEST_F(BeatMatcherTest, ButtonsPlayedBetweenTwoPollsAreJudgedWhenTheyWerePlayed) {
  struct Press {
    int button;
    int playedMs;  // host time after the poll at 900 ms
  };
  const struct {
    const char* type;
    int padKind;
    int frameMs;  // how long the poll after 900 takes to come
    std::vector<Press> presses;
    Events events;
  } kCases[] = {
      {"guitar", 22, 120, {{kMatcherRed, 90}, {kPadDUp, 100}}, {"swing 1 @1000", "hit 0 @1000"}},
      {"guitar", 22, 500, {{kMatcherRed, 90}, {kPadDUp, 100}, {kPadDDown, 300}}, {"swing 1 @1000", "hit 0 @1000", "swing 1 @1200", "hit 1 @1200"}},
      {"drum", 23, 500, {{kMatcherRed, 98}, {kMatcherRed, 303}}, {"swing 1 @998", "hit 0 @998", "swing 1 @1203", "hit 1 @1203"}},
      // Stamped before the poll, or later than the time since it: the poll's time, or now.
      {"drum", 23, 67, {{kMatcherRed, -40}}, {"swing 1 @900", "hit 0 @900"}},
      {"drum", 23, 150, {{kMatcherRed, 400}}, {"swing 1 @1050", "hit 0 @1050"}},
  };
  TestChart chart;
  chart.Gem(1000, 2).Gem(1200, 2);
  OSSetManualClock(true);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << " over " << c.frameMs << " ms");
    Load(chart, c.type, kTestControllers, kTestPads);
    LocalUser user;
    std::unique_ptr<BeatMatchController> controller = PadController(c.type, c.padKind, user);
    ASSERT_NE(controller, nullptr);
    JoypadData& pad = *JoypadGetPadData(0);
    mMatcher->Poll(900);
    const OSTime polled = OSGetTime();
    OSAdvanceClock(OSMillisecondsToTicks(c.frameMs));
    mSink.mSwings = true;
    mEvents.clear();
    for (const Press& p : c.presses) {
      pad.mReadAt = polled + OSMillisecondsToTicks(p.playedMs);
      pad.mButtons = 1u << p.button | (p.button == kPadDUp || p.button == kPadDDown ? 1u << kMatcherRed : 0);
      controller->Handle(ButtonDownMsg(&user, JoypadButton(p.button), 0, 0), true);
      if (p.button == kMatcherRed && std::string(c.type) == "drum") controller->Handle(ButtonUpMsg(&user, JoypadButton(p.button), 0, 0), true);
    }
    EXPECT_EQ(mEvents, c.events);
    mMatcher->SetController(nullptr);
    controller.reset();
    JoypadTerminateCommon();
  }
  OSSetManualClock(false);
}

TEST_F(BeatMatcherTest, EveryKindOfControllerPlaysAndHitsAGem) {
  const char* pads = kTestPads;
  const char* controllers = kTestControllers;
  struct Press {
    int button, ms;
  };
  struct Case {
    const char* type;
    int padKind;
    std::vector<Press> presses;
  } cases[] = {
      {"guitar", 22, {{kMatcherRed, 990}, {kPadDUp, 1000}}},  // the fret, then the strum bar
      {"drum", 23, {{kMatcherRed, 1000}}},
      {"padguitar", 18, {{kMatcherRed, 1000}}},  // a gamepad on a guitar part: the press is a strum
      {"gamepad", 18, {{kMatcherRed, 1000}}},    // the gamepad's own watcher
  };
  TestChart chart;
  chart.Gem(1000, 2);
  for (const Case& c : cases) {
    Load(chart, c.type, controllers, pads);
    LocalUser user;
    std::unique_ptr<BeatMatchController> controller = PadController(c.type, c.padKind, user);
    ASSERT_NE(controller, nullptr) << c.type;
    JoypadData& pad = *JoypadGetPadData(0);
    mEvents.clear();
    for (const Press& p : c.presses) {
      if (float(p.ms) != mMatcher->GetNow()) mMatcher->Poll(float(p.ms));
      pad.mButtons |= 1u << p.button;
      pad.mNewPressed = 1u << p.button;
      controller->Handle(ButtonDownMsg(&user, JoypadButton(p.button), 0, 0), true);
    }
    mMatcher->Poll(1200);
    EXPECT_NE(std::find(mEvents.begin(), mEvents.end(), "hit 0 @1000"), mEvents.end()) << c.type << ": " << [&] {
      std::string all;
      for (const std::string& e : mEvents) all += e + "; ";
      return all;
    }();
    mMatcher->SetController(nullptr);
    controller.reset();
    JoypadTerminateCommon();
  }
}

TEST_F(BeatMatcherTest, TheTiltFilterJudgesEachPollAndTheForcedTiltAtOnce) {
  TestChart chart;
  chart.Gem(1000, 1);
  Load(chart, "guitar", "(mercury_switch_filter (any_sign_filter (window 0.1) (num_frames 2) (threshold 0.5)))");
  EXPECT_EQ(Run("tilt 0.8 @100, poll @116, poll @133, tilt 0 @150, poll @233, poll @300"),
            Events({"tilt on @133", "tilt off @300"}));
  EXPECT_EQ(Run("force 1 @400, poll @500, force 0 @600"), Events({"tilt on @400", "tilt off @600"}));
  EXPECT_TRUE(mMatcher->IsReady());
}

TEST_F(BeatMatcherTest, ControllerEventsGoToTheInputLogWithThePlaybackNumber) {
  TempDisc disc;
  TestChart chart;
  chart.Gem(1000, 1).Gem(1100, 2);
  Load(chart);
  int num = TheBeatMatchPlayback.GetPlaybackNum(mMatcher.get());
  ASSERT_GE(num, 0);
  TheBeatMatchOutput.Reset();
  TheBeatMatchOutput.SetActive(true);
  mMatcher->Start();
  Run("down 0 @990, strum 0 @1000, down 1 @1100, hammer 1 @1100, up 0 @1100, tilt 0.25 @1200, tilt 0.25 @1210, "
      "force 1 @1220, poll @1300, strum 0 @1400, track 0 @1400");
  TheBeatMatchOutput.SetActive(false);
  std::string n = MakeString("(%2d", num);
  EXPECT_EQ(disc.Read(TheBeatMatchOutput.CurrentName()),
            n + "       0.0 TRACK\t0)\r\n" + n + "     990.0 DOWN\t0)\r\n" + n + "    1000.0 SWING\t0 1 0 0)\r\n" +
                "( 0    1000.0 HIT\t0 0)\r\n" + "( 0    1100.0 GEM\t0 1)\r\n" + n + "    1100.0 DOWN\t1)\r\n" +
                "( 0    1100.0 HIT\t1 1)\r\n" + n + "    1100.0 HOPO\t1 1)\r\n" + n + "    1100.0 UP\t0)\r\n" +
                "( 0    1200.0 GEM\t1 2)\r\n" + n + "    1200.0 FLIP\t0.25)\r\n" + n + "    1220.0 FFLIP\t1)\r\n" +
                n + "    1400.0 SWING\t0 1 0 0)\r\n" + "( 0    1400.0 MISS\t1)\r\n" + n + "    1400.0 TRACK\t0)\r\n");
}
}  // namespace
