// WiiMovie: opening the video whole or streamed, the stream's two halves, and a frame's upload
// into the texture's movie frame buffers.
#include "render_console/WiiMovie.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/System.h"
#include "render/Utl.h"
#include "render_console/MovieDisplay.h"
#include "script/DataArray.h"
#include "sdk/os/OS.h"
#include "util/BufStream.h"
#include "util/FileLoader.h"
#include "util/FileStream.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

namespace {
constexpr int kMaxSide = 1024;
}  // namespace

void WiiMovie::Init() { REGISTER_OBJ_FACTORY(WiiMovie); }

WiiMovie::WiiMovie() {}

WiiMovie::~WiiMovie() { Release(); }

void WiiMovie::Release() {
  if (mStreamFile) StreamReadFinish();
  delete mStreamFile;
  mStreamFile = nullptr;
  MemFree(mStreamBuf);
  mStreamBuf = nullptr;
  mFramePtr = nullptr;
  mVideo.Reset();
}

void WiiMovie::SetFile(const FilePath& file, bool stream) {
  Release();
  RndMovie::SetFile(file, stream);
  // What the base kept: a file outside the data root is none.
  const FilePath& kept = File();
  if (kept.empty()) return;
  if (stream) {
    const char* cached = CacheResource(kept.c_str(), this);
    String path(cached ? cached : kept.c_str());
    int readAhead = 0;
    if (DataArray* rnd = SystemConfig("rnd")) rnd->FindData("movie_readahead", readAhead, false);
    mStreamFile = NewFile(path.c_str(), ((readAhead << 19) & kFileReadAheadMask) | kFileRead);
    // A missing file leaves the movie without frames; nothing is shown of it.
    if (!mStreamFile) return;
    FileStream header(mStreamFile, false);
    if (!mVideo.Load(header, true)) return;
    mDataStart = header.Tell();
    // The stream buffer holds two frames: no larger than a texture may be, all in the file.
    int64_t bytes = int64_t(mVideo.NumFrames()) * mVideo.FrameSize();
    bool tooLarge = mVideo.Width() > kMaxSide || mVideo.Height() > kMaxSide;
    if (tooLarge || mDataStart + bytes > mStreamFile->Size()) {
      TheDebug.Notify(kNoticeRnd, "%s: damaged header: %d frames of %d x %d %s", Cvn::PathName(this),
                      mVideo.NumFrames(), mVideo.Width(), mVideo.Height(),
                      tooLarge ? "are larger than a texture" : "do not fit the file");
      Release();
      return;
    }
    mStreamBuf = static_cast<uint8_t*>(MemAlloc(2 * mVideo.FrameSize()));
    mFramePtr = mStreamBuf;
    mReadHalf = 0;
  } else {
    FileLoader* loader = dynamic_cast<FileLoader*>(TheLoadMgr.GetLoader(kept, true));
    if (!loader) return;
    int size = 0;
    char* buffer = loader->GetBuffer(&size);
    delete loader;
    if (!buffer) return;
    BufStream s(buffer, size, false);
    mVideo.Load(s, false);
    MemFree(buffer);
  }
  mCurFrame = mVideo.NumFrames();
  SetTex(Tex());
  SetFrame(0, 1);
}

void WiiMovie::SetTex(RndTex* tex) {
  RndMovie::SetTex(tex);
  if (!tex) return;
  if (mVideo.Width() && mVideo.Height() && mVideo.NumFrames()) {
    tex->SetBitmap(mVideo.Width(), mVideo.Height(), mVideo.Bpp(), RndTex::kMovie, false, nullptr);
  } else {
    tex->SetBitmap(16, 16, 32, RndTex::kRegular, false, nullptr);
  }
}

void WiiMovie::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  int n = mVideo.NumFrames();
  if ((Stream() && !mStreamBuf) || !Tex() || n == 0) return;
  int i = int(frame) % n;
  if (i < 0) i += n;
  if (i == mCurFrame) return;
  int prev = mCurFrame;
  mCurFrame = i;
  if (!Stream()) {
    mFramePtr = mVideo.Frame(i);
  } else if (unsigned(i - prev) < 2) {
    // The frame read ahead.
    StreamReadFinish();
    mFramePtr = mStreamBuf + mReadHalf;
    StreamNextBuffer();
  } else {
    StreamRestart(i);
  }
  Upload();
}

int WiiMovie::StreamChunkSize() {
  return std::clamp(mStreamFile->Size() - mStreamFile->Tell(), 0, mVideo.FrameSize());
}

void WiiMovie::StreamReadFinish() {
  int got = 0;
  while (mReading && !mStreamFile->ReadDone(got)) OSYieldThread();
  mReading = false;
}

void WiiMovie::StreamNextBuffer() {
  StreamReadFinish();
  mReadHalf = mReadHalf ? 0 : mVideo.FrameSize();
  int chunk = StreamChunkSize();
  // Past the end of the file there is nothing to read into the half.
  if (chunk > 0) mReading = mStreamFile->ReadAsync(mStreamBuf + mReadHalf, chunk);
}

void WiiMovie::StreamRestart(int frame) {
  StreamReadFinish();
  mStreamFile->Seek(mDataStart + frame * mVideo.FrameSize(), 0);
  int chunk = StreamChunkSize();
  if (chunk > 0) mStreamFile->Read(mStreamBuf, chunk);
  mReadHalf = 0;
  mFramePtr = mStreamBuf;
  StreamNextBuffer();
}

void WiiMovie::Upload() {
  MovieDisplay& display = TheMovieDisplay();
  int bytes = 0;
  uint8_t* to = display.MovieLoadingFrame(Tex(), bytes);
  if (!to || !mFramePtr) return;
  // The texture's buffer may hold less than a frame: a movie texture keeps 4 bits a pixel.
  std::memcpy(to, mFramePtr, size_t(std::min(bytes, mVideo.FrameSize())));
  display.MovieSwapFrames(Tex());
}
