// The voices' decoders: PCM16 and DSP-ADPCM read from sample memory in sample units, with the
// end address and the loop (and, for DSP-ADPCM, the loop's predictor, scale and history).
//
// A DSP-ADPCM frame is 8 bytes: a header byte (predictor index in the high nibble, scale
// exponent in the low one), then 14 signed 4-bit samples. Nibble addresses therefore step over
// two header nibbles every 16; an address that lands on a header reads it and moves on to the
// frame's first sample. Each sample is (n << scale << 11 + c1 × y1 + c2 × y2 + 1024) >> 11,
// clamped to 16 bits, where c1 and c2 are the predictor's pair of coefficients and y1, y2 the
// last two samples.
#include <algorithm>
#include <cstring>

#include "sdk/ax/AXVoice.h"

namespace {
constexpr float kFullScale = 1.0f / 32768.0f;

const uint8_t* Memory(const AXVoice& v) { return static_cast<const uint8_t*>(v.mAddr.mMemory); }

uint8_t ReadByte(const AXVoice& v, uint64_t byte) {
  return byte < v.mAddr.mMemoryBytes ? Memory(v)[byte] : 0;
}

void Stop(AXVoice& v) {
  AXPBADDR& a = v.mAddr;
  a.mCurrentAddress = a.mEndAddress == UINT32_MAX ? UINT32_MAX : a.mEndAddress + 1;
  v.mState = AX_PB_STATE_STOP;
}

// The voice has played its end address: back to the loop address, or stopped. False when it
// stopped (a loop address past the end stops it too, or it would never advance).
bool PassEnd(AXVoice& v) {
  AXPBADDR& a = v.mAddr;
  if (a.mLoopFlag != AX_PB_LOOP_OFF && a.mLoopAddress <= a.mEndAddress) {
    a.mCurrentAddress = a.mLoopAddress;
    if (a.mFormat == AX_PB_FORMAT_ADPCM) {
      v.mAdpcm.mPredScale = v.mLoop.mLoopPredScale;
      v.mAdpcm.mYn1 = v.mLoop.mLoopYn1;
      v.mAdpcm.mYn2 = v.mLoop.mLoopYn2;
    }
    return true;
  }
  Stop(v);
  return false;
}

int DecodePcm16(AXVoice& v, float* out, int count) {
  AXPBADDR& a = v.mAddr;
  int done = 0;
  while (done < count) {
    uint64_t cur = a.mCurrentAddress;
    if (cur > a.mEndAddress) {
      if (!PassEnd(v)) break;
      continue;
    }
    int run = int(std::min<uint64_t>(uint64_t(count - done), uint64_t(a.mEndAddress) - cur + 1));
    if ((cur + uint64_t(run)) * 2 <= a.mMemoryBytes) {
      const uint8_t* p = Memory(v) + cur * 2;
      for (int i = 0; i < run; i++) {
        int16_t s;
        std::memcpy(&s, p + 2 * i, 2);
        out[done + i] = float(s) * kFullScale;
      }
    } else {
      for (int i = 0; i < run; i++) {
        uint64_t byte = (cur + uint64_t(i)) * 2;
        int16_t s = 0;
        if (byte + 2 <= a.mMemoryBytes) std::memcpy(&s, Memory(v) + byte, 2);
        out[done + i] = float(s) * kFullScale;
      }
    }
    done += run;
    cur += uint64_t(run);
    if (cur > a.mEndAddress) {
      if (!PassEnd(v)) break;
    } else {
      a.mCurrentAddress = uint32_t(cur);
    }
  }
  return done;
}

int DecodeAdpcm(AXVoice& v, float* out, int count) {
  AXPBADDR& a = v.mAddr;
  AXPBADPCM& d = v.mAdpcm;
  int done = 0;
  // A loop whose only samples lie behind a frame header past the end plays nothing: such a
  // voice stops rather than wrap for ever.
  bool played = true;
  while (done < count) {
    uint64_t cur = a.mCurrentAddress;
    if (cur > a.mEndAddress) {
      if (!played) {
        Stop(v);
        break;
      }
      played = false;
      if (!PassEnd(v)) break;
      continue;
    }
    if ((cur & 15) < 2) {
      d.mPredScale = ReadByte(v, (cur & ~uint64_t(15)) >> 1);
      cur = (cur & ~uint64_t(15)) + 2;
      a.mCurrentAddress = uint32_t(std::min<uint64_t>(cur, UINT32_MAX));
      continue;  // the end check again: a header may lie past the end
    }
    // The rest of this frame, up to the end address.
    int run = int(std::min<uint64_t>({uint64_t(count - done), 16 - (cur & 15),
                                      uint64_t(a.mEndAddress) - cur + 1}));
    int pred = (d.mPredScale >> 4) & 7;
    int64_t c1 = d.mCoefs[2 * pred];
    int64_t c2 = d.mCoefs[2 * pred + 1];
    int shift = d.mPredScale & 15;
    int64_t y1 = d.mYn1, y2 = d.mYn2;
    for (int i = 0; i < run; i++) {
      uint64_t nib = cur + uint64_t(i);
      uint8_t byte = ReadByte(v, nib >> 1);
      int n = (nib & 1) ? (byte & 15) : (byte >> 4);
      n = n >= 8 ? n - 16 : n;
      int64_t s = ((int64_t(n) * (int64_t(1) << shift)) * 2048 + c1 * y1 + c2 * y2 + 1024) >> 11;
      s = std::clamp<int64_t>(s, -32768, 32767);
      y2 = y1;
      y1 = s;
      out[done + i] = float(s) * kFullScale;
    }
    d.mYn1 = int16_t(y1);
    d.mYn2 = int16_t(y2);
    done += run;
    played = true;
    cur += uint64_t(run);
    if (cur > a.mEndAddress) {
      played = false;
      if (!PassEnd(v)) break;
    } else {
      a.mCurrentAddress = uint32_t(cur);
    }
  }
  return done;
}
}  // namespace

void AXDecode(AXVoice& v, float* out, int count) {
  int done = 0;
  if (v.mAddr.mMemory) {
    if (v.mAddr.mFormat == AX_PB_FORMAT_PCM16) {
      done = DecodePcm16(v, out, count);
    } else if (v.mAddr.mFormat == AX_PB_FORMAT_ADPCM) {
      done = DecodeAdpcm(v, out, count);
    }
  }
  std::fill(out + done, out + count, 0.0f);
}
