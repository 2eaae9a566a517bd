// Sample files and the console fixture.
#include "audio/SampleTestUtil.h"

#include "sdk/ai/AI.h"
#include "util/MakeString.h"

// High byte first: 0x1234 becomes 0x12, 0x34.
std::string BE16(uint16_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; }

std::string BE32(uint32_t v) { return BE16(uint16_t(v >> 16)) + BE16(uint16_t(v & 0xFFFF)); }

std::string Pcm16Bytes(const std::vector<int16_t>& samples) {
  std::string out;
  // The cast keeps the two's complement bits, so -2 is written as FF FE.
  for (int16_t s : samples) out += BE16(uint16_t(s));
  return out;
}

// The header is five big-endian ints, 20 bytes, with a flag byte after them from revision 11 on.
// The data size is written even when the data itself is left out.
std::string SampleFile(int format, int count, int rate, const std::string& data, int rev, bool hasData) {
  std::string out = BE32(uint32_t(rev)) + BE32(uint32_t(format)) + BE32(uint32_t(count)) + BE32(uint32_t(rate)) +
                    BE32(uint32_t(data.size()));
  if (rev >= 11) out += char(hasData ? 1 : 0);
  return out + (hasData ? data : std::string());
}

std::string Pcm16File(const std::vector<int16_t>& samples, int rate) {
  return SampleFile(1, int(samples.size()), rate, Pcm16Bytes(samples));
}

std::string AdpcmFile(const DspAdpcmSound& sound, int rate) {
  std::vector<uint8_t> bytes = DspAdpcmFile(sound, rate);
  // The count is in decoded samples, not in bytes of compressed data.
  return SampleFile(6, sound.mSamples, rate, std::string(bytes.begin(), bytes.end()));
}

std::vector<int16_t> Level(int16_t value, int count) { return std::vector<int16_t>(size_t(count), value); }

SynthSample* ConsoleAudioTest::Sample(const char* name, const std::string& file, bool looped, int loopStart,
                                      int loopEnd) {
  // The file is written under its converted name, while the property below gives the source name.
  // It is on the disc, and the loop points are set, before the sample is given its file.
  mDisc.Write(MakeString("sfx/gen/%s.wav_wii", name), file);
  auto* s = dynamic_cast<SynthSample*>(Cvn::Object::NewObject("SynthSample"));
  s->SetName(name, mBank);
  s->SetProperty("looped", DataNode(int(looped)));
  s->SetProperty("loop_start_sample", DataNode(loopStart));
  s->SetProperty("loop_end_sample", DataNode(loopEnd));
  s->SetProperty("file", DataNode(MakeString("sfx/%s.wav", name)));
  return s;
}

Sfx* ConsoleAudioTest::SfxOf(const char* name, const std::vector<SynthSample*>& samples) {
  Sfx* sfx = Make<Sfx>(name);
  for (SynthSample* s : samples) {
    sfx->Maps().push_back(sfx->Maps().MakeElem());
    sfx->Maps().back().mSample = s;
  }
  return sfx;
}

std::vector<float> ConsoleAudioTest::Pump(int frames) {
  // Two floats for each frame, left then right.
  std::vector<float> out(size_t(frames) * 2);
  AIHostPump(frames, out.data());
  return out;
}

std::vector<float> ConsoleAudioTest::PumpFrame(int frames) {
  // The clock moves by exactly the audio mixed, so 800 frames count as 800 / AI_HOST_RATE seconds.
  // Polling comes last and sees the new time.
  Advance(1000.0f * float(frames) / AI_HOST_RATE);
  std::vector<float> out = Pump(frames);
  PollFrame();
  return out;
}

void ConsoleAudioTest::PollFrame() { TheSynth->Poll(); }

// Unlike PumpFrame, this never calls PollFrame; a test that needs the synth polled does it itself.
std::vector<float> ConsoleAudioTest::PumpBlocks(int blocks) {
  std::vector<float> out;
  for (int b = 0; b < blocks; b++) {
    Advance(1000.0f * AI_HOST_BLOCK_FRAMES / AI_HOST_RATE);
    std::vector<float> block = Pump(AI_HOST_BLOCK_FRAMES);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}
