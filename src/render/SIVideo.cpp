// SIVideo: the two header forms and the frames.
#include "render/SIVideo.h"

#include <algorithm>
#include <cstdint>

#include "platform/Debug.h"
#include "util/BinStream.h"
#include "util/MemMgr.h"

// Frees the old video, reads a header in either form into locals, checks it, and only then fills
// the size fields. Load calls Reset first and again on refusal, so a failed load leaves an empty
// video.
void SIVideo::Reset() {
  mWidth = mHeight = mNumFrames = mFormat = 0;
  MemFree(mFrames);
  mFrames = nullptr;
}

bool SIVideo::Load(BinStream& s, bool headerOnly) {
  Reset();
  int32_t first = 0, width = 0, height = 0, frames = 0, format = kFormat4Bit;
  s >> first;
  if (uint32_t(first) == kMagic) {
    int32_t rev = 0;
    s >> rev >> width >> height >> frames >> format;
  } else {
    // Without the magic, the word already read is the width itself.
    width = first;
    int32_t ignored[5];
    s >> height >> frames;
    for (int32_t& w : ignored) s >> w;
  }
  const char* why = nullptr;
  int64_t frameSize = 0;
  if (s.Fail()) {
    why = "the stream ends in its header";
  } else if (width < 0 || height < 0 || frames < 0) {
    why = "its sizes are negative";
  } else {
    // Capping each side at 65536 keeps the 64-bit product in range, even times the largest frame
    // count. A frame of 640 by 480 at 4 bits takes 153600 bytes.
    frameSize = int64_t(std::min(width, 0x10000)) * std::min(height, 0x10000) * (format == kFormat4Bit ? 4 : 8) / 8;
    if (width > 0xFFFF || height > 0xFFFF || frameSize * frames > INT32_MAX) why = "its frames are larger than a video may be";
  }
  if (!why && !headerOnly && frameSize * frames > 0) {
    mFrames = reinterpret_cast<uint8_t*>(ReadGrownBlock(s, 0, int(frameSize * frames)));
    if (!mFrames) why = "the stream ends before its frames";
  }
  if (why) {
    TheDebug.Notify(kNoticeRnd, "%s: the video is refused: %s", s.Name(), why);
    Reset();
    return false;
  }
  mWidth = width;
  mHeight = height;
  mNumFrames = frames;
  mFormat = format;
  return true;
}
