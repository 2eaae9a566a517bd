#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "audio/AudioTestUtil.h"
#include "audio/BinkReader.h"
#include "audio/StreamTestUtil.h"
#include "audio/WavReader.h"
#include "sdk/bink/Bink.h"
#include "support/MemFile.h"
#include "support/NoticeCatcher.h"

namespace {
using StreamReaderTest = AudioTest;

uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Polls until the reader is done or fails, or the polls run out.
int PollOut(StreamReader& r, int most = 100000) {
  int polls = 0;
  while (!r.Done() && !r.Fail() && polls < most) {
    r.Poll(1.0f);
    polls++;
  }
  return polls;
}

// A video mode chosen for the reader's budget.
class ModeRnd : public Rnd {
 public:
  bool GetProgressiveScan() override { return mProgressive; }
  bool Ntsc() override { return mNtsc; }
  bool mProgressive = false;
  bool mNtsc = true;
};
}  // namespace

TEST_F(StreamReaderTest, ABinkReaderHandsOverEveryTrackAsTheKitDecodesIt) {
  std::vector<Samples> stems = Sines(3, 32000, 32000);
  Bytes bytes = BinkBytes(stems, 32000);
  std::vector<Samples> whole = DecodeBink(bytes);
  MemFile file(bytes);
  RecordingStream s;
  s.mTake = 700;  // less than a frame: the rest waits for later polls
  BinkReader r(&file, &s);
  PollOut(r);
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(s.mInfos, 1);
  EXPECT_EQ(s.mChannels, 3);
  EXPECT_EQ(s.mRate, 32000);
  EXPECT_EQ(s.mFirst, 0);
  for (int t = 0; t < 3; t++) EXPECT_EQ(s.mData[size_t(t)], whole[size_t(t)]) << "track " << t;
  int next = 0;
  for (const RecordingStream::Offer& o : s.mOffers) {
    EXPECT_EQ(o.mStart, next) << "offers follow on from what was taken";
    next += o.mTaken;
  }
}

TEST_F(StreamReaderTest, ABinkSeekGoesToTheFrameHoldingTheSampleAndSkipsToIt) {
  Bytes bytes = BinkBytes(Sines(2, 32000, 32000 * 3), 32000);
  std::vector<Samples> whole = DecodeBink(bytes);
  MemFile file(bytes);
  RecordingStream s;
  BinkReader r(&file, &s);
  r.Poll(1.0f);
  r.Poll(1.0f);
  ASSERT_EQ(s.mInfos, 1);
  r.Seek(48000);
  EXPECT_EQ(r.Handle()->mFrameNum, 23u) << "1 + (1.5 - 0.75) x 30";
  s.mOffers.clear();
  s.mData.assign(2, Samples());
  s.mFirst = -1;
  s.mTake = 0;
  r.Poll(1.0f);
  ASSERT_FALSE(s.mOffers.empty());
  // Frame 23 starts at (0.75 + 22 / 30) x 32000 = 47466: 534 samples lie before the target.
  EXPECT_EQ(s.mOffers[0].mStart, 48000);
  EXPECT_EQ(s.mOffers[0].mFrames, int(BinkFrameSample(30, 1, 32000, 24)) - 48000);
  EXPECT_EQ(BinkFrameSample(30, 1, 32000, 23) + 534, 48000);
  s.mTake = -1;
  PollOut(r);
  for (int t = 0; t < 2; t++) {
    ASSERT_EQ(s.mData[size_t(t)].size(), whole[size_t(t)].size() - 48000);
    EXPECT_TRUE(std::equal(s.mData[size_t(t)].begin(), s.mData[size_t(t)].end(), whole[size_t(t)].begin() + 48000));
  }

  // Back to the start, and past the end: a done reader decodes again.
  for (int target : {0, 100, 23999, 24000, 50000, int(whole[0].size()) - 1}) {
    s.mData.assign(2, Samples());
    s.mFirst = -1;
    r.Seek(target);
    PollOut(r);
    ASSERT_TRUE(r.Done()) << target;
    EXPECT_EQ(s.mFirst, target);
    EXPECT_TRUE(std::equal(s.mData[1].begin(), s.mData[1].end(), whole[1].begin() + target)) << target;
  }
  r.Seek(int(whole[0].size()) + 5000);
  PollOut(r);
  EXPECT_TRUE(r.Done()) << "a seek past the end has nothing to hand over";
}

TEST_F(StreamReaderTest, ABinkFileWithoutAudioIsDoneAtOnceAndNeverReportsAFormat) {
  Bytes bytes = BinkBytes({}, 32000);
  MemFile file(bytes);
  RecordingStream s;
  BinkReader r(&file, &s);
  EXPECT_EQ(BinkReader::mPlaying, 1);
  r.Poll(1.0f);
  EXPECT_TRUE(r.Done());
  EXPECT_FALSE(r.Fail());
  for (int i = 0; i < 5; i++) r.Poll(1.0f);
  EXPECT_EQ(s.mInfos, 0);
}

TEST_F(StreamReaderTest, BadBinkFilesAreRefusedWithANoticeAndTheStreamFails) {
  // Two tracks of 39 frames: the track table is at 44, the frame index at 68.
  Bytes good = BinkBytes(Sines(2, 32000, 64000), 32000);
  struct Case {
    const char* mName;
    std::function<void(Bytes&)> mDamage;
    const char* mNotice;
  };
  const Case cases[] = {
      {"DamagedHeader", [](Bytes& f) { Set32(f, 0, 0x12345678); }, "signature"},
      {"NoFrames", [](Bytes& f) { Set32(f, 8, 0); }, "0 frames"},
      {"FrameIndexPastTheFile", [](Bytes& f) { Set32(f, 68 + 8, uint32_t(f.size()) + 64); }, "damaged frame index"},
      {"SeventeenTracks", [](Bytes& f) { Set32(f, 40, 17); }, "17 audio tracks"},
      {"TrackSizeLies", [](Bytes& f) { Set32(f, 48, 100); }, "sizes that lie"},
      {"FileSizeLies", [](Bytes& f) { Set32(f, 4, Le32(f, 4) + 4096); }, "shorter than"},
      {"PacketSizeLies", [](Bytes& f) { Set32(f, Le32(f, 68 + 4) & ~1u, 1000000); }, "sizes that lie"},
      {"StereoTrack", [](Bytes& f) { Set32(f, 56, Le32(f, 56) | 0x2000u << 16); }, "stereo"},
      {"CutShort", [](Bytes& f) { f.resize(f.size() / 2); }, "shorter than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    Bytes bad = good;
    c.mDamage(bad);
    NoticeCatcher notices;
    RecordingStream s;
    {
      MemFile* file = new MemFile(bad);
      BinkReader r(file, &s);
      PollOut(r, 200);
      EXPECT_TRUE(r.Fail());
      EXPECT_TRUE(notices.Saw(c.mNotice)) << notices.Last();
      EXPECT_TRUE(notices.Saw("the stream fails")) << notices.Last();
      delete file;
    }
    EXPECT_EQ(BinkReader::mPlaying, 0);
  }
}

TEST_F(StreamReaderTest, TheBinkBudgetFollowsTheVideoModeAndTheUIsLowFrameRate) {
  ModeRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  struct Case {
    int mRate;
    bool mProgressive, mNtsc, mLow;
    int mBudget;
  };
  const Case cases[] = {
      {32000, false, true, false, 15280},  {32000, true, false, false, 15280}, {32000, false, false, false, 17336},
      {32000, true, true, true, 17336},    {22050, false, true, false, 7680},  {48000, false, true, false, 23040},
      {44100, false, false, true, 23040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mRate << " Hz, progressive " << c.mProgressive << ", ntsc " << c.mNtsc
                                    << ", low frame rate " << c.mLow);
    rnd.mProgressive = c.mProgressive;
    rnd.mNtsc = c.mNtsc;
    BinkReader::SetLowFrameRate(c.mLow);
    MemFile file(BinkBytes(Sines(1, c.mRate, 100), c.mRate));
    RecordingStream s;
    BinkReader r(&file, &s);
    r.Poll(1.0f);
    EXPECT_EQ(r.FrameBudget(), c.mBudget);
  }
  BinkReader::SetLowFrameRate(false);
  TheRnd = old;
}

// Per poll the tracks are fetched until the budget is spent, the last one finished; the budget
// is never below the console's figure, and at 60 polls a second it is twice what eight tracks play.
TEST_F(StreamReaderTest, TheBinkBudgetIsKeptPerPoll) {
  constexpr int kTracks = 8;
  MemFile file(BinkBytes(Sines(kTracks, 32000, 32000 * 2), 32000));
  RecordingStream s;
  BinkReader r(&file, &s);
  r.Poll(1.0f);
  r.Poll(1.0f);
  // The first frame carries 0.75 s more than the others.
  int firstBytes = int(BinkFrameSample(30, 1, 32000, 2)) * 2;
  int trackBytes = int(BinkFrameSample(30, 1, 32000, 3) - BinkFrameSample(30, 1, 32000, 2)) * 2 + 2;
  int polls = 0, bytes = 0;
  while (!r.Done() && polls < 1000) {
    Advance(1000.0f / 60.0f);
    bool first = r.Handle()->mFrameNum == 1;
    r.Poll(1.0f);
    polls++;
    bytes += r.LastPollBytes();
    EXPECT_EQ(r.LastPollBudget(), polls == 1 ? 15280 : 17066) << "poll " << polls;
    EXPECT_LE(r.LastPollBytes(), r.LastPollBudget() + (first ? firstBytes : trackBytes)) << "poll " << polls;
  }
  EXPECT_TRUE(r.Done());
  EXPECT_GT(bytes, 0);
}

TEST_F(StreamReaderTest, AStereoWavFileIsReadInBlocksAndSeeksWithinItsData) {
  std::vector<Samples> src = Sines(2, 44100, 10000);
  MemFile file(WavBytes(src, 44100));
  RecordingStream s;
  WavReader r(&file, true, &s);
  r.Poll(1.0f);
  EXPECT_EQ(s.mChannels, 2);
  EXPECT_EQ(s.mRate, 44100);
  ASSERT_EQ(s.mOffers.size(), 3u);
  EXPECT_EQ(s.mOffers[0].mFrames, 4096);
  EXPECT_EQ(s.mOffers[1].mFrames, 4096);
  EXPECT_EQ(s.mOffers[2].mFrames, 1808);
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(s.mData, src);

  s.mData.assign(2, Samples());
  s.mOffers.clear();
  r.Seek(5000);
  EXPECT_FALSE(r.Done());
  s.mTake = 3000;
  PollOut(r);
  EXPECT_TRUE(r.Done());
  ASSERT_EQ(s.mData[0].size(), 5000u);
  EXPECT_EQ(s.mOffers[0].mStart, 5000);
  EXPECT_TRUE(std::equal(s.mData[1].begin(), s.mData[1].end(), src[1].begin() + 5000));
}

TEST_F(StreamReaderTest, AMonoWavFileFillsOnlyItsOneChannel) {
  std::vector<Samples> src = Sines(1, 22050, 5000);
  MemFile file(WavBytes(src, 22050));
  RecordingStream s;
  WavReader r(&file, true, &s);
  PollOut(r);
  EXPECT_EQ(s.mChannels, 1);
  EXPECT_EQ(s.mData, src);
}

TEST_F(StreamReaderTest, WavFilesTheReaderCannotPlayAreRefusedWithANotice) {
  std::vector<Samples> three = Sines(3, 32000, 3000);
  struct Case {
    const char* mName;
    WavFormat mFormat;
    int mChannels;
    const char* mNotice;
  };
  auto fmt = [](int16_t format, int16_t channels, int16_t bits, int32_t rate = 32000) {
    WavFormat f;
    f.mFormat = format;
    f.mChannels = channels;
    f.mBits = bits;
    f.mRate = rate;
    return f;
  };
  const Case cases[] = {
      {"ThreeChannels", fmt(1, 3, 16), 3, "3 channels"},
      {"EightBits", fmt(1, 2, 8), 2, "8-bit samples"},
      {"TwentyFourBits", fmt(1, 2, 24), 2, "24-bit"},
      {"Floats", fmt(3, 2, 32), 2, "format 3"},
      {"NoChannels", fmt(1, 0, 16), 2, "not a WAV file"},
      {"NoRate", fmt(1, 2, 16, 0), 2, "rate of 0 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<Samples> chans(three.begin(), three.begin() + c.mChannels);
    MemFile file(WavBytes(chans, c.mFormat));
    NoticeCatcher notices;
    RecordingStream s;
    WavReader r(&file, true, &s);
    PollOut(r, 10);
    EXPECT_TRUE(r.Fail());
    EXPECT_EQ(s.mInfos, 0);
    EXPECT_TRUE(notices.Saw(c.mNotice)) << notices.Last();
  }
  NoticeCatcher notices;
  MemFile junk(Bytes(100, 0x41));
  RecordingStream s;
  WavReader r(&junk, true, &s);
  EXPECT_TRUE(r.Fail());
  EXPECT_TRUE(notices.Saw("not a WAV file"));
}

TEST_F(StreamReaderTest, AWavDataSizeThatLiesEndsWithTheFile) {
  std::vector<Samples> src = Sines(2, 32000, 1000);
  WavFormat f;
  f.mDataBytes = 0x7FFFFF00;
  MemFile file(WavBytes(src, f));
  RecordingStream s;
  WavReader r(&file, true, &s);
  PollOut(r);
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(s.mData, src);
}
