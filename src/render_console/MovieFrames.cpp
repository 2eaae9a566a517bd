// MovieFrames: the console half of a movie: the kit's frame sets laid out in one block of the
// main heap, each decoded frame converted to colour by the console's stage arithmetic into the
// movie's copy texture, and that texture drawn into the movie's rectangle.
//
// The console samples the kit's linear planes in place through offset tables that steer its
// tiled texture reads; the host samples them directly, so the tables are not made, and the
// conversion below is what the console's five colour stages (one grey stage) compute.
#include <algorithm>
#include <cstring>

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

void MovieConvertFrame(const BINKFRAMEPLANESET& planes, int width, int height, bool grey, uint8_t* out, int pitch) {
  static const Conversion c;
  const uint8_t* ys = static_cast<const uint8_t*>(planes.mYPlane.mBuffer);
  const uint8_t* crs = static_cast<const uint8_t*>(planes.mCrPlane.mBuffer);
  const uint8_t* cbs = static_cast<const uint8_t*>(planes.mCbPlane.mBuffer);
  for (int y = 0; y < height; y++) {
    const uint8_t* yRow = ys + size_t(y) * planes.mYPlane.mPitch;
    uint8_t* o = out + size_t(y) * size_t(pitch);
    if (grey) {
      for (int x = 0; x < width; x++, o += 4) {
        o[0] = o[1] = o[2] = c.Out(yRow[x]);
        o[3] = 255;
      }
      continue;
    }
    const uint8_t* crRow = crs + size_t(y / 2) * planes.mCrPlane.mPitch;
    const uint8_t* cbRow = cbs + size_t(y / 2) * planes.mCbPlane.mPitch;
    for (int x = 0; x < width; x++, o += 4) {
      int luma = yRow[x], cr = crRow[x / 2], cb = cbRow[x / 2];
      o[0] = c.Out(luma + c.mRedFromCr[cr]);
      // Stage 3 takes green from the alpha that stages 0 to 2 built.
      o[1] = c.Out(luma + c.mGreenFromCb[cb] + c.mGreenFromCr[cr]);
      o[2] = c.Out(luma + c.mBlueFromCb[cb]);
      o[3] = 255;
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
