// BinkTestCard: the card drawn in colour, then converted plane by plane.
#include "binkaudio/BinkTestCard.h"

#include <algorithm>
#include <cmath>

namespace {
// Draws the card from nothing but position, frame number and frame rate, so the same arguments
// give the same picture again. BinkTestCard asks Pixel for each colour, stores its luma and
// averages the chroma; BinkTestCardNumber reads the squares back from the luma. The flash and the
// beeps both take their timing from SecondStart, which keeps them together.
const BinkRgb kBars[8] = {{180, 180, 180}, {180, 180, 16}, {16, 180, 180}, {16, 180, 16},
                          {180, 16, 180},  {180, 16, 16},  {16, 16, 180},  {16, 16, 16}};
const BinkRgb kGround = {40, 40, 40};
const BinkRgb kFlash = {230, 230, 230};
const BinkRgb kBitOn = {220, 220, 220};
const BinkRgb kBitOff = {16, 16, 16};
constexpr int kBits = 12;
constexpr uint32_t kFlashFrames = 3;
const uint32_t kGrayFlag = 0x00020000;
const uint32_t kAlphaFlag = 0x00100000;

uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The first frame of the second that frame n falls in.
uint32_t SecondStart(uint32_t n, double fps) { return uint32_t(std::ceil(std::floor(n / fps) * fps - 1e-9)); }

// The order of the tests is the order of the layers: the squares cover everything, and the flash
// must come before the bars it lies on.
BinkRgb Pixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t n, double fps) {
  // The binary squares along the bottom.
  if (h >= 8 && y >= h - 8 && x < 8u * kBits && x / 8 < w / 8) return ((n >> (x / 8)) & 1) ? kBitOn : kBitOff;
  // The flash.
  bool flash = n - SecondStart(n, fps) < kFlashFrames;
  if (flash && x >= w * 3 / 8 && x < w * 5 / 8 && y >= h / 4 && y < h * 5 / 12) return kFlash;
  // Bars a whole number of chroma blocks wide, so that most blocks are solid; the last takes the rest.
  if (y < h * 2 / 3) return kBars[std::min<uint32_t>(x / std::max<uint32_t>(16, w / 8 / 16 * 16), 7)];
  // The square: across in a second and back in the next.
  uint32_t side = std::max<uint32_t>(8, h / 8 / 8 * 8);
  double phase = std::fmod(n / fps, 2.0);
  // Folds two seconds into a there-and-back path: phase 1.5 gives 0.5.
  double along = phase <= 1 ? phase : 2 - phase;
  // At 640 × 480 the side is 56, so halfway across is 0.5 × 584 = 292. The guard keeps the
  // unsigned difference from wrapping in a narrow picture.
  uint32_t left = uint32_t(along * (w > side ? w - side : 0));
  uint32_t top = h * 2 / 3 + (h / 3 > side ? (h / 3 - side) / 2 : 0);
  if (x >= left && x < left + side && y >= top && y < top + side) {
    // t stays below 255, so the subtractions in the colour cannot go negative.
    uint32_t t = (x - left) * 255 / side;
    return {230, uint8_t(230 - t / 2), uint8_t(230 - t * 3 / 4)};
  }
  return kGround;
}
}  // namespace

void BinkRgbToYCrCb(BinkRgb c, uint8_t& y, uint8_t& cr, uint8_t& cb) {
  double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  y = Clamp(16 + luma);
  cb = Clamp(128 + (c.b - luma) / 2);
  cr = Clamp(128 + (c.r - luma) / 1.6);
}

BinkVideoFrame BinkTestCard(uint32_t w, uint32_t h, uint32_t flags, uint32_t n, double fps) {
  BinkVideoFrame f;
  uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  f.mY.resize(size_t(w) * h);
  // Each chroma sample averages the pixels it covers, normally four but fewer at an odd edge;
  // rounding the size up gives every sample at least one, so count is never 0.
  std::vector<double> crSum(size_t(cw) * ch, 0), cbSum(size_t(cw) * ch, 0);
  std::vector<int> count(size_t(cw) * ch, 0);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      uint8_t Y, cr, cb;
      BinkRgbToYCrCb(Pixel(x, y, w, h, n, fps), Y, cr, cb);
      f.mY[size_t(y) * w + x] = Y;
      size_t c = size_t(y / 2) * cw + x / 2;
      crSum[c] += cr;
      cbSum[c] += cb;
      count[c]++;
    }
  }
  if (!(flags & kGrayFlag)) {
    f.mCr.resize(crSum.size());
    f.mCb.resize(cbSum.size());
    for (size_t i = 0; i < crSum.size(); i++) {
      f.mCr[i] = Clamp(crSum[i] / count[i]);
      f.mCb[i] = Clamp(cbSum[i] / count[i]);
    }
  }
  if (flags & kAlphaFlag) {
    // Opaque but for the top left 16 × 16 pixels.
    f.mA.assign(size_t(w) * h, 255);
    for (uint32_t y = 0; y < std::min<uint32_t>(h, 16); y++) {
      for (uint32_t x = 0; x < std::min<uint32_t>(w, 16); x++) f.mA[size_t(y) * w + x] = 0;
    }
  }
  return f;
}

// Gives the frame number modulo 4096, or fewer bits when the picture is under 96 pixels wide.
int BinkTestCardNumber(const uint8_t* luma, uint32_t pitch, uint32_t w, uint32_t h) {
  if (h < 8 || w < 8) return -1;
  uint8_t on, off, unused;
  BinkRgbToYCrCb(kBitOn, on, unused, unused);
  BinkRgbToYCrCb(kBitOff, off, unused, unused);
  int n = 0;
  for (uint32_t bit = 0; bit < uint32_t(kBits) && bit < w / 8; bit++) {
    // Samples the middle of each square. The match must be exact, 236 for on and 32 for off, so
    // any change in luma gives -1.
    uint8_t v = luma[size_t(h - 4) * pitch + bit * 8 + 4];
    if (v != on && v != off) return -1;
    if (v == on) n |= 1 << bit;
  }
  return n;
}

std::vector<int16_t> BinkTestCardSound(int rate, uint32_t frames, double fps) {
  std::vector<int16_t> s(size_t(std::ceil(frames / fps * rate)), 0);
  const double kHz = 1000, kSeconds = 0.1, kFade = 0.005, kLevel = 0.25 * 32767;
  // Steps into the next second, and SecondStart then finds its first frame: at 29.97 frames a
  // second, n runs 0, 30, 60.
  for (uint32_t n = 0; n < frames; n = SecondStart(n, fps) + uint32_t(std::ceil(fps))) {
    uint32_t first = SecondStart(n, fps);
    // Timed from the flash's frame, not the whole second: frame 30 at 29.97 and 32000 Hz starts at
    // sample 32032.
    size_t start = size_t(std::llround(first / fps * rate));
    size_t length = size_t(kSeconds * rate);
    for (size_t i = 0; i < length && start + i < s.size(); i++) {
      double t = double(i) / rate;
      // Ramps up and down over 5 ms, so the beep starts from zero without a click.
      double fade = std::min({1.0, t / kFade, (kSeconds - t) / kFade});
      s[start + i] = int16_t(std::lround(kLevel * fade * std::sin(2 * M_PI * kHz * t)));
    }
  }
  return s;
}
