// Bink: the kit's calls: opening through the hook, frames read as they are reached, each open
// track's packets decoded in frame order into its samples.
//
// The invariant. Before a track delivers frame n, the packets of its frames from its start frame
// up to n have been decoded in order, so its samples run from PacketSample(start) to
// PacketSample(n + 1), which covers frame n's audio. Frames are read once each as the kit moves
// through them; moving on decodes what an open track has not asked for yet, so every track keeps
// pace with the current frame whether it is fetched or not. A jump flushes every decoder and
// decodes afresh from the frame holding the block under the new frame's first sample.
//
// Decoding ahead. A track's packets are decoded on the kit's decoding thread (BinkAhead), in
// frame order; a track waits for a packet's samples when it feeds that frame, and acts on the
// result then. Moving on to frame n of a file read for its tracks hands over frame n's packets
// and reads the frames after it ahead for the thread, up to kAheadFrames in all, so that the
// thread is seldom waited for; a failed read ahead is held back, and told when the kit reaches
// that frame, so damage and read errors show where they did before.
#include "sdk/bink/Bink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/HostNotice.h"
#include "sdk/ax/AX.h"
#include "sdk/bink/BinkAhead.h"
#include "sdk/bink/BinkAudio.h"
#include "sdk/bink/BinkContainer.h"
#include "sdk/bink/BinkMovie.h"
#include "sdk/os/OS.h"

// The frames of a track with the decoding thread at most: the frame fed next and those after it.
constexpr uint32_t kAheadFrames = kBinkAheadMost;

struct BinkTrackState {
  BINKTRACK mTrack = {};
  bool mOpen = false;
  BinkAudioDecoder mDecoder;
  uint32_t mNextFrame = 1;  // the next frame whose packet is decoded
  int64_t mStart = 0;       // the sample position of mSamples[0]
  int64_t mEnd = INT64_MAX; // where the audio ends, once a packet has said so
  std::vector<int16_t> mSamples;
  // The frames [mNextFrame, mQueuedEnd) are with the decoding thread, frame f in
  // mJobs[f % kAheadFrames] with its packet's size and its decoded-size word.
  uint32_t mQueuedEnd = 0;
  BinkAudioJob mJobs[kAheadFrames];
  uint32_t mJobBytes[kAheadFrames] = {};
  uint32_t mJobDecoded[kAheadFrames] = {};
};

struct BinkState {
  BinkHeader mHeader;
  void* mRing = nullptr;
  unsigned char* mFrame = nullptr;
  uint32_t mRead = 0;    // the frame whose bytes are in mFrame, 0 for none
  uint32_t mLoaded = 0;  // mRead once its packets are found, 0 for none
  // A read ahead that failed: the frame, and whether it came back short. Until the kit reaches a
  // frame the file's read error is not the handle's.
  uint32_t mHeld = 0;
  bool mHeldShort = false;
  uint32_t mPacketOffset[BINK_MAX_TRACKS] = {};
  uint32_t mPacketBytes[BINK_MAX_TRACKS] = {};
  uint32_t mVideoOffset = 0;  // the loaded frame's video: what follows the tracks' packets
  uint32_t mVideoBytes = 0;
  BinkTrackState mTracks[BINK_MAX_TRACKS];
  BinkMovieState* mMovie = nullptr;  // a movie's video, clock and sound
};

namespace {
BinkAllocFn gAlloc = nullptr;
BinkFreeFn gFree = nullptr;
BinkIOOpen gOpen = nullptr;
BinkSoundSystemOpen gSoundOpen = nullptr;
bool gSoundReady = false;
BinkAllocFn gSoundAlloc = nullptr;
BinkFreeFn gSoundFree = nullptr;
// The tracks the next movie plays; the default is the first.
uint32_t gSoundTracks = 1;
uint32_t gSoundTrackList[BINK_MAX_TRACKS] = {0};
char gError[256] = "";

void* Alloc(unsigned size) { return gAlloc ? gAlloc(size) : std::aligned_alloc(32, (size + 31) / 32 * 32); }
void Free(void* p) {
  if (!p) return;
  if (gFree) gFree(p);
  else std::free(p);
}

void SetError(const char* what) {
  std::snprintf(gError, sizeof(gError), "%s", what);
  HostNotice("Bink: %s", gError);
}

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A damaged frame or a failed read: the handle delivers nothing more.
void DataError(HBINK bink, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void DataError(HBINK bink, const char* fmt, ...) {
  if (bink->mReadError) return;
  bink->mReadError = 1;
  char msg[200];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(msg, sizeof(msg), fmt, args);
  va_end(args);
  SetError(msg);
}

bool ReadFailed(HBINK bink) {
  if (bink->mIO.mReadError && !bink->mReadError && !bink->mState->mHeld) DataError(bink, "a read of the file failed");
  return bink->mReadError != 0;
}

// Reads frame n's bytes into mFrame; false when the read came back short or failed.
bool ReadFrameBytes(HBINK bink, uint32_t n) {
  BinkState& s = *bink->mState;
  s.mRead = s.mLoaded = 0;
  const BinkHeader& h = s.mHeader;
  uint32_t bytes = h.FrameBytes(n);
  uint32_t got = bink->mIO.mReadFrame(&bink->mIO, n - 1, int32_t(h.FrameOffset(n)), s.mFrame, bytes);
  if (got != bytes || bink->mIO.mReadError) return false;
  BinkReverseWords(s.mFrame, bytes);
  s.mRead = n;
  return true;
}

// Finds each track's packet in the frame read; quietly, a damaged frame is only refused.
bool FindPackets(HBINK bink, bool quiet) {
  BinkState& s = *bink->mState;
  const BinkHeader& h = s.mHeader;
  uint32_t n = s.mRead, bytes = h.FrameBytes(n);
  uint32_t at = 0;
  for (uint32_t t = 0; t < h.mNumTracks; t++) {
    uint32_t size = Le32(s.mFrame + at);
    at += 4;
    // A packet is its decoded-size word and at least one whole block, in words.
    if (size > bytes - at || (size != 0 && (size < 8 || size % 4 != 0))) {
      if (!quiet) DataError(bink, "sizes that lie: frame %u gives track %u a packet of %u bytes", n, t, size);
      return false;
    }
    s.mPacketOffset[t] = at;
    s.mPacketBytes[t] = size;
    at += size;
  }
  s.mVideoOffset = at;
  s.mVideoBytes = bytes - at;
  s.mLoaded = n;
  return true;
}

// Reads frame n and finds each track's packet in it.
bool LoadFrame(HBINK bink, uint32_t n) {
  BinkState& s = *bink->mState;
  if (s.mLoaded == n) return true;
  // Reaching any frame ends the hold of a failed read ahead.
  bool heldShort = s.mHeld == n && s.mHeldShort;
  s.mHeld = 0;
  s.mHeldShort = false;
  if (s.mRead != n) {
    if (ReadFailed(bink)) return false;
    if (heldShort || !ReadFrameBytes(bink, n) || ReadFailed(bink)) {
      DataError(bink, "frame %u could not be read", n);
      return false;
    }
  }
  return FindPackets(bink, false);
}

// Readies frame n's packet of the track for the decoding thread (its queue ends at n); the job
// to hand over, null for an empty packet.
BinkAheadJob* Queue(HBINK bink, BinkTrackState& track, uint32_t n) {
  BinkState& s = *bink->mState;
  uint32_t t = track.mTrack.mIndex, slot = n % kAheadFrames, bytes = s.mPacketBytes[t];
  BinkAudioLayout layout(s.mHeader, track.mTrack.mSampleRate);
  const unsigned char* packet = s.mFrame + s.mPacketOffset[t];
  BinkAudioJob& job = track.mJobs[slot];
  job.mOwner = job.mDecoder = &track.mDecoder;
  job.mPacket.assign(packet, packet + bytes);
  job.mMaxBlocks = layout.Blocks(n);
  // Room for every block the decoder appends, so that the thread allocates nothing.
  job.mSamples.reserve(size_t(std::max(job.mMaxBlocks, 0)) * size_t(layout.BlockSamples()));
  track.mJobBytes[slot] = bytes;
  track.mJobDecoded[slot] = bytes != 0 ? Le32(packet) : 0;
  track.mQueuedEnd = n + 1;
  return bytes != 0 ? &job : nullptr;
}

// The jobs of the frames read ahead, handed over together when it goes.
struct JobBatch {
  BinkAheadJob* mJobs[kAheadFrames * BINK_MAX_TRACKS];
  int mCount = 0;
  ~JobBatch() { BinkAheadQueue(mJobs, mCount); }
  void Add(BinkAheadJob* job) {
    if (job) mJobs[mCount++] = job;
  }
};

// Waits for the track's packets with the decoding thread and forgets them.
void Drain(BinkTrackState& track) {
  for (BinkAudioJob& job : track.mJobs) BinkAheadWait(&job);
  track.mQueuedEnd = 0;
}

// Decodes frame n's packet of the track (n is the track's next frame).
bool Feed(HBINK bink, BinkTrackState& track, uint32_t n) {
  if (track.mQueuedEnd <= n) {
    if (!LoadFrame(bink, n)) return false;
    // Nothing of the track is with the thread: the packet wanted now is decoded here.
    if (BinkAheadJob* job = Queue(bink, track, n)) BinkAheadDecodeHere(job);
  }
  BinkState& s = *bink->mState;
  uint32_t t = track.mTrack.mIndex, slot = n % kAheadFrames;
  BinkAudioLayout layout(s.mHeader, track.mTrack.mSampleRate);
  int want = layout.Blocks(n);
  uint32_t bytes = track.mJobBytes[slot];
  int blocks = 0;
  if (bytes != 0) {
    BinkAudioJob& job = track.mJobs[slot];
    BinkAheadWait(&job);
    blocks = job.mBlocks;
    track.mSamples.insert(track.mSamples.end(), job.mSamples.begin(), job.mSamples.end());
    if (blocks < 0) {
      DataError(bink, "frame %u: track %u's audio is damaged", n, t);
      return false;
    }
  }
  if (blocks != want) {
    DataError(bink, "frame %u: track %u holds %s%d blocks of audio where its frame has %d", n, t,
              blocks > want ? "more than " : "", blocks > want ? want : blocks, want);
    return false;
  }
  if (bytes != 0) {
    // The decoded size counts the packet's samples up to the end of the audio: all its blocks
    // hold before the end, fewer in the packet where the audio ends, none after it (the silence
    // that fills the last frame).
    uint64_t decoded = track.mJobDecoded[slot] / 2, block = uint64_t(layout.BlockSamples());
    uint64_t full = uint64_t(blocks) * block;
    int64_t at = layout.PacketSample(n);
    bool lies = decoded > full || (track.mEnd != INT64_MAX && decoded != 0 && at + int64_t(decoded) > track.mEnd);
    if (lies) {
      DataError(bink, "sizes that lie: frame %u: track %u's packet says %llu samples for %d blocks", n, t,
                (unsigned long long)decoded, blocks);
      return false;
    }
    if (decoded < full) track.mEnd = std::min(track.mEnd, at + int64_t(decoded));
  }
  track.mNextFrame = n + 1;
  return true;
}

bool FeedThrough(HBINK bink, BinkTrackState& track, uint32_t n) {
  while (track.mNextFrame <= n) {
    if (!Feed(bink, track, track.mNextFrame)) return false;
  }
  return true;
}

// Every open track decoded through frame n, frame by frame, so that each frame is read once.
void FeedAll(HBINK bink, uint32_t n) {
  BinkTrackState* tracks = bink->mState->mTracks;
  while (!bink->mReadError) {
    uint32_t f = UINT32_MAX;
    for (int t = 0; t < BINK_MAX_TRACKS; t++) {
      if (tracks[t].mOpen && tracks[t].mNextFrame < f) f = tracks[t].mNextFrame;
    }
    if (f > n) return;
    for (int t = 0; t < BINK_MAX_TRACKS; t++) {
      if (tracks[t].mOpen && tracks[t].mNextFrame == f && !Feed(bink, tracks[t], f)) return;
    }
  }
}

// Frame n read and its packets found before the kit reaches it. A frame that cannot be read, or
// whose sizes lie, is left for the kit to find when it gets there.
bool ReadAhead(HBINK bink, uint32_t n) {
  BinkState& s = *bink->mState;
  if (s.mLoaded == n) return true;
  if (n > bink->mFrames || s.mHeld || bink->mIO.mReadError || bink->mIO.mSuspended) return false;
  // A damaged frame read already is not read again each frame until the kit reaches it.
  if (s.mRead != n && !ReadFrameBytes(bink, n)) {
    s.mHeld = n;
    s.mHeldShort = !bink->mIO.mReadError;
    return false;
  }
  return FindPackets(bink, true);
}

// At frame n of a file read for its tracks, with every open track fed up to it: frame n's packets
// go to the decoding thread, and the frames after it are read for it ahead of time, while every
// open track's queue ends at the same frame.
void DecodeAhead(HBINK bink, uint32_t n) {
  BinkState& s = *bink->mState;
  if (s.mMovie || bink->mReadError || bink->mIO.mSuspended) return;
  bool any = false;
  for (BinkTrackState& track : s.mTracks) {
    if (!track.mOpen) continue;
    if (track.mNextFrame != n) return;
    any = true;
  }
  if (!any) return;
  JobBatch batch;
  for (BinkTrackState& track : s.mTracks) {
    if (!track.mOpen || track.mQueuedEnd > n) continue;
    if (!LoadFrame(bink, n)) break;
    batch.Add(Queue(bink, track, n));
  }
  if (bink->mReadError) return;
  uint32_t next = 0;
  for (BinkTrackState& track : s.mTracks) {
    if (!track.mOpen) continue;
    if (next == 0) next = track.mQueuedEnd;
    if (track.mQueuedEnd != next) return;
  }
  for (; next < n + kAheadFrames; next++) {
    if (!ReadAhead(bink, next)) return;
    for (BinkTrackState& track : s.mTracks) {
      if (track.mOpen) batch.Add(Queue(bink, track, next));
    }
  }
}

// Drops the samples before `sample`.
void Trim(BinkTrackState& track, int64_t sample) {
  int64_t drop = sample - track.mStart;
  if (drop <= 0) return;
  if (drop > int64_t(track.mSamples.size())) drop = int64_t(track.mSamples.size());
  track.mSamples.erase(track.mSamples.begin(), track.mSamples.begin() + drop);
  track.mStart += drop;
}

// Sets the track to decode afresh for the audio of frame n.
void Restart(HBINK bink, BinkTrackState& track, uint32_t n) {
  BinkAudioLayout layout(bink->mState->mHeader, track.mTrack.mSampleRate);
  uint32_t start = layout.StartFrame(n);
  Drain(track);
  track.mDecoder.Flush();
  track.mSamples.clear();
  track.mNextFrame = start;
  track.mStart = layout.PacketSample(start);
}

// To frame n, the open tracks set to decode afresh for it.
void Reposition(HBINK bink, uint32_t n) {
  bink->mFrameNum = n;
  for (BinkTrackState& track : bink->mState->mTracks) {
    if (track.mOpen) Restart(bink, track, n);
  }
  FeedAll(bink, n - 1);
}

void FreeHandle(HBINK bink) {
  if (!bink) return;
  if (BinkState* s = bink->mState) {
    Free(s->mRing);
    Free(s->mFrame);
    delete s;
  }
  Free(bink);
}
}  // namespace

void BinkSetMemory(BinkAllocFn alloc, BinkFreeFn free) {
  gAlloc = alloc;
  gFree = free;
}

void BinkSetIO(BinkIOOpen open) { gOpen = open; }

bool BinkSetSoundSystem(BinkSoundSystemOpen open, BinkAllocFn alloc, BinkFreeFn free) {
  gSoundOpen = open;
  gSoundAlloc = alloc;
  gSoundFree = free;
  gSoundReady = open && open(alloc, free);
  return gSoundReady;
}

bool BinkOpenAX(BinkAllocFn alloc, BinkFreeFn free) { return AXIsInit(); }

void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks) {
  gSoundTracks = std::min<uint32_t>(count, BINK_MAX_TRACKS);
  for (uint32_t i = 0; i < gSoundTracks; i++) gSoundTrackList[i] = tracks[i];
}

const char* BinkGetError() { return gError; }

HBINK BinkOpen(const char* name, uint32_t flags) {
  if (!gOpen && !(flags & BINK_OPEN_FROM_MEMORY)) {
    SetError("no file reader is installed");
    return nullptr;
  }
  // The choice of sound tracks is this open's.
  uint32_t soundTracks[BINK_MAX_TRACKS];
  uint32_t soundCount = gSoundTracks;
  std::copy_n(gSoundTrackList, soundCount, soundTracks);
  gSoundTracks = 1;
  gSoundTrackList[0] = 0;
  HBINK bink = static_cast<HBINK>(Alloc(sizeof(BINK)));
  std::memset(bink, 0, sizeof(BINK));
  bink->mOpenFlags = flags;
  bink->mVideoOn = 1;
  BINKIO& io = bink->mIO;
  bool opened = (flags & BINK_OPEN_FROM_MEMORY) ? BinkMemoryImageOpen(&io, name) : gOpen(&io, name, flags);
  if (!opened) {
    char msg[200];
    if (flags & BINK_OPEN_FROM_MEMORY) std::snprintf(msg, sizeof(msg), "the file in memory is not a Bink file");
    else std::snprintf(msg, sizeof(msg), "%s cannot be opened", (flags & BINK_OPEN_FILE_HANDLE) ? "the file" : name);
    SetError(msg);
    Free(bink);
    return nullptr;
  }
  bink->mState = new BinkState;
  BinkState& s = *bink->mState;
  BinkHeader& h = s.mHeader;
  const char* error = nullptr;
  if (!BinkReadHeader(io, flags, h, error)) {
    SetError(error);
    io.mClose(&io);
    FreeHandle(bink);
    return nullptr;
  }
  uint32_t frameBytes = h.mLargestFrame;
  s.mFrame = static_cast<unsigned char*>(Alloc(frameBytes ? frameBytes : 4));
  // Room for two of the largest frames, so reading ahead runs a frame in front.
  uint32_t want = uint32_t(std::min<uint64_t>(2ull * frameBytes, h.mFileSize));
  uint32_t size = io.mGetBufferSize(&io, want);
  s.mRing = Alloc(size);
  if (!s.mFrame || !s.mRing) {
    SetError("no memory for the file's frames");
    io.mClose(&io);
    FreeHandle(bink);
    return nullptr;
  }
  io.mSetInfo(&io, s.mRing, size, h.mFileSize, want);

  bink->mWidth = h.mWidth;
  bink->mHeight = h.mHeight;
  bink->mFrames = h.mFrames;
  bink->mFrameNum = 1;
  bink->mFpsNumerator = h.mFpsNumerator;
  bink->mFpsDenominator = h.mFpsDenominator;
  bink->mNumTracks = h.mNumTracks;
  if (!(flags & BINK_OPEN_TRACK_AUDIO)) {
    bink->mOpenFlags |= h.mVideoFlags & (BINK_VIDEO_GRAY | BINK_VIDEO_ALPHA);
    if (!BinkMovieOpen(bink, soundTracks, soundCount, error)) {
      SetError(error);
      BinkClose(bink);
      return nullptr;
    }
  }
  return bink;
}

void BinkClose(HBINK bink) {
  if (!bink) return;
  BinkMovieClose(bink);
  for (BinkTrackState& t : bink->mState->mTracks) {
    Drain(t);
    t.mDecoder.Close();
  }
  bink->mIO.mClose(&bink->mIO);
  FreeHandle(bink);
}

void BinkSetVideoOnOff(HBINK bink, int32_t on) {
  if (bink) bink->mVideoOn = on ? 1 : 0;
}

HBINKTRACK BinkOpenTrack(HBINK bink, uint32_t index) {
  if (!bink || index >= bink->mNumTracks) {
    SetError("no such audio track");
    return nullptr;
  }
  BinkTrackState& track = bink->mState->mTracks[index];
  if (track.mOpen) return &track.mTrack;
  const BinkTrackInfo& info = bink->mState->mHeader.mTracks[index];
  if (info.mFlags & BINK_TRACK_STEREO) {
    SetError("the track is stereo; tracks are delivered mono");
    return nullptr;
  }
  if (!(info.mFlags & BINK_TRACK_DCT)) {
    SetError("the track is in the older transform, which the kit does not decode");
    return nullptr;
  }
  const char* error = nullptr;
  if (!track.mDecoder.Open(int(info.mRate), bink->mState->mHeader.mSignature, error)) {
    SetError(error);
    return nullptr;
  }
  track.mTrack.mSampleRate = info.mRate;
  track.mTrack.mBits = 16;
  track.mTrack.mChannels = 1;
  track.mTrack.mMaxSize = info.mMaxSize;
  track.mTrack.mBink = bink;
  track.mTrack.mIndex = index;
  track.mEnd = INT64_MAX;
  track.mOpen = true;
  Restart(bink, track, bink->mFrameNum);
  return &track.mTrack;
}

void BinkCloseTrack(HBINKTRACK handle) {
  if (!handle) return;
  BinkTrackState& track = handle->mBink->mState->mTracks[handle->mIndex];
  Drain(track);
  track.mDecoder.Close();
  track.mSamples.clear();
  track.mOpen = false;
}

uint32_t BinkGetTrackData(HBINKTRACK handle, void* dest) {
  if (!handle) return 0;
  HBINK bink = handle->mBink;
  BinkTrackState& track = bink->mState->mTracks[handle->mIndex];
  uint32_t n = bink->mFrameNum;
  if (!track.mOpen || !FeedThrough(bink, track, n)) return 0;
  BinkAudioLayout layout(bink->mState->mHeader, handle->mSampleRate);
  int64_t first = layout.FrameSample(n) - track.mStart;
  // Nothing past the end of the audio: the last frame gives the samples up to it.
  int64_t count = std::max<int64_t>(std::min(layout.FrameSample(n + 1), track.mEnd) - layout.FrameSample(n), 0);
  // The layout puts every sample of the frame in place; a track that breaks it was refused.
  if (first < 0 || first + count > int64_t(track.mSamples.size()) || 2 * count > handle->mMaxSize) {
    DataError(bink, "frame %u: track %u's audio is out of place", n, handle->mIndex);
    return 0;
  }
  std::memcpy(dest, track.mSamples.data() + first, size_t(count) * 2);
  return uint32_t(count * 2);
}

void BinkNextFrame(HBINK bink) {
  if (!bink) return;
  uint32_t n = bink->mFrameNum;
  if (n < bink->mFrames) {
    FeedAll(bink, n);
    for (BinkTrackState& track : bink->mState->mTracks) {
      if (track.mOpen) Trim(track, BinkAudioLayout(bink->mState->mHeader, track.mTrack.mSampleRate).FrameSample(n + 1));
    }
    bink->mFrameNum = n + 1;
    DecodeAhead(bink, n + 1);
    BinkMovieAdvanced(bink, false);
  } else if (bink->mState->mMovie) {
    Reposition(bink, 1);
    BinkMovieAdvanced(bink, true);
  }
  bink->mIO.mIdle(&bink->mIO);
  ReadFailed(bink);
}

void BinkGoto(HBINK bink, uint32_t frame, int32_t flags) {
  if (!bink) return;
  if (frame < 1) frame = 1;
  if (frame > bink->mFrames) frame = bink->mFrames;
  Reposition(bink, frame);
  BinkMovieJumped(bink);
}

uint32_t BinkControlBackgroundIO(HBINK bink, uint32_t flags) {
  if (!bink) return 0;
  uint32_t suspended = bink->mIO.mBGControl(&bink->mIO, flags);
  ReadFailed(bink);
  return suspended;
}

uint32_t BinkTimerRead() { return uint32_t(OSTicksToMilliseconds(OSGetTime())); }

// The movie side's view of the handle.
BinkMovieState*& BinkMovieOf(HBINK bink) { return bink->mState->mMovie; }

const BinkHeader& BinkFileHeader(HBINK bink) { return bink->mState->mHeader; }

bool BinkFrameVideo(HBINK bink, uint32_t n, const unsigned char*& video, uint32_t& bytes) {
  if (!LoadFrame(bink, n)) return false;
  video = bink->mState->mFrame + bink->mState->mVideoOffset;
  bytes = bink->mState->mVideoBytes;
  return true;
}

bool BinkFrameVideoAhead(HBINK bink, uint32_t n, const unsigned char*& video, uint32_t& bytes) {
  if (bink->mReadError || !ReadAhead(bink, n)) return false;
  video = bink->mState->mFrame + bink->mState->mVideoOffset;
  bytes = bink->mState->mVideoBytes;
  return true;
}

void BinkFail(HBINK bink, const char* what) { DataError(bink, "%s", what); }

void* BinkKitAlloc(unsigned size) { return Alloc(size); }
void BinkKitFree(void* p) { Free(p); }

bool BinkSoundSystem(BinkAllocFn& alloc, BinkFreeFn& free) {
  alloc = gSoundAlloc;
  free = gSoundFree;
  return gSoundReady;
}
