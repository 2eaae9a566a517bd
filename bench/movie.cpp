// Movie frame speed: a 608 × 456 movie frame decoded by the video kit into its frame set, then
// converted to colour by the console's stage arithmetic for the copy texture, as a full-screen
// movie does each frame. Aim: 6 ms a frame or less on one core. Two movies: the test card
// (mostly solid blocks) and noise (every block raw, the most a frame of ours costs). Beside them,
// libavcodec's decoder alone on the same packets, and the conversion alone. The frames back to
// back measure the decoder's speed; the paced noise frames measure what a frame costs the thread
// that plays the movie when, as the game does, it asks for each frame when due and draws other
// things in between.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "binkaudio/BinkAudioCheck.h"
#include "binkaudio/BinkAudioWriter.h"
#include "binkaudio/BinkTestCard.h"
#include "render_console/MovieImpl.h"
#include "sdk/bink/BinkContainer.h"
#include "sdk/bink/BinkVideo.h"

namespace {
constexpr uint32_t kWidth = 608, kHeight = 456, kFrames = 30;

const std::vector<uint8_t>& MovieFile(bool noise) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& file = files[noise];
  if (file.empty()) {
    BinkMovieVideo v;
    v.mWidth = kWidth;
    v.mHeight = kHeight;
    std::mt19937 random(7);
    for (uint32_t n = 0; n < kFrames; n++) {
      BinkVideoFrame f = BinkTestCard(kWidth, kHeight, 0, n, 30);
      if (noise) {
        for (uint8_t& s : f.mY) s = uint8_t(random());
        for (uint8_t& s : f.mCr) s = uint8_t(random());
        for (uint8_t& s : f.mCb) s = uint8_t(random());
      }
      v.mFrames.push_back(f);
    }
    std::string error;
    BinkMovieWrite(v, {}, BinkAudioOptions(), file, error);
  }
  return file;
}

// How often the game looks whether the movie's next frame is due.
constexpr auto kGameFrame = std::chrono::microseconds(16667);

// The movie opened with frame sets of its own, frames decoded in turn (looping) and, with
// convert, each converted; paced, each frame once it is due by the kit's clock, the waits
// between frames not counted.
void MovieFrames(benchmark::State& state, bool noise, bool convert, bool paced = false) {
  const std::vector<uint8_t>& bytes = MovieFile(noise);
  BinkSetIO(BinkMemoryOpen);
  BinkMemoryFile source = {bytes.data(), uint32_t(bytes.size())};
  HBINK bink = BinkOpen(reinterpret_cast<const char*>(&source), BINK_OPEN_IO_HOOK | BINK_OPEN_OWN_FRAME_BUFFERS);
  if (!bink) {
    state.SkipWithError(BinkGetError());
    return;
  }
  BINKFRAMEBUFFERS fb;
  BinkGetFrameBuffersInfo(bink, &fb);
  std::vector<std::vector<uint8_t>> planes;
  for (int i = 0; i < fb.mTotalFrames; i++) {
    for (BINKPLANE* p : {&fb.mFrames[i].mYPlane, &fb.mFrames[i].mCrPlane, &fb.mFrames[i].mCbPlane}) {
      bool luma = p == &fb.mFrames[i].mYPlane;
      uint32_t w = luma ? fb.mYABufferWidth : fb.mCrCbBufferWidth, h = luma ? fb.mYABufferHeight : fb.mCrCbBufferHeight;
      planes.emplace_back(size_t(w) * h);
      p->mBuffer = planes.back().data();
      p->mPitch = w;
    }
  }
  BinkRegisterFrameBuffers(bink, &fb);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    if (paced && BinkWait(bink)) {
      state.PauseTiming();
      while (BinkWait(bink)) std::this_thread::sleep_for(kGameFrame);
      state.ResumeTiming();
    }
    BinkDoFrame(bink);
    if (convert) {
      const BINKFRAMEBUFFERS& cur = *bink->mFrameBuffers;
      MovieConvertFrame(cur.mFrames[cur.mFrameNum], int(kWidth), int(kHeight), false, pixels.data(), int(kWidth) * 4);
    }
    BinkNextFrame(bink);
    benchmark::DoNotOptimize(pixels.data());
  }
  if (bink->mReadError) state.SkipWithError(BinkGetError());
  BinkClose(bink);
}

void BM_MovieFrameCard(benchmark::State& state) { MovieFrames(state, false, true); }
void BM_MovieFrameNoise(benchmark::State& state) { MovieFrames(state, true, true); }
void BM_MovieDecodeOnlyNoise(benchmark::State& state) { MovieFrames(state, true, false); }
void BM_MovieFrameNoisePaced(benchmark::State& state) { MovieFrames(state, true, true, true); }

// libavcodec's decoder on the packets themselves: what the kit adds is the frame reading and
// the copy into the frame set.
void BM_LibavcodecDecodeNoise(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MovieFile(true);
  BinkSetIO(BinkMemoryOpen);
  BINKIO io;
  BinkMemoryIO(&io, bytes.data(), uint32_t(bytes.size()), true);
  BinkHeader h;
  const char* error = nullptr;
  if (!BinkReadHeader(io, 0, h, error)) {
    state.SkipWithError(error);
    return;
  }
  std::vector<std::vector<uint8_t>> packets;
  for (uint32_t f = 1; f <= h.mFrames; f++) {
    packets.emplace_back(bytes.begin() + h.FrameOffset(f), bytes.begin() + h.FrameOffset(f) + h.FrameBytes(f));
  }
  BinkVideoDecoder decoder;
  decoder.Open(h.mWidth, h.mHeight, h.mSignature, h.mVideoFlags, error);
  size_t n = 0;
  BinkVideoPicture picture;
  for (auto _ : state) {
    const std::vector<uint8_t>& p = packets[n++ % packets.size()];
    if (!decoder.Decode(p.data(), uint32_t(p.size()), true, picture)) state.SkipWithError("damaged");
    benchmark::DoNotOptimize(picture.mPlanes[0]);
  }
}

void BM_MovieConvertOnly(benchmark::State& state) {
  std::vector<uint8_t> y(size_t(kWidth) * kHeight), cr(size_t(kWidth / 2) * (kHeight / 2)), cb(cr.size());
  std::mt19937 random(3);
  for (std::vector<uint8_t>* p : {&y, &cr, &cb}) {
    for (uint8_t& s : *p) s = uint8_t(random());
  }
  BINKFRAMEPLANESET planes = {};
  planes.mYPlane = {1, y.data(), kWidth};
  planes.mCrPlane = {1, cr.data(), kWidth / 2};
  planes.mCbPlane = {1, cb.data(), kWidth / 2};
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    MovieConvertFrame(planes, int(kWidth), int(kHeight), false, pixels.data(), int(kWidth) * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
}
}  // namespace

BENCHMARK(BM_MovieFrameCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieFrameNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieDecodeOnlyNoise)->Unit(benchmark::kMillisecond);
// Two seconds of the movie (60 frames, from its first, through its loop) at its pace.
BENCHMARK(BM_MovieFrameNoisePaced)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_LibavcodecDecodeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieConvertOnly)->Unit(benchmark::kMillisecond);
