// PumpedAudio: start-up and shut-down in the synth's order, and the voice programming.
#include "support/PumpedAudio.h"

#include <cmath>

#include "sdk/ai/AI.h"
#include "sdk/mix/MIX.h"

PumpedAudio::PumpedAudio() {
  AIHostSetOutput("pump");
  AIInit(nullptr);
  AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
  MIXInitSpecifyMem(nullptr);
}

// Clears the callback first, then takes the layers down in the reverse of the constructor's order.
PumpedAudio::~PumpedAudio() {
  AXRegisterCallback(nullptr);
  MIXQuit();
  AXQuit();
  AIReset();
  AIHostSetOutput("null");
}

std::vector<float> PumpedAudio::Pump(int frames) {
  std::vector<float> out(size_t(frames) * 2);
  AIHostPump(frames, out.data());
  return out;
}

namespace {
// The common end of both voice starters. A null adpcm or loop leaves that part of the voice unset,
// and a null return means no voice could be acquired. The voice is set running last, once its
// address, rate and mix are in place.
AXVPB* Start(const AXPBADDR& addr, const AXPBADPCM* adpcm, const AXPBADPCMLOOP* loop, const VoiceSetup& s) {
  AXVPB* v = AXAcquireVoice(s.mPriority, s.mCallback);
  if (!v) return nullptr;
  AXSetVoiceType(v, AX_PB_TYPE_NORMAL);
  AXSetVoiceAddr(v, &addr);
  if (adpcm) AXSetVoiceAdpcm(v, adpcm);
  if (loop) AXSetVoiceAdpcmLoop(v, loop);
  AXPBSRC src;
  // A 16.16 fixed-point step: 65536 plays at the nominal rate. At a nominal 32000, a rate of 48000
  // and speed 1 give 98304, or 1.5 source samples per output sample.
  src.mRatio = uint32_t(65536.0 * double(s.mRate) * double(s.mSpeed) / AX_SRC_NOMINAL_RATE);
  AXSetVoiceSrc(v, &src);
  AXSetVoiceSrcType(v, s.mSrcType);
  MIXInitChannel(v, 0, s.mInput, -960, -960, -960, s.mPan, 127, s.mFader);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  return v;
}
}  // namespace

AXVPB* StartPcm16Voice(const std::vector<int16_t>& samples, const VoiceSetup& setup, int loopStart, int loopEnd) {
  AXPBADDR addr;
  addr.mFormat = AX_PB_FORMAT_PCM16;
  addr.mMemory = samples.data();
  addr.mMemoryBytes = uint32_t(samples.size() * 2);
  addr.mLoopFlag = loopStart >= 0 ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF;
  addr.mLoopAddress = loopStart >= 0 ? uint32_t(loopStart) : 0;
  // The end address is the last sample played, not one past it: 100 samples end at 99. A loopEnd
  // given without a loopStart still ends the voice there.
  addr.mEndAddress = uint32_t(loopEnd >= 0 ? loopEnd : int(samples.size()) - 1);
  addr.mCurrentAddress = 0;
  return Start(addr, nullptr, nullptr, setup);
}

AXVPB* StartAdpcmVoice(const DspAdpcmSound& sound, const VoiceSetup& setup) {
  AXPBADDR addr;
  addr.mFormat = AX_PB_FORMAT_ADPCM;
  addr.mMemory = sound.mData.data();
  addr.mMemoryBytes = uint32_t(sound.mData.size());
  addr.mLoopFlag = sound.mLoop ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF;
  addr.mLoopAddress = DspAdpcmNibble(sound.mLoopStart);
  addr.mEndAddress = DspAdpcmNibble(sound.mLoopEnd);
  // ADPCM addresses count nibbles, and each frame opens with a header byte, so the first sample is
  // at nibble 2.
  addr.mCurrentAddress = 2;
  AXPBADPCM adpcm;
  for (int i = 0; i < 16; i++) adpcm.mCoefs[i] = sound.mCoefs[i];
  adpcm.mPredScale = sound.mPredScale;
  AXPBADPCMLOOP loop;
  // Decoding depends on the two samples before, so a jump back to the loop start needs the history
  // and predictor that belong there.
  loop.mLoopPredScale = sound.mLoopPredScale;
  loop.mLoopYn1 = sound.mLoopYn1;
  loop.mLoopYn2 = sound.mLoopYn2;
  return Start(addr, &adpcm, sound.mLoop ? &loop : nullptr, setup);
}

std::vector<float> Channel(const std::vector<float>& stereo, int channel, int first, int count) {
  int frames = int(stereo.size() / 2);
  // A negative count means up to the end; a range reaching past the last frame comes back shorter.
  if (count < 0) count = frames - first;
  std::vector<float> out;
  for (int i = first; i < first + count && i < frames; i++) out.push_back(stereo[size_t(2 * i + channel)]);
  return out;
}

double Rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

// For amplitude ratios, not power: 0.5 gives about -6.02, and 0 gives minus infinity.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

double ToneFrequency(const std::vector<float>& samples, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); i++) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      // Where the straight line between the two samples meets zero: -1 and 3 give 0.25 past the
      // earlier one. The test above keeps the divisor from being zero.
      double t = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = t;
      last = t;
      crossings++;
    }
  }
  if (crossings < 2) return 0;
  // Crossings bound whole periods, so 11 of them span 10.
  return double(crossings - 1) * rate / (last - first);
}

std::vector<int16_t> Sine(double hz, int rate, int count, double amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    // An amplitude above 1 would not fit 16 bits.
    out[size_t(i)] = int16_t(std::lround(32767.0 * amplitude * std::sin(2 * M_PI * hz * i / rate)));
  }
  return out;
}
