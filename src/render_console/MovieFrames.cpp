// MovieFrames: the console half of a movie: the kit's frame sets laid out in one block of the
// main heap, each decoded frame converted to colour by the console's stage arithmetic into the
// movie's copy texture, and that texture drawn into the movie's rectangle.
//
// The console samples the kit's linear planes in place through offset tables that steer its
// tiled texture reads; the host samples them directly, so the tables are not made, and the
// conversion below is what the console's five colour stages (one grey stage) compute.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Debug.h"
#include "render/Rnd.h"
#include "render_console/MovieDisplay.h"
#include "render_console/MovieImpl.h"
#include "util/MemMgr.h"

namespace {
// The widest plane the console's textures take.
constexpr uint32_t kMaxPitch = 1024;

uint32_t Divisible128(uint64_t x) { return uint32_t((x + 127) / 128 * 128); }

int MainHeap() {
  static int sHeap = MemFindHeap("main");
  return sHeap;
}

// What stages 0 to 2 add to luma for each chroma sample, with the register and constant
// colours (−102, 0, −128, 154), (0, 0, 255, 100) and (204, 0, 0, 208); a constant c weighs c/255.
// Then stage 2's clamp and stage 4's subtraction of 16, clamped, as one table over every sum.
struct Conversion {
  static constexpr int kLowest = -256;  // the sums run from −256 (blue) to 509 (blue)
  int mRedFromCr[256];    // 2 × (Cr × 204/255 − 102)
  int mGreenFromCr[256];  // −Cr × 208/255
  int mGreenFromCb[256];  // 154 − Cb × 100/255
  int mBlueFromCb[256];   // 2 × (Cb − 128)
  uint8_t mOut[768];
  Conversion() {
    for (int c = 0; c < 256; c++) {
      mRedFromCr[c] = 2 * (c * 204 / 255 - 102);
      mGreenFromCr[c] = -(c * 208 / 255);
      mGreenFromCb[c] = 154 - c * 100 / 255;
      mBlueFromCb[c] = 2 * (c - 128);
    }
    for (int i = 0; i < 768; i++) mOut[i] = uint8_t(std::max(std::clamp(i + kLowest, 0, 255) - 16, 0));
  }
  uint8_t Out(int sum) const { return mOut[sum - kLowest]; }
};
}  // namespace

namespace {
// The frame goes through in runs of this many pixels: the chroma's terms of a run are looked up
// once for both rows that share them.
constexpr int kRun = 256;

// One row of a run: each colour is clamp(luma + term, 0, 239), the term holding stage 4's 16.
void ConvertRun(const uint8_t* luma, const int16_t* red, const int16_t* green, const int16_t* blue, int n,
                uint8_t* o) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(239), opaque = _mm_set1_epi8(char(0xFF));
  for (; x + 8 <= n; x += 8, o += 32) {
    __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero);
    auto colour = [&](const int16_t* term) {
      __m128i v = _mm_add_epi16(l, _mm_load_si128(reinterpret_cast<const __m128i*>(term + x)));
      return _mm_min_epi16(_mm_max_epi16(v, zero), top);
    };
    __m128i r = colour(red), g = colour(green), b = colour(blue);
    __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_packus_epi16(g, g));
    __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(rg, ba));
  }
#endif
  for (; x < n; x++, o += 4) {
    o[0] = uint8_t(std::clamp(luma[x] + red[x], 0, 239));
    o[1] = uint8_t(std::clamp(luma[x] + green[x], 0, 239));
    o[2] = uint8_t(std::clamp(luma[x] + blue[x], 0, 239));
    o[3] = 255;
  }
}

#if defined(__SSE2__)
// Eight chroma samples' terms, each for two pixels, as the tables have them: x × 204/255 is
// 4x/5, and the divisions by 5 and by 255 are a multiply's high half and a shift, exact over
// every sample.
void ChromaTerms(const uint8_t* crs, const uint8_t* cbs, int16_t* red, int16_t* green, int16_t* blue) {
  const __m128i zero = _mm_setzero_si128();
  __m128i cr = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(crs)), zero);
  __m128i cb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbs)), zero);
  auto div255 = [](__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(short(32897))), 7); };
  __m128i fifths = _mm_srli_epi16(_mm_mulhi_epu16(_mm_slli_epi16(cr, 2), _mm_set1_epi16(short(52429))), 2);
  __m128i r = _mm_sub_epi16(_mm_add_epi16(fifths, fifths), _mm_set1_epi16(2 * 102 + 16));
  __m128i g = _mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(154 - 16), div255(_mm_mullo_epi16(cb, _mm_set1_epi16(100)))),
                            div255(_mm_mullo_epi16(cr, _mm_set1_epi16(208))));
  __m128i b = _mm_sub_epi16(_mm_add_epi16(cb, cb), _mm_set1_epi16(2 * 128 + 16));
  auto store = [](int16_t* to, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(v, v));
    _mm_store_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi16(v, v));
  };
  store(red, r);
  store(green, g);
  store(blue, b);
}
#endif
}  // namespace

void MovieConvertFrame(const BINKFRAMEPLANESET& planes, int width, int height, bool grey, uint8_t* out, int pitch) {
  static const Conversion c;
  const uint8_t* ys = static_cast<const uint8_t*>(planes.mYPlane.mBuffer);
  const uint8_t* crs = static_cast<const uint8_t*>(planes.mCrPlane.mBuffer);
  const uint8_t* cbs = static_cast<const uint8_t*>(planes.mCbPlane.mBuffer);
  if (grey) {
    for (int y = 0; y < height; y++) {
      const uint8_t* yRow = ys + size_t(y) * planes.mYPlane.mPitch;
      uint8_t* o = out + size_t(y) * size_t(pitch);
      for (int x = 0; x < width; x++, o += 4) {
        o[0] = o[1] = o[2] = c.Out(yRow[x]);
        o[3] = 255;
      }
    }
    return;
  }
  // Out(sum) is clamp(sum - 16, 0, 239): each chroma sample's terms, less 16, serve two pixels
  // on each of two rows.
  alignas(16) int16_t red[kRun], green[kRun], blue[kRun];
  for (int y = 0; y < height; y += 2) {
    const uint8_t* crRow = crs + size_t(y / 2) * planes.mCrPlane.mPitch;
    const uint8_t* cbRow = cbs + size_t(y / 2) * planes.mCbPlane.mPitch;
    int rows = height - y < 2 ? 1 : 2;
    for (int x0 = 0; x0 < width; x0 += kRun) {
      int n = std::min(kRun, width - x0);
      int i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= n; i += 16) {
        ChromaTerms(crRow + (x0 + i) / 2, cbRow + (x0 + i) / 2, red + i, green + i, blue + i);
      }
#endif
      for (; i < n; i += 2) {
        int cr = crRow[(x0 + i) / 2], cb = cbRow[(x0 + i) / 2];
        red[i] = red[i + 1] = int16_t(c.mRedFromCr[cr] - 16);
        // Stage 3 takes green from the alpha that stages 0 to 2 built.
        green[i] = green[i + 1] = int16_t(c.mGreenFromCb[cb] + c.mGreenFromCr[cr] - 16);
        blue[i] = blue[i + 1] = int16_t(c.mBlueFromCb[cb] - 16);
      }
      for (int r = 0; r < rows; r++) {
        ConvertRun(ys + size_t(y + r) * planes.mYPlane.mPitch + x0, red, green, blue, n,
                   out + size_t(y + r) * size_t(pitch) + size_t(x0) * 4);
      }
    }
  }
}

bool Movie::Impl::AllocFrames() {
  BINKFRAMEBUFFERS& fb = mTextures.bink_buffers;
  BinkGetFrameBuffersInfo(mBink, &fb);
  const BINKFRAMEPLANESET& first = fb.mFrames[0];
  uint32_t yW = first.mYPlane.mAllocate ? fb.mYABufferWidth : 0;
  uint32_t aW = first.mAPlane.mAllocate ? fb.mYABufferWidth : 0;
  uint32_t cW = first.mCrPlane.mAllocate ? fb.mCrCbBufferWidth : 0;
  uint32_t ySize = Divisible128(uint64_t(yW) * fb.mYABufferHeight);
  uint32_t aSize = Divisible128(uint64_t(aW) * fb.mYABufferHeight);
  uint32_t cSize = Divisible128(uint64_t(cW) * fb.mCrCbBufferHeight);
  uint32_t yPitch = yW ? yW : aW;
  if (yPitch > kMaxPitch) {
    TheDebug.Notify(kNoticeRnd, "%s: a picture %u pixels wide is wider than the %u a movie's planes take",
                    mFile.c_str(), yPitch, kMaxPitch);
    return false;
  }
  uint32_t frameSize = ySize + aSize + 2 * cSize;
  int sets = std::clamp(fb.mTotalFrames, 0, BINK_MAX_FRAME_SETS);
  int heap = MainHeap();
  if (heap >= 0) MemPushHeap(heap);
  void* block = MemAlloc(int(uint64_t(frameSize) * uint32_t(sets) + 127), 32);
  if (heap >= 0) MemPopHeap();
  if (!block) {
    TheDebug.Notify(kNoticeRnd, "%s: no memory for the movie's frames", mFile.c_str());
    return false;
  }
  mTextures.frame_memory = block;
  mTextures.frame_size = int(frameSize);
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 127) & ~uintptr_t(127));
  for (int i = 0; i < sets; i++) {
    BINKFRAMEPLANESET& s = fb.mFrames[i];
    // Black and opaque until the first frame is decoded.
    auto place = [&](BINKPLANE& plane, uint32_t offset, uint32_t pitch, uint32_t size, uint8_t fill) {
      if (!plane.mAllocate) return;
      plane.mBuffer = p + offset;
      plane.mPitch = pitch;
      std::memset(plane.mBuffer, fill, size);
    };
    place(s.mYPlane, 0, yW, ySize, 16);
    place(s.mAPlane, ySize, aW, aSize, 255);
    place(s.mCrPlane, ySize + aSize, cW, cSize, 128);
    place(s.mCbPlane, ySize + aSize + cSize, cW, cSize, 128);
    p += frameSize;
  }
  BinkRegisterFrameBuffers(mBink, &fb);
  if (!mBink->mFrameBuffers) {
    TheDebug.Notify(kNoticeRnd, "%s: the video kit refused the movie's frames", mFile.c_str());
    FreeFrames();
    return false;
  }
  return true;
}

void Movie::Impl::FreeFrames() {
  MemFree(mTextures.frame_memory);
  mTextures.frame_memory = nullptr;
}

void Movie::Impl::Draw() {
  if (!mBink) return;
  if (TheRnd) TheRnd->EndWorld();
  if (!mBink || !mTex || !mBink->mFrameBuffers) return;
  const BINKFRAMEBUFFERS& fb = *mBink->mFrameBuffers;
  MovieDisplay& display = TheMovieDisplay();
  // The picture is converted once; a paused movie draws the same one again.
  if (mBink->mFrameNum != mShownFrame || fb.mFrameNum != mShownSet) {
    int w = int(mBink->mWidth), h = int(mBink->mHeight);
    mPixels.resize(size_t(w) * size_t(h) * 4);
    MovieConvertFrame(fb.mFrames[fb.mFrameNum], w, h, (mBink->mOpenFlags & BINK_VIDEO_GRAY) != 0, mPixels.data(),
                      w * 4);
    display.SetContent(mTex, mPixels.data(), w * 4);
    mShownFrame = mBink->mFrameNum;
    mShownSet = fb.mFrameNum;
  }
  display.DrawTexture(mTex, mRect);
}
