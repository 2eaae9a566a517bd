// BinkAudioCheck: the memory hook, the decode of a whole file and the signal-to-noise measure.
#include "binkaudio/BinkAudioCheck.h"

#include <cmath>
#include <cstring>

namespace {
struct MemoryState {
  const uint8_t* mData;
  uint32_t mSize;
  uint32_t mPosition;
};
static_assert(sizeof(MemoryState) <= sizeof(BINKIO::mPrivate));

MemoryState& State(BINKIO* io) { return *reinterpret_cast<MemoryState*>(io->mPrivate); }

uint32_t Deliver(BINKIO* io, uint32_t offset, void* dest, uint32_t bytes) {
  MemoryState& s = State(io);
  if (io->mReadError || offset > s.mSize || bytes > s.mSize - offset) {
    io->mReadError = 1;
    return 0;
  }
  std::memcpy(dest, s.mData + offset, bytes);
  BinkReverseWords(dest, bytes);
  s.mPosition = offset + bytes;
  io->mBytesRead += bytes;
  return bytes;
}

uint32_t ReadHeader(BINKIO* io, int32_t, void* dest, uint32_t bytes) { return Deliver(io, State(io).mPosition, dest, bytes); }
uint32_t ReadFrame(BINKIO* io, uint32_t, int32_t offset, void* dest, uint32_t bytes) {
  return offset < 0 ? (io->mReadError = 1, 0u) : Deliver(io, uint32_t(offset), dest, bytes);
}
uint32_t GetBufferSize(BINKIO*, uint32_t) { return 4; }
void SetInfo(BINKIO*, void*, uint32_t, uint32_t, uint32_t) {}
uint32_t Idle(BINKIO*) { return 0; }
void Close(BINKIO*) {}
uint32_t BGControl(BINKIO* io, uint32_t flags) {
  if (flags & BINK_BG_SUSPEND) io->mSuspended = 1;
  else if (flags & BINK_BG_RESUME) io->mSuspended = 0;
  return io->mSuspended;
}
}  // namespace

bool BinkMemoryOpen(BINKIO* io, const char* name, uint32_t flags) {
  const BinkMemoryFile* file = reinterpret_cast<const BinkMemoryFile*>(name);
  std::memset(io, 0, sizeof(*io));
  State(io) = {file->mData, file->mSize, 0};
  io->mReadHeader = ReadHeader;
  io->mReadFrame = ReadFrame;
  io->mGetBufferSize = GetBufferSize;
  io->mSetInfo = SetInfo;
  io->mIdle = Idle;
  io->mClose = Close;
  io->mBGControl = BGControl;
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
    if (!h) break;
    handles.push_back(h);
  }
  bool ok = handles.size() == bink->mNumTracks;
  tracks.resize(handles.size());
  uint32_t frames = maxFrames && maxFrames < bink->mFrames ? maxFrames : bink->mFrames;
  std::vector<int16_t> buffer;
  for (uint32_t f = 1; ok && f <= frames; f++) {
    for (size_t t = 0; t < handles.size(); t++) {
      buffer.resize(handles[t]->mMaxSize / 2);
      uint32_t bytes = BinkGetTrackData(handles[t], buffer.data());
      tracks[t].insert(tracks[t].end(), buffer.begin(), buffer.begin() + bytes / 2);
    }
    ok = !bink->mReadError;
    BinkNextFrame(bink);
  }
  if (!ok) error = BinkGetError();
  for (HBINKTRACK h : handles) BinkCloseTrack(h);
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
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}
