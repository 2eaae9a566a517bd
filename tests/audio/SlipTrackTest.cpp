#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "audio/SampleTestUtil.h"
#include "audio/SlipTrack.h"
#include "audio/StandardStream.h"
#include "audio/StreamNull.h"
#include "audio/StreamTestUtil.h"
#include "sdk/ai/AI.h"

namespace {
// A stream at a time the test sets, keeping each channel's slip state as a receiver would.
class SlipRecorder : public StreamNull {
 public:
  SlipRecorder() : StreamNull(0.0f) {}
  float GetTime() override { return mNow; }
  void EnableSlipStreaming(int chan) override { mEnabled[chan] = true; }
  void SetSlipOffset(int chan, float ms) override { mOffset[chan] = ms; }
  void SlipStop(int chan) override {
    mOffset[chan] = 0.0f;
    mStops++;
  }
  float GetSlipOffset(int chan) override { return mOffset[chan]; }
  void SetSlipSpeed(int chan, float speed) override { mSpeed[chan] = speed; }

  float mNow = 0.0f;
  std::map<int, bool> mEnabled;
  std::map<int, float> mOffset;
  std::map<int, float> mSpeed;
  int mStops = 0;
};

class SlipTrackTest : public AudioTest {
 protected:
  SlipTrackTest() : AudioTest("(iop (spu_buffers 3) (max_slip 150.0))") {}
};

using SlipTrackConsoleTest = ConsoleAudioTest;
}  // namespace

TEST_F(SlipTrackTest, MakingOneEnablesSlipStreamingOnItsChannelOnlyAndReadsTheMaximumSlip) {
  SlipRecorder s;
  SlipTrack t(&s, 3);
  EXPECT_EQ(s.mEnabled, (std::map<int, bool>{{3, true}}));
  EXPECT_EQ(t.MaxSlip(), 150.0f);
  EXPECT_FALSE(t.On());
  EXPECT_EQ(t.EndTime(), 0.0f);
}

// A chunk is heard from the note's time at once, for as long as the note's chunk lasts; an
// early or late hit shifts its end by as much.
TEST_F(SlipTrackTest, AChunkPlaysFromTheNotesTimeAndEndsAtTheFirstPollAfterItsLength) {
  struct Case {
    const char* mWhat;
    float mNow, mStart, mEnd;
    float mOffset, mEndTime;
  };
  for (Case c : {Case{"on time", 1000, 1000, 1500, 0, 1500}, Case{"late", 1060, 1000, 1500, -60, 1560},
                 Case{"early", 960, 1000, 1500, 40, 1460}}) {
    SlipRecorder s;
    SlipTrack t(&s, 2);
    s.mNow = c.mNow;
    t.PlayChunk(c.mStart, c.mEnd);
    EXPECT_TRUE(t.On()) << c.mWhat;
    EXPECT_EQ(t.GetCurrentOffset(), c.mOffset) << c.mWhat;
    EXPECT_EQ(t.EndTime(), c.mEndTime) << c.mWhat;
    s.mNow = c.mEndTime;
    t.Poll();
    EXPECT_TRUE(t.On()) << c.mWhat << ": still sounding at its end time";
    s.mNow = c.mEndTime + 5;
    t.Poll();
    EXPECT_FALSE(t.On()) << c.mWhat;
    EXPECT_EQ(t.EndTime(), 0.0f) << c.mWhat;
    EXPECT_EQ(s.mStops, 1) << c.mWhat;
    EXPECT_EQ(t.GetCurrentOffset(), 0.0f) << c.mWhat;
    t.Poll();
    EXPECT_EQ(s.mStops, 1) << c.mWhat << ": a finished chunk is stopped once";
  }
}

TEST_F(SlipTrackTest, AForcedOnPartPlaysInStepAndNoPollEndsIt) {
  SlipRecorder s;
  SlipTrack t(&s, 0);
  s.mNow = 700;
  t.PlayChunk(650, 900);
  t.ForceOn();
  EXPECT_EQ(t.GetCurrentOffset(), 0.0f) << "in step with the song";
  EXPECT_EQ(t.EndTime(), 0.0f) << "the chunk's end is dropped";
  for (float now = 700; now < 60000; now += 16.7f) {
    s.mNow = now;
    t.Poll();
  }
  EXPECT_TRUE(t.On());
  EXPECT_EQ(s.mStops, 0);
  t.VolumeOff();
  EXPECT_FALSE(t.On());
  EXPECT_EQ(t.GetCurrentOffset(), 0.0f);
}

TEST_F(SlipTrackTest, OffsetsAndSpeedsReachTheChannelAndVolumeOnIsASongTime) {
  SlipRecorder s;
  SlipTrack t(&s, 5);
  t.SetOffset(25.0f);
  EXPECT_EQ(t.GetCurrentOffset(), 25.0f);
  EXPECT_FALSE(t.On()) << "an offset alone does not count as on";
  t.SetSpeed(1.06f);
  EXPECT_EQ(s.mSpeed, (std::map<int, float>{{5, 1.06f}}));
  s.mNow = 2000;
  t.VolumeOn(1900.0f);
  EXPECT_TRUE(t.On());
  EXPECT_EQ(s.mOffset[5], -100.0f);
  EXPECT_EQ(s.mOffset.size(), 1u) << "no other channel is touched";
}

// On the console synth: the slipped channel's own voice stays silent, the chunk is heard through
// the slip voice at its offset, and it falls silent again once the chunk is over.
TEST_F(SlipTrackConsoleTest, ASlipTracksChannelIsHeardOnlyDuringItsChunk) {
  mDisc.Write("songs/slip.wav", AsString(WavBytes(Sines(2, 32000, 32000 * 4), 32000)));
  std::unique_ptr<Stream> s(TheSynth->NewStream("songs/slip", 0.0f, 0.0f, false, false));
  ASSERT_NE(dynamic_cast<StandardStream*>(s.get()), nullptr);
  SlipTrack t(s.get(), 1);
  auto frame = [&](int frames) {
    std::vector<float> out = PumpFrame(frames);
    t.Poll();
    return Channel(out, 1);
  };
  for (int i = 0; i < 200 && !s->IsReady(); i++) frame(AI_HOST_BLOCK_FRAMES);
  ASSERT_TRUE(s->IsReady());
  s->SetVolume(0, -96.0f);
  s->SetPan(1, 1.0f);
  s->Play();
  for (int i = 0; i < 30; i++) EXPECT_LT(Rms(frame(800)), 1e-4) << "the channel's own voice is silent, frame " << i;

  float now = s->GetTime();
  t.PlayChunk(now - 60.0f, now + 440.0f);
  EXPECT_NEAR(t.GetCurrentOffset(), -60.0f, 0.1f);
  frame(800);
  std::vector<float> heard = frame(4800);
  EXPECT_GT(Rms(heard), 0.2);
  EXPECT_NEAR(ToneFrequency(heard, AI_HOST_RATE), 330.0, 1.0) << "channel 1's own sine";
  while (t.On() && s->GetTime() < now + 2000.0f) frame(800);
  EXPECT_FALSE(t.On());
  EXPECT_GT(s->GetTime(), now + 500.0f);
  EXPECT_LT(s->GetTime(), now + 500.0f + 20.0f) << "ended by the first poll after the chunk";
  frame(800);
  EXPECT_LT(Rms(frame(800)), 1e-4);
}
