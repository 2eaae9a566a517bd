#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"
#include "binkaudio/BinkTestCard.h"
#include "sdk/bink/Bink.h"
#include "sdk/bink/BinkSound.h"
#include "sdk/bink/BinkVideo.h"
#include "sdk/os/OS.h"
#include "support/HostNoticeCatcher.h"
#include "support/PumpedAudio.h"

namespace {
typedef std::vector<uint8_t> Bytes;

const uint32_t kGray = BINK_VIDEO_GRAY, kAlpha = BINK_VIDEO_ALPHA;

BinkMovieVideo Card(uint32_t w, uint32_t h, uint32_t frames, uint32_t flags = 0, double fps = 30) {
  BinkMovieVideo v;
  v.mWidth = w;
  v.mHeight = h;
  v.mFlags = flags;
  for (uint32_t n = 0; n < frames; n++) v.mFrames.push_back(BinkTestCard(w, h, flags, n, fps));
  return v;
}

Bytes WriteMovie(const BinkMovieVideo& v, bool sound = true, uint32_t fps = 30) {
  BinkAudioOptions o;
  o.mFpsNumerator = fps;
  std::vector<std::vector<int16_t>> stems;
  if (sound) stems.push_back(BinkTestCardSound(o.mRate, uint32_t(v.mFrames.size()), fps));
  Bytes file;
  std::string error;
  EXPECT_TRUE(BinkMovieWrite(v, stems, o, file, error)) << error;
  return file;
}

uint32_t BinkMovieLe32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A movie opened through the memory hook with frame buffers of the test's own.
class OpenMovie {
 public:
  explicit OpenMovie(const Bytes& file, uint32_t flags = BINK_OPEN_IO_HOOK | BINK_OPEN_OWN_FRAME_BUFFERS)
      : mSource{file.data(), uint32_t(file.size())} {
    BinkSetIO(BinkMemoryOpen);
    mBink = BinkOpen(reinterpret_cast<const char*>(&mSource), flags);
    if (!mBink) return;
    BinkGetFrameBuffersInfo(mBink, &mBuffers);
    for (int i = 0; i < mBuffers.mTotalFrames; i++) {
      BINKFRAMEPLANESET& p = mBuffers.mFrames[i];
      Give(p.mYPlane, mBuffers.mYABufferWidth, mBuffers.mYABufferHeight);
      Give(p.mCrPlane, mBuffers.mCrCbBufferWidth, mBuffers.mCrCbBufferHeight);
      Give(p.mCbPlane, mBuffers.mCrCbBufferWidth, mBuffers.mCrCbBufferHeight);
      if (p.mAPlane.mAllocate) Give(p.mAPlane, mBuffers.mYABufferWidth, mBuffers.mYABufferHeight);
    }
  }
  ~OpenMovie() { BinkClose(mBink); }

  void Register() { BinkRegisterFrameBuffers(mBink, &mBuffers); }
  // The current set's luma.
  const uint8_t* Luma() const {
    return static_cast<const uint8_t*>(mBink->mFrameBuffers->mFrames[mBink->mFrameBuffers->mFrameNum].mYPlane.mBuffer);
  }
  int Number() const {
    return BinkTestCardNumber(Luma(), mBuffers.mYABufferWidth + kSlack, mBuffers.mYABufferWidth,
                              mBuffers.mYABufferHeight);
  }

  HBINK mBink = nullptr;
  BINKFRAMEBUFFERS mBuffers;

 private:
  // Pitches wider than the planes, as the console's are.
  static constexpr uint32_t kSlack = 8;
  void Give(BINKPLANE& plane, uint32_t w, uint32_t h) {
    mPlanes.emplace_back(size_t(w + kSlack) * h, 0xEE);
    plane.mBuffer = mPlanes.back().data();
    plane.mPitch = w + kSlack;
  }
  BinkMemoryFile mSource;
  std::vector<std::vector<uint8_t>> mPlanes;
};

struct PictureCase {
  const char* mName;
  uint32_t mWidth, mHeight, mFlags;
};

class BinkPictures : public testing::TestWithParam<PictureCase> {};

// Solid and raw blocks are lossless: every plane of every frame comes back as it was drawn,
// odd sizes (partly covered blocks) included.
TEST_P(BinkPictures, DecodeAsWritten) {
  const PictureCase& c = GetParam();
  BinkMovieVideo v = Card(c.mWidth, c.mHeight, 5, c.mFlags);
  std::vector<BinkVideoFrame> pictures;
  std::string error;
  ASSERT_TRUE(BinkMovieDecode(WriteMovie(v), pictures, error)) << error;
  ASSERT_EQ(pictures.size(), 5u);
  for (size_t n = 0; n < pictures.size(); n++) {
    EXPECT_EQ(pictures[n].mY, v.mFrames[n].mY) << n;
    EXPECT_EQ(pictures[n].mA, v.mFrames[n].mA) << n;
    if (c.mFlags & kGray) {
      // The kit fills a grey movie's chroma with the middle value.
      EXPECT_TRUE(std::all_of(pictures[n].mCr.begin(), pictures[n].mCr.end(), [](uint8_t s) { return s == 128; }));
    } else {
      EXPECT_EQ(pictures[n].mCr, v.mFrames[n].mCr) << n;
      EXPECT_EQ(pictures[n].mCb, v.mFrames[n].mCb) << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BinkPictures,
                         testing::Values(PictureCase{"Card", 96, 64, 0}, PictureCase{"Odd", 37, 21, 0},
                                         PictureCase{"OnePixel", 1, 1, 0}, PictureCase{"Alpha", 40, 24, kAlpha},
                                         PictureCase{"Gray", 48, 32, kGray}, PictureCase{"Wide", 640, 16, 0}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.mName); });

TEST(BinkFrameBuffers, TheKitAsksForTwoSetsAndAlternatesThem) {
  Bytes file = WriteMovie(Card(37, 21, 4, kAlpha));
  OpenMovie m(file);
  ASSERT_TRUE(m.mBink) << BinkGetError();
  EXPECT_EQ(m.mBink->mOpenFlags & kAlpha, kAlpha);
  EXPECT_EQ(m.mBuffers.mTotalFrames, 2);
  EXPECT_EQ(m.mBuffers.mYABufferWidth, 37u);
  EXPECT_EQ(m.mBuffers.mYABufferHeight, 21u);
  EXPECT_EQ(m.mBuffers.mCrCbBufferWidth, 19u);
  EXPECT_EQ(m.mBuffers.mCrCbBufferHeight, 11u);
  EXPECT_EQ(m.mBuffers.mFrames[1].mAPlane.mAllocate, 1);
  EXPECT_EQ(m.mBink->mFrameBuffers, nullptr);
  m.Register();
  ASSERT_NE(m.mBink->mFrameBuffers, nullptr);
  std::vector<uint32_t> sets;
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(BinkDoFrame(m.mBink), 0);
    sets.push_back(m.mBink->mFrameBuffers->mFrameNum);
    EXPECT_EQ(m.Number(), n);
    // Asking again for the same frame decodes nothing more.
    BinkDoFrame(m.mBink);
    EXPECT_EQ(m.mBink->mFrameBuffers->mFrameNum, sets.back());
    BinkNextFrame(m.mBink);
  }
  EXPECT_EQ(sets, (std::vector<uint32_t>{1, 0, 1, 0}));
}

TEST(BinkFrameBuffers, RefusedWhenAPlaneIsMissingOrNarrow) {
  Bytes file = WriteMovie(Card(32, 16, 2));
  HostNoticeCatcher notices;
  {
    OpenMovie m(file);
    m.mBuffers.mFrames[1].mCbPlane.mBuffer = nullptr;
    m.Register();
    EXPECT_EQ(m.mBink->mFrameBuffers, nullptr);
    EXPECT_TRUE(notices.Saw("frame buffers that lack a plane"));
    // Without buffers, frames decode into nothing.
    EXPECT_EQ(BinkDoFrame(m.mBink), 0);
    EXPECT_EQ(m.mBink->mReadError, 0u);
  }
  OpenMovie m(file);
  m.mBuffers.mFrames[0].mYPlane.mPitch = 31;
  m.Register();
  EXPECT_EQ(m.mBink->mFrameBuffers, nullptr);
}

// A movie plays on from its first frame; its jumps land on the frame asked for.
TEST(BinkMoviePlay, LoopsAndJumps) {
  Bytes file = WriteMovie(Card(96, 16, 6));
  // Only the first frame a key frame: a jump decodes from it.
  for (uint32_t f = 1; f < 6; f++) Set32(file, 44 + 12 + 4 * f, BinkMovieLe32(file, 44 + 12 + 4 * f) & ~1u);
  OpenMovie m(file);
  m.Register();
  std::vector<int> shown;
  for (int i = 0; i < 8; i++) {
    BinkDoFrame(m.mBink);
    shown.push_back(m.Number());
    BinkNextFrame(m.mBink);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1}));
  BinkGoto(m.mBink, 5, 0);
  BinkDoFrame(m.mBink);
  EXPECT_EQ(m.Number(), 4);
  BinkGoto(m.mBink, 2, 0);
  BinkDoFrame(m.mBink);
  EXPECT_EQ(m.Number(), 1);
}

// The kit's clock runs from the first wait; pausing holds it.
TEST(BinkMoviePlay, WaitPacesFramesAndPauseHoldsTheClock) {
  OSSetManualClock(true);
  Bytes file = WriteMovie(Card(16, 16, 10), false, 25);
  OpenMovie m(file);
  m.Register();
  const OSTime frame = OS_TIMER_CLOCK / 25;
  EXPECT_EQ(BinkWait(m.mBink), 0);
  EXPECT_EQ(BinkDoFrame(m.mBink), 0);
  BinkNextFrame(m.mBink);
  OSAdvanceClock(frame - 1);
  EXPECT_NE(BinkWait(m.mBink), 0);
  OSAdvanceClock(1);
  EXPECT_EQ(BinkWait(m.mBink), 0);
  // Paused for three frames' time: the next frame is due that much later.
  EXPECT_EQ(BinkPause(m.mBink, 1), 1);
  OSAdvanceClock(3 * frame);
  EXPECT_NE(BinkWait(m.mBink), 0);
  EXPECT_EQ(BinkPause(m.mBink, 0), 0);
  EXPECT_EQ(BinkWait(m.mBink), 0);
  EXPECT_EQ(BinkDoFrame(m.mBink), 0);
  BinkNextFrame(m.mBink);
  OSAdvanceClock(frame - 1);
  EXPECT_NE(BinkWait(m.mBink), 0);
  // Two frames late: the kit asks to move on.
  OSAdvanceClock(2 * frame);
  EXPECT_EQ(BinkWait(m.mBink), 0);
  EXPECT_EQ(BinkDoFrame(m.mBink), 1);
  OSSetManualClock(false);
}

TEST(BinkMoviePlay, FromMemoryInTheKitsWordOrder) {
  Bytes file = WriteMovie(Card(40, 24, 3));
  Bytes image = file;
  BinkReverseWords(image.data(), uint32_t(image.size()));
  HBINK bink = BinkOpen(reinterpret_cast<const char*>(image.data()), BINK_OPEN_FROM_MEMORY | BINK_OPEN_OWN_FRAME_BUFFERS);
  ASSERT_TRUE(bink) << BinkGetError();
  EXPECT_EQ(bink->mWidth, 40u);
  EXPECT_EQ(bink->mFrames, 3u);
  BinkClose(bink);

  HostNoticeCatcher notices;
  Bytes plain = file;  // not reversed: no signature the kit knows
  EXPECT_EQ(BinkOpen(reinterpret_cast<const char*>(plain.data()), BINK_OPEN_FROM_MEMORY), nullptr);
  EXPECT_TRUE(notices.Saw("the file in memory is not a Bink file"));
}

TEST(BinkMoviePlay, DamageEndsTheMovieWithANotice) {
  HostNoticeCatcher notices;
  Bytes file = WriteMovie(Card(32, 16, 3), false);
  Bytes huge = file;
  Set32(huge, 20, 9000);
  {
    OpenMovie m(huge);
    EXPECT_EQ(m.mBink, nullptr);
    EXPECT_TRUE(notices.Saw("a picture of 9000 x 16"));
  }
  // The second frame's video.
  uint32_t second = BinkMovieLe32(file, 44 + 4) & ~1u;
  // Past the luma plane's 92 bits of code tables: its first count, far more blocks than it has.
  for (int i = 11; i < 14; i++) file[second + 4 + i] = 0xFF;
  OpenMovie m(file);
  ASSERT_TRUE(m.mBink);
  m.Register();
  BinkDoFrame(m.mBink);
  EXPECT_EQ(m.mBink->mReadError, 0u);
  BinkNextFrame(m.mBink);
  BinkDoFrame(m.mBink);
  EXPECT_EQ(m.mBink->mReadError, 1u);
  EXPECT_TRUE(notices.Saw("frame 2's video is damaged")) << notices.Last();
}

// A caller that keeps the kit's clock has each next frame decoded ahead on the kit's thread; one
// without it, frame by frame when asked. Both see the same frames, byte for byte, through loops,
// jumps, frames skipped with the video off and a damaged frame, told only when reached.
TEST(BinkMoviePlay, FramesDecodedAheadAreTheFramesDecodedInTurn) {
  Bytes file = WriteMovie(Card(40, 24, 6), false);
  // Only the first frame a key frame: a jump decodes from it.
  for (uint32_t f = 1; f < 6; f++) Set32(file, 44 + 12 + 4 * f, BinkMovieLe32(file, 44 + 12 + 4 * f) & ~1u);
  Bytes damaged = file;
  uint32_t fifth = BinkMovieLe32(file, 44 + 4 * 4) & ~1u;
  for (int i = 11; i < 14; i++) damaged[fifth + 4 + i] = 0xFF;
  struct Run {
    std::vector<int> mShown;
    std::vector<Bytes> mPlanes;
    std::vector<uint32_t> mErrors;
  };
  auto play = [](const Bytes& movie, bool clock) {
    OSSetManualClock(true);
    Run run;
    OpenMovie m(movie);
    m.Register();
    const OSTime frame = OS_TIMER_CLOCK / 30;
    auto show = [&] {
      if (clock) {
        OSAdvanceClock(frame);
        EXPECT_EQ(BinkWait(m.mBink), 0);
      }
      EXPECT_EQ(BinkDoFrame(m.mBink), 0);
      run.mErrors.push_back(m.mBink->mReadError);
      if (m.mBink->mReadError) return;
      run.mShown.push_back(m.Number());
      const BINKFRAMEBUFFERS& b = *m.mBink->mFrameBuffers;
      const BINKFRAMEPLANESET& set = b.mFrames[b.mFrameNum];
      Bytes planes;
      for (const BINKPLANE* p : {&set.mYPlane, &set.mCrPlane, &set.mCbPlane}) {
        const uint8_t* at = static_cast<const uint8_t*>(p->mBuffer);
        uint32_t rows = p == &set.mYPlane ? b.mYABufferHeight : b.mCrCbBufferHeight;
        planes.insert(planes.end(), at, at + size_t(p->mPitch) * rows);
      }
      run.mPlanes.push_back(planes);
    };
    for (int i = 0; i < 8; i++) {
      show();
      BinkNextFrame(m.mBink);
    }
    BinkGoto(m.mBink, 5, 0);
    show();
    BinkGoto(m.mBink, 2, 0);
    for (int i = 0; i < 2; i++) {
      show();
      BinkNextFrame(m.mBink);
    }
    BinkSetVideoOnOff(m.mBink, 0);
    show();
    BinkNextFrame(m.mBink);
    BinkSetVideoOnOff(m.mBink, 1);
    for (int i = 0; i < 2; i++) {
      show();
      BinkNextFrame(m.mBink);
    }
    OSSetManualClock(false);
    return run;
  };
  Run inTurn = play(file, false), ahead = play(file, true);
  EXPECT_EQ(inTurn.mShown, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 4, 1, 2, 2, 4, 5}));
  EXPECT_EQ(ahead.mShown, inTurn.mShown);
  EXPECT_TRUE(ahead.mPlanes == inTurn.mPlanes);

  for (bool clock : {false, true}) {
    HostNoticeCatcher notices;
    OSSetManualClock(true);
    OpenMovie m(damaged);
    m.Register();
    std::vector<uint32_t> errors;
    for (int i = 0; i < 5; i++) {
      if (clock) {
        OSAdvanceClock(OS_TIMER_CLOCK / 30);
        BinkWait(m.mBink);
      }
      BinkDoFrame(m.mBink);
      errors.push_back(m.mBink->mReadError);
      if (i == 3) { EXPECT_FALSE(notices.Saw("damaged")) << clock; }
      BinkNextFrame(m.mBink);
    }
    OSSetManualClock(false);
    EXPECT_EQ(errors, (std::vector<uint32_t>{0, 0, 0, 0, 1})) << clock;
    EXPECT_TRUE(notices.Saw("frame 5's video is damaged")) << clock << notices.Last();
  }
}

// The movie's sound plays on a voice of its own from the first frame on; pausing holds it where
// it is, and sound off plays it silently on, so it keeps its place.
TEST(BinkMovieSound, PlaysPausesAndGoesSilent) {
  PumpedAudio audio;
  ASSERT_TRUE(BinkSetSoundSystem(BinkOpenAX, nullptr, nullptr));
  Bytes file = WriteMovie(Card(16, 16, 30));
  OpenMovie m(file);
  m.Register();
  EXPECT_EQ(BinkWait(m.mBink), 0);
  BinkDoFrame(m.mBink);
  // The card's first beep lasts 100 ms: 4800 frames of the mix, here in quarters.
  auto rms = [&](int frames) { return Rms(Channel(audio.Pump(frames), 0)); };
  std::vector<float> first = Channel(audio.Pump(1200), 0);
  EXPECT_GT(Rms(first), 0.05);
  EXPECT_NEAR(ToneFrequency(first, 48000), 1000, 10);
  BinkSetSoundOnOff(m.mBink, 0);
  EXPECT_LT(rms(1200), 1e-6);
  BinkSetSoundOnOff(m.mBink, 1);
  EXPECT_GT(rms(1200), 0.05);
  BinkPause(m.mBink, 1);
  EXPECT_LT(rms(9600), 1e-6);
  BinkPause(m.mBink, 0);
  EXPECT_GT(rms(1100), 0.05);
  // The beep's end; then silence.
  audio.Pump(200);
  EXPECT_LT(rms(4800), 1e-3);
  BinkSetSoundSystem(nullptr, nullptr, nullptr);
}

TEST(BinkMovieSound, QueueKeepsItsLeadAndNeverReplaysOldSamples) {
  PumpedAudio audio;
  BinkSoundOutput out;
  ASSERT_TRUE(out.Open(32000, nullptr, nullptr));
  std::vector<int16_t> tone = Sine(500, 32000, 3200);
  out.Queue(tone.data(), 3200);
  EXPECT_EQ(out.Lead(), 3200u);
  // 4700 frames at 48 kHz take 3133 samples at 32 kHz: the lead is spent, then silence.
  EXPECT_GT(Rms(Channel(audio.Pump(4700), 0)), 0.05);
  audio.Pump(200);
  out.Queue(tone.data(), 10);
  EXPECT_EQ(out.Lead(), 10u);
  // Once round the whole ring and more: only the ten samples just queued sound.
  std::vector<float> after = Channel(audio.Pump(BinkSoundOutput::kRingSeconds * 48000 + 4800), 0);
  EXPECT_LT(Rms(std::vector<float>(after.begin() + 200, after.end())), 1e-6);
}

TEST(BinkMovieWriter, RefusesWhatTheKitWouldNot) {
  std::vector<uint8_t> out;
  std::string error;
  BinkAudioOptions o;
  struct Case {
    std::function<void(BinkMovieVideo&)> mBreak;
    const char* mError;
  };
  std::vector<Case> cases = {
      {[](BinkMovieVideo& v) { v.mWidth = 0; }, "pixels wide"},
      {[](BinkMovieVideo& v) { v.mHeight = 4801; }, "pixels wide"},
      {[](BinkMovieVideo& v) { v.mFlags = 1; }, "video flags"},
      {[](BinkMovieVideo& v) { v.mFrames.clear(); }, "frames"},
      {[](BinkMovieVideo& v) { v.mFrames[1].mCr.pop_back(); }, "planes"},
      {[](BinkMovieVideo& v) { v.mFrames[0].mA.resize(16 * 16); }, "planes"},
  };
  for (const Case& c : cases) {
    BinkMovieVideo v = Card(16, 16, 2);
    c.mBreak(v);
    EXPECT_FALSE(BinkMovieWrite(v, {}, o, out, error));
    EXPECT_NE(error.find(c.mError), std::string::npos) << error;
  }
}
}  // namespace
