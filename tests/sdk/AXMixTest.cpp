/*
 * Plays known signals through voices and checks the mixed frames by number: pitch, level, pan,
 * looping, decoding, interpolation, addresses and callbacks. A typical test builds a PumpedAudio,
 * starts a voice from a VoiceSetup, pumps an exact count of frames and measures one channel. The
 * mix advances by the frames pumped, so changes made between two pumps fall at a known place.
 * Level tests compare with a full-level run, while several sample-exact tests play at 48 kHz so
 * that frames and samples line up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/os/OS.h"
#include "support/DspAdpcm.h"
#include "support/PumpedAudio.h"

namespace {
constexpr int kRate = AI_HOST_RATE;
// At a source rate of 48 kHz the converter steps one sample per frame with no fraction, so
// frame i of the mix is sample i - 3 (the converter's history) exactly.
constexpr int kDelay = 3;

// Equal temperament: 12 semitones give 2, -12 give 0.5 and 7 give about 1.498.
double SpeedFromTranspose(double semitones) { return std::pow(2.0, semitones / 12.0); }

struct TransposeCase {
  double mSemitones;
  uint32_t mSrcType;
};

class AXTranspose : public testing::TestWithParam<TransposeCase> {};

TEST_P(AXTranspose, ScalesTheFrequency) {
  PumpedAudio audio;
  // Three seconds of tone outlast the half second pumped even at double speed, which uses up one
  // second of it, so the voice never runs out while it is measured.
  std::vector<int16_t> tone = Sine(1000, 44100, 44100 * 3);
  VoiceSetup s;
  s.mRate = 44100;
  s.mSpeed = float(SpeedFromTranspose(GetParam().mSemitones));
  s.mSrcType = GetParam().mSrcType;
  s.mPan = 0;
  ASSERT_TRUE(StartPcm16Voice(tone, s));
  std::vector<float> left = Channel(audio.Pump(kRate / 2), 0, 256);
  // The ratio of measured to expected pitch lets one tolerance, a tenth of a percent, serve every
  // transposition.
  EXPECT_NEAR(ToneFrequency(left, kRate) / (1000 * SpeedFromTranspose(GetParam().mSemitones)), 1.0, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Cases, AXTranspose,
                         testing::Values(TransposeCase{0, AX_SRC_TYPE_LINEAR}, TransposeCase{12, AX_SRC_TYPE_LINEAR},
                                         TransposeCase{-12, AX_SRC_TYPE_LINEAR}, TransposeCase{7, AX_SRC_TYPE_LINEAR},
                                         TransposeCase{12, AX_SRC_TYPE_4TAP}, TransposeCase{-12, AX_SRC_TYPE_4TAP}));

// The left channel's RMS with the voice at the left edge.
double LeftRms(int input, int fader) {
  // A new mixer for each call, so no level or ramp carries over from the previous measurement.
  PumpedAudio audio;
  std::vector<int16_t> tone = Sine(440, 32000, 32000);
  VoiceSetup s;
  s.mPan = 0;
  s.mInput = input;
  s.mFader = fader;
  StartPcm16Voice(tone, s);
  return Rms(Channel(audio.Pump(9600), 0, 512));
}

TEST(AXMix, InputAndFaderAddInTenthsOfADecibel) {
  double full = LeftRms(0, 0);
  ASSERT_GT(full, 0.3);
  // Input and fader are in tenths of a decibel and are summed: -480 and -150 make -630, or -63 dB.
  // The sum is capped at +6 dB, so an input of 200 sounds the same as 60.
  struct Case {
    int mInput, mFader;
    double mDb;
  } cases[] = {{0, -60, -6.0}, {-60, 0, -6.0}, {-30, -30, -6.0}, {0, -200, -20.0}, {-480, -150, -63.0},
               {60, 0, 6.0}, {200, 0, 6.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(Db(LeftRms(c.mInput, c.mFader) / full), c.mDb, 0.1) << c.mInput << " " << c.mFader;
  }
  // -960 on either control is true silence, not just a very low level, hence the exact comparison
  // with zero.
  EXPECT_EQ(LeftRms(-960, 0), 0.0);
  EXPECT_EQ(LeftRms(0, -960), 0.0);
}

TEST(AXMix, LevelChangesWaitForUpdateSettingsThenRamp) {
  PumpedAudio audio;
  std::vector<int16_t> tone = Sine(440, 32000, 64000);
  VoiceSetup s;
  s.mPan = 0;
  AXVPB* v = StartPcm16Voice(tone, s);
  double full = Rms(Channel(audio.Pump(4800), 0, 512));
  // The getter reports the new fader at once, but the sound keeps its old level through the next
  // pump, until MIXUpdateSettings applies it.
  MIXSetFader(v, -60);
  EXPECT_EQ(MIXGetFader(v), -60);
  EXPECT_NEAR(Db(Rms(Channel(audio.Pump(4800), 0)) / full), 0.0, 0.05);
  MIXUpdateSettings();
  std::vector<float> ramp = audio.Pump(4800);
  EXPECT_NEAR(Db(Rms(Channel(ramp, 0, 256)) / full), -6.0, 0.1);
  // The ramp: no step between two frames larger than the tone itself makes.
  std::vector<float> left = Channel(ramp, 0, 0, 257);
  // The tone's own largest step is about 0.5 * 2 pi * 440 / 48000 = 0.029, below the limit of
  // 0.05. An abrupt 6 dB drop near a peak would step by about 0.25.
  for (size_t i = 1; i < left.size(); i++) EXPECT_LT(std::fabs(left[i] - left[i - 1]), 0.05f);
}

TEST(AXMix, PanFollowsTheConstantPowerLaw) {
  std::vector<int16_t> tone = Sine(440, 32000, 32000);
  auto levels = [&](float pan) {
    PumpedAudio audio;
    VoiceSetup s;
    s.mPan = pan;
    StartPcm16Voice(tone, s);
    std::vector<float> mix = audio.Pump(9600);
    return std::make_pair(Rms(Channel(mix, 0, 512)), Rms(Channel(mix, 1, 512)));
  };
  double full = levels(0).first;
  for (float pan : {0.0f, 31.75f, 63.5f, 95.25f, 127.0f, -20.0f, 200.0f}) {
    // Pan 0 to 127 maps to an angle from 0 to 90 degrees, with the left level its cosine and the
    // right its sine. Values outside are clamped, so -20 acts as 0 and 200 as 127. In the middle,
    // 63.5 gives 45 degrees, where both sides are 0.707 of full, or -3.01 dB.
    double a = std::clamp(pan, 0.0f, 127.0f) / 127.0 * M_PI / 2;
    auto [left, right] = levels(pan);
    EXPECT_NEAR(left / full, std::cos(a), 0.002) << pan;
    EXPECT_NEAR(right / full, std::sin(a), 0.002) << pan;
    // Squared cosine and sine add up to one, so the combined power must stay the same wherever the
    // sound is placed.
    EXPECT_NEAR(Db(std::hypot(left, right) / full), 0.0, 0.02) << pan;
  }
  auto [left, right] = levels(63.5f);
  EXPECT_NEAR(Db(left / full), -3.01, 0.02);
  EXPECT_NEAR(Db(right / full), -3.01, 0.02);
}

TEST(AXMix, MonoModeSendsTheSameToBothSides) {
  PumpedAudio audio;
  MIXSetSoundMode(MIX_SOUND_MODE_MONO);
  std::vector<int16_t> tone = Sine(440, 32000, 32000);
  VoiceSetup s;
  s.mPan = 0;
  AXVPB* v = StartPcm16Voice(tone, s);
  MIXUpdateSettings();
  std::vector<float> mix = audio.Pump(2048);
  // The first 256 frames are left out, and from there on the two sides must be identical, not
  // merely close, although the pan is hard left.
  for (int i = 256; i < 2048; i++) ASSERT_EQ(mix[size_t(2 * i)], mix[size_t(2 * i + 1)]) << i;
  EXPECT_GT(Rms(Channel(mix, 0, 256)), 0.1);
  // Mono changes only what is mixed. The voice keeps its own pan setting.
  EXPECT_EQ(MIXGetPan(v), 0.0f);
}

// Indices of the voices taken away, in the order their callbacks ran. It is global because the
// callback is a plain function and gets nothing but the voice, so a test must clear it first.
std::vector<int> gTaken;
void RecordTaken(AXVPB* v) { gTaken.push_back(v->mIndex); }

TEST(AXVoices, TheNinetySeventhIsRefusedAndSilent) {
  PumpedAudio audio;
  // Every voice that gets a slot plays silence, so any sound at all would have to come from the
  // refused tone.
  std::vector<int16_t> silence(4800, 0);
  std::vector<int16_t> tone = Sine(440, 32000, 32000);
  std::set<int> indices;
  for (int i = 0; i < AX_MAX_VOICES; i++) {
    AXVPB* v = StartPcm16Voice(silence, VoiceSetup());
    ASSERT_TRUE(v) << i;
    indices.insert(v->mIndex);
  }
  EXPECT_EQ(indices.size(), size_t(AX_MAX_VOICES));
  EXPECT_EQ(*indices.begin(), 0);
  EXPECT_EQ(*indices.rbegin(), AX_MAX_VOICES - 1);
  EXPECT_EQ(StartPcm16Voice(tone, VoiceSetup()), nullptr);
  EXPECT_EQ(Rms(audio.Pump(4800)), 0.0);
}

TEST(AXVoices, AHigherPriorityTakesTheLowestOldestVoiceThroughItsCallback) {
  PumpedAudio audio;
  gTaken.clear();
  for (int i = 0; i < AX_MAX_VOICES; i++) {
    // Voice 0 may not be dropped, 10 and 20 are the cheapest at priority 5, and the others have
    // 15. Acquiring in index order also makes a lower index the older voice.
    uint32_t priority = i == 0 ? AX_PRIORITY_NODROP : (i == 10 || i == 20) ? 5 : 15;
    AXVPB* v = AXAcquireVoice(priority, RecordTaken);
    ASSERT_EQ(v->mIndex, i);
  }
  struct Request {
    uint32_t mPriority;
    // The two voices at priority 5 go first, the older one before the other. The request at 15 is
    // refused because an equal priority takes nothing. The rest then take the oldest voices at 15,
    // which are 1, 2 and 3, as voice 0 is protected.
    int mIndex;  // -1: refused
  } requests[] = {{20, 10}, {20, 20}, {15, -1}, {20, 1}, {AX_PRIORITY_NODROP, 2}, {16, 3}};
  std::vector<int> expectTaken;
  for (const Request& r : requests) {
    AXVPB* v = AXAcquireVoice(r.mPriority, nullptr);
    EXPECT_EQ(v ? v->mIndex : -1, r.mIndex) << r.mPriority;
    if (v) {
      expectTaken.push_back(r.mIndex);
      EXPECT_EQ(AXGetVoicePriority(v), r.mPriority);
    }
  }
  // Compared before the next acquire, which finds no free voice and so takes one more from those
  // registered with RecordTaken.
  EXPECT_EQ(gTaken, expectTaken);
  // A freed voice is the next one given, whatever the priorities.
  AXFreeVoice(AXAcquireVoice(AX_PRIORITY_NODROP, nullptr));
  AXVPB* a = AXAcquireVoice(AX_PRIORITY_NODROP, nullptr);
  AXFreeVoice(a);
  EXPECT_EQ(AXAcquireVoice(AX_PRIORITY_LOWEST, nullptr), a);
}

// Frame-to-frame steps and their changes stay within what the sine itself makes: a loop
// that skipped or repeated a sample, or jumped, would break one of them.
void ExpectSmoothSine(const std::vector<float>& s, double amplitude, double inputOmega, const char* what) {
  // inputOmega is the phase advance per source sample. For 500 Hz at 32 kHz it is 0.098 radians,
  // which becomes 0.065 per output frame at 48 kHz.
  double outputOmega = inputOmega * 32000.0 / kRate;
  double maxStep = amplitude * outputOmega * 1.02;
  // The bend limit uses the input step because linear interpolation puts its whole change of slope
  // at the source samples, where it is sharper than in a smooth sine. With amplitude 0.5 and 0.098
  // radians the limit is about 0.0096.
  double maxBend = amplitude * inputOmega * inputOmega * 2;
  double worstStep = 0, worstBend = 0;
  // Starts at 2 because the second difference needs the two frames before the current one.
  for (size_t i = 2; i < s.size(); i++) {
    worstStep = std::max(worstStep, double(std::fabs(s[i] - s[i - 1])));
    worstBend = std::max(worstBend, double(std::fabs(s[i] - 2 * s[i - 1] + s[i - 2])));
  }
  EXPECT_LT(worstStep, maxStep) << what;
  EXPECT_LT(worstBend, maxBend) << what;
}

TEST(AXVoices, ALoopingSampleLoopsWithoutAClick) {
  // 500 Hz at 32 kHz is 64 samples a period: an attack of ten periods, then a loop of ten.
  std::vector<int16_t> tone = Sine(500, 32000, 1280);
  for (uint32_t type : {AX_SRC_TYPE_LINEAR, AX_SRC_TYPE_4TAP}) {
    PumpedAudio audio;
    VoiceSetup s;
    s.mPan = 0;
    s.mSrcType = type;
    // The loop end is inclusive: 640 to 1279 is 640 samples, exactly ten periods, so the wave
    // joins itself without a jump. One second uses 32000 source samples and so goes round the loop
    // dozens of times.
    AXVPB* v = StartPcm16Voice(tone, s, 640, 1279);
    std::vector<float> left = Channel(audio.Pump(kRate), 0, 16);
    ExpectSmoothSine(left, 0.5, 2 * M_PI * 500 / 32000, type == AX_SRC_TYPE_4TAP ? "4-tap" : "linear");
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2). Measuring the last tenth of a second
    // shows that the level has not drifted after many loops.
    EXPECT_NEAR(Db(Rms(std::vector<float>(left.end() - 4800, left.end())) / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
    EXPECT_EQ(AXGetVoiceState(v), AX_PB_STATE_RUN);
    uint32_t addr = AXGetVoiceCurrentAddr(v);
    EXPECT_GE(addr, 640u);
    EXPECT_LE(addr, 1279u);
  }
}

TEST(AXVoices, ALoopingAdpcmSampleStartsAgainFromItsLoopContext) {
  std::vector<int16_t> tone = Sine(700, 32000, 2000, 0.7);
  // The loop starts at sample 537, five samples into a 14-sample ADPCM frame, so the decoder has
  // to resume in the middle of a frame with the right history.
  DspAdpcmSound sound = DspAdpcmEncode(tone, true, 537, 1650);
  std::vector<int16_t> once = DspAdpcmDecode(sound);
  // The reference is one straight decode cut after sample 1650, followed by copies of 537 to 1650.
  // Every pass must therefore match the first, which fails if the decoder's history is not
  // restored at the loop start.
  std::vector<int16_t> expect(once.begin(), once.begin() + 1651);
  while (expect.size() < size_t(kRate)) expect.insert(expect.end(), once.begin() + 537, once.begin() + 1651);
  PumpedAudio audio;
  VoiceSetup s;
  s.mRate = kRate;
  s.mPan = 0;
  AXVPB* v = StartAdpcmVoice(sound, s);
  std::vector<float> left = Channel(audio.Pump(kRate), 0);
  int worst = 0;
  for (int i = 0; i + kDelay < kRate; i++) {
    worst = std::max(worst, std::abs(int(std::lround(left[size_t(i + kDelay)] * 32768)) - expect[size_t(i)]));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(AXGetVoiceState(v), AX_PB_STATE_RUN);
}

TEST(AXVoices, AdpcmDecodesWithinOneStepOfTheReference) {
  std::vector<int16_t> signal(32000);
  uint32_t noise = 12345;
  for (int i = 0; i < 32000; i++) {
    // A fixed generator with a fixed seed, so the signal and the encoder's error are the same on
    // every run. The noise spans -1024 to 1023, which keeps the sum of all three parts near 16000
    // at most, well within 16 bits.
    noise = noise * 1103515245 + 12345;
    double x = 9000 * std::sin(2 * M_PI * 300 * i / 32000) + 6000 * std::sin(2 * M_PI * 2500 * i / 32000) +
               double(int(noise >> 16 & 0x7FF) - 1024);
    signal[size_t(i)] = int16_t(std::lround(x));
  }
  DspAdpcmSound sound = DspAdpcmEncode(signal);
  std::vector<int16_t> ref = DspAdpcmDecode(sound);
  double err = 0, power = 0;
  for (int i = 0; i < 32000; i++) {
    err += std::pow(double(ref[size_t(i)] - signal[size_t(i)]), 2);
    power += std::pow(double(signal[size_t(i)]), 2);
  }
  // Checks the encoder before the voice: if the encoded sound were poor, a match with the
  // reference decoder would prove little.
  ASSERT_GT(10 * std::log10(power / err), 20.0) << "the fixture encoder";

  PumpedAudio audio;
  VoiceSetup s;
  s.mRate = kRate;
  s.mPan = 0;
  AXVPB* v = StartAdpcmVoice(sound, s);
  // The 64 extra frames let the voice pass its last sample, so that the stop and the silence after
  // it can be seen.
  std::vector<float> left = Channel(audio.Pump(32000 + 64), 0);
  int worst = 0;
  for (int i = 0; i < 32000; i++) {
    worst = std::max(worst, std::abs(int(std::lround(left[size_t(i + kDelay)] * 32768)) - ref[size_t(i)]));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(AXGetVoiceState(v), AX_PB_STATE_STOP);
  for (size_t i = 32000 + kDelay + 1; i < left.size(); i++) ASSERT_EQ(left[i], 0.0f) << i;
}

TEST(AXVoices, TheCurrentAddressFollowsTheConverter) {
  std::vector<int16_t> tone = Sine(440, 32000, 20000);
  DspAdpcmSound sound = DspAdpcmEncode(tone);
  struct Case {
    bool mAdpcm;
    int mRate;
    std::vector<int> mPumps;
    uint32_t mAddr;
  } cases[] = {
      {false, 48000, {1000}, 1000},
      {false, 48000, {100, 156, 1, 743}, 1000},
      {false, 32000, {960}, 640},
      {false, 96000, {500}, 1000},
      {true, 48000, {1000}, DspAdpcmNibble(1000)},
      {true, 48000, {13, 1, 986}, DspAdpcmNibble(1000)},
      {true, 32000, {960}, DspAdpcmNibble(640)},
  };
  for (const Case& c : cases) {
    PumpedAudio audio;
    VoiceSetup s;
    s.mRate = c.mRate;
    AXVPB* v = c.mAdpcm ? StartAdpcmVoice(sound, s) : StartPcm16Voice(tone, s);
    for (int frames : c.mPumps) audio.Pump(frames);
    EXPECT_EQ(AXGetVoiceCurrentAddr(v), c.mAddr) << c.mAdpcm << " " << c.mRate;
  }
}

// The linear converter gives each frame exactly p1 + f (p2 - p1) of the two samples around its
// position, whichever way it works the ratio, the block's start and the pump's size.
TEST(AXVoices, TheLinearConverterInterpolatesEveryFrameExactly) {
  constexpr int kDc = 2000;
  // A third of a 16.16 step is the finest unit needed: the ratio is relative to 32 kHz while the
  // output runs at 48 kHz, so each frame advances by ratio * 2 / 3 samples.
  constexpr uint64_t kUnits = 65536 * 3;  // the converter's units of one input sample
  // A constant stretch comes first so that the gain can be read off exactly. The noise after it
  // makes any error in position or fraction visible.
  std::vector<int16_t> samples(kDc, 16384);
  uint32_t noise = 12345;
  for (int i = 0; i < 8000; i++) {
    noise = noise * 1103515245u + 12345u;
    samples.push_back(int16_t(noise >> 16));
  }
  struct Case {
    int mRate;
    float mSpeed;
    std::vector<int> mPumps;
  } cases[] = {
      {32000, 1.0f, {4096}},            // two thirds of a sample a frame
      {32000, 1.0f, {37, 800, 1, 3258}},
      {48000, 1.0f, {4096}},            // one sample a frame
      {48000, 1.0f, {5, 250, 3841}},
      {44100, 1.0f, {61, 4035}},
      {32000, 1.01f, {4096}},
  };
  for (const Case& c : cases) {
    PumpedAudio audio;
    VoiceSetup s;
    s.mRate = c.mRate;
    s.mSpeed = c.mSpeed;
    s.mPan = 0;
    AXVPB* v = StartPcm16Voice(samples, s);
    ASSERT_TRUE(v);
    std::vector<float> mix;
    for (int frames : c.mPumps) {
      std::vector<float> part = audio.Pump(frames);
      mix.insert(mix.end(), part.begin(), part.end());
    }
    std::vector<float> left = Channel(mix, 0);
    // The ratio is cut to a whole number before it is doubled, as the mixer's position would
    // otherwise drift from this one. At 44.1 kHz, 90316.8 becomes 90316 and the stride 180632,
    // against 196608 units in a sample.
    uint64_t stride = uint64_t(65536.0 * c.mRate * double(c.mSpeed) / AX_SRC_NOMINAL_RATE) * 2;
    // Four silent entries stand before the first sample as the converter's history. At one sample
    // a frame, frame i reads entry i + 1, which is sample i - 3 and agrees with kDelay.
    auto input = [&](uint64_t k) { return k < 4 ? 0.0f : float(samples[size_t(k - 4)]) * (1.0f / 32768.0f); };
    // The gain, settled, from the constant samples at the start.
    int settled = int(kDc * kUnits / stride) - 16;
    float gain = 2 * left[size_t(settled)];
    ASSERT_GT(gain, 0.5f);
    ASSERT_EQ(left[size_t(settled - 64)], left[size_t(settled)]);
    int from = int((kDc + 4) * kUnits / stride);
    for (size_t i = size_t(from); i < left.size(); i++) {
      uint64_t pos = i * stride, at = pos / kUnits;
      float f = float(int32_t(pos % kUnits)) * (1.0f / float(kUnits));
      float p1 = input(at + 1), p2 = input(at + 2);
      // Floats are compared exactly, so the order of the operations matters here: interpolate
      // first, then multiply by the gain.
      ASSERT_EQ(left[i], (p1 + f * (p2 - p1)) * gain) << c.mRate << " " << c.mSpeed << " frame " << i;
    }
  }
}

TEST(AXVoices, StoppingHoldsThePlaceAndRunningGoesOnFromIt) {
  PumpedAudio audio;
  std::vector<int16_t> tone = Sine(440, 48000, 20000);
  VoiceSetup s;
  s.mRate = kRate;
  AXVPB* v = StartPcm16Voice(tone, s);
  audio.Pump(500);
  AXSetVoiceState(v, AX_PB_STATE_STOP);
  EXPECT_EQ(Rms(audio.Pump(500)), 0.0);
  // The 500 frames pumped while stopped do not move the position, so the next 500 end at 1000 and
  // not at 1500.
  EXPECT_EQ(AXGetVoiceCurrentAddr(v), 500u);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  EXPECT_GT(Rms(audio.Pump(500)), 0.1);
  EXPECT_EQ(AXGetVoiceCurrentAddr(v), 1000u);
}

TEST(AXVoices, AOneShotStopsAtItsEndAndReadsNothingPastItsMemory) {
  PumpedAudio audio;
  // The end address lies beyond the memory: the voice plays silence there, then stops.
  std::vector<int16_t> dc(100, 16384);
  AXPBADDR addr;
  addr.mFormat = AX_PB_FORMAT_PCM16;
  addr.mMemory = dc.data();
  addr.mMemoryBytes = uint32_t(dc.size() * 2);
  // The end address is inclusive: 200 samples are played, 100 from memory and 100 silent, and the
  // voice comes to rest at 200.
  addr.mEndAddress = 199;
  AXVPB* v = AXAcquireVoice(15, nullptr);
  AXSetVoiceAddr(v, &addr);
  AXPBSRC src;
  src.mRatio = 3 << 15;  // 1.5: one sample a frame
  AXSetVoiceSrc(v, &src);
  MIXInitChannel(v, 0, 0, -960, -960, -960, 0, 127, 0);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  std::vector<float> left = Channel(audio.Pump(512), 0);
  EXPECT_EQ(left[50], 0.5f);
  // The last real sample, 99, comes out at frame 102, so frame 104 is already past the memory and
  // must be exactly zero.
  EXPECT_EQ(left[100 + kDelay + 1], 0.0f);
  EXPECT_EQ(AXGetVoiceState(v), AX_PB_STATE_STOP);
  EXPECT_EQ(AXGetVoiceCurrentAddr(v), 200u);
}

int gAXFrames = 0;
bool gInterruptsWereOn = true;
// OSDisableInterrupts returns the previous state, which tells whether interrupts were on when the
// callback began. The flag starts true and turns false once a call finds them off. The state is
// put back before returning.
void CountFrame() {
  gAXFrames++;
  bool level = OSDisableInterrupts();
  gInterruptsWereOn = gInterruptsWereOn && level;
  OSRestoreInterrupts(level);
}

TEST(AXVoices, TheFrameCallbackStartsEveryBlockWithInterruptsOff) {
  PumpedAudio audio;
  gAXFrames = 0;
  gInterruptsWereOn = true;
  EXPECT_EQ(AXRegisterCallback(CountFrame), nullptr);
  struct Step {
    int mFrames, mCalls;
  } steps[] = {{1000, 4}, {24, 4}, {1, 5}, {255, 5}, {256, 6}};
  for (const Step& s : steps) {
    audio.Pump(s.mFrames);
    EXPECT_EQ(gAXFrames, s.mCalls) << s.mFrames;
  }
  EXPECT_FALSE(gInterruptsWereOn);
  // Registering returns the callback that was there before, and null removes it so that it does
  // not run in later tests.
  EXPECT_EQ(AXRegisterCallback(nullptr), CountFrame);
}

TEST(OSInterrupts, NestOnOneThread) {
  EXPECT_EQ(OSAudioLockDepth(), 0);
  bool outer = OSDisableInterrupts();
  bool inner = OSDisableInterrupts();
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  EXPECT_EQ(OSAudioLockDepth(), 2);
  // Each level is restored in reverse order. The inner one is false, so interrupts stay off until
  // the outer restore brings the depth back to 0.
  OSRestoreInterrupts(inner);
  OSRestoreInterrupts(outer);
  EXPECT_EQ(OSAudioLockDepth(), 0);
}
}  // namespace
