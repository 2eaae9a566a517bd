// BinkAudioCheck: the memory hook, the decode of a whole file and the signal-to-noise measure.
#include "binkaudio/BinkAudioCheck.h"

#include <cmath>
#include <cstring>

// Decodes a Bink file held in memory into samples per track or into pictures, and measures how far
// decoded audio strays from its source. Both decoders install this hook and pass the address of a
// BinkMemoryFile where BinkOpen expects a name, so the hook must not be given a real path. That
// struct only points at the caller's bytes, and both stay alive until the movie is closed.
bool BinkMemoryOpen(BINKIO* io, const char* name, uint32_t flags) {
  const BinkMemoryFile* file = reinterpret_cast<const BinkMemoryFile*>(name);
  BinkMemoryIO(io, file->mData, file->mSize, true);
  return true;
}

bool BinkAudioDecode(const std::vector<uint8_t>& file, std::vector<std::vector<int16_t>>& tracks, std::string& error,
                     uint32_t maxFrames) {
  tracks.clear();
  BinkSetIO(BinkMemoryOpen);
  BinkMemoryFile source = {file.data(), uint32_t(file.size())};
  HBINK bink = BinkOpen(reinterpret_cast<const char*>(&source), BINK_OPEN_TRACK_AUDIO | BINK_OPEN_IO_HOOK);
  if (!bink) {
    error = BinkGetError();
    return false;
  }
  std::vector<HBINKTRACK> handles;
  for (uint32_t t = 0; t < bink->mNumTracks; t++) {
    HBINKTRACK h = BinkOpenTrack(bink, t);
    // Stopping early leaves fewer handles than tracks, which makes ok false below; the tracks
    // already opened are still closed.
    if (!h) break;
    handles.push_back(h);
  }
  bool ok = handles.size() == bink->mNumTracks;
  tracks.resize(handles.size());
  // With 300 frames in the file, a maxFrames of 10 gives 10, while 0 or 500 gives 300.
  uint32_t frames = maxFrames && maxFrames < bink->mFrames ? maxFrames : bink->mFrames;
  std::vector<int16_t> buffer;
  for (uint32_t f = 1; ok && f <= frames; f++) {
    for (size_t t = 0; t < handles.size(); t++) {
      // Sizes from the kit are in bytes and samples take two, so 4096 bytes are 2048 samples.
      buffer.resize(handles[t]->mMaxSize / 2);
      uint32_t bytes = BinkGetTrackData(handles[t], buffer.data());
      tracks[t].insert(tracks[t].end(), buffer.begin(), buffer.begin() + bytes / 2);
    }
    ok = !bink->mReadError;
    BinkNextFrame(bink);
  }
  // The reason is fetched before the closing calls, which might replace it.
  if (!ok) error = BinkGetError();
  for (HBINKTRACK h : handles) BinkCloseTrack(h);
  BinkClose(bink);
  return ok;
}

bool BinkMovieDecode(const std::vector<uint8_t>& file, std::vector<BinkVideoFrame>& pictures, std::string& error) {
  pictures.clear();
  BinkSetIO(BinkMemoryOpen);
  BinkMemoryFile source = {file.data(), uint32_t(file.size())};
  BinkSetSoundTrack(0, nullptr);
  HBINK bink = BinkOpen(reinterpret_cast<const char*>(&source), BINK_OPEN_IO_HOOK | BINK_OPEN_OWN_FRAME_BUFFERS);
  if (!bink) {
    error = BinkGetError();
    return false;
  }
  BINKFRAMEBUFFERS fb;
  BinkGetFrameBuffersInfo(bink, &fb);
  uint32_t w = fb.mYABufferWidth, h = fb.mYABufferHeight, cw = fb.mCrCbBufferWidth, ch = fb.mCrCbBufferHeight;
  // The kit decodes straight into these planes, so the vectors must not be resized once their
  // pointers are handed over.
  std::vector<BinkVideoFrame> sets(size_t(fb.mTotalFrames));
  for (int i = 0; i < fb.mTotalFrames; i++) {
    BinkVideoFrame& f = sets[size_t(i)];
    BINKFRAMEPLANESET& p = fb.mFrames[i];
    f.mY.resize(size_t(w) * h);
    f.mCr.resize(size_t(cw) * ch);
    f.mCb.resize(size_t(cw) * ch);
    p.mYPlane = {1, f.mY.data(), w};
    p.mCrPlane = {1, f.mCr.data(), cw};
    p.mCbPlane = {1, f.mCb.data(), cw};
    if (p.mAPlane.mAllocate) {
      f.mA.resize(size_t(w) * h);
      p.mAPlane = {1, f.mA.data(), w};
    }
  }
  BinkRegisterFrameBuffers(bink, &fb);
  bool ok = bink->mFrameBuffers != nullptr;
  for (uint32_t n = 1; ok && n <= bink->mFrames; n++) {
    BinkDoFrame(bink);
    ok = !bink->mReadError;
    // Copies the buffer just decoded, because later frames reuse it.
    if (ok) pictures.push_back(sets[bink->mFrameBuffers->mFrameNum]);
    if (n < bink->mFrames) BinkNextFrame(bink);
  }
  if (!ok) error = BinkGetError();
  BinkClose(bink);
  return ok;
}

double BinkAudioSnr(const int16_t* source, const int16_t* decoded, size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count; i++) {
    double d = double(decoded[i]) - source[i];
    signal += double(source[i]) * source[i];
    noise += d * d;
  }
  // An exact copy, or a count of 0, would otherwise divide by zero. A signal of 1000000 against
  // noise of 100 gives 40 dB.
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}
