/*
 * Drives a MetaMusic through loading, starting, fading, muting and stopping, and checks both its
 * state and the sound that comes out. A test loads a name, runs frames until the music is loaded,
 * starts it, then runs frames until its stream plays. Time passes only when a test runs a frame,
 * which moves the clock, mixes audio and then polls, so fades are measured on the test clock. The
 * fade fader carries the music's volume and its fades, while a separate fader carries the mute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/MetaMusic.h"
#include "audio/SampleTestUtil.h"
#include "audio/StandardStream.h"
#include "audio/StreamTestUtil.h"
#include "platform/PlatformMgr.h"
#include "sdk/ai/AI.h"
#include "support/NoticeCatcher.h"
#include "util/LoadMgr.h"

namespace {
// A fade's end is seen only at a poll, so the timing checks allow two of these frames, about 33
// ms.
constexpr float kFrameMs = 1000.0f / 60.0f;

// The console synth on the pump with a stereo music file on the disc, fading over 2 s to -6 dB.
// Each frame polls the load manager, the music (as its panel does) and the synth.
class MetaMusicTest : public ConsoleAudioTest {
 protected:
  explicit MetaMusicTest(const char* config = "(metamusic (fade_time 2.0) (volume -6.0) (play_from_memory 1))")
      : ConsoleAudioTest(config) {
    // Three seconds at 32000 Hz; the looping test relies on this length. The extension is left out
    // when loading, and the music reports it as its format.
    mDisc.Write("sfx/menu.bik", AsString(BinkBytes(Sines(2, 32000, 32000 * 3), 32000)));
  }
  // The home menu is reached through a global, so it is closed here even when an assertion ends a
  // test early. Left open, it would hold back the streams of later tests.
  ~MetaMusicTest() override { ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(false); }

  // PumpFrame calls this after mixing, so a change made by a poll is heard from the next frame on.
  void PollFrame() override {
    TheLoadMgr.Poll();
    mMusic.Poll();
    TheSynth->Poll();
  }
  std::vector<float> Frame() { return PumpFrame(800); }
  bool Sounding() { return mMusic.GetStream() && mMusic.GetStream()->IsPlaying(); }
  // Loaded and started, up to the first poll that starts the stream.
  void StartMusic() {
    mMusic.Load("sfx/menu", true);
    FramesUntil([&] { return mMusic.Loaded(); });
    ASSERT_TRUE(mMusic.Loaded());
    mMusic.Start();
    ASSERT_NE(mMusic.GetStream(), nullptr);
    FramesUntil([&] { return Sounding(); });
    ASSERT_TRUE(Sounding());
  }

  MetaMusic mMusic;
};

class MetaMusicFromDiscTest : public MetaMusicTest {
 protected:
  MetaMusicFromDiscTest() : MetaMusicTest("(metamusic (fade_time 2.0) (volume -6.0) (play_from_memory 0))") {}
};
}  // namespace

TEST_F(MetaMusicTest, LoadingReadsTheWholeFileInTheBackground) {
  EXPECT_EQ(mMusic.FadeTime(), 1.0f) << "the built-in values before a load";
  mMusic.Load("sfx/menu", true);
  // The configured settings arrive with Load: the fade time goes from 1 to 2 here.
  EXPECT_EQ(mMusic.FadeTime(), 2.0f);
  EXPECT_EQ(mMusic.Volume(), -6.0f);
  EXPECT_TRUE(mMusic.PlayFromMemory());
  EXPECT_EQ(mMusic.Format(), Symbol("bik"));
  EXPECT_FALSE(mMusic.Loaded());
  mMusic.Start();
  EXPECT_FALSE(mMusic.IsPlaying()) << "nothing starts before the whole file is in memory";
  // FramesUntil returns the frames it ran, up to its limit of 600, so this bound also fails for a
  // load that never ends.
  EXPECT_LE(FramesUntil([&] { return mMusic.Loaded(); }), 3);
  EXPECT_TRUE(mMusic.Loaded());
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  // The music now plays from memory alone.
  std::filesystem::remove(mDisc.File("sfx/menu.bik"));
  mMusic.Start();
  EXPECT_LT(FramesUntil([&] { return Sounding(); }), 100);
  EXPECT_EQ(mMusic.GetStream()->GetPan(0), -1.0f);
  EXPECT_EQ(mMusic.GetStream()->GetPan(1), 1.0f);
}

TEST_F(MetaMusicTest, TheFadeInStartsAtSilenceAndReachesTheVolumeAfterTheFadeTime) {
  StartMusic();
  EXPECT_EQ(mMusic.FadeFader()->mVal, -96.0f) << "the poll that starts the stream";
  EXPECT_TRUE(mMusic.IsFading());
  // The fade began at the poll just run, so its 2000 ms are counted from here, 120 frames of 1/60
  // s.
  float start = mNowMs;
  FramesUntil([&] { return !mMusic.IsFading(); });
  EXPECT_EQ(mMusic.FadeFader()->mVal, -6.0f);
  EXPECT_NEAR(mNowMs - start, 2000.0f, 2 * kFrameMs);
  // Two levels of the same music are compared, so the loudness of the source drops out. Raising
  // the fader from -6 to 0 dB should gain 6 dB, about twice the amplitude.
  double level = Db(Rms(Channel(Frame(), 0)));
  mMusic.FadeFader()->SetVal(0.0f);
  // Each frame mixes before it polls, so a few are dropped before the new gain is measured.
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_NEAR(Db(Rms(Channel(Frame(), 0))) - level, 6.0, 0.5) << "heard 6 dB down";
}

TEST_F(MetaMusicTest, AStopBeforeTheStreamIsReadyEndsItAtOnce) {
  mMusic.Load("sfx/menu", true);
  FramesUntil([&] { return mMusic.Loaded(); });
  mMusic.Start();
  ASSERT_TRUE(mMusic.IsPlaying());
  // No frame has run since Start, so nothing has sounded yet and there is nothing to fade out.
  mMusic.Stop();
  EXPECT_FALSE(mMusic.IsPlaying());
  EXPECT_EQ(mMusic.GetStream(), nullptr);
}

TEST_F(MetaMusicTest, AStopFadesOutThenEndsTheStreamAndAStartWithinTheFadeComesBack) {
  StartMusic();
  FramesUntil([&] { return !mMusic.IsFading(); });
  Stream* s = mMusic.GetStream();
  mMusic.Stop();
  // Half a second, a quarter of the way into the fade: the fader has left -6 dB but the stream is
  // still there.
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_LT(mMusic.FadeFader()->mVal, -6.0f);
  float where = s->GetTime();
  mMusic.Start();
  EXPECT_EQ(mMusic.GetStream(), s) << "the music goes on where it was";
  FramesUntil([&] { return !mMusic.IsFading(); });
  EXPECT_EQ(mMusic.FadeFader()->mVal, -6.0f);
  EXPECT_GT(s->GetTime(), where);

  mMusic.Stop();
  float start = mNowMs;
  FramesUntil([&] { return !mMusic.IsPlaying(); });
  EXPECT_FALSE(mMusic.IsPlaying());
  EXPECT_NEAR(mNowMs - start, 2000.0f, 2 * kFrameMs);
}

TEST_F(MetaMusicTest, MutingFadesItsOwnFaderOverASecond) {
  StartMusic();
  FramesUntil([&] { return !mMusic.IsFading(); });
  struct Step {
    void (MetaMusic::*mCall)();
    float mTo;
  };
  // The order matters, since UnMute has to start from a muted fader. It returns to 0 dB and not
  // -6, because the music's volume sits on the fade fader.
  for (Step step : {Step{&MetaMusic::Mute, -96.0f}, Step{&MetaMusic::UnMute, 0.0f}}) {
    (mMusic.*step.mCall)();
    float start = mNowMs;
    FramesUntil([&] { return !mMusic.MuteFader()->IsFading(); });
    EXPECT_EQ(mMusic.MuteFader()->mVal, step.mTo);
    EXPECT_NEAR(mNowMs - start, 1000.0f, 2 * kFrameMs);
    EXPECT_EQ(mMusic.FadeFader()->mVal, -6.0f) << "the fade fader is left alone";
    EXPECT_TRUE(mMusic.IsPlaying()) << "a mute does not end the music";
  }
  EXPECT_GT(Rms(Channel(Frame(), 0)), 0.05);
}

TEST_F(MetaMusicTest, ExtraFadersJoinAtTheNextStartAndTheMusicLoops) {
  Fader duck;
  duck.SetVal(-10.0f);
  mMusic.AddFader(&duck);
  // Added twice on purpose: the music's own list keeps both entries, while the stream's group
  // takes the fader once.
  mMusic.AddFader(&duck);
  EXPECT_EQ(mMusic.ExtraFaders().size(), 2u);
  StartMusic();
  const ObjPtrList<Fader>& group = mMusic.GetStream()->Faders().Faders();
  EXPECT_EQ(std::count(group.begin(), group.end(), &duck), 1) << "the group holds it once";
  EXPECT_NE(group.find(mMusic.MuteFader()), group.end());
  EXPECT_NE(group.find(mMusic.FadeFader()), group.end());
  // Four seconds of frames over a 3 s file. The stream's time keeps counting across the loop,
  // which is how it can pass 3500 ms.
  for (int i = 0; i < 60 * 4; i++) Frame();
  EXPECT_TRUE(mMusic.IsPlaying());
  EXPECT_GT(mMusic.GetStream()->GetTime(), 3500.0f) << "past the end of the 3 s file";
}

TEST_F(MetaMusicTest, AReadyStreamWaitsWhileTheHomeMenuShows) {
  mMusic.Load("sfx/menu", false);
  FramesUntil([&] { return mMusic.Loaded(); });
  ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(true);
  mMusic.Start();
  for (int i = 0; i < 60; i++) Frame();
  ASSERT_NE(mMusic.GetStream(), nullptr);
  // Ready but not playing shows that the stream is held by the menu and not still buffering.
  EXPECT_TRUE(mMusic.GetStream()->IsReady());
  EXPECT_FALSE(Sounding());
  ThePlatformMgr.GetHomeMenu()->SetHomeMenuActive(false);
  Frame();
  EXPECT_TRUE(Sounding());
}

TEST_F(MetaMusicTest, MessagesCallTheOperations) {
  mMusic.Load("sfx/menu", true);
  FramesUntil([&] { return mMusic.Loaded(); });
  EXPECT_EQ(Send(&mMusic, {S("start")}).LiteralInt(), 0);
  EXPECT_TRUE(mMusic.IsPlaying());
  EXPECT_EQ(Send(&mMusic, {S("mute")}).LiteralInt(), 0);
  // The target is checked and not the current value, because no frame has run to move the fader.
  EXPECT_EQ(mMusic.MuteFader()->GetTargetDb(), -96.0f);
  EXPECT_EQ(Send(&mMusic, {S("unmute")}).LiteralInt(), 0);
  EXPECT_EQ(mMusic.MuteFader()->GetTargetDb(), 0.0f);
  EXPECT_EQ(Send(&mMusic, {S("stop")}).LiteralInt(), 0);
  EXPECT_FALSE(mMusic.IsPlaying());
}

// A name with no file gives the synth's placeholder, which nothing decodes: the music stays
// silent, and a panel waiting for it to end is not held up by a stop.
TEST_F(MetaMusicTest, AMissingFileIsSilentAndStopsAtOnce) {
  mMusic.Load("sfx/nothing", true);
  EXPECT_EQ(mMusic.Format(), Symbol("fake"));
  FramesUntil([&] { return mMusic.Loaded(); });
  EXPECT_TRUE(mMusic.Loaded());
  mMusic.Start();
  for (int i = 0; i < 30; i++) EXPECT_LT(Rms(Channel(Frame(), 0)), 1e-4);
  EXPECT_FALSE(Sounding());
  mMusic.Stop();
  EXPECT_FALSE(mMusic.IsPlaying());
}

TEST_F(MetaMusicFromDiscTest, StreamedFromTheDiscItIsLoadedAtOnce) {
  mMusic.Load("sfx/menu", true);
  EXPECT_FALSE(mMusic.PlayFromMemory());
  EXPECT_TRUE(mMusic.Loaded());
  EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  mMusic.Start();
  EXPECT_LT(FramesUntil([&] { return Sounding(); }), 100);
  // This one is not polled by PollFrame, so the check reads its state straight after Start. Unlike
  // the music played from memory, it gets no placeholder.
  MetaMusic missing;
  missing.Load("sfx/nothing", true);
  missing.Start();
  EXPECT_FALSE(missing.IsPlaying()) << "no stream";
}
