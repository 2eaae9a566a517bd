/*
 * Synthesised 16-bit stems are written to an in-memory Bink file and read back, either whole
 * through BinkAudioDecode or frame by frame through a handle and its tracks. The whole decode then
 * serves as the reference for jumps, late-opened tracks and read-ahead, so that the codec's own
 * loss does not count as a difference there. The damage tests overwrite header, index or packet
 * words at fixed byte offsets and expect a notice, a null handle or a read error. The file opener
 * given to BinkSetIO is shared state that outlives a test, so the Open helper installs its own
 * each time. Tracks are closed before the handle they came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"
#include "sdk/bink/Bink.h"
#include "sdk/bink/BinkAudio.h"
#include "support/HostNoticeCatcher.h"
#include "support/PumpedAudio.h"

namespace {
typedef std::vector<int16_t> Samples;
typedef std::vector<uint8_t> BinkBytes;

// A failed write is only recorded as a test failure; the function still returns whatever the file
// holds, so later checks in the same test can fail as a consequence.
BinkBytes Write(const std::vector<Samples>& stems, const BinkAudioOptions& o) {
  BinkBytes file;
  std::string error;
  EXPECT_TRUE(BinkAudioWrite(stems, o, file, error)) << error;
  return file;
}

// The frame rate is the fraction fps / div, so 30000 and 1001 give about 29.97 frames a second. A
// lower quality number means finer coding, as the floors in SnrCase show.
BinkAudioOptions Options(int rate, uint32_t fps = 30, uint32_t div = 1, int quality = 8) {
  BinkAudioOptions o;
  o.mRate = rate;
  o.mFpsNumerator = fps;
  o.mFpsDenominator = div;
  o.mQuality = quality;
  return o;
}

// With BINK_OPEN_IO_HOOK the name argument carries the address of a BinkMemoryFile instead of a
// path. That struct is a local and is gone once this returns, while the bytes it points at belong
// to the caller, who keeps them until the handle is closed. The opener is set on each call because
// some tests leave a refusing or failing one behind.
HBINK Open(const BinkBytes& file, uint32_t flags = BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK) {
  BinkSetIO(BinkMemoryOpen);
  BinkMemoryFile source = {file.data(), uint32_t(file.size())};
  return BinkOpen(reinterpret_cast<const char*>(&source), flags);
}

// Fetches the current frame's audio and trims the buffer to what was delivered, so a caller's
// check on size() is a check on the kit's byte count. mMaxSize is in bytes, hence the halving;
// eight spare samples follow the largest frame.
Samples TrackData(HBINKTRACK track) {
  Samples s(track->mMaxSize / 2 + 8, 0x5555);
  uint32_t bytes = BinkGetTrackData(track, s.data());
  EXPECT_EQ(bytes % 2, 0u);
  s.resize(bytes / 2);
  return s;
}

std::vector<Samples> DecodeAll(const BinkBytes& file) {
  std::vector<Samples> tracks;
  std::string error;
  EXPECT_TRUE(BinkAudioDecode(file, tracks, error)) << error;
  return tracks;
}

// How many samples differ.
int Mismatches(const int16_t* a, const int16_t* b, size_t n) {
  int count = 0;
  for (size_t i = 0; i < n; i++) count += a[i] != b[i];
  return count;
}

// Largest absolute difference, 0 when n is 0. Samples are widened to int first, since -32768
// against 32767 differs by 65535, which 16 bits cannot hold. Both buffers must hold n samples.
int MaxDiff(const int16_t* a, const int16_t* b, size_t n) {
  int d = 0;
  for (size_t i = 0; i < n; i++) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// Reads a little-endian word byte by byte, whatever the host's order or the offset's alignment.
// There is no bounds check: at + 3 must lie inside the file.
uint32_t BinkLe32(const BinkBytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Counterpart of BinkLe32, used to damage or alter single words in place; it never grows the file.
void BinkSet32(BinkBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One round trip: the rate and quality to write with, and the least signal-to-noise ratio in dB
// that the decoded sine must reach.
struct SnrCase {
  int mRate;
  int mQuality;
  double mFloorDb;
};

class BinkSnr : public testing::TestWithParam<SnrCase> {};

// A sine of amplitude 16000 near 1 kHz, written by binkaudio and read back through the kit.
TEST_P(BinkSnr, SineComesBackAboveTheFloor) {
  const SnrCase& c = GetParam();
  // Two seconds of tone. Sine takes its amplitude as a fraction of full scale, so 16000 is divided
  // by 32767.
  Samples sine = Sine(997, c.mRate, c.mRate * 2, 16000.0 / 32767);
  BinkAudioOptions o = Options(c.mRate, 30, 1, c.mQuality);
  std::vector<Samples> decoded = DecodeAll(Write({sine}, o));
  ASSERT_EQ(decoded.size(), 1u);
  ASSERT_EQ(decoded[0].size(), sine.size());
  double snr = BinkAudioSnr(sine.data(), decoded[0].data(), sine.size());
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GE(snr, c.mFloorDb);
  // No delay: one sample either way is far worse.
  EXPECT_LT(BinkAudioSnr(sine.data() + 1, decoded[0].data(), sine.size() - 1), 30);
}

// At 32 kHz the floor drops as the quality number rises, from 84 dB at 0 to 30 dB at 40. The other
// rates share quality 16 and its floor of 67 dB; together they cover the block lengths of 512,
// 1024 and 2048 samples that BinkJump derives from the rate.
INSTANTIATE_TEST_SUITE_P(RatesAndQualities, BinkSnr,
                         testing::Values(SnrCase{32000, 0, 84}, SnrCase{32000, 8, 76}, SnrCase{32000, 16, 67},
                                         SnrCase{32000, 24, 58}, SnrCase{32000, 40, 30}, SnrCase{44100, 16, 67},
                                         SnrCase{48000, 16, 67}, SnrCase{22050, 16, 67}, SnrCase{16000, 16, 67}));

TEST(BinkAudio, EdgeSignals) {
  const int rate = 32000;
  // Silence decodes to exact zeros; a shorter stem ends in them once its last block is past.
  Samples shortTone = Sine(440, rate, 10000, 0.3);
  // The longest stem sets the length of all four tracks, so the 10000-sample tone is followed by
  // 30000 samples of padding.
  Samples silence(40000, 0);
  Samples click(40000, 0);
  // A lone impulse spreads over all frequencies of its block, so coding errors could surface
  // anywhere around it; that is why the whole track is compared below, not just this sample.
  click[12345] = 20000;
  Samples loud(40000);
  // A fixed seed gives the same noise on each run with the same C library, so a failure can be
  // repeated.
  srand(7);
  for (size_t i = 0; i < loud.size(); i++) {
    // The sine's 16000 plus noise from -14000 to 13999 peaks near 30000 either way: loud, but not
    // clipped.
    loud[i] = int16_t(std::clamp(16000 * std::sin(i * 0.05) + (rand() % 28000) - 14000, -32767.0, 32767.0));
  }
  std::vector<Samples> decoded = DecodeAll(Write({shortTone, silence, click, loud}, Options(rate, 30, 1, 0)));
  ASSERT_EQ(decoded.size(), 4u);
  EXPECT_GE(BinkAudioSnr(shortTone.data(), decoded[0].data(), shortTone.size()), 80);
  // The margin of 1024 is one block at 32 kHz. The last block that holds tone also covers some of
  // the padding, and its coding error may leave small non-zero samples there; beyond it the zeros
  // must be exact.
  EXPECT_TRUE(std::all_of(decoded[0].begin() + 10000 + 1024, decoded[0].end(), [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::all_of(decoded[1].begin(), decoded[1].end(), [](int16_t s) { return s == 0; }));
  EXPECT_NEAR(decoded[2][12345], 20000, 8);
  EXPECT_LE(MaxDiff(click.data(), decoded[2].data(), click.size()), 8);
  EXPECT_LE(MaxDiff(loud.data(), decoded[3].data(), loud.size()), 4);
}

// The decoder's floats become 16-bit samples rounded to nearest (ties to even), clamped to the
// 16-bit range, NaN as silence, whatever the run's length (the block is converted four at a
// time, the tail one by one).
TEST(BinkAudio, SamplesRoundAndClamp) {
  // An input float, where 1.0 is full scale, and the sample it must become.
  struct Case {
    float in;
    int16_t out;
  };
  const float nan = std::nanf("");
  // Inputs written as x / 32768 scale back to exactly x, which puts the ties where they are
  // wanted: 1.5 goes to 2, and 2.5 also to 2. 0.999 scales to 32735.2 and gives 32735. 32767.5
  // would round to 32768, so it has to be clamped. 3e9 scales far past a 32-bit integer, so it
  // comes out right only if the range is limited before or during the conversion to integer.
  const Case cases[] = {{0.0f, 0},           {-0.0f, 0},          {0.5f / 32768, 0},       {1.5f / 32768, 2},
                        {-1.5f / 32768, -2}, {2.5f / 32768, 2},   {0.999f, 32735},         {32767.4f / 32768, 32767},
                        {32767.5f / 32768, 32767}, {1.0f, 32767}, {-1.0f, -32768},        {-32768.6f / 32768, -32768},
                        {3e9f, 32767},       {-3e9f, -32768},     {INFINITY, 32767},       {-INFINITY, -32768},
                        {nan, 0}};
  std::vector<float> in;
  std::vector<int16_t> want;
  for (const Case& c : cases) {
    in.push_back(c.in);
    want.push_back(c.out);
  }
  srand(11);
  // Random values within -1.25 to 1.25, so the clamp is exercised as well as the rounding. Scaling
  // by 32768, a power of two, adds no error, so nearbyint under the default rounding mode gives
  // the exact expected value.
  for (int i = 0; i < 1000; i++) {
    float x = float(rand() % 200001 - 100000) / 80000.0f;
    in.push_back(x);
    float r = std::nearbyint(x * 32768.0f);
    want.push_back(int16_t(std::clamp(r, -32768.0f, 32767.0f)));
  }
  // None of the lengths is a multiple of four: 1017 and 9 leave a tail of one, 7 a tail of three.
  // With 7, the tail is -1.5, 2.5 and 0.999 in the scaled sense, so ties to even are checked on
  // the one-by-one path too.
  for (size_t n : {in.size(), size_t(7), size_t(9)}) {
    std::vector<int16_t> out(n, 0x5555);
    BinkAudioToSamples(in.data(), int(n), out.data());
    for (size_t i = 0; i < n; i++) ASSERT_EQ(out[i], want[i]) << "value " << in[i] << " at " << i << " of " << n;
  }
}

// The audio ends where its source does, not with its last frame, whatever the length.
TEST(BinkAudio, TheAudioEndsWithItsSource) {
  const int rate = 32000;
  // At 30 frames a second the first frame holds 24000 samples (0.75 s) plus 1066, so 25066 fills
  // it exactly and 25067 puts a single sample into a second frame. 24000 ends the source inside
  // the first frame, and 1 is the shortest possible audio.
  for (int length : {1, 3200, 24000, 25066, 25067, 2 * rate + 77}) {
    Samples tone = Sine(440, rate, length, 0.3);
    // The second stem is half as long; at length 1 it is empty and must still come back as one
    // sample.
    BinkBytes file = Write({tone, Samples(size_t(length / 2), 100)}, Options(rate));
    std::vector<Samples> decoded = DecodeAll(file);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(int(decoded[0].size()), length) << length;
    EXPECT_EQ(int(decoded[1].size()), length) << "a shorter stem runs to the longest's end, " << length;
    EXPECT_GE(BinkAudioSnr(tone.data(), decoded[0].data(), size_t(length)), 70) << length;
  }
}

TEST(BinkAudio, EachTrackItsOwnStem) {
  const int rate = 32000;
  std::vector<Samples> stems;
  // Tones from 200 to 950 Hz, all different, so a swapped or mixed track would miss the 70 dB
  // floor by far.
  for (int t = 0; t < 6; t++) stems.push_back(Sine(200 + 150 * t, rate, rate, 0.4));
  std::vector<Samples> decoded = DecodeAll(Write(stems, Options(rate)));
  ASSERT_EQ(decoded.size(), 6u);
  for (int t = 0; t < 6; t++) {
    EXPECT_GE(BinkAudioSnr(stems[size_t(t)].data(), decoded[size_t(t)].data(), size_t(rate)), 70) << "track " << t;
  }
}

TEST(BinkAudio, WriterRefusesWhatTheKitWouldNot) {
  BinkBytes out;
  std::string error;
  // In turn: one stem more than the 16 allowed, a frame rate of zero, half a frame a second, a
  // quality out of range and a rate out of range. A whole frame a second is accepted, as one of
  // the BinkJump cases shows.
  EXPECT_FALSE(BinkAudioWrite(std::vector<Samples>(17, Samples(10)), Options(32000), out, error));
  EXPECT_FALSE(BinkAudioWrite({Samples(10)}, Options(32000, 0, 1), out, error));
  EXPECT_FALSE(BinkAudioWrite({Samples(10)}, Options(32000, 1, 2), out, error));
  EXPECT_FALSE(BinkAudioWrite({Samples(10)}, Options(32000, 30, 1, 96), out, error));
  EXPECT_FALSE(BinkAudioWrite({Samples(10)}, Options(4000), out, error));
}

// Frame n carries [BinkFrameSample(n), BinkFrameSample(n + 1)): 0.75 s and one frame's worth in
// frame 1, then a frame's worth each.
TEST(BinkFrames, EachFrameCarriesItsAudio) {
  const int rate = 32000;
  Samples tone = Sine(500, rate, rate * 2);
  BinkBytes file = Write({tone}, Options(rate));
  HBINK bink = Open(file);
  ASSERT_TRUE(bink);
  EXPECT_EQ(bink->mFpsNumerator, 30u);
  EXPECT_EQ(bink->mFrameNum, 1u);
  HBINKTRACK track = BinkOpenTrack(bink, 0);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->mSampleRate, 32000u);
  // Frame 1 is the largest because of its 0.75 s lead: 24000 + 1066 samples of two bytes each.
  EXPECT_EQ(track->mMaxSize, 2u * 25066);
  Samples all;
  for (uint32_t n = 1; n <= bink->mFrames; n++) {
    ASSERT_EQ(bink->mFrameNum, n);
    Samples s = TrackData(track);
    // The last frame's audio ends where the tone does.
    int64_t end = std::min<int64_t>(BinkFrameSample(30, 1, rate, n + 1), int64_t(tone.size()));
    // Sample counts vary from frame to frame, 1066 or 1067 here, because each start is rounded
    // down on its own. The expected count is therefore the difference of two starts, never a
    // constant.
    EXPECT_EQ(int64_t(s.size()), end - BinkFrameSample(30, 1, rate, n)) << n;
    all.insert(all.end(), s.begin(), s.end());
    BinkNextFrame(bink);
  }
  EXPECT_EQ(bink->mFrameNum, bink->mFrames);  // the last frame stays
  EXPECT_EQ(BinkFrameSample(30, 1, rate, 2), 25066);
  // The frames' audio simply appended must equal the tone, so a gap or a repeat at a frame
  // boundary would show here even where each count was right.
  EXPECT_GE(BinkAudioSnr(tone.data(), all.data(), tone.size()), 70);
  BinkCloseTrack(track);
  BinkClose(bink);
}

// 48000 at 32 kHz and 30 frames a second: frame 23, whose audio starts at 47466; 534 skipped.
TEST(BinkFrames, SeekArithmetic) {
  const int rate = 32000;
  // 24000 + 22 * 1066.67 = 47466.67, rounded down. Sample 48000 is then 48000 - 47466 = 534
  // samples into the frame.
  EXPECT_EQ(BinkFrameSample(30, 1, rate, 23), 47466);
  Samples tone = Sine(700, rate, rate * 3);
  BinkBytes file = Write({tone}, Options(rate, 30, 1, 0));
  HBINK bink = Open(file);
  ASSERT_TRUE(bink);
  HBINKTRACK track = BinkOpenTrack(bink, 0);
  BinkGoto(bink, 23, BINK_GOTO_QUICK);
  EXPECT_EQ(bink->mFrameNum, 23u);
  Samples s = TrackData(track);
  // Frame 23 runs to 48533 and so holds 1067 samples. This must be an assertion that stops the
  // test, since the next line subtracts 534 from an unsigned size.
  ASSERT_GT(s.size(), 534u);
  // After skipping 534, the next sample is the file's sample 48000.
  EXPECT_LE(MaxDiff(s.data() + 534, tone.data() + 48000, s.size() - 534), 4);
  EXPECT_LE(MaxDiff(s.data(), tone.data() + 47466, s.size()), 4);
  BinkCloseTrack(track);
  BinkClose(bink);
}

// A sample rate with the frame rate mFps / mDiv.
struct JumpCase {
  int mRate;
  uint32_t mFps;
  uint32_t mDiv;
};

class BinkJump : public testing::TestWithParam<JumpCase> {};

// A jump to any frame gives the frames from there on as the play-through gives them, but for the
// first block after the jump, which is not cross-faded into the one before it.
TEST_P(BinkJump, FramesMatchThePlayThrough) {
  const JumpCase& c = GetParam();
  std::vector<Samples> stems = {Sine(300, c.mRate, c.mRate * 2, 0.5), Sine(1200, c.mRate, c.mRate * 2, 0.3)};
  BinkBytes file = Write(stems, Options(c.mRate, c.mFps, c.mDiv, 4));
  // The reference is the decoded play-through and not the source tone, so only what the jump
  // changes counts as a difference.
  std::vector<Samples> whole = DecodeAll(file);
  ASSERT_EQ(whole.size(), 2u);
  HBINK bink = Open(file);
  ASSERT_TRUE(bink);
  HBINKTRACK tracks[2] = {BinkOpenTrack(bink, 0), BinkOpenTrack(bink, 1)};
  uint32_t last = bink->mFrames;
  // Neighbouring blocks overlap by a sixteenth of a block: 64 samples at 32 kHz, 128 at 48 kHz.
  // After a jump there is no earlier block to fade from, so at most that many samples may differ.
  int overlap = (c.mRate < 22050 ? 512 : c.mRate < 44100 ? 1024 : 2048) / 16;
  // The order mixes long and short jumps, backwards and forwards. The unclamped number goes to
  // BinkGoto: at one frame a second the two seconds make only two frames, so asking for 3 must
  // land on frame 2, the clamped target.
  for (uint32_t wanted : {last, 2u, last / 2, 1u, last - 1, 3u}) {
    uint32_t target = std::clamp(wanted, 1u, last);
    BinkGoto(bink, wanted, BINK_GOTO_QUICK);
    // Summed over up to four frames after the jump, so the overlap is the budget for all of them
    // together and not for each one.
    int mismatches[2] = {};
    for (uint32_t n = target; n <= std::min(last, target + 3); n++) {
      ASSERT_EQ(bink->mFrameNum, n);
      int64_t at = BinkFrameSample(c.mFps, c.mDiv, uint32_t(c.mRate), n);
      for (int t = 0; t < 2; t++) {
        Samples s = TrackData(tracks[t]);
        // The last frame stops at the source's end, two seconds in, not at its nominal end.
        int64_t end = std::min<int64_t>(BinkFrameSample(c.mFps, c.mDiv, uint32_t(c.mRate), n + 1), c.mRate * 2);
        ASSERT_EQ(int64_t(s.size()), end - at);
        const int16_t* same = whole[size_t(t)].data() + at;
        EXPECT_LE(MaxDiff(s.data(), same, s.size()), 8) << "frame " << n << " after a jump to " << target;
        mismatches[t] += Mismatches(s.data(), same, s.size());
      }
      BinkNextFrame(bink);
    }
    EXPECT_LE(mismatches[0], overlap) << "after a jump to " << target;
    EXPECT_LE(mismatches[1], overlap) << "after a jump to " << target;
  }
  EXPECT_EQ(bink->mReadError, 0u);
  BinkCloseTrack(tracks[0]);
  BinkCloseTrack(tracks[1]);
  BinkClose(bink);
}

INSTANTIATE_TEST_SUITE_P(RatesAndFrameRates, BinkJump,
                         testing::Values(JumpCase{32000, 30, 1}, JumpCase{44100, 30, 1}, JumpCase{48000, 25, 1},
                                         JumpCase{22050, 30000, 1001},
                                         // frames shorter than a block: some hold none
                                         JumpCase{32000, 60, 1}, JumpCase{48000, 1, 1}));

// Tracks that are fetched twice, skipped for frames or opened late still give each frame's audio.
TEST(BinkTracks, FetchOrderDoesNotMatter) {
  const int rate = 32000;
  std::vector<Samples> stems = {Sine(250, rate, rate * 2), Sine(900, rate, rate * 2), Sine(1800, rate, rate * 2)};
  BinkBytes file = Write(stems, Options(rate));
  std::vector<Samples> whole = DecodeAll(file);
  HBINK bink = Open(file);
  ASSERT_TRUE(bink);
  // Track a is fetched twice in every frame, b only in every third, and c does not exist until
  // frame 10.
  HBINKTRACK a = BinkOpenTrack(bink, 0), b = BinkOpenTrack(bink, 1);
  HBINKTRACK c = nullptr;
  for (uint32_t n = 1; n <= bink->mFrames; n++) {
    int64_t at = BinkFrameSample(30, 1, rate, n);
    Samples first = TrackData(a);
    // A repeated fetch returns the same samples again; it does not move the track on. Only
    // BinkNextFrame does that.
    EXPECT_EQ(TrackData(a), first);
    EXPECT_LE(MaxDiff(first.data(), whole[0].data() + at, first.size()), 0);
    if (n % 3 == 0) {
      Samples s = TrackData(b);
      // Exact equality includes the cross-fade at the start of the frame, so the blocks of the two
      // frames that were not fetched must still have had their effect.
      EXPECT_LE(MaxDiff(s.data(), whole[1].data() + at, s.size()), 0) << n;
    }
    if (n == 10) c = BinkOpenTrack(bink, 2);
    if (c) {
      Samples s = TrackData(c);
      // A track opened midway has no earlier block to fade from, like one after a jump. Frames 10
      // and 11 may therefore differ slightly; from frame 12 on the samples must be identical.
      EXPECT_LE(MaxDiff(s.data(), whole[2].data() + at, s.size()), 8) << n;
      if (n > 11) { EXPECT_EQ(Mismatches(s.data(), whole[2].data() + at, s.size()), 0) << n; }
    }
    BinkNextFrame(bink);
  }
  // The file has tracks 0 to 2, so index 3 yields null rather than a handle.
  EXPECT_EQ(BinkOpenTrack(bink, 3), nullptr);
  BinkCloseTrack(a);
  BinkCloseTrack(b);
  BinkCloseTrack(c);
  BinkClose(bink);
}

TEST(BinkOpen, WithoutAudioOrWithoutAReader) {
  HostNoticeCatcher notices;
  // No stems still makes a valid movie, of one frame and no tracks, and stepping past that frame
  // must do no harm.
  BinkBytes empty = Write({}, Options(32000));
  HBINK bink = Open(empty);
  ASSERT_TRUE(bink);
  EXPECT_EQ(bink->mNumTracks, 0u);
  EXPECT_EQ(bink->mFrames, 1u);
  BinkNextFrame(bink);
  BinkClose(bink);

  BinkSetIO(nullptr);
  EXPECT_EQ(BinkOpen("x", 0), nullptr);
  EXPECT_TRUE(notices.Saw("no file reader"));
  // Without the hook flag the pointer is taken as the movie image itself, but Open passes a
  // BinkMemoryFile there, so no signature is found.
  EXPECT_EQ(Open(empty, BINK_OPEN_FROM_MEMORY), nullptr);
  // An opener that returns false stands for a file that cannot be found; the notice has to name
  // the path. It stays installed after the test.
  BinkSetIO([](BINKIO*, const char*, uint32_t) { return false; });
  EXPECT_EQ(BinkOpen("songs/missing.bik", 0), nullptr);
  EXPECT_TRUE(notices.Saw("songs/missing.bik cannot be opened"));
}

TEST(BinkOpen, StereoTracksOpenOnlyWhereMonoIsNotRequired) {
  HostNoticeCatcher notices;
  BinkBytes file = Write({Sine(440, 32000, 32000)}, Options(32000));
  // With one track the size word is at 44 and the rate word at 48: the rate in the low half, flags
  // in the high half, where 0x2000 marks stereo. The shift binds before the OR, so the rate is
  // kept.
  BinkSet32(file, 48, BinkLe32(file, 48) | 0x2000u << 16);
  // BINK_OPEN_TRACK_AUDIO, part of the default flags, makes stereo a reason to refuse the whole
  // file. Without it the movie opens and only BinkOpenTrack refuses.
  EXPECT_EQ(Open(file), nullptr);
  EXPECT_TRUE(notices.Saw("stereo"));
  HBINK bink = Open(file, BINK_OPEN_IO_HOOK);
  ASSERT_TRUE(bink);
  EXPECT_EQ(BinkOpenTrack(bink, 0), nullptr);
  EXPECT_NE(std::string(BinkGetError()).find("stereo"), std::string::npos);
  BinkClose(bink);
}

// Files the kit refuses at open, each with a notice naming what is wrong.
struct Damage {
  // Becomes the test's name, so it must be unique within its suite and made of letters and digits
  // only.
  const char* mName;
  std::function<void(BinkBytes&)> mBreak;
  // A fragment that the notice must contain; numbers in it also pin down the values reported.
  const char* mNotice;
};

class BinkRefused : public testing::TestWithParam<Damage> {};

TEST_P(BinkRefused, AtOpenWithANotice) {
  // Two tracks of 0.9 s at 32 kHz, 30 frames a second: 5 frames; the index at 68.
  BinkBytes file = Write({Sine(440, 32000, 28800), Sine(660, 32000, 28800)}, Options(32000));
  ASSERT_EQ(BinkLe32(file, 8), 5u);
  // Opening the undamaged file first proves that the refusal below comes from the damage alone.
  HBINK good = Open(file);
  ASSERT_TRUE(good);
  BinkClose(good);
  GetParam().mBreak(file);
  HostNoticeCatcher notices;
  EXPECT_EQ(Open(file), nullptr);
  // Searching backwards from position 0 can match only there, so this asks whether the notice
  // starts with the prefix.
  EXPECT_EQ(notices.Last().rfind("Bink: ", 0), 0u);
  EXPECT_TRUE(notices.Saw(GetParam().mNotice)) << notices.Last();
  EXPECT_NE(std::string(BinkGetError()).find(GetParam().mNotice), std::string::npos);
}

// The frame index follows the 44-byte header and 12 bytes for each track, so this holds only for
// files with two tracks. Entry n of the index is at kIndex + 4 * (n - 1).
const size_t kIndex = 44 + 12 * 2;

// Offsets used: 4 file size, 8 frame count, 12 largest frame, 28 and 32 frame rate, 40 track
// count, then for two tracks sizes at 44 and 48 and rate words at 52 and 56. A divisor of 31 makes
// 30/31, just under one frame a second. 200000 frames pass the count limit but need an index of
// 800000 bytes. IndexBackwards copies the second entry over the third, leaving frame 2 no length,
// and IndexIntoItself starts frame 1 at 76, inside the index.
INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, BinkRefused,
    testing::Values(
        Damage{"Signature", [](BinkBytes& f) { f[0] = 'X'; }, "not a Bink file"},
        Damage{"OtherBitstream", [](BinkBytes& f) { f[3] = 'b'; }, "not a Bink file"},
        Damage{"CutHeader", [](BinkBytes& f) { f.resize(30); }, "header is cut short"},
        Damage{"CutTrackTable", [](BinkBytes& f) { f.resize(56); }, "track table is cut short"},
        Damage{"NoFrames", [](BinkBytes& f) { BinkSet32(f, 8, 0); }, "damaged header: 0 frames"},
        Damage{"TooManyFrames", [](BinkBytes& f) { BinkSet32(f, 8, 1000001); }, "damaged header: 1000001 frames"},
        Damage{"NoFrameRate", [](BinkBytes& f) { BinkSet32(f, 32, 0); }, "frame rate"},
        Damage{"SlowFrameRate", [](BinkBytes& f) { BinkSet32(f, 32, 31); }, "frame rate"},
        Damage{"UnevenSize", [](BinkBytes& f) { BinkSet32(f, 4, BinkLe32(f, 4) + 2); }, "file size"},
        Damage{"SeventeenTracks", [](BinkBytes& f) { BinkSet32(f, 40, 17); }, "17 audio tracks"},
        Damage{"IndexTooLong", [](BinkBytes& f) { BinkSet32(f, 8, 200000); }, "frames cannot fit"},
        Damage{"IndexPastTheFile", [](BinkBytes& f) { BinkSet32(f, kIndex + 8, uint32_t(f.size()) + 64); }, "damaged frame index"},
        Damage{"IndexBackwards", [](BinkBytes& f) { BinkSet32(f, kIndex + 8, BinkLe32(f, kIndex + 4)); }, "damaged frame index"},
        Damage{"IndexUnaligned", [](BinkBytes& f) { BinkSet32(f, kIndex + 8, BinkLe32(f, kIndex + 8) + 2); }, "damaged frame index"},
        Damage{"IndexIntoItself", [](BinkBytes& f) { BinkSet32(f, kIndex, kIndex + 8); }, "damaged frame index"},
        Damage{"FileShorterThanItSays", [](BinkBytes& f) { f.resize(f.size() - 8); }, "shorter than"},
        Damage{"LargestFrameLies", [](BinkBytes& f) { BinkSet32(f, 12, 64); }, "sizes that lie"},
        Damage{"LargestFramePastTheFile", [](BinkBytes& f) { BinkSet32(f, 12, 0x7FFFFFF0); }, "sizes that lie"},
        Damage{"TrackSizeTooSmall", [](BinkBytes& f) { BinkSet32(f, 44, 1000); }, "sizes that lie: track 0"},
        Damage{"TrackSizeTooLarge", [](BinkBytes& f) { BinkSet32(f, 48, 0x10000000); }, "sizes that lie: track 1"},
        Damage{"StereoTrack", [](BinkBytes& f) { BinkSet32(f, 56, BinkLe32(f, 56) | 0x2000u << 16); }, "track 1 is stereo"},
        Damage{"OlderTransform", [](BinkBytes& f) { BinkSet32(f, 52, BinkLe32(f, 52) & ~(0x1000u << 16)); }, "older transform"},
        Damage{"NoRate", [](BinkBytes& f) { BinkSet32(f, 52, 0x5000u << 16); }, "rate of 0 Hz"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.mName); });

// Damage inside a frame shows when the frame is read: the handle's read error, one notice, and
// nothing more delivered.
class BinkFrameDamage : public testing::TestWithParam<Damage> {};

TEST_P(BinkFrameDamage, StopsTheTracksWithANotice) {
  BinkBytes file = Write({Sine(440, 32000, 64000)}, Options(32000));
  GetParam().mBreak(file);
  HostNoticeCatcher notices;
  HBINK bink = Open(file);
  ASSERT_TRUE(bink) << BinkGetError();
  HBINKTRACK track = BinkOpenTrack(bink, 0);
  Samples buffer(track->mMaxSize / 2);
  // Starts non-zero so that the loop is entered; it then ends at the first frame that delivers
  // nothing. If the damage went unnoticed, the last count would stay above zero and fail the check
  // after the loop.
  uint32_t delivered = 1;
  for (uint32_t n = 1; n <= bink->mFrames && delivered; n++) {
    delivered = BinkGetTrackData(track, buffer.data());
    BinkNextFrame(bink);
  }
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(bink->mReadError, 1u);
  // A further fetch also gives nothing, and since the notices are counted after it, it must not
  // report the damage again.
  EXPECT_EQ(BinkGetTrackData(track, buffer.data()), 0u);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw(GetParam().mNotice)) << notices.Last();
  BinkCloseTrack(track);
  BinkClose(bink);
}

// The second frame's packet: its size word, then the packet.
size_t SecondPacket(const BinkBytes& f) { return BinkLe32(f, 44 + 12 + 4) & ~1u; }

// These files have one track, so the index is at 56 and its second entry at 60, with the low bit
// masked off the offset. A packet starts with its size, then its decoded size. Taking 2 off the
// size leaves it no multiple of four. BlocksOutOfPlace raises the header's frame rate from 30 to
// 31: the file still opens, but frames now start at other samples, so the blocks stored no longer
// match those expected.
INSTANTIATE_TEST_SUITE_P(
    DamagedFrames, BinkFrameDamage,
    testing::Values(
        Damage{"PacketPastTheFrame", [](BinkBytes& f) { BinkSet32(f, SecondPacket(f), 100000); }, "sizes that lie: frame 2"},
        Damage{"PacketOfPartWords", [](BinkBytes& f) { BinkSet32(f, SecondPacket(f), BinkLe32(f, SecondPacket(f)) - 2); },
               "sizes that lie: frame 2"},
        Damage{"DecodedSizeLies", [](BinkBytes& f) { BinkSet32(f, SecondPacket(f) + 4, 0x7FFFFFF0); }, "says"},
        Damage{"BlocksOutOfPlace", [](BinkBytes& f) { BinkSet32(f, 28, 31); }, "blocks of audio where its frame has"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.mName); });

// The frame whose reads fail; the memory hook's reader otherwise. The reads of each frame are
// counted.
uint32_t gFailingFrame = 0;
// Saved by FailingOpen before it installs FailingReadFrame, which needs it to pass reads on.
BinkIOReadFrame gMemoryReadFrame = nullptr;
// Keyed by frame number counted from 1, like mFrameNum.
std::map<uint32_t, int> gFrameReads;
// The reader's n counts from 0, hence the n + 1. That also makes 0 in gFailingFrame mean that no
// read fails. A failing read sets the error on the BINKIO and reports 0 bytes; it is counted
// before it fails, so a retry would show up in gFrameReads.
uint32_t FailingReadFrame(BINKIO* io, uint32_t n, int32_t offset, void* dest, uint32_t bytes) {
  gFrameReads[n + 1]++;
  if (n + 1 == gFailingFrame) {
    io->mReadError = 1;
    return 0;
  }
  return gMemoryReadFrame(io, n, offset, dest, bytes);
}
// BinkMemoryOpen has to run first: it fills in mReadFrame, which is then saved and replaced. In
// the other order the replacement would be lost.
bool FailingOpen(BINKIO* io, const char* name, uint32_t flags) {
  BinkMemoryOpen(io, name, flags);
  gMemoryReadFrame = io->mReadFrame;
  io->mReadFrame = FailingReadFrame;
  return true;
}

// Frames are read and decoded ahead of the one the kit is at; damage or a failed read in a later
// frame still shows only once the kit reaches it: every frame before it whole, one notice,
// nothing more. No frame is read twice on the way, not even the damaged one.
TEST(BinkFrameDamage, InAFrameReadAheadShowsWhenTheKitGetsThere) {
  const int rate = 32000;
  std::vector<Samples> stems = {Sine(440, rate, rate * 2), Sine(660, rate, rate * 2)};
  BinkBytes clean = Write(stems, Options(rate));
  std::vector<Samples> whole = DecodeAll(clean);
  const uint32_t bad = 5;
  struct Case {
    const char* mName;
    bool mFailRead;
    const char* mNotice;
  };
  for (Case c : {Case{"damaged", false, "sizes that lie: frame 5"}, Case{"unreadable", true, "a read of the file failed"}}) {
    SCOPED_TRACE(c.mName);
    BinkBytes file = clean;
    // The damaged case changes the file's bytes, while the unreadable one leaves them whole and
    // has the reader fail instead.
    if (!c.mFailRead) {
      // Frame 5's first packet runs past its frame.
      size_t at = BinkLe32(file, kIndex + 4 * (bad - 1)) & ~1u;
      BinkSet32(file, at, 100000);
    }
    // Both globals are set before the open, since reading ahead may begin before the test fetches
    // anything.
    gFailingFrame = c.mFailRead ? bad : 0;
    gFrameReads.clear();
    HostNoticeCatcher notices;
    // The opener is installed here directly because the Open helper would put the plain memory
    // opener back.
    BinkSetIO(FailingOpen);
    BinkMemoryFile source = {file.data(), uint32_t(file.size())};
    HBINK bink = BinkOpen(reinterpret_cast<const char*>(&source), BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK);
    ASSERT_TRUE(bink) << BinkGetError();
    HBINKTRACK tracks[2] = {BinkOpenTrack(bink, 0), BinkOpenTrack(bink, 1)};
    for (uint32_t n = 1; n < bad; n++) {
      int64_t at = BinkFrameSample(30, 1, rate, n), end = BinkFrameSample(30, 1, rate, n + 1);
      for (int t = 0; t < 2; t++) {
        Samples s = TrackData(tracks[t]);
        ASSERT_EQ(int64_t(s.size()), end - at) << "frame " << n;
        // Not one sample may differ from the clean decode: the bad frame must not spoil the frames
        // before it, even where a block reaches over the frame boundary.
        EXPECT_EQ(Mismatches(s.data(), whole[size_t(t)].data() + at, s.size()), 0) << "frame " << n;
      }
      EXPECT_EQ(bink->mReadError, 0u) << "frame " << n;
      EXPECT_EQ(notices.Count(), 0) << "frame " << n;
      BinkNextFrame(bink);
    }
    // The temporary buffer lives until the end of the full expression, so it is valid throughout
    // the call.
    EXPECT_EQ(BinkGetTrackData(tracks[0], Samples(tracks[0]->mMaxSize / 2).data()), 0u);
    EXPECT_EQ(bink->mReadError, 1u);
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_TRUE(notices.Saw(c.mNotice)) << notices.Last();
    EXPECT_EQ(gFrameReads[bad], 1);
    // Covers frames read ahead beyond those the test stepped through; none of them may have been
    // fetched from the file twice.
    for (const auto& [frame, reads] : gFrameReads) EXPECT_EQ(reads, 1) << "frame " << frame;
    BinkCloseTrack(tracks[0]);
    BinkCloseTrack(tracks[1]);
    BinkClose(bink);
    // Reset so that the failing reader, if used again, lets all frames through.
    gFailingFrame = 0;
  }
}
}  // namespace
