#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/ADSR.h"
#include "audio/SampleTestUtil.h"
#include "audio/console/EnvelopeWii.h"
#include "audio/console/PitchShiftEffect.h"
#include "audio/console/Voice.h"
#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"

namespace {
constexpr int kVoiceBlock = AI_HOST_BLOCK_FRAMES;
constexpr float kBlockMs = 1000.0f * kVoiceBlock / AI_HOST_RATE;

class VoiceTest : public ConsoleAudioTest {
 protected:
  // A PCM16 voice over the samples at the left edge, at 48 kHz (one sample a frame).
  std::unique_ptr<Voice> Start(const std::vector<int16_t>& samples, bool inPlace = true, int loop = 0) {
    auto v = std::make_unique<Voice>(samples.data(), int(samples.size() * 2), inPlace, true, false);
    v->SetLoopSamp(loop);
    v->SetSampleRate(AI_HOST_RATE);
    v->SetPan(-1);
    v->SetVolume(1);
    v->SetFormat(SampleData::kFormatPCM16);
    v->Play();
    return v;
  }
  // The mixer's gain for an envelope level: whole tenths of a decibel, cut toward zero.
  static double Gain(double level) {
    if (level <= 0) return 0;
    return std::pow(10.0, double(int(200 * std::log10(std::min(level, 1.0)))) / 200);
  }
};
}  // namespace

TEST_F(VoiceTest, LevelsAreTenthsOfADecibelAndSamplesMapToBytes) {
  std::vector<int16_t> s = Level(100, 1000);
  Voice v(s.data(), 2000, true, false, false);
  struct Case {
    float ratio;
    float tenths;
  };
  const Case cases[] = {{2.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, -60.206f}, {0.0f, -960.0f}, {-1.0f, -960.0f}};
  for (const Case& c : cases) {
    v.SetVolume(c.ratio);
    EXPECT_NEAR(v.GetVolume(), c.tenths, 0.001) << c.ratio;
  }
  EXPECT_EQ(v.SampToByte(101, true), 204);
  EXPECT_EQ(v.SampToByte(101, false), 202);
  v.SetFormat(SampleData::kFormatDSPADPCM);
  EXPECT_EQ(v.SampToByte(101, true), 51);
  v.SetFormat(SampleData::kFormatPCM);
  EXPECT_EQ(v.SampToByte(101, true), 0);
  v.SetStartByte(7);
  EXPECT_EQ(static_cast<const char*>(v.GetAddr()) - reinterpret_cast<const char*>(s.data()), 6)
      << "a voice not yet started is at its start byte, made even";
}

TEST_F(VoiceTest, AVoiceWithoutAHardwareVoiceStaysSilentAndIgnoresEverything) {
  std::vector<int16_t> s = Level(8000, 48000);
  std::vector<std::unique_ptr<Voice>> busy;
  for (int i = 0; i < Voice::kNumVoices; i++) busy.push_back(Start(s));
  for (auto& b : busy) b->SetVolume(0);
  auto extra = Start(s);
  EXPECT_FALSE(extra->HasHardwareVoice());
  EXPECT_EQ(extra->GetState(), Voice::kReady) << "Start needs a hardware voice";
  EXPECT_FALSE(extra->IsPlaying());
  extra->SetSpeed(2.0f);
  extra->SetSampleRate(22050);
  EXPECT_EQ(extra->GetSpeed(), 1.0f);
  EXPECT_EQ(extra->GetSampleRate(), 48000);
  EXPECT_EQ(Rms(Channel(Pump(4 * kVoiceBlock), 0)), 0.0);
}

TEST_F(VoiceTest, ATakenBackVoiceEndsSilentlyAndLeavesTheTable) {
  std::vector<int16_t> s = Level(8000, 48000);
  std::vector<std::unique_ptr<Voice>> voices;
  for (int i = 0; i < Voice::kNumVoices; i++) voices.push_back(Start(s));
  int index = voices[0]->HardwareIndex();
  ASSERT_EQ(Voice::InTable(index), voices[0].get());
  // A request of higher priority takes the oldest voice of the lowest priority.
  AXVPB* taker = AXAcquireVoice(Voice::kPriority + 1, nullptr);
  ASSERT_NE(taker, nullptr);
  EXPECT_EQ(taker->mIndex, index);
  EXPECT_FALSE(voices[0]->HasHardwareVoice());
  EXPECT_FALSE(voices[0]->IsPlaying());
  EXPECT_EQ(Voice::InTable(index), nullptr);
  voices[0].reset();  // its destruction leaves the new owner's voice alone
  EXPECT_EQ(AXGetVoicePriority(taker), uint32_t(Voice::kPriority + 1));
  AXFreeVoice(taker);
}

TEST_F(VoiceTest, TheEnvelopeRampsTheLevelAsTheFrameCallbackReadsItAhead) {
  std::vector<int16_t> s = Level(16384, 48000);
  ADSR slow;
  slow.mAttackRate = 0.1f;
  auto v = std::make_unique<Voice>(s.data(), int(s.size() * 2), true, true, false);
  v->SetLoopSamp(0);
  v->SetSampleRate(AI_HOST_RATE);
  v->SetPan(-1);
  v->SetVolume(1);
  v->SetADSR(slow);
  v->Play();
  // Each block's callback reads the envelope 3 ms past its time, which on the pump is the frames
  // mixed before it; the next block begins at the level it set.
  std::vector<float> left = Channel(PumpBlocks(24), 0);
  for (int k = 1; k < 24; k++) {
    double t = (k - 1) * kBlockMs + 3;
    EXPECT_NEAR(left[size_t(k * kVoiceBlock)], 0.5 * Gain(t / 100), 1e-5) << "block " << k;
  }

  // Paused, it falls silent and its time stands still; resumed, the ramp goes on from there.
  auto w = std::make_unique<Voice>(s.data(), int(s.size() * 2), true, true, false);
  v.reset();
  w->SetLoopSamp(0);
  w->SetSampleRate(AI_HOST_RATE);
  w->SetPan(-1);
  w->SetVolume(1);
  w->SetADSR(slow);
  w->Play();
  PumpBlocks(10);
  w->Pause(true);
  EXPECT_EQ(w->GetState(), Voice::kPaused);
  EXPECT_TRUE(w->IsPlaying());
  left = Channel(PumpBlocks(5), 0);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
  w->Pause(false);
  left = Channel(PumpBlocks(4), 0);
  for (int k = 1; k < 4; k++) {
    double t = (10 + k - 1) * kBlockMs + 3;
    EXPECT_NEAR(left[size_t(k * kVoiceBlock)], 0.5 * Gain(t / 100), 1e-5) << "block " << k << " after the pause";
  }

  // Stopped, the voice halts at once and is finished at the next frame.
  w->Stop();
  EXPECT_EQ(w->GetState(), Voice::kStopping);
  left = Channel(PumpBlocks(1), 0);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
  EXPECT_EQ(w->GetState(), Voice::kFinished);
  EXPECT_FALSE(w->IsPlaying());
}

// On the pump output an envelope runs on the frames mixed, however long the machine takes over
// them, so a pumped mix is the same on every run.
TEST_F(VoiceTest, EnvelopeLevelsRiseAndFallLinearlyOnTheFramesMixed) {
  auto mix = [&](float ms) { Pump(int(std::lround(ms * AI_HOST_RATE / 1000.0f))); };
  EnvelopeWii e;
  ADSR env;
  env.mAttackRate = 0.010f;
  env.mReleaseRate = 0.020f;
  e.SetADSR(env);
  EXPECT_FLOAT_EQ(e.AttackMs(), 10.0f);
  EXPECT_FLOAT_EQ(e.ReleaseMs(), 20.0f);
  e.StartAttack();
  Advance(50);
  EXPECT_EQ(e.GetValueAtOffset(0), 0.0f) << "the clock alone moves nothing";
  mix(5);
  EXPECT_NEAR(e.GetValueAtOffset(0), 0.5, 1e-4);
  EXPECT_NEAR(e.GetValueAtOffset(3), 0.8, 1e-4);
  EXPECT_FLOAT_EQ(e.GetValueAtOffset(6), 1.0f);
  e.Pause();
  mix(100);
  EXPECT_NEAR(e.GetValueAtOffset(0), 0.5, 1e-4) << "paused time does not count";
  e.Resume();
  mix(2);
  EXPECT_NEAR(e.GetValueAtOffset(0), 0.7, 1e-4);
  e.StartRelease();
  EXPECT_NEAR(e.GetValueAtOffset(0), 0.7, 1e-4) << "the release starts from the level reached";
  mix(5);
  EXPECT_NEAR(e.GetValueAtOffset(0), 0.7 * 0.75, 1e-4);
  EXPECT_FALSE(e.IsDone());
  mix(15.5f);
  EXPECT_EQ(e.GetValueAtOffset(0), 0.0f);
  EXPECT_TRUE(e.IsDone());

  ADSR instant;
  instant.mAttackRate = 0;
  e.SetADSR(instant);
  e.StartAttack();
  EXPECT_EQ(e.GetValueAtOffset(0), 1.0f);
}

TEST_F(VoiceTest, AOneShotFinishesAtItsEndAndItsAddressFollowsThePlay) {
  std::vector<int16_t> s = Level(4000, 1000);
  auto v = std::make_unique<Voice>(s.data(), 2000, true, true, false);
  v->SetStartSamp(100);
  v->SetSampleRate(AI_HOST_RATE);
  v->SetPan(-1);
  v->SetVolume(1);
  v->Play();
  const char* base = reinterpret_cast<const char*>(s.data());
  Pump(2 * kVoiceBlock);
  // At 48 kHz the converter has read one sample for every frame mixed.
  EXPECT_EQ(static_cast<const char*>(v->GetAddr()) - base, 2 * (100 + 2 * kVoiceBlock));
  EXPECT_TRUE(v->IsPlaying());
  Pump(4 * kVoiceBlock);
  EXPECT_EQ(v->GetState(), Voice::kFinished);
  EXPECT_FALSE(v->IsPlaying());
  EXPECT_LE(static_cast<const char*>(v->GetAddr()) - base, 2000);
}

TEST_F(VoiceTest, AVoiceOfItsOwnPlaysItsCopyUntilTheSourceIsSynced) {
  std::vector<int16_t> s = Level(1000, 4000);
  auto v = Start(s, false);
  ASSERT_NE(v->GetBuffer(), reinterpret_cast<const unsigned char*>(s.data()));
  EXPECT_EQ(v->GetBufferSize(), Voice::kMinBuffer);
  PumpBlocks(2);  // past the default attack of 5 ms
  std::fill(s.begin(), s.end(), int16_t(2000));
  EXPECT_FLOAT_EQ(Channel(PumpBlocks(1), 0)[0] * 32768, 1000.0f);
  v->SyncBuffer(0, 8000);
  EXPECT_FLOAT_EQ(Channel(PumpBlocks(1), 0)[10] * 32768, 2000.0f);
}

TEST_F(VoiceTest, PitchShiftKeepsThePitchOfAVoicePlayedAtAnotherSpeed) {
  std::vector<int16_t> tone = Sine(500, 32000, 16384, 0.4);
  auto v = std::make_unique<Voice>(tone.data(), int(tone.size() * 2), false, true, false);
  v->SetSampleRate(32000);
  v->SetSpeed(1.001f);
  v->SetPitchShift(true);
  ASSERT_NE(v->GetPitchShift(), nullptr);
  EXPECT_EQ(v->GetPitchShift()->Pitch(), 1.0f) << "within 0.002 of 1 is no shift";
  v->SetSpeed(0.5f);
  v->SetPitchShift(true);
  EXPECT_FLOAT_EQ(v->GetPitchShift()->Pitch(), 2.0f);

  // Each frame shifts one block of 1024 samples and writes it 6144 bytes behind; the first six
  // blocks only fill the processor.
  for (int frame = 0; frame < 14; frame++) Voice::SynthPollAll();
  const int16_t* buf = reinterpret_cast<const int16_t*>(v->GetBuffer());
  // The seventh to fourteenth blocks (6 to 13) land three blocks behind, on 3 to 10.
  std::vector<float> shifted;
  for (int i = 5 * 1024; i < 9 * 1024; i++) shifted.push_back(float(buf[i]) / 32768);
  EXPECT_NEAR(ToneFrequency(shifted, 32000) / 1000, 1.0, 0.02) << "an octave up, for the half speed";
  for (int i = 0; i < 2 * 1024; i++) ASSERT_EQ(buf[i], tone[size_t(i)]) << "blocks of the priming are not written";

  v->SetPitchShift(false);
  EXPECT_EQ(v->GetPitchShift(), nullptr);
}
