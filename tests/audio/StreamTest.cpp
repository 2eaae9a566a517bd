#include <gtest/gtest.h>

#include <cstring>

#include "audio/AudioTestUtil.h"
#include "audio/BufFile.h"
#include "audio/StreamNull.h"
#include "support/NoticeCatcher.h"

namespace {
using StreamTest = AudioTest;
}  // namespace

TEST_F(StreamTest, TheNullStreamKeepsTimeThroughSpeedChangesAndPauses) {
  StreamNull s(2000.0f);
  EXPECT_EQ(s.GetTime(), 2000.0f);
  EXPECT_TRUE(s.IsReady());
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(s.IsFinished()) << "finished while its timer stands";
  s.Play();
  EXPECT_FALSE(s.IsFinished());
  Advance(500.0f);
  EXPECT_NEAR(s.GetTime(), 2500.0f, 0.01f);
  s.SetSpeed(0.5f);
  EXPECT_EQ(s.GetSpeed(), 0.5f);
  Advance(500.0f);
  EXPECT_NEAR(s.GetTime(), 2750.0f, 0.01f);
  s.Stop();
  Advance(1000.0f);
  EXPECT_NEAR(s.GetTime(), 2750.0f, 0.01f) << "a stopped stream holds its time";
  s.Play();
  Advance(200.0f);
  EXPECT_NEAR(s.GetTime(), 2850.0f, 0.01f) << "and goes on at its speed";

  s.Resync(0.0f);
  EXPECT_FALSE(s.IsPlaying());
  Advance(300.0f);
  EXPECT_EQ(s.GetTime(), 0.0f);
}

TEST_F(StreamTest, AStreamsLevelIsItsOwnVolumeOnTopOfTheMasterAndAddedFaders) {
  StreamNull s(0.0f);
  Fader clip;
  clip.SetVal(-2.0f);
  s.Faders().Add(&clip);
  TheSynth->SetMasterVolume(-10.0f);
  s.SetVolume(-6.0f);
  EXPECT_EQ(s.Faders().GetVal(), -18.0f);
  s.SetVolume(0.0f);
  EXPECT_EQ(s.Faders().GetVal(), -12.0f);
  s.SetStereoPair(0, 1);
  EXPECT_EQ(s.Faders().GetVal(), -12.0f);
}

TEST_F(StreamTest, EachNullChannelHasAGroupAndOthersReachNoChannel) {
  StreamNull s(0.0f);
  EXPECT_NE(s.ChannelFaders(0), s.ChannelFaders(19));
  EXPECT_EQ(s.ChannelFaders(7), s.ChannelFaders(7));
  NoticeCatcher notices;
  for (int chan : {-1, 20, 500}) {
    FaderGroup* g = s.ChannelFaders(chan);
    ASSERT_NE(g, nullptr) << chan;
    for (int i = 0; i < StreamNull::kNumChannels; i++) EXPECT_NE(g, s.ChannelFaders(i));
  }
  EXPECT_TRUE(notices.Saw("no channel 20"));
}

TEST_F(StreamTest, TheEndOfDataTimeIsTheTinyNegativeNumber) {
  uint32_t bits = 0;
  float end = Stream::kStreamEnd;
  std::memcpy(&bits, &end, 4);
  EXPECT_EQ(bits, 0xB4000000u);
  EXPECT_LT(end, 0.0f);
  EXPECT_GT(end, -1e-6f);
}

TEST_F(StreamTest, AMemoryFileReadsAndSeeksWithinItsBlock) {
  const char data[] = "0123456789";
  BufFile f(data, 10);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.Seek(2, 1), 6);
  EXPECT_EQ(f.Seek(-3, 2), 6) << "a seek from the end leaves the cursor";
  EXPECT_EQ(f.Read(buf, 16), 4);
  int n = 0;
  EXPECT_TRUE(f.ReadDone(n));
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(f.Eof());
  // Never outside the block, however far a seek asks.
  EXPECT_EQ(f.Seek(50, 0), 10);
  EXPECT_EQ(f.Read(buf, 4), 0);
  EXPECT_EQ(f.Seek(-50, 1), 0);
  EXPECT_EQ(f.Write(buf, 4), 0);
  EXPECT_EQ(f.Size(), 10);
  EXPECT_STREQ(f.Filename().c_str(), "--memory (BufFile)--");
}
