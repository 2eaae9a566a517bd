// The latency test on a metronome whose clock the test moves: the count-in, the presses turned
// into offsets from the beat, the trimmed and rounded mean and its quality, the debounce, the
// cycle limits that stop a test nobody plays, the sensor guitar's beats taken from its signal,
// and a result asked for too early. The welcome screen's modes and its news of the controllers.
// The profile's clamping of delays out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/CalibrationWelcomePanel.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/InputMgr.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "render/Mat.h"
#include "render/Dir.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "ui/UIListSlots.h"

namespace {
constexpr float kCycle = 755;

// A metronome stream whose play time the test sets.
class ClockStream : public StreamNull {
 public:
  ClockStream() : StreamNull(0.0f) {}
  float GetTime() override { return mMs; }
  bool IsFinished() override { return mFinished; }
  void Play() override { mPlaying = true; }
  void Stop() override { mPlaying = false; }
  bool IsPlaying() override { return mPlaying; }
  float mMs = 0;
  bool mFinished = false;
  bool mPlaying = false;
};

class ClockSynth : public Synth {
 public:
  Stream* NewStream(const char* name, float, float, bool, bool) override {
    mName = name;
    return mLast = new ClockStream;
  }
  ClockStream* mLast = nullptr;
  std::string mName;
};

class CalibrationTest : public testing::Test {
 protected:
  CalibrationTest() : mConfig("(synth (mics 0)) (objects (SynthFader (types)))"), mOldSynth(TheSynth) {
    Cvn::Object::RegisterFactory(Fader::StaticClassName(), Fader::NewObject);
    TheSynth = &mSynth;
  }
  ~CalibrationTest() override {
    mPanel.reset();
    TheSynth = mOldSynth;
  }
  // A panel with these properties, its content set up.
  void Make(const std::vector<std::pair<const char*, int>>& props = {}) {
    mPanel = std::make_unique<CalibrationPanel>();
    for (const auto& [name, value] : props) mPanel->SetProperty(Symbol(name), DataNode(value));
    mPanel->Handle(Message("initialize_content"), true);
    ASSERT_NE(mSynth.mLast, nullptr);
  }
  ClockStream& Clock() { return *mSynth.mLast; }
  void At(float ms) {
    Clock().mMs = ms;
    mPanel->Poll();
  }
  // Starts the test and plays the clock frame by frame until it runs, at the beat of rep 1.
  void StartAndRun() {
    mPanel->Handle(Message("start_test", static_cast<Cvn::Object*>(nullptr)), true);
    ASSERT_EQ(mPanel->TestState(), CalibrationPanel::kArming);
    EXPECT_TRUE(Clock().IsPlaying());
    for (float ms = 0; ms < 3 * kCycle && mPanel->TestState() == CalibrationPanel::kArming; ms += 16) At(ms);
    ASSERT_EQ(mPanel->TestState(), CalibrationPanel::kRunning);
    mStartMs = Clock().mMs;
  }
  // The time of the beat of a rep of the running test.
  float Beat(int rep) const { return (std::floor(mStartMs / kCycle + 0.5f) + float(rep - 1)) * kCycle; }
  // A press of the confirm button at a time.
  DataNode Press(float ms, int action = kActionConfirm, int button = kPadFaceBottom) {
    At(ms);
    ButtonDownMsg msg(nullptr, JoypadButton(button), action, 0);
    return mPanel->Handle(msg, false);
  }
  int Result() { return mPanel->Handle(Message("get_test_result"), true).Int(); }
  int Quality() { return mPanel->Handle(Message("get_test_quality"), true).Int(); }
  float AudioLag() const { return TheFrontEndProfileMgr.GetExcessAudioLagNeutral(0, true); }
  float VideoLag() const { return TheFrontEndProfileMgr.GetExcessVideoLagNeutral(0, true); }

  ScopedConfig mConfig;
  ClockSynth mSynth;
  Synth* mOldSynth;
  std::unique_ptr<CalibrationPanel> mPanel;
  float mStartMs = 0;
};

TEST_F(CalibrationTest, ThePanelsAreMadeByClassNameAndTheMetronomeIsTheClapOrTheBeep) {
  const struct {
    int hardware;
    const char* stream;
  } cases[] = {{0, "sfx/streams/sync_clap"}, {1, "sfx/streams/sync_beep"}};
  for (const auto& c : cases) {
    Make({{"hardware_mode", c.hardware}});
    EXPECT_EQ(mSynth.mName, c.stream);
    EXPECT_FLOAT_EQ(mPanel->MetronomeFader()->mVal, CalibrationPanel::kSilentDb) << "silent until the test runs";
    EXPECT_EQ(mPanel->GetAudioTimeMs(), 0.0f);
  }
}

// 32 presses of the video test: 26 at offsets whose mean is known, 3 far early and 3 far late.
TEST_F(CalibrationTest, ThirtyTwoPressesDropThreeAndThreeAndRoundTheMeanHalfUp) {
  const struct {
    float meanSample;  // of the kept presses
    int result;
    int quality;
    float spread;
  } cases[] = {{-12.5f, -12, 1, 30}, {12.5f, 13, 1, 30}, {40.0f, 40, 1, 99}, {-3.0f, -3, 0, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meanSample);
    Make();
    StartAndRun();
    // The kept offsets from the beat: pairs around the mean, the first pair spread as asked.
    const float mean = c.meanSample + VideoLag();
    std::vector<float> offsets = {mean - c.spread / 2, mean + c.spread / 2};
    for (int i = 0; i < 12; i++) offsets.insert(offsets.end(), {mean - float(i % 5), mean + float(i % 5)});
    offsets.insert(offsets.end(), {-300, -280, -250, 300, 320, 350});
    ASSERT_EQ(offsets.size(), 32u);
    int rep = 5;
    for (float off : offsets) {
      // Before the press the clock passes the beat, as time does.
      At(Beat(rep));
      Press(Beat(rep) + off);
      rep++;
    }
    EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kFinishing) << "the 32nd press ends the test";
    ASSERT_EQ(mPanel->Samples().size(), 32u);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Quality(), c.quality);
    EXPECT_FLOAT_EQ(mPanel->GetSampleSpread(), c.spread);
    EXPECT_TRUE(std::is_sorted(mPanel->Samples().begin(), mPanel->Samples().end()));
    // The metronome fades and the panel goes idle a little over a cycle later; the result stays.
    At(Clock().mMs + 1.2f * kCycle);
    EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kIdle);
    EXPECT_EQ(Result(), c.result);
  }
}

TEST_F(CalibrationTest, TheAudioTestSubtractsTheLoopsPerceptualOffsetAndTheAudioLag) {
  Make({{"audio_enable", 1}, {"video_enable", 0}});
  StartAndRun();
  At(Beat(5));
  Press(Beat(5) + 30);
  ASSERT_EQ(mPanel->Samples().size(), 1u);
  EXPECT_FLOAT_EQ(mPanel->Samples()[0], 30 + CalibrationPanel::kLoopPerceptualOffset - AudioLag());
}

TEST_F(CalibrationTest, PressesDuringTheCountInAndUncountedButtonsAreHandledButTakeNoSample) {
  Make();
  StartAndRun();
  for (int rep = 1; rep <= 4; rep++) {
    EXPECT_NE(Press(Beat(rep) + 10).Type(), kDataUnhandled);
  }
  EXPECT_TRUE(mPanel->Samples().empty());
  // From rep 5 on: confirm, d-pad up and down count; another button does not.
  const struct {
    int button, action;
    bool counts;
  } presses[] = {{kPadFaceLeft, kActionNone, false}, {kPadDUp, kActionNone, true}, {kPadDDown, kActionNone, true},
                 {kPadFaceRight, kActionConfirm, true}};
  int rep = 5;
  for (const auto& p : presses) {
    const size_t before = mPanel->Samples().size();
    Press(Beat(rep++) + 5, p.action, p.button);
    EXPECT_EQ(mPanel->Samples().size(), before + (p.counts ? 1 : 0)) << p.button;
  }
}

TEST_F(CalibrationTest, IdlePressesAreLeftToTheScreen) {
  Make();
  EXPECT_EQ(Press(100).Type(), kDataUnhandled);
  EXPECT_EQ(mPanel->Handle(Message("is_processing_input"), true).Int(), 0);
}

TEST_F(CalibrationTest, APressLessThan210MsAfterTheLastIsIgnored) {
  const struct {
    float apart;
    size_t samples;
  } cases[] = {{200, 1}, {209, 1}, {210, 2}, {300, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apart);
    Make();
    StartAndRun();
    Press(Beat(6) - 100);
    Press(Beat(6) - 100 + c.apart);
    EXPECT_EQ(mPanel->Samples().size(), c.samples);
  }
}

TEST_F(CalibrationTest, CyclesWithoutASampleStopTheTestTenInButtonModeFortyInHardwareMode) {
  const struct {
    int hardware;
    int limit;
  } cases[] = {{0, 10}, {1, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hardware);
    Make({{"hardware_mode", c.hardware}});
    StartAndRun();
    // One rep short of the limit the test still runs; at the limit it stops without a result.
    At(Beat(c.limit - 1));
    EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kRunning);
    At(Beat(c.limit));
    EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kIdle);
    EXPECT_TRUE(mPanel->Samples().empty());
    At(Beat(c.limit) + 16);
    EXPECT_FALSE(Clock().IsPlaying()) << "the metronome stops at the next frame";
  }
  // A sample moves the limit on by ten reps from its own.
  Make();
  StartAndRun();
  Press(Beat(8) + 5);
  At(Beat(17));
  EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kRunning);
  At(Beat(18));
  EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kIdle);
}

TEST_F(CalibrationTest, CancelClearsTheSamplesAndTheQualityIsThenZero) {
  Make();
  StartAndRun();
  for (int rep = 5; rep < 25; rep++) Press(Beat(rep) + 10);
  ASSERT_EQ(mPanel->Samples().size(), 20u);
  EXPECT_NE(Press(Beat(25), kActionCancel).Type(), kDataUnhandled);
  EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kIdle);
  EXPECT_TRUE(mPanel->Samples().empty());
  EXPECT_EQ(Quality(), 0);
  EXPECT_EQ(Result(), 0);
}

// The mean is undefined with no more samples than the dropped outliers: the result is 0 and the
// quality 0, whatever the samples.
TEST_F(CalibrationTest, AResultAskedForWithTooFewSamplesAnswersSafely) {
  const struct {
    int presses;
    int result;  // the kept samples' mean, less the lag
    int quality;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {6, 0, 0}, {7, 20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presses);
    Make();
    StartAndRun();
    // Sorted, the fourth is 20 ms.
    const float offsets[] = {-100, 140, -90, 20, 130, -80, 120};
    for (int i = 0; i < c.presses; i++) Press(Beat(5 + i) + offsets[i]);
    const int lag = int(VideoLag());
    EXPECT_EQ(Result(), c.presses > 6 ? c.result - lag : 0);
    EXPECT_EQ(Quality(), c.quality);
  }
  // Outliers set to more than there are hits.
  Make({{"bottom_outliers", 40}, {"top_outliers", 40}});
  StartAndRun();
  Press(Beat(5));
  EXPECT_EQ(Result(), 0);
  EXPECT_EQ(Quality(), 0);
  EXPECT_EQ(mPanel->GetSampleSpread(), 0.0f);
}

TEST_F(CalibrationTest, TheScriptsHitAndOutlierCountsReplaceTheTypesUnlessZero) {
  const struct {
    int hits, outliers;
    int wantHits, wantOutliers;
  } cases[] = {{0, 0, 32, 3}, {8, 0, 8, 3}, {0, 1, 32, 1}, {8, 1, 8, 1}};
  for (const auto& c : cases) {
    *DataVariable(Symbol("cal_num_hits")) = DataNode(c.hits);
    *DataVariable(Symbol("cal_num_outliers")) = DataNode(c.outliers);
    Make();
    StartAndRun();
    EXPECT_EQ(mPanel->Property(Symbol("num_hits"), true)->Int(), c.wantHits);
    EXPECT_EQ(mPanel->Property(Symbol("bottom_outliers"), true)->Int(), c.wantOutliers);
    EXPECT_EQ(mPanel->Property(Symbol("top_outliers"), true)->Int(), c.wantOutliers);
  }
  *DataVariable(Symbol("cal_num_hits")) = DataNode(0);
  *DataVariable(Symbol("cal_num_outliers")) = DataNode(0);
}

// The light sensor dims for nine frames from 40 ms after each beat: one sample per flash.
TEST_F(CalibrationTest, ASensorSignalTakesTheSamplesInHardwareModeAndPressesDoNot) {
  const struct {
    int video;
    float lit;     // the pad's first analog value while the stimulus is sensed
    float dark;
  } cases[] = {{1, 1.0f, 0.0f}, {0, -0.6f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    Make({{"hardware_mode", 1}, {"video_enable", c.video}, {"audio_enable", !c.video}});
    JoypadData* pad = JoypadGetPadData(0);
    pad->mSticks[0][0] = c.dark;
    StartAndRun();
    EXPECT_TRUE(mPanel->SensorOn());
    const float frame = 1000.0f / 60;
    for (int rep = 2; rep < 12; rep++) {
      for (int f = 0; f < 40; f++) {
        const float ms = Beat(rep) + float(f) * frame;
        const float since = ms - Beat(rep);
        pad->mSticks[0][0] = since >= 40 && since < 40 + 9 * frame ? c.lit : c.dark;
        At(ms);
      }
      // A press is no sample here.
      Press(Beat(rep) + 45);
    }
    pad->mSticks[0][0] = 0;
    ASSERT_EQ(mPanel->Samples().size(), 10u);
    // Each at the first frame past 40 ms, less the sensor's own delays and the platform's lag.
    const float first = std::ceil(40 / frame) * frame;
    const float lag = c.video ? TheFrontEndProfileMgr.GetPlatformVideoLatency() : TheFrontEndProfileMgr.GetPlatformAudioLatency();
    for (float s : mPanel->Samples()) EXPECT_NEAR(s, first - 16.6667f - (c.video ? 20 : 24) - lag, 0.01f);
    mPanel->Exit();
    EXPECT_FALSE(mPanel->SensorOn()) << "leaving switches the sensor off";
  }
}

TEST_F(CalibrationTest, AStreamThatEndsWhileRunningFinishesTheTest) {
  Make();
  StartAndRun();
  Press(Beat(5) + 10);
  Clock().mFinished = true;
  At(Beat(6));
  EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kFinishing);
  EXPECT_FALSE(Clock().IsPlaying());
}

TEST_F(CalibrationTest, LeavingMidwayStopsTheTestAndLetsTheStreamGo) {
  Make();
  StartAndRun();
  Press(Beat(5) + 10);
  mPanel->Exit();
  EXPECT_EQ(mPanel->TestState(), CalibrationPanel::kIdle);
  EXPECT_EQ(mPanel->MetronomeStream(), nullptr);
  EXPECT_EQ(mPanel->GetAudioTimeMs(), 0.0f);
}

// ---- The welcome screen --------------------------------------------------------------------------

class CalibrationWelcomeTest : public testing::Test {
 protected:
  CalibrationWelcomeTest()
      : mConfig(
            "(joypad (controllers (none (detect (type 0)) (is_quorvin_guitar 0)) (unknown (detect (type -1)))"
            " (guitar (detect (type 22)) (is_quorvin_guitar 0)) (quorvin_guitar (detect (type 25)) (is_quorvin_guitar 1)))"
            " (button_meanings (none) (unknown) (guitar) (quorvin_guitar)))") {
    JoypadInitCommon(SystemConfig("joypad"));
    for (const char* name : {"auto_calibrate.mat", "auto_calibrate_disabled.mat", "manual_calibrate.mat", "enter_numbers.mat"}) {
      RndMat* m = new RndMat;
      m->SetName(name, &mDir);
      mMats.push_back(m);
    }
  }
  ~CalibrationWelcomeTest() override {
    for (int pad = 0; pad < kNumJoypads; pad++) Plug(pad, 0);
    for (RndMat* m : mMats) delete m;
    JoypadTerminateCommon();
  }
  void Plug(int pad, int type) {
    JoypadData* d = JoypadGetPadData(pad);
    d->mConnected = type != 0;
    d->mType = type;
  }
  ScopedConfig mConfig;
  RndDir mDir;
  std::vector<RndMat*> mMats;
};

TEST_F(CalibrationWelcomeTest, TheAutomaticModesIconFollowsTheSensorGuitarOnAnyPad) {
  CalibrationWelcomePanel panel;
  CalibrationModesProvider& modes = panel.Provider();
  EXPECT_EQ(ObjectDir::sMainDir->Find<CalibrationModesProvider>("calibration_modes_provider", false), &modes);
  modes.InitData(&mDir);
  ASSERT_EQ(modes.NumData(), 3);
  // A list's slots match by the name of the template they were copied from.
  UIListMesh iconTemplate, frameTemplate, icon, other;
  iconTemplate.SetName("icon", &mDir);
  frameTemplate.SetName("frame", &mDir);
  icon.ResourceCopy(&iconTemplate);
  other.ResourceCopy(&frameTemplate);
  const struct {
    int pad, type;
    int connected;
    const char* autoMat;
  } cases[] = {{0, 0, 0, "auto_calibrate_disabled.mat"},
               {0, 22, 0, "auto_calibrate_disabled.mat"},
               {7, 25, 1, "auto_calibrate.mat"},
               {3, 25, 1, "auto_calibrate.mat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad);
    for (int pad = 0; pad < kNumJoypads; pad++) Plug(pad, 0);
    Plug(c.pad, c.type);
    EXPECT_EQ(panel.Handle(Message("have_quorvin_connected"), true).Int(), c.connected);
    EXPECT_EQ(modes.Mat(0, 0, &icon), mDir.Find<RndMat>(c.autoMat, false));
  }
  EXPECT_EQ(modes.Mat(0, 1, &icon), mDir.Find<RndMat>("manual_calibrate.mat", false));
  EXPECT_EQ(modes.Mat(0, 2, &icon), mDir.Find<RndMat>("enter_numbers.mat", false));
  // Another slot keeps its own.
  EXPECT_EQ(modes.Mat(0, 1, &other), other.DefaultMat());
  // The modes in order; an unknown name is the first.
  const char* names[] = {"cal_auto", "cal_manual", "cal_numbers"};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(modes.Handle(Message("get_calibration_mode", i), true).Sym(), Symbol(names[i]));
    EXPECT_EQ(modes.DataIndex(Symbol(names[i])), i);
  }
  EXPECT_EQ(modes.DataIndex(Symbol("cal_dance")), 0);
  EXPECT_EQ(modes.Handle(Message("get_calibration_mode", 3), true).Sym(), Symbol());
  modes.Handle(Message("cleanup"), true);
  EXPECT_EQ(modes.NumData(), 0);
}

// The panel's type counts the news it hears; it hears it on entering and on every change of the
// controllers while it is up, and none once it has left.
TEST_F(CalibrationWelcomeTest, EachInputStatusChangeWhileUpReachesTheScriptAsControllersChanged) {
  ScopedConfig config(
      "(objects (CalibrationWelcomePanel (types (counting"
      " (controllers_changed {set $cal_changes {+ $cal_changes 1}})))))");
  InputMgr input;
  InputMgr* old = TheInputMgr;
  TheInputMgr = &input;
  *DataVariable(Symbol("cal_changes")) = DataNode(0);
  {
    CalibrationWelcomePanel panel;
    panel.SetType(Symbol("counting"));
    panel.Enter();
    EXPECT_EQ(DataVariable(Symbol("cal_changes"))->Int(), 1) << "once on entering";
    Plug(2, 22);
    input.ExportStatusChangedMsg();
    input.ExportStatusChangedMsg();
    EXPECT_EQ(DataVariable(Symbol("cal_changes"))->Int(), 3);
    panel.Exit();
    input.ExportStatusChangedMsg();
    EXPECT_EQ(DataVariable(Symbol("cal_changes"))->Int(), 3) << "not after leaving";
  }
  TheInputMgr = old;
}

// ---- The stored delays ---------------------------------------------------------------------------

TEST(CalibrationStoreTest, DelaysOutOfRangeAreClampedWithANotice) {
  FrontEndProfileMgr& mgr = TheFrontEndProfileMgr;
  const float audio = mgr.GetExcessAudioLag(), video = mgr.GetExcessVideoLag();
  const struct {
    float ms, kept;
    bool notice;
  } cases[] = {{40, 40, false},
               {FrontEndProfileMgr::kMaxExcessLag, FrontEndProfileMgr::kMaxExcessLag, false},
               {FrontEndProfileMgr::kMaxExcessLag + 1, FrontEndProfileMgr::kMaxExcessLag, true},
               {-1000, FrontEndProfileMgr::kMinExcessLag, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    NoticeCatcher notices;
    mgr.SetExcessAudioLag(c.ms);
    EXPECT_FLOAT_EQ(mgr.GetExcessAudioLag(), c.kept);
    mgr.SetExcessVideoLag(c.ms);
    EXPECT_FLOAT_EQ(mgr.GetExcessVideoLag(), c.kept);
    EXPECT_FLOAT_EQ(mgr.GetExcessAudioLag(), c.kept) << "the video delay leaves the audio delay";
    EXPECT_EQ(notices.Count(), c.notice ? 2 : 0);
    if (c.notice) { EXPECT_TRUE(notices.Saw("out of range")); }
  }
  mgr.SetExcessVideoLag(video);
  mgr.SetExcessAudioLag(audio);
}

}  // namespace
