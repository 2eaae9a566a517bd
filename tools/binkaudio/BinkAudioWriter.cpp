// BinkAudioWriter: stems encoded block by block and packed frame by frame behind the header,
// the track table and the frame index.
#include "binkaudio/BinkAudioWriter.h"

#include <algorithm>

#include "binkaudio/BinkAudioEncoder.h"
#include "sdk/bink/Bink.h"

namespace {
// Builds a whole Bink file in memory. Both public writers end in Write, which checks the input,
// codes each stem into packets sorted by frame, encodes the pictures of a movie, and only then
// lays out the file, because the header and index need the finished sizes. Frames are numbered
// from 1 where audio time is worked out and from 0 in the arrays. The size pass and the output
// pass must count the same bytes in the same order, or the index points to the wrong places.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes already in the buffer, little-endian; at + 4 must not pass its end.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

const uint32_t kTrackFlags = 0x1000 | 0x4000;  // the DCT bitstream, 16-bit samples
const uint32_t kVideoFlags = 0x00020000 | 0x00100000;  // grey, alpha

bool Write(const BinkMovieVideo* video, const std::vector<std::vector<int16_t>>& stems, const BinkAudioOptions& o,
           std::vector<uint8_t>& out, std::string& error);

// EncodeFrame only asserts the plane sizes, so they are checked here, before any encoding.
bool VideoWritable(const BinkMovieVideo& v, std::string& error) {
  if (v.mWidth < 1 || v.mWidth > 7680 || v.mHeight < 1 || v.mHeight > 4800) {
    error = "a picture must be 1 to 7680 pixels wide and 1 to 4800 high";
    return false;
  }
  if (v.mFlags & ~kVideoFlags) {
    error = "the only video flags are grey and alpha";
    return false;
  }
  if (v.mFrames.empty() || v.mFrames.size() > 1000000) {
    error = "a movie has 1 to 1000000 frames";
    return false;
  }
  // Chroma halves round up: a 5 × 3 picture needs 15 luma samples and 3 × 2 = 6 in each chroma
  // plane.
  size_t luma = size_t(v.mWidth) * v.mHeight, chroma = size_t((v.mWidth + 1) / 2) * ((v.mHeight + 1) / 2);
  bool gray = v.mFlags & 0x00020000, alpha = v.mFlags & 0x00100000;
  for (const BinkVideoFrame& f : v.mFrames) {
    // Without the alpha flag the alpha plane must be empty. A grey movie's chroma may have any
    // size, since it is not read.
    bool sized = f.mY.size() == luma && f.mA.size() == (alpha ? luma : 0) &&
                 (gray || (f.mCr.size() == chroma && f.mCb.size() == chroma));
    if (!sized) {
      error = "a frame's planes are not the picture's size";
      return false;
    }
  }
  return true;
}
}  // namespace

uint32_t BinkAudioFrames(const BinkAudioOptions& o, int64_t samples) {
  // Counting starts at 1, so no samples at all still give one frame.
  uint32_t frames = 1;
  while (BinkFrameSample(o.mFpsNumerator, o.mFpsDenominator, uint32_t(o.mRate), frames + 1) < samples) frames++;
  return frames;
}

bool BinkAudioWrite(const std::vector<std::vector<int16_t>>& stems, const BinkAudioOptions& o,
                    std::vector<uint8_t>& out, std::string& error) {
  return Write(nullptr, stems, o, out, error);
}

bool BinkMovieWrite(const BinkMovieVideo& video, const std::vector<std::vector<int16_t>>& stems,
                    const BinkAudioOptions& o, std::vector<uint8_t>& out, std::string& error) {
  return Write(&video, stems, o, out, error);
}

namespace {
bool Write(const BinkMovieVideo* video, const std::vector<std::vector<int16_t>>& stems, const BinkAudioOptions& o,
           std::vector<uint8_t>& out, std::string& error) {
  // Cleared before any check, and nothing is appended until the layout is complete, so a refusal
  // leaves the output empty.
  out.clear();
  if (video && !VideoWritable(*video, error)) return false;
  if (stems.size() > size_t(BINK_MAX_TRACKS)) {
    error = "at most 16 stems go in one file";
    return false;
  }
  if (!BinkAudioEncoder::RateSupported(o.mRate)) {
    error = "the rate " + std::to_string(o.mRate) + " Hz cannot be coded";
    return false;
  }
  // The zero test comes first, and 1000ull makes the product 64-bit so that a large denominator
  // cannot wrap it.
  if (o.mFpsDenominator == 0 || o.mFpsNumerator < o.mFpsDenominator || o.mFpsNumerator > 1000ull * o.mFpsDenominator) {
    error = "the frame rate must be 1 to 1000 frames a second";
    return false;
  }
  if (o.mQuality < 0 || o.mQuality > BinkAudioEncoder::kMaxQuality) {
    error = "the quality runs from 0 to 95";
    return false;
  }
  size_t longest = 0;
  for (const std::vector<int16_t>& s : stems) longest = std::max(longest, s.size());
  uint32_t rate = uint32_t(o.mRate);
  // A movie's length comes from its pictures and an audio file's from the longest stem.
  uint32_t frames = video ? uint32_t(video->mFrames.size()) : BinkAudioFrames(o, int64_t(longest));
  auto frameSample = [&](uint32_t n) { return BinkFrameSample(o.mFpsNumerator, o.mFpsDenominator, rate, n); };
  // The sample just after the last frame: every track is coded up to here, whatever its stem's
  // length.
  int64_t total = frameSample(frames + 1);
  if (total > 0x7FFFFFFF) {
    error = "the stems are too long for one file";
    return false;
  }

  // Every track's packets, frame by frame.
  uint32_t tracks = uint32_t(stems.size());
  std::vector<std::vector<std::vector<uint8_t>>> packets(tracks, std::vector<std::vector<uint8_t>>(frames));
  for (uint32_t t = 0; t < tracks; t++) {
    BinkAudioEncoder enc(o.mRate, o.mQuality);
    int n = enc.WindowSamples(), block = enc.BlockSamples();
    // The last block starts before total but reads a full window, so n zeros follow the signal to
    // keep that read in bounds.
    std::vector<int16_t> signal(size_t(total) + size_t(n), 0);
    std::copy_n(stems[t].begin(), std::min(stems[t].size(), size_t(total)), signal.begin());
    uint32_t frame = 1;
    // Windows overlap: each starts one block after the last but reads n samples, so with n = 2048
    // the step is 1920.
    for (int64_t start = 0; start < total; start += block) {
      while (frame < frames && frameSample(frame + 1) <= start) frame++;
      std::vector<uint8_t>& p = packets[t][frame - 1];
      // The first block to land in a frame reserves the word for the decoded size. A frame in
      // which no block starts keeps an empty packet.
      if (p.empty()) Put32(p, 0);
      enc.EncodeBlock(signal.data() + start, p);
      // The decoded size counts the packet's samples up to the source's end: the silence that
      // fills the last frame after it is no part of the audio.
      int64_t packetStart = (frameSample(frame) + block - 1) / block * block;
      // Uses the longest stem, not this one, so all tracks end together. The lower bound gives
      // packets wholly past the end a size of 0.
      int64_t end = std::clamp(int64_t(longest), packetStart, start + block);
      // Rewritten after each block, so the last value stands. With blocks of 1920 and a longest
      // stem of 5000, a packet starting at 0 goes through 3840, 7680 and 10000 bytes.
      Set32(p, 0, uint32_t(2 * (end - packetStart)));
    }
  }

  std::vector<std::vector<uint8_t>> pictures(frames);
  if (video) {
    BinkVideoEncoder enc(video->mWidth, video->mHeight, video->mFlags);
    for (uint32_t f = 0; f < frames; f++) enc.EncodeFrame(video->mFrames[f], pictures[f]);
  }

  // The audio before frame 2, at two bytes a sample.
  uint32_t maxSize = uint32_t(2 * frameSample(2));
  // Eleven header words make 44 bytes, and each track adds three words. Two tracks and 30 frames
  // put the index at 68 and the first frame at 68 + 4 × 31 = 192.
  uint32_t indexAt = 44 + 12 * tracks;
  uint32_t firstFrame = indexAt + 4 * (frames + 1);
  std::vector<uint32_t> offsets;
  uint32_t at = firstFrame, largest = 0;
  for (uint32_t f = 0; f < frames; f++) {
    offsets.push_back(at);
    uint32_t bytes = 0;
    // The 4 is the length word written before each packet.
    for (uint32_t t = 0; t < tracks; t++) bytes += 4 + uint32_t(packets[t][f].size());
    bytes += uint32_t(pictures[f].size());
    bytes = std::max(bytes, 4u);  // a frame is never empty: without tracks, a word of no video
    largest = std::max(largest, bytes);
    at += bytes;
  }
  uint32_t fileSize = at;

  out.reserve(fileSize);
  out.insert(out.end(), {'B', 'I', 'K', 'i'});
  Put32(out, fileSize - 8);
  Put32(out, frames);
  Put32(out, largest);
  Put32(out, frames);
  Put32(out, video ? video->mWidth : 1);  // without video, a picture of one pixel
  Put32(out, video ? video->mHeight : 1);
  Put32(out, o.mFpsNumerator);
  Put32(out, o.mFpsDenominator);
  Put32(out, video ? video->mFlags : 0);
  Put32(out, tracks);
  // The track table is three arrays in turn, not one record per track.
  for (uint32_t t = 0; t < tracks; t++) Put32(out, maxSize);
  // The shift binds before the or: 32000 Hz gives 0x50007D00.
  for (uint32_t t = 0; t < tracks; t++) Put32(out, rate | kTrackFlags << 16);
  for (uint32_t t = 0; t < tracks; t++) Put32(out, t);
  // Header, packets and pictures are whole 32-bit words, so an offset's low bit is free for the
  // flag: 192 is stored as 193.
  for (uint32_t f = 0; f < frames; f++) Put32(out, offsets[f] | 1);  // every frame a key frame
  // The extra index entry marks where the last frame ends.
  Put32(out, fileSize);
  for (uint32_t f = 0; f < frames; f++) {
    for (uint32_t t = 0; t < tracks; t++) {
      Put32(out, uint32_t(packets[t][f].size()));
      out.insert(out.end(), packets[t][f].begin(), packets[t][f].end());
    }
    out.insert(out.end(), pictures[f].begin(), pictures[f].end());
    // This is the word that the minimum of 4 bytes allowed for in the size pass.
    if (tracks == 0 && pictures[f].empty()) Put32(out, 0);
  }
  return true;
}
}  // namespace
