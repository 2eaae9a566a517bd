// DspAdpcm: the encoder searches all predictors and scales per frame; the decoder is the
// textbook loop over whole frames.
#include "support/DspAdpcm.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Turns 16-bit samples into 8-byte DSP-ADPCM frames and back, and lays out the sample file around
// them. The encoder runs each frame through TryFrame with every predictor and scale, keeps the
// result with the least squared error and carries its last two decoded samples into the next
// frame. Encoder and decoder share Predict, so the history the encoder tracks is the one the
// decoder rebuilds. When a loop is asked for, the encoder decodes its own output to record the
// state at the loop start.
constexpr int kFrameSamples = 14;
constexpr int kFrameBytes = 8;

// Second-order predictors (in 1/2048) from none to strong low-pass.
constexpr int16_t kCoefs[16] = {0, 0, 2048, 0, 4096, -2048, 3600, -1600, 3900, -1900, 1024, 0, 3000, -1200, 4000, -2000};

// Fixed point with 11 fraction bits; the sums are 64-bit so that they cannot overflow before the
// clamp. With n 3, shift 4, c1 2048, c2 0 and y1 100 it gives (98304 + 204800 + 1024) >> 11 = 148.
int16_t Predict(int n, int shift, int c1, int c2, int y1, int y2) {
  int64_t s = ((int64_t(n) << shift) * 2048 + int64_t(c1) * y1 + int64_t(c2) * y2 + 1024) >> 11;
  return int16_t(std::clamp<int64_t>(s, -32768, 32767));
}

// One frame with one predictor and scale: the nibbles and the squared error.
int64_t TryFrame(const int16_t* x, int count, int pred, int shift, int y1, int y2, int8_t* nibbles,
                 int* outY1, int* outY2) {
  int c1 = kCoefs[2 * pred], c2 = kCoefs[2 * pred + 1];
  int64_t err = 0;
  for (int i = 0; i < kFrameSamples; i++) {
    int target = i < count ? x[i] : 0;
    int64_t base = int64_t(c1) * y1 + int64_t(c2) * y2 + 1024;
    // Solves Predict for the nibble: for a target of 150 in the example there, (307200 - 205824) /
    // 32768 is 3.09, so n is 3.
    double ideal = (double(target) * 2048 - double(base)) / (2048.0 * double(int64_t(1) << shift));
    int n = std::clamp(int(ideal < 0 ? ideal - 0.5 : ideal + 0.5), -8, 7);
    int16_t out = Predict(n, shift, c1, c2, y1, y2);
    // Positions past the input are coded towards 0 but do not weigh in the choice.
    if (i < count) err += int64_t(target - out) * (target - out);
    nibbles[i] = int8_t(n);
    // The history takes the decoded value, not the input, so the next nibble also works against
    // this one's error.
    y2 = y1;
    y1 = out;
  }
  *outY1 = y1;
  *outY2 = y2;
  return err;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v & 0xFFFF);
}
}  // namespace

// A frame is 16 nibbles, the first two its header, so sample 13 is at 15 and sample 14 at 18.
uint32_t DspAdpcmNibble(int sample) {
  return uint32_t(sample / kFrameSamples) * 16 + uint32_t(sample % kFrameSamples) + 2;
}

DspAdpcmSound DspAdpcmEncode(const std::vector<int16_t>& pcm, bool loop, int loopStart, int loopEnd) {
  DspAdpcmSound sound;
  std::memcpy(sound.mCoefs, kCoefs, sizeof(kCoefs));
  sound.mSamples = int(pcm.size());
  sound.mLoop = loop;
  sound.mLoopStart = loop ? loopStart : 0;
  sound.mLoopEnd = loopEnd >= 0 ? loopEnd : sound.mSamples - 1;
  // Rounds up: 15 samples take 2 frames, 16 bytes.
  int frames = (sound.mSamples + kFrameSamples - 1) / kFrameSamples;
  sound.mData.assign(size_t(frames) * kFrameBytes, 0);
  int y1 = 0, y2 = 0;
  for (int f = 0; f < frames; f++) {
    const int16_t* x = pcm.data() + f * kFrameSamples;
    int count = std::min(kFrameSamples, sound.mSamples - f * kFrameSamples);
    int64_t best = std::numeric_limits<int64_t>::max();
    int8_t bestNibbles[kFrameSamples] = {};
    int bestPs = 0, bestY1 = 0, bestY2 = 0;
    for (int pred = 0; pred < 8; pred++) {
      for (int shift = 0; shift <= 12; shift++) {
        int8_t nibbles[kFrameSamples];
        int ny1, ny2;
        int64_t err = TryFrame(x, count, pred, shift, y1, y2, nibbles, &ny1, &ny2);
        // Strictly less, so a tie keeps the lower predictor, then the lower shift.
        if (err < best) {
          best = err;
          std::memcpy(bestNibbles, nibbles, sizeof(nibbles));
          bestPs = pred << 4 | shift;
          bestY1 = ny1;
          bestY2 = ny2;
        }
      }
    }
    uint8_t* out = sound.mData.data() + f * kFrameBytes;
    out[0] = uint8_t(bestPs);
    for (int i = 0; i < kFrameSamples; i += 2) {
      // The mask keeps the two's complement bits: -3 and 5 pack to 0xD5.
      out[1 + i / 2] = uint8_t((bestNibbles[i] & 15) << 4 | (bestNibbles[i + 1] & 15));
    }
    if (f == 0) sound.mPredScale = uint16_t(bestPs);
    y1 = bestY1;
    y2 = bestY2;
  }
  if (loop) {
    std::vector<int16_t> decoded = DspAdpcmDecode(sound);
    // For a loopStart of 30 this is byte 16, the header of frame 2, and the history is samples 29
    // and 28.
    sound.mLoopPredScale = sound.mData[size_t(loopStart / kFrameSamples) * kFrameBytes];
    sound.mLoopYn1 = loopStart >= 1 ? decoded[size_t(loopStart - 1)] : 0;
    sound.mLoopYn2 = loopStart >= 2 ? decoded[size_t(loopStart - 2)] : 0;
  }
  return sound;
}

std::vector<uint8_t> DspAdpcmFile(const DspAdpcmSound& s, int sampleRate) {
  std::vector<uint8_t> file(0x60, 0);
  uint8_t* h = file.data();
  Put32(h + 0x00, uint32_t(s.mSamples));
  // One past the last nibble's address, so frame headers count too: 28 samples give 31 + 1 = 32.
  Put32(h + 0x04, DspAdpcmNibble(s.mSamples - 1) + 1);
  Put32(h + 0x08, uint32_t(sampleRate));
  Put16(h + 0x0C, s.mLoop ? 1 : 0);
  Put16(h + 0x0E, 0);  // the DSP-ADPCM format code
  Put32(h + 0x10, DspAdpcmNibble(s.mLoopStart));
  Put32(h + 0x14, DspAdpcmNibble(s.mLoopEnd));
  Put32(h + 0x18, 2);
  for (int i = 0; i < 16; i++) Put16(h + 0x1C + 2 * i, uint16_t(s.mCoefs[i]));
  Put16(h + 0x3E, s.mPredScale);
  Put16(h + 0x44, s.mLoopPredScale);
  Put16(h + 0x46, uint16_t(s.mLoopYn1));
  Put16(h + 0x48, uint16_t(s.mLoopYn2));
  file.insert(file.end(), s.mData.begin(), s.mData.end());
  return file;
}

std::vector<int16_t> DspAdpcmDecode(const DspAdpcmSound& s) {
  std::vector<int16_t> out;
  out.reserve(size_t(s.mSamples));
  int y1 = 0, y2 = 0;
  for (size_t f = 0; f * kFrameBytes < s.mData.size() && int(out.size()) < s.mSamples; f++) {
    const uint8_t* frame = s.mData.data() + f * kFrameBytes;
    int pred = (frame[0] >> 4) & 7, shift = frame[0] & 15;
    for (int i = 0; i < kFrameSamples && int(out.size()) < s.mSamples; i++) {
      uint8_t b = frame[1 + i / 2];
      int n = (i & 1) ? (b & 15) : (b >> 4);
      // Undoes the encoder's mask: 13 becomes -3.
      if (n >= 8) n -= 16;
      int16_t y = Predict(n, shift, s.mCoefs[2 * pred], s.mCoefs[2 * pred + 1], y1, y2);
      out.push_back(y);
      y2 = y1;
      y1 = y;
    }
  }
  return out;
}
