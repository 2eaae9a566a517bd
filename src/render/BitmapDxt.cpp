// The block compressions: DXT colour and alpha decoding as the engine reads them, the console's
// view of DXT1 colours, our DXT1 encoder, and the console's 16-bit palette colours.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Bitmap.h"

namespace {
// A level of `bits` bits widened to 8 by repeating its bits, as the console's chip does.
int Widen(int q, int bits) {
  // Five bits 10011 (19) give 19 << 3 = 152, then 19 >> 2 = 4 fills the low bits: 156. Three bits
  // take three passes, with shifts 5, 2 and -1.
  int v = 0;
  for (int shift = 8 - bits; shift > -bits; shift -= bits) v |= shift >= 0 ? q << shift : q >> -shift;
  return v & 0xFF;
}

// The level of `bits` bits that widens nearest to v.
int NearestLevel(int v, int bits) {
  int top = (1 << bits) - 1;
  // The division rounds down, so only the next level up can be nearer. For v = 8 and 5 bits q
  // starts at 0, but level 1 widens to exactly 8 and is taken.
  int q = std::clamp(v * top / 255, 0, top);
  if (q < top && std::abs(Widen(q + 1, bits) - v) < std::abs(Widen(q, bits) - v)) q++;
  return q;
}

// The end colours from the axis and from Refit can lie outside 0..255, hence the clamp before
// rounding.
uint16_t Pack565(float r, float g, float b) {
  auto level = [](float v, int bits) { return NearestLevel(int(std::lround(std::clamp(v, 0.0f, 255.0f))), bits); };
  return uint16_t(level(r, 5) << 11 | level(g, 6) << 5 | level(b, 5));
}

// Squared distance over red, green and blue; alpha plays no part.
int Distance(const uint8_t* a, const uint8_t* b) {
  int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}

// The console's view of a block with these end colours; the codes of the used pixels (three-
// colour blocks keep code 3, transparent, for the others) and the squared error.
int Assign(const uint8_t px[16][4], const bool used[16], uint16_t c0, uint16_t c1, uint8_t codes[16]) {
  // High bytes first, as DxtBlockColors reads them. The four code bytes stay zero because only the
  // colours are wanted.
  const uint8_t block[8] = {uint8_t(c0 >> 8), uint8_t(c0), uint8_t(c1 >> 8), uint8_t(c1), 0, 0, 0, 0};
  uint8_t colors[4][4];
  DxtBlockColors(block, true, true, colors);
  // With c0 <= c1 code 3 is transparent, so a used pixel must not be given it.
  int choices = c0 > c1 ? 4 : 3;
  int error = 0;
  for (int k = 0; k < 16; k++) {
    if (!used[k]) {
      codes[k] = 3;
      continue;
    }
    int best = 0, bestD = Distance(px[k], colors[0]);
    for (int c = 1; c < choices; c++) {
      int d = Distance(px[k], colors[c]);
      if (d < bestD) best = c, bestD = d;
    }
    codes[k] = uint8_t(best);
    error += bestD;
  }
  return error;
}

// An error of -1 means that nothing has been tried yet, so Try takes the first candidate whatever
// its error.
struct Fit {
  uint16_t c0 = 0, c1 = 0;
  uint8_t codes[16] = {};
  int error = -1;
};

// Tries the end colours both ways round (three-colour only when transparency needs it).
void Try(const uint8_t px[16][4], const bool used[16], bool transparent, uint16_t a, uint16_t b, Fit& best) {
  for (int order = 0; order < 2; order++) {
    uint16_t c0 = order ? b : a, c1 = order ? a : b;
    // With c0 > c1 code 3 would be an opaque colour, and the unused pixels would show. One of the
    // two orders passes whatever a and b are, so best is always filled.
    if (transparent && c0 > c1) continue;
    Fit f;
    f.c0 = c0, f.c1 = c1;
    f.error = Assign(px, used, c0, c1, f.codes);
    if (best.error < 0 || f.error < best.error) best = f;
  }
}

// The end colours that best explain the pixels for the codes they have (least squares).
bool Refit(const uint8_t px[16][4], const bool used[16], const Fit& f, float e0[3], float e1[3]) {
  // The share of c0 in the colour of each code; c1 has the rest. Three entries are enough for the
  // second table, since Assign gives used pixels no code 3 in such a block.
  const float four[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f}, three[3] = {1.0f, 0.0f, 0.5f};
  float aa = 0, ab = 0, bb = 0, ap[3] = {}, bp[3] = {};
  for (int k = 0; k < 16; k++) {
    if (!used[k]) continue;
    float w = f.c0 > f.c1 ? four[f.codes[k]] : three[f.codes[k]];
    float v = 1.0f - w;
    aa += w * w, ab += w * v, bb += v * v;
    for (int c = 0; c < 3; c++) ap[c] += w * px[k][c], bp[c] += v * px[k][c];
  }
  float det = aa * bb - ab * ab;
  // The equations have no single answer when all pixels share one weight: with code 0 throughout,
  // aa is 16 while ab and bb are 0. The end colours are then left untouched and the caller stops
  // refining.
  if (std::fabs(det) < 1e-6f) return false;
  for (int c = 0; c < 3; c++) {
    e0[c] = (ap[c] * bb - bp[c] * ab) / det;
    e1[c] = (bp[c] * aa - ap[c] * ab) / det;
  }
  return true;
}
}  // namespace

// The order of the two packed colours selects the block's form, so swapping them changes more than
// the codes. Without `dxt1` that order is ignored and there are always four colours.
void DxtBlockColors(const uint8_t* block, bool dxt1, bool replicate, uint8_t colors[4][4]) {
  unsigned c[2] = {unsigned(block[0]) << 8 | block[1], unsigned(block[2]) << 8 | block[3]};
  for (int n = 0; n < 2; n++) {
    uint8_t* out = colors[n];
    if (replicate) {
      out[0] = uint8_t(Widen(int(c[n] >> 11), 5));
      out[1] = uint8_t(Widen(int(c[n] >> 5) & 63, 6));
      out[2] = uint8_t(Widen(int(c[n]) & 31, 5));
    } else {
      // The low bits stay zero here, so a full red of 31 reads as 248, where replication gives
      // 255.
      out[0] = uint8_t((c[n] >> 8) & 0xF8);
      out[1] = uint8_t((c[n] >> 3) & 0xFC);
      out[2] = uint8_t((c[n] << 3) & 0xF8);
    }
    out[3] = 255;
  }
  for (int k = 0; k < 3; k++) {
    int a = colors[0][k], b = colors[1][k];
    // The mixes are made from the 8-bit values and round down: ends of 255 and 0 give 170 and 85
    // with four colours, 127 with three.
    if (dxt1 && c[0] <= c[1]) {
      colors[2][k] = colors[3][k] = uint8_t((a + b) / 2);
    } else {
      colors[2][k] = uint8_t((2 * a + b) / 3);
      colors[3][k] = uint8_t((a + 2 * b) / 3);
    }
  }
  colors[2][3] = 255;
  colors[3][3] = dxt1 && c[0] <= c[1] ? 0 : 255;
}

void DecodeDxtColor(const uint8_t* block, int i, int j, bool dxt1, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
  uint8_t colors[4][4];
  DxtBlockColors(block, dxt1, false, colors);
  // Byte 4 + j holds row j, with column i in bits 2i and 2i + 1. Both i and j must be 0..3.
  const uint8_t* c = colors[(block[4 + j] >> (2 * i)) & 3];
  r = c[0], g = c[1], b = c[2], a = c[3];
}

void DecodeDxt3Alpha(const uint8_t* block, int i, int j, uint8_t& a) {
  // Each row is a big-endian word with column 0 in its lowest four bits. Multiplying by 17 spreads
  // 0..15 over 0..255, so 8 gives 136.
  unsigned row = unsigned(block[2 * j]) << 8 | block[2 * j + 1];
  a = uint8_t(((row >> (4 * i)) & 0x0F) * 17);
}

void DecodeDxt5Alpha(const uint8_t* block, int i, int j, uint8_t& a) {
  int a0 = block[0], a1 = block[1];
  int p = i + 4 * j;
  // The 3-bit codes follow the two end values, lowest bits first, and may straddle bytes. Pixel 5
  // starts at bit 15: one bit from byte 3, two from byte 4. Pixel 15 ends exactly with byte 7, so
  // nothing past the block is read.
  int byte = 2 + 3 * p / 8, shift = 3 * p % 8;
  int bits = block[byte] >> shift;
  if (shift > 5) bits |= block[byte + 1] << (8 - shift);
  int code = bits & 7;
  if (code == 0) a = uint8_t(a0);
  else if (code == 1) a = uint8_t(a1);
  else if (a0 > a1) a = uint8_t(((8 - code) * a0 + (code - 1) * a1 + 3) / 7);
  else if (code == 6) a = 0;
  else if (code == 7) a = 255;
  else a = uint8_t(((6 - code) * a0 + (code - 1) * a1 + 2) / 5);
}

// Candidate end colours come from the principal axis, then from the box, then from up to two
// refits of the best so far. Try measures each on the real decoded colours and keeps the one with
// the least error, so a later step can't make the block worse.
void EncodeDxt1Block(const uint8_t pixels[16][4], bool punch, uint8_t out[8]) {
  bool used[16];
  int n = 0;
  float mean[3] = {};
  for (int k = 0; k < 16; k++) {
    used[k] = !punch || pixels[k][3] >= 128;
    if (!used[k]) continue;
    n++;
    for (int c = 0; c < 3; c++) mean[c] += pixels[k][c];
  }
  bool transparent = n < 16;
  Fit best;
  // With both colours zero, c0 <= c1 holds and code 3 is transparent, so the whole block vanishes.
  if (n == 0) {
    best.error = 0;
    std::fill(best.codes, best.codes + 16, uint8_t(3));
  } else {
    for (float& m : mean) m /= float(n);
    // The principal axis of the colours, by power iteration on their covariance.
    float cov[3][3] = {};
    for (int k = 0; k < 16; k++) {
      if (!used[k]) continue;
      float d[3] = {pixels[k][0] - mean[0], pixels[k][1] - mean[1], pixels[k][2] - mean[2]};
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) cov[r][c] += d[r] * d[c];
    }
    // Starting from the covariance's longest column, which is zero only for one colour.
    int start = 0;
    // Below any squared length, so a column is chosen even when all are zero.
    float longest = -1;
    for (int c = 0; c < 3; c++) {
      float len = cov[0][c] * cov[0][c] + cov[1][c] * cov[1][c] + cov[2][c] * cov[2][c];
      if (len > longest) start = c, longest = len;
    }
    float axis[3] = {cov[0][start], cov[1][start], cov[2][start]};
    for (int it = 0; it < 8; it++) {
      float next[3];
      for (int r = 0; r < 3; r++) next[r] = cov[r][0] * axis[0] + cov[r][1] * axis[1] + cov[r][2] * axis[2];
      float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
      // For a single colour the axis is zero and can't be normalised. It stays zero, and both ends
      // fall on the mean.
      if (len < 1e-6f) break;
      for (int r = 0; r < 3; r++) axis[r] = next[r] / len;
    }
    float lo = 0, hi = 0;
    for (int k = 0; k < 16; k++) {
      if (!used[k]) continue;
      float t = 0;
      for (int c = 0; c < 3; c++) t += (pixels[k][c] - mean[c]) * axis[c];
      // Both start at 0, the mean's own place on the axis, so lo <= 0 <= hi.
      lo = std::min(lo, t), hi = std::max(hi, t);
    }
    float e0[3], e1[3];
    for (int c = 0; c < 3; c++) e0[c] = mean[c] + axis[c] * hi, e1[c] = mean[c] + axis[c] * lo;
    Try(pixels, used, transparent, Pack565(e0[0], e0[1], e0[2]), Pack565(e1[0], e1[1], e1[2]), best);
    // The corners of the colours' box, for blocks the axis serves badly.
    float boxLo[3] = {255, 255, 255}, boxHi[3] = {0, 0, 0};
    for (int k = 0; k < 16; k++) {
      if (!used[k]) continue;
      for (int c = 0; c < 3; c++) boxLo[c] = std::min(boxLo[c], float(pixels[k][c])), boxHi[c] = std::max(boxHi[c], float(pixels[k][c]));
    }
    Try(pixels, used, transparent, Pack565(boxHi[0], boxHi[1], boxHi[2]), Pack565(boxLo[0], boxLo[1], boxLo[2]), best);
    // Each round solves for the codes of the best fit so far. An error of 0 leaves nothing to
    // gain.
    for (int it = 0; it < 2 && best.error > 0; it++) {
      if (!Refit(pixels, used, best, e0, e1)) break;
      Try(pixels, used, transparent, Pack565(e0[0], e0[1], e0[2]), Pack565(e1[0], e1[1], e1[2]), best);
    }
  }
  out[0] = uint8_t(best.c0 >> 8), out[1] = uint8_t(best.c0);
  out[2] = uint8_t(best.c1 >> 8), out[3] = uint8_t(best.c1);
  for (int j = 0; j < 4; j++) {
    // The leftmost pixel takes the lowest bits: codes 1, 2, 3, 0 pack to 0x39.
    out[4 + j] = uint8_t(best.codes[4 * j] | best.codes[4 * j + 1] << 2 | best.codes[4 * j + 2] << 4 |
                         best.codes[4 * j + 3] << 6);
  }
}

uint16_t EncodeRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  int a3 = NearestLevel(a, 3);
  // Alpha from 238 up is nearer to 255 than to 219, the level below, and takes the opaque form
  // with its finer colours. The other form therefore never gets alpha level 7 here.
  if (a3 == 7) return uint16_t(0x8000 | NearestLevel(r, 5) << 10 | NearestLevel(g, 5) << 5 | NearestLevel(b, 5));
  return uint16_t(a3 << 12 | NearestLevel(r, 4) << 8 | NearestLevel(g, 4) << 4 | NearestLevel(b, 4));
}

void DecodeRGB5A3(uint16_t v, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
  // The top bit alone tells the two forms apart. When it is clear, alpha level 6 widens to 219 and
  // a colour level of 15 to 255.
  if (v & 0x8000) {
    r = uint8_t(Widen((v >> 10) & 31, 5));
    g = uint8_t(Widen((v >> 5) & 31, 5));
    b = uint8_t(Widen(v & 31, 5));
    a = 255;
  } else {
    a = uint8_t(Widen((v >> 12) & 7, 3));
    r = uint8_t(Widen((v >> 8) & 15, 4));
    g = uint8_t(Widen((v >> 4) & 15, 4));
    b = uint8_t(Widen(v & 15, 4));
  }
}
