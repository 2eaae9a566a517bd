// WiiMovie: the console's movie object, under the class name "Movie": it shows frame N of an
// uncompressed frame sequence (SIVideo) in its texture, the video loaded whole or streamed from
// the disc two frames at a time. A movie played forward one frame at a time reads its file in
// order with one read always in flight (frame i shown from one half of the stream buffer while
// frame i + 1 is read into the other); any other step, the wrap to frame 0 included, costs one
// blocking read.
#pragma once

#include "render/Movie.h"
#include "render/SIVideo.h"

class File;

class WiiMovie : public RndMovie {
 public:
  static Cvn::Object* NewObject() { return new WiiMovie; }
  // The factory "Movie", in place of the platform-neutral one.
  static void Init();

  WiiMovie();
  ~WiiMovie() override;

  // Opens the file, whole (from its load manager's loader) or streamed, and shows frame 0.
  void SetFile(const FilePath& file, bool stream) override;
  // A movie texture of the video's size and depth; a 16 × 16 placeholder without a video.
  void SetTex(RndTex* tex) override;
  // Frame frame modulo the frame count (negative frames wrap too) into the texture.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override { return float(mVideo.NumFrames()); }

  const SIVideo& Video() const { return mVideo; }
  int CurFrame() const { return mCurFrame; }
  // Streaming: the half of the stream buffer being read into (0 or a frame's size).
  int ReadHalf() const { return mReadHalf; }

 private:
  // Releases the stream file (its read finished first), the stream buffer and the video.
  void Release();
  int StreamChunkSize();
  void StreamReadFinish();
  void StreamNextBuffer();
  void StreamRestart(int frame);
  void Upload();

  SIVideo mVideo;
  uint8_t* mStreamBuf = nullptr;
  int mCurFrame = 0;
  ::File* mStreamFile = nullptr;
  int mDataStart = 0;
  int mReadHalf = 0;
  const uint8_t* mFramePtr = nullptr;
  bool mReading = false;  // a read into the stream buffer is in flight
};
