// Stream fixtures and the recording stream.
#include "audio/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/BufFile.h"
#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"

std::vector<Samples> Sines(int channels, int rate, int frames) {
  std::vector<Samples> out(size_t(channels), Samples(size_t(frames), 0));
  for (int c = 0; c < channels; c++) {
    double hz = 110.0 * (c + 2);
    for (int i = 0; i < frames; i++) out[size_t(c)][size_t(i)] = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * hz * i / rate)));
  }
  return out;
}

namespace {
void Put16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, int64_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
}  // namespace

Bytes WavBytes(const std::vector<Samples>& channels, WavFormat f) {
  size_t frames = channels.empty() ? 0 : channels[0].size();
  Bytes data;
  for (size_t i = 0; i < frames; i++) {
    for (const Samples& c : channels) Put16(data, c[i]);
  }
  int align = f.mBlockAlign >= 0 ? f.mBlockAlign : f.mChannels * f.mBits / 8;
  int32_t dataBytes = f.mDataBytes >= 0 ? f.mDataBytes : int32_t(data.size());
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 36 + int64_t(data.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, f.mFormat);
  Put16(b, f.mChannels);
  Put32(b, f.mRate);
  Put32(b, int64_t(f.mRate) * align);
  Put16(b, align);
  Put16(b, f.mBits);
  PutId(b, "data");
  Put32(b, dataBytes);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes WavBytes(const std::vector<Samples>& channels, int rate) {
  WavFormat f;
  f.mChannels = int16_t(channels.size());
  f.mRate = rate;
  return WavBytes(channels, f);
}

Bytes BinkBytes(const std::vector<Samples>& stems, int rate) {
  BinkAudioOptions o;
  o.mRate = rate;
  o.mQuality = 8;
  Bytes file;
  std::string error;
  EXPECT_TRUE(BinkAudioWrite(stems, o, file, error)) << error;
  return file;
}

std::vector<Samples> DecodeBink(const Bytes& file) {
  std::vector<Samples> tracks;
  std::string error;
  EXPECT_TRUE(BinkAudioDecode(file, tracks, error)) << error;
  return tracks;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

RecordingStream::RecordingStream() : StandardStream(new BufFile(nullptr, 0), 0.0f, 0.0f, Symbol("none"), false) {}

void RecordingStream::InitInfo(int channels, int sampleRate, bool floatSamples) {
  mInfos++;
  mChannels = channels;
  mRate = sampleRate;
  mData.resize(size_t(channels));
}

int RecordingStream::ConsumeData(void** buffers, int frames, int start) {
  int take = mTake < 0 ? frames : std::min(frames, mTake);
  mOffers.push_back({frames, start, take});
  if (take <= 0) return 0;
  if (mFirst < 0) mFirst = start;
  for (int c = 0; c < mChannels; c++) {
    const int16_t* p = static_cast<const int16_t*>(buffers[c]);
    mData[size_t(c)].insert(mData[size_t(c)].end(), p, p + take);
  }
  return take;
}
