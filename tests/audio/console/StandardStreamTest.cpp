#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "audio/BinkReader.h"
#include "audio/BufFile.h"
#include "audio/SampleTestUtil.h"
#include "audio/StandardStream.h"
#include "audio/StreamReceiver.h"
#include "audio/StreamTestUtil.h"
#include "audio/console/StreamReceiverWii.h"
#include "audio/console/Voice.h"
#include "sdk/ai/AI.h"
#include "support/NoticeCatcher.h"
#include "support/PumpedAudio.h"

namespace {
constexpr double kQuantumMs = 16.0 / 3.0;

// The console synth on the pump: each frame moves the clocks, mixes that much audio, then polls
// the synth, as the game's loop would with the mixer running beside it.
class StandardStreamTest : public ConsoleAudioTest {
 protected:
  explicit StandardStreamTest(const char* output = "pump") : ConsoleAudioTest("", output) {}
  std::vector<float> Frame(int frames) {
    Advance(1000.0f * float(frames) / AI_HOST_RATE);
    std::vector<float> out = Pump(frames);
    mPumped += frames;
    TheSynth->Poll();
    return out;
  }
  StandardStream* Open(const char* name, const Bytes& bytes, const char* ext, float bufferSecs = 0.0f) {
    mDisc.Write(std::string(name) + "." + ext, AsString(bytes));
    Stream* s = TheSynth->NewStream(name, 0.0f, bufferSecs, false, false);
    auto* standard = dynamic_cast<StandardStream*>(s);
    EXPECT_NE(standard, nullptr);
    return standard;
  }
  // Polls (without sound) until the stream is ready.
  void Prime(StandardStream* s) {
    for (int i = 0; i < 200 && !s->IsReady(); i++) Frame(AI_HOST_BLOCK_FRAMES);
    ASSERT_TRUE(s->IsReady());
  }
  const StreamReceiverWii* Receiver(StandardStream* s, int chan) {
    return dynamic_cast<const StreamReceiverWii*>(s->Receiver(chan));
  }
  int64_t mPumped = 0;
};

// Only the channels named are heard, each at its side.
void Solo(StandardStream* s, std::initializer_list<std::pair<int, float>> heard) {
  for (int c = 0; c < s->GetNumChannels(); c++) s->SetVolume(c, -96.0f);
  for (auto [chan, pan] : heard) {
    s->SetVolume(chan, 0.0f);
    s->SetPan(chan, pan);
  }
}
}  // namespace

TEST_F(StandardStreamTest, AStereoWavFilePlaysEachChannelThroughItsOwnVoice) {
  std::unique_ptr<StandardStream> s(Open("songs/duo", WavBytes(Sines(2, 32000, 32000 * 3), 32000), "wav"));
  EXPECT_EQ(s->GetTime(), 0.0f);
  EXPECT_EQ(s->GetNumChanParams(), 32) << "before the format";
  Prime(s.get());
  EXPECT_EQ(s->GetNumChannels(), 2);
  EXPECT_EQ(s->GetNumChanParams(), 2);
  EXPECT_EQ(s->SampleRate(), 32000);
  s->Stop();
  EXPECT_TRUE(s->IsReady()) << "stopping a stream that never played changes nothing";
  Solo(s.get(), {{0, -1.0f}, {1, 1.0f}});
  s->Play();
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_STREQ(s->GetSoundDisplayName(), "StandardStream: duo");
  std::vector<float> out;
  for (int i = 0; i < 60; i++) {
    std::vector<float> f = Frame(800);
    out.insert(out.end(), f.begin(), f.end());
  }
  std::vector<float> left = Channel(out, 0, 4800), right = Channel(out, 1, 4800);
  EXPECT_NEAR(ToneFrequency(left, AI_HOST_RATE), 220.0, 0.5);
  EXPECT_NEAR(ToneFrequency(right, AI_HOST_RATE), 330.0, 0.5);
  EXPECT_GT(Rms(left), 0.2);

  s->Stop();
  EXPECT_TRUE(s->IsPaused());
  float held = s->GetTime();
  for (int i = 0; i < 10; i++) Frame(800);
  EXPECT_NEAR(s->GetTime(), held, 0.01f);
  EXPECT_LT(Rms(Channel(Frame(800), 0)), 1e-4) << "a stopped stream is silent";
  s->Play();
  for (int i = 0; i < 10; i++) Frame(800);
  EXPECT_NEAR(s->GetTime(), held + 10 * 1000.0f / 60.0f, kQuantumMs);
}

TEST_F(StandardStreamTest, VirtualChannelsPlayExactCopiesOfTheChannelsMappedToThem) {
  std::vector<Samples> stems = Sines(6, 32000, 32000 * 3);
  std::unique_ptr<StandardStream> s(Open("songs/band", BinkBytes(stems, 32000), "bik"));
  s->AddVirtualChannels(2);
  s->RemapChannel(1, 6);
  s->RemapChannel(4, 7);
  Prime(s.get());
  ASSERT_EQ(s->GetNumChannels(), 8);
  Solo(s.get(), {{1, -1.0f}, {6, 1.0f}});
  s->Play();
  std::vector<float> out;
  int bytes = Receiver(s.get(), 0)->NumBlocks() * StreamReceiver::kBlockSize;
  for (int i = 0; i < 90; i++) {
    std::vector<float> f = Frame(800);
    out.insert(out.end(), f.begin(), f.end());
    ASSERT_EQ(std::memcmp(Receiver(s.get(), 1)->Memory(), Receiver(s.get(), 6)->Memory(), size_t(bytes)), 0) << i;
    ASSERT_EQ(std::memcmp(Receiver(s.get(), 4)->Memory(), Receiver(s.get(), 7)->Memory(), size_t(bytes)), 0) << i;
    ASSERT_NE(std::memcmp(Receiver(s.get(), 1)->Memory(), Receiver(s.get(), 4)->Memory(), size_t(bytes)), 0) << i;
  }
  // Each side's gain is its own float, so the sides may differ in their last bit only.
  auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
  };
  std::vector<float> left = Channel(out, 0), right = Channel(out, 1);
  EXPECT_LT(same(left, right), 1e-6) << "the copy is heard as its source";
  EXPECT_GT(Rms(left), 0.2);
  EXPECT_NEAR(ToneFrequency(Channel(out, 0, 4800), AI_HOST_RATE), 330.0, 1.0) << "track 1's own sine";
  Solo(s.get(), {{4, -1.0f}, {7, 1.0f}});
  Frame(800);
  out = Frame(800 * 10);
  EXPECT_LT(same(Channel(out, 0), Channel(out, 1)), 1e-6);
  EXPECT_NEAR(ToneFrequency(Channel(out, 0, 960), AI_HOST_RATE), 660.0, 1.0) << "track 4's own sine";
}

// A one-second loop of a 220 Hz sine joins seamlessly, so any gap or repeat at the jump would
// break the sine; and the clock follows what was played, over ten minutes of loops.
TEST_F(StandardStreamTest, AJumpAtTheEndLoopsWithoutAGapAndTheClockFollowsThePlayedPosition) {
  std::unique_ptr<StandardStream> s(Open("songs/loop", WavBytes(Sines(1, 32000, 32000), 32000), "wav"));
  s->SetJump(Stream::kStreamEnd, 0.0f, nullptr);
  Prime(s.get());
  Solo(s.get(), {{0, -1.0f}});
  s->Play();
  int64_t start = mPumped;
  double worst = 0, worstLastMinute = 0;
  float last = s->GetTime();
  float prev = 0;
  bool have = false;
  // The sine moves at most 2 pi 220 / 48000 of its peak per frame.
  float peak = 0;
  const int frames = 800, polls = 10 * 60 * 60;
  for (int i = 0; i < polls; i++) {
    std::vector<float> f = Frame(frames);
    for (int k = 0; k < frames; k++) {
      float x = f[size_t(2 * k)];
      peak = std::max(peak, std::fabs(x));
      if (have && i > 2) { ASSERT_LT(std::fabs(x - prev), 0.032f * 0.75f) << "a break at poll " << i; }
      prev = x;
      have = true;
    }
    double rendered = double(mPumped - start) * 1000.0 / AI_HOST_RATE;
    double error = std::fabs(double(s->GetTime()) - rendered);
    if (i > 2) worst = std::max(worst, error);
    if (i >= polls - 3600) worstLastMinute = std::max(worstLastMinute, error);
    ASSERT_GE(s->GetTime(), last) << "the clock never steps back";
    last = s->GetTime();
  }
  EXPECT_GT(peak, 0.4f);
  EXPECT_FALSE(s->IsFinished());
  EXPECT_LE(worst, kQuantumMs);
  EXPECT_LE(worstLastMinute, kQuantumMs) << "no drift";
  EXPECT_NEAR(s->GetTime(), 600000.0f, 2 * kQuantumMs);
}

TEST_F(StandardStreamTest, AJumpPointHoldsTheDataBackAndDecodingGoesOnAtTheLandingPoint) {
  std::unique_ptr<StandardStream> s(Open("songs/part", WavBytes(Sines(1, 8000, 8000 * 12), 8000), "wav"));
  s->SetJump(10000.0f, 2000.0f, nullptr);
  Prime(s.get());
  s->Play();
  int most = 0, landings = 0, prev = 0;
  for (int i = 0; i < 60 * 25; i++) {
    Frame(800);
    int cur = s->CurrentSample();
    most = std::max(most, cur);
    if (cur < prev) {
      landings++;
      EXPECT_GE(cur, 16000);
    }
    prev = cur;
  }
  EXPECT_LE(most, 80000) << "nothing past 10 s is handed over";
  EXPECT_GT(most, 79000);
  EXPECT_GE(landings, 2);
  EXPECT_GT(s->GetTime(), 24000.0f) << "the time keeps going through the loops";
}

// On the pump the clock runs on the frames mixed: however long each frame takes in real time (here
// the simulated clock moving 5 or 40 ms a frame), the stream keeps the times of a steady run.
TEST_F(StandardStreamTest, OnThePumpTheClockRunsOnTheFramesMixedWhateverTheRealTime) {
  auto run = [&](float (*realMs)(int frame)) {
    std::unique_ptr<StandardStream> s(Open("songs/steady", WavBytes(Sines(2, 32000, 32000 * 4), 32000), "wav"));
    Prime(s.get());
    s->Play();
    std::vector<float> times;
    for (int f = 0; f < 180; f++) {
      Advance(realMs(f));
      Pump(800);
      TheSynth->Poll();
      times.push_back(s->GetTime());
    }
    return times;
  };
  std::vector<float> steady = run([](int) { return 1000.0f / 60; });
  std::vector<float> uneven = run([](int f) { return f % 3 ? 5.0f : 40.0f; });
  EXPECT_EQ(steady, uneven);
  EXPECT_NEAR(steady.back(), 3000.0f, kQuantumMs);
}

TEST_F(StandardStreamTest, TheVoiceMemoryHoldsTheBufferLengthInWholeBlockPairs) {
  struct Case {
    int mRate;
    float mSecs;
    int mBlocks;
  };
  for (Case c : {Case{48000, 1.0f, 6}, Case{32000, 1.024f, 6}, Case{32000, 1.0f, 4}, Case{22050, 0.1f, 2}}) {
    StandardStream s(new BufFile(nullptr, 0), 0.0f, c.mSecs, Symbol("none"), false);
    s.InitInfo(2, c.mRate, false);
    ASSERT_NE(s.Receiver(0), nullptr);
    EXPECT_EQ(s.Receiver(0)->NumBlocks(), c.mBlocks) << c.mRate << " Hz, " << c.mSecs << " s";
    EXPECT_EQ(s.GetState(), StandardStream::kFilling);
  }
}

TEST_F(StandardStreamTest, FloatSamplesAreClampedToSixteenBits) {
  StandardStream s(new BufFile(nullptr, 0), 0.0f, 0.5f, Symbol("none"), false);
  s.InitInfo(1, 32000, true);
  std::vector<float> in(StandardStream::kTmpBufSize, 0.25f);
  in[0] = 1.5f;
  in[1] = -1.5f;
  in[2] = 0.5f;
  in[3] = -0.00002f;
  in[4] = NAN;
  void* bufs[1] = {in.data()};
  for (int i = 0; i < 4; i++) EXPECT_EQ(s.ConsumeData(bufs, int(in.size()), -1), int(in.size()));
  s.SynthPoll();
  const int16_t* mem = reinterpret_cast<const int16_t*>(Receiver(&s, 0)->Memory());
  EXPECT_EQ(mem[0], 32767);
  EXPECT_EQ(mem[1], -32767);
  EXPECT_EQ(mem[2], 16383);
  EXPECT_EQ(mem[3], 0);
  EXPECT_EQ(mem[4], 0);
  EXPECT_EQ(mem[5], 8191);
}

TEST_F(StandardStreamTest, AResyncStartsAgainAtTheTimeAndWaitsToBeStarted) {
  std::unique_ptr<StandardStream> s(Open("songs/again", WavBytes(Sines(2, 32000, 32000 * 4), 32000), "wav"));
  s->SetVolume(1, -6.0f);
  Prime(s.get());
  s->Play();
  for (int i = 0; i < 30; i++) Frame(800);
  s->Resync(2500.0f);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->GetState(), StandardStream::kWaitingFormat);
  EXPECT_EQ(s->GetTime(), 2500.0f);
  Prime(s.get());
  EXPECT_EQ(s->GetVolume(1), -6.0f) << "channel settings stay";
  s->Play();
  for (int i = 0; i < 30; i++) Frame(800);
  EXPECT_NEAR(s->GetTime(), 3000.0f, kQuantumMs);
}

TEST_F(StandardStreamTest, AFileThatCannotBeDecodedMakesTheStreamFail) {
  Bytes bink = BinkBytes(Sines(2, 32000, 32000), 32000);
  bink[0] = 'X';
  NoticeCatcher notices;
  std::unique_ptr<StandardStream> s(Open("songs/broken", bink, "bik"));
  for (int i = 0; i < 20; i++) Frame(800);
  EXPECT_TRUE(s->Fail());
  EXPECT_FALSE(s->IsReady());
  EXPECT_TRUE(notices.Saw("the stream fails"));
  EXPECT_EQ(TheSynth->NewStream("songs/missing", 0.0f, 0.0f, false, false), nullptr) << "no file, no stream";
}

// The length comes from the file's header as soon as the stream is made, before any decoding;
// spoken clips are timed by it.
TEST_F(StandardStreamTest, TheFileLengthIsTheWholeFilesBeforeTheStreamIsReady) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* ext;
    float ms;
  };
  const Case cases[] = {
      {"vo/wav", WavBytes(Sines(1, 32000, 48000), 32000), "wav", 1500.0f},
      {"vo/bik", BinkBytes(Sines(2, 32000, 64000), 32000), "bik", 2000.0f},
  };
  for (const Case& c : cases) {
    std::unique_ptr<StandardStream> s(Open(c.name, c.bytes, c.ext));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsReady()) << c.name;
    EXPECT_NEAR(s->GetFileLength(), c.ms, 1000.0f / 30) << c.name;
  }
}

// Sixteen tracks at 32 kHz with the game at 30 frames a second (and the UI in its low-frame-rate
// mode): every voice keeps a whole memory of fresh data ahead, less the block being refilled.
TEST_F(StandardStreamTest, DecodingKeepsUpWithPlaybackAtThirtyFramesASecond) {
  constexpr int kTracks = 16, kSeconds = 12;
  BinkReader::SetLowFrameRate(true);
  std::unique_ptr<StandardStream> s(Open("songs/big", BinkBytes(Sines(kTracks, 32000, 32000 * kSeconds), 32000), "bik"));
  Prime(s.get());
  s->Play();
  auto* reader = dynamic_cast<BinkReader*>(s->Decoder());
  ASSERT_NE(reader, nullptr);
  int polls = 0;
  for (; polls < 30 * (kSeconds + 2) && !reader->Done(); polls++) {
    Frame(1600);
    for (int c = 0; c < kTracks; c++) {
      const StreamReceiver* r = s->Receiver(c);
      int ahead = r->BlocksSent() * StreamReceiver::kBlockSize - r->GetBytesPlayed();
      ASSERT_GE(ahead, (r->NumBlocks() - 1) * StreamReceiver::kBlockSize) << "track " << c << ", poll " << polls;
    }
  }
  EXPECT_TRUE(reader->Done());
  EXPECT_LT(polls, 30 * kSeconds);
  BinkReader::SetLowFrameRate(false);
}

TEST_F(StandardStreamTest, ASlipVoiceStartsAtItsOffsetWithinTheVoiceMemory) {
  StreamReceiverWii r(6, 32000, true, false);
  EXPECT_EQ(r.AudibleVoice(), nullptr) << "silent until an offset is set";
  r.SetSlipOffset(-100.0f);
  ASSERT_NE(r.AudibleVoice(), nullptr);
  const unsigned char* at = static_cast<const unsigned char*>(r.AudibleVoice()->GetAddr());
  EXPECT_EQ(at - r.Memory(), 2 * (49152 - 3200));
  EXPECT_NEAR(r.GetSlipOffset(), -100.0f, 0.01f);
  r.SetSlipOffset(250.0f);
  EXPECT_NEAR(r.GetSlipOffset(), 250.0f, 0.01f);
  r.SlipStop();
  EXPECT_EQ(r.AudibleVoice(), nullptr);
  EXPECT_EQ(r.GetSlipOffset(), 0.0f);
}

namespace {
// Four channels of tones, each on or off in every 100 ms slot by a pattern of its own, and what
// the mix shows of them against the stream's clock.
struct SlotPatterns {
  static constexpr int kChannels = 4, kRate = 32000, kSeconds = 10, kSlotMs = 100;
  static constexpr double kHz[kChannels] = {440, 620, 820, 1010};
  static bool On(int c, int slot) { return ((uint32_t(slot) * 2654435761u + uint32_t(c) * 40503u) >> 13) & 1; }
  static std::vector<Samples> Stems() {
    std::vector<Samples> stems(kChannels, Samples(size_t(kRate * kSeconds)));
    for (int c = 0; c < kChannels; c++) {
      for (size_t i = 0; i < stems[size_t(c)].size(); i++) {
        int slot = int(i * 1000 / kRate) / kSlotMs;
        stems[size_t(c)][i] = On(c, slot) ? int16_t(6000 * std::sin(2 * M_PI * kHz[c] * double(i) / kRate)) : 0;
      }
    }
    return stems;
  }
  // The frames mixed so far, and the stream's clock, at the start of each frame's share of the mix.
  void Note(float clockMs) { mClock.push_back({mOut.size() / 2, clockMs}); }
  void Add(const std::vector<float>& mix) { mOut.insert(mOut.end(), mix.begin(), mix.end()); }
  // The slots from fromMs to toMs by the clock whose tone the mix does not show as the pattern says,
  // for channel c heard lagMs behind the clock.
  int WrongSlots(int c, float fromMs, float toMs, float lagMs = 0) const {
    int wrong = 0;
    size_t k = 0;
    for (int slot = int(fromMs) / kSlotMs; slot < int(toMs) / kSlotMs; slot++) {
      float mid = float(slot * kSlotMs + kSlotMs / 2) + lagMs;
      while (k + 1 < mClock.size() && mClock[k + 1].second <= mid) k++;
      size_t at = mClock[k].first + size_t((mid - mClock[k].second) * AI_HOST_RATE / 1000);
      double re = 0, im = 0;
      size_t n = 0;
      for (size_t i = at - 960; i < at + 960 && i < mOut.size() / 2; i++, n++) {
        double a = 2 * M_PI * kHz[c] * double(n) / AI_HOST_RATE;
        re += mOut[2 * i] * std::cos(a);
        im += mOut[2 * i] * std::sin(a);
      }
      bool heard = n > 0 && 2 * std::sqrt(re * re + im * im) / double(n) > 0.02;
      if (heard != On(c, slot)) wrong++;
    }
    return wrong;
  }
  std::vector<float> mOut;
  std::vector<std::pair<size_t, float>> mClock;
};
}  // namespace

// A host that stalls for longer than a voice's memory lasts (the mixer plays on, nobody polls):
// every channel, streamed or slipping, drops the same stretch and goes on in step with the
// stream's clock, and the dropout is named.
TEST_F(StandardStreamTest, AStalledHostDropsTheSameStretchOfEveryChannel) {
  using P = SlotPatterns;
  std::unique_ptr<StandardStream> s(Open("songs/starved", BinkBytes(P::Stems(), P::kRate), "bik"));
  s->EnableSlipStreaming(0);
  s->EnableSlipStreaming(1);
  Prime(s.get());
  s->Play();
  s->SetSlipOffset(0, 0.0f);
  s->SetSlipOffset(1, 0.0f);
  NoticeCatcher notices;
  P mix;
  const float kStallAt = 2000, kStallMs = 1500;
  bool stalled = false;
  while (mix.mOut.size() / 2 < size_t(AI_HOST_RATE * (P::kSeconds - 1))) {
    float t = s->GetTime();
    mix.Note(t);
    bool stall = !stalled && t >= kStallAt;
    stalled = stalled || stall;
    mix.Add(Frame(stall ? int(kStallMs * AI_HOST_RATE / 1000) : 800));
  }
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("songs/starved")) << notices.Last();
  EXPECT_TRUE(notices.Saw("dropped")) << notices.Last();
  // The clock never went back, and kept to the time played.
  for (size_t k = 1; k < mix.mClock.size(); k++) ASSERT_GE(mix.mClock[k].second, mix.mClock[k - 1].second) << k;
  EXPECT_NEAR(mix.mClock.back().second, float(mix.mClock.back().first) * 1000 / AI_HOST_RATE, 50);
  // After the dropout, at the middle of every slot by the clock, each channel's tone is as its
  // pattern says.
  for (int c = 0; c < P::kChannels; c++) {
    EXPECT_EQ(mix.WrongSlots(c, kStallAt + kStallMs + 1000, (P::kSeconds - 2) * 1000), 0) << "channel " << c;
  }
}

// One voice held back while the others run (its mixing stopped for 300 ms), then a stall: the
// stream keeps or drops the data by its slowest voice for every channel alike, so the held voice
// loses none of what it has still to play and the others go on in step with the clock; the voices
// that ran into data not yet there are told as a dropout.
TEST_F(StandardStreamTest, AVoiceHeldBackKeepsItsDataAndTheOthersStayInStepWithTheClock) {
  using P = SlotPatterns;
  std::unique_ptr<StandardStream> s(Open("songs/held", BinkBytes(P::Stems(), P::kRate), "bik"));
  Prime(s.get());
  s->Play();
  Voice* held = const_cast<Voice*>(Receiver(s.get(), 2)->MainVoice());
  NoticeCatcher notices;
  P mix;
  const float kHoldAt = 2000, kHoldMs = 300, kStallMs = 1500;
  float stallAt = -1;
  while (mix.mOut.size() / 2 < size_t(AI_HOST_RATE * (P::kSeconds - 1))) {
    float t = s->GetTime();
    mix.Note(t);
    if (t >= kHoldAt && !held->IsPaused() && stallAt < 0) held->Pause(true);
    if (held->IsPaused() && t >= kHoldAt + kHoldMs) {
      held->Pause(false);
      stallAt = t;
      mix.Add(Frame(int(kStallMs * AI_HOST_RATE / 1000)));
      continue;
    }
    mix.Add(Frame(800));
    // Every channel has kept and dropped the same blocks.
    for (int c = 1; c < P::kChannels; c++) {
      ASSERT_EQ(s->Receiver(c)->BlocksSent(), s->Receiver(0)->BlocksSent()) << "channel " << c << " at " << t << " ms";
    }
  }
  ASSERT_GE(stallAt, 0);
  EXPECT_EQ(notices.CountOf("were dropped"), 1) << notices.Last();
  float from = stallAt + kStallMs + 1000, to = (P::kSeconds - 2) * 1000;
  for (int c : {0, 1, 3}) EXPECT_EQ(mix.WrongSlots(c, from, to), 0) << "channel " << c;
  EXPECT_EQ(mix.WrongSlots(2, from, to - kHoldMs, kHoldMs), 0) << "the held channel, behind by its hold";
}

// A machine so loaded that the game polls three times a second (each poll 400 ms of the mix
// apart, more than a block of the voice memory lasts): every poll decodes and sends all the
// voices have played since the last, so no channel drops anything.
TEST_F(StandardStreamTest, AtThreePollsASecondEachPollCatchesUpAndNothingIsDropped) {
  using P = SlotPatterns;
  std::unique_ptr<StandardStream> s(Open("songs/slow", BinkBytes(P::Stems(), P::kRate), "bik"));
  Prime(s.get());
  s->Play();
  NoticeCatcher notices;
  P mix;
  while (mix.mOut.size() / 2 < size_t(AI_HOST_RATE * (P::kSeconds - 1))) {
    mix.Note(s->GetTime());
    mix.Add(Frame(AI_HOST_RATE * 2 / 5));
    for (int c = 0; c < P::kChannels; c++) {
      const StreamReceiver* r = s->Receiver(c);
      if (r->BlocksSentSinceEndData() > 0) continue;
      ASSERT_EQ(r->BlocksSent(), r->GetBytesPlayed() / StreamReceiver::kBlockSize + r->NumBlocks())
          << "channel " << c << ": the voice memory full after the poll";
    }
  }
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  for (int c = 0; c < P::kChannels; c++) {
    EXPECT_EQ(mix.WrongSlots(c, 1000, (P::kSeconds - 2) * 1000), 0) << "channel " << c;
  }
}

namespace {
// The mixer on its own thread, paced on the real clock, as in a run of the game.
class LoadedStreamTest : public StandardStreamTest {
 protected:
  LoadedStreamTest() : StandardStreamTest("null") {}
};

// The main thread busy (drawing, say) for that long, waiting on nothing.
void Busy(std::chrono::milliseconds ms) {
  auto until = std::chrono::steady_clock::now() + ms;
  while (std::chrono::steady_clock::now() < until) {
  }
}
}  // namespace

// A loaded machine: six more threads spin beside the mixer while every frame of the main thread
// takes 400 ms of drawing and one of them stalls for 7 s, longer than the song's four seconds of
// voice memory, its loop back from 8 s to 2 s falling inside the stall. The feeder thread keeps
// every channel fed, through the loop's jump: nothing is dropped.
TEST_F(LoadedStreamTest, SixBusyThreadsAndSlowFramesDropNothingOfTheSong) {
  using P = SlotPatterns;
  std::unique_ptr<StandardStream> s(Open("songs/loaded", BinkBytes(P::Stems(), P::kRate), "bik", 4.0f));
  for (int i = 0; i < 5000 && !s->IsReady(); i++) {
    TheSynth->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(s->IsReady());
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < 6; i++) {
    load.emplace_back([&stop] {
      volatile uint64_t spins = 0;
      while (!stop.load(std::memory_order_relaxed)) spins = spins + 1;
    });
  }
  NoticeCatcher notices;
  s->SetJump(8000.0f, 2000.0f, nullptr);
  s->Play();
  bool stalled = false;
  int frames = 0;
  for (; frames < 1000 && s->GetTime() < (P::kSeconds - 1) * 1000; frames++) {
    bool stall = !stalled && s->GetTime() >= 2000;
    stalled = stalled || stall;
    Busy(std::chrono::milliseconds(stall ? 7000 : 400));
    TheSynth->Poll();
    // No voice has reached a block its data has not come for.
    for (int c = 0; c < s->GetNumChannels(); c++) {
      const StreamReceiver* r = s->Receiver(c);
      ASSERT_GT(r->BlocksSent(), r->PlayedBlock()) << "channel " << c << " at " << s->GetTime() << " ms";
    }
  }
  stop = true;
  for (std::thread& t : load) t.join();
  EXPECT_TRUE(StandardStream::FeederRunning());
  EXPECT_TRUE(stalled);
  EXPECT_GE(s->GetTime(), (P::kSeconds - 1) * 1000) << "the song played on through " << frames << " frames";
  EXPECT_EQ(notices.CountOf("dropped"), 0) << notices.Last();
  for (int c = 0; c < P::kChannels; c++) {
    EXPECT_EQ(s->Receiver(c)->BlocksSent(), s->Receiver(0)->BlocksSent()) << "channel " << c;
  }
}
