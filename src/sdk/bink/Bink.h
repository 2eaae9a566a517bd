// Bink: the video kit on the host. It reads Bink files through the file-reading hook the engine
// installs (BinkSetIO), or from a copy in memory, and decodes their audio tracks into 16-bit mono
// samples, one frame of one track at a time. A movie (a handle opened without
// BINK_OPEN_TRACK_AUDIO) also has its video decoded into the frame buffers its caller registers,
// paced by the kit's clock, and plays its sound itself through the console's voices.
//
// The audio of a frame. Frame 1 carries the first 0.75 s of audio and its own frame's worth;
// frame n >= 2 carries the audio from (n - 1) / fps + 0.75 s of the file. BinkGetTrackData thus
// gives frame n the samples [BinkFrameSample(n), BinkFrameSample(n + 1)) of the track.
#pragma once

#include <cstdint>

// BinkOpen's flags.
enum : uint32_t {
  BINK_OPEN_OWN_FRAME_BUFFERS = 0x00000400,  // the caller gives the video frame buffers (the only way here)
  BINK_OPEN_TRACK_AUDIO = 0x00004000,        // the caller reads the tracks (BinkOpenTrack): all must be mono
  BINK_OPEN_FILE_HANDLE = 0x00800000,        // the name is an open file the hook reads (the hook's choice)
  BINK_OPEN_IO_HOOK = 0x02000000,            // read through the installed hook
  // The name is the whole file in memory, in the kit's word order (every 4-byte word reversed):
  // the memory must hold all of the file its header describes.
  BINK_OPEN_FROM_MEMORY = 0x04000000,
};

// The video flags of the file's header that the kit reads; a movie's handle shows them among
// its open flags.
enum : uint32_t {
  BINK_VIDEO_GRAY = 0x00020000,   // luma only: the chroma planes are not coded
  BINK_VIDEO_ALPHA = 0x00100000,  // an alpha plane is coded before the others
};

// BinkGoto's flag: the frame is wanted for its audio, without the video frames before it.
constexpr int32_t BINK_GOTO_QUICK = 1;

// BinkControlBackgroundIO's flags (and the hook's background-control callback's).
enum : uint32_t {
  BINK_BG_SUSPEND = 1,
  BINK_BG_RESUME = 2,
  BINK_BG_WAIT = 0x80000000u,  // with suspend: return once no read is in flight
};

constexpr int BINK_MAX_TRACKS = 16;

typedef void* (*BinkAllocFn)(unsigned size);
typedef void (*BinkFreeFn)(void* p);

// The file-reading hook. The kit asks the opener to fill the record's callbacks; it reads the
// header with ReadHeader (in order from the start of the file) and frames with ReadFrame (at
// their offsets), hands over a read buffer of at least what GetBufferSize answers with SetInfo,
// lets background reads progress with Idle and closes with Close.
//
// Word order: every callback delivers its data as the console's kit takes it, each 4-byte word
// of the delivered bytes (counted from the start of the delivery) byte-reversed. The kit reverses
// them back, so headers are read in whole words and frames start and end on 4-byte offsets.
struct BINKIO;
typedef uint32_t (*BinkIOReadHeader)(BINKIO* io, int32_t n, void* dest, uint32_t bytes);
typedef uint32_t (*BinkIOReadFrame)(BINKIO* io, uint32_t n, int32_t offset, void* dest, uint32_t bytes);
typedef uint32_t (*BinkIOGetBufferSize)(BINKIO* io, uint32_t size);
// fileSize: what the header says; readAhead: the bytes the kit would like buffered.
typedef void (*BinkIOSetInfo)(BINKIO* io, void* buffer, uint32_t size, uint32_t fileSize, uint32_t readAhead);
typedef uint32_t (*BinkIOIdle)(BINKIO* io);
typedef void (*BinkIOClose)(BINKIO* io);
typedef uint32_t (*BinkIOBGControl)(BINKIO* io, uint32_t flags);

struct BINKIO {
  BinkIOReadHeader mReadHeader;
  BinkIOReadFrame mReadFrame;
  BinkIOGetBufferSize mGetBufferSize;
  BinkIOSetInfo mSetInfo;
  BinkIOIdle mIdle;
  BinkIOClose mClose;
  BinkIOBGControl mBGControl;
  // Kept by the hook, read by the kit.
  uint32_t mReadError;       // non-zero after a short or failed read: the kit delivers nothing more
  uint32_t mBytesRead;       // bytes read from the file so far
  uint32_t mBufferedBytes;   // read ahead and not yet delivered
  uint32_t mBufHighWater;    // the most ever buffered
  uint32_t mCurBufSize;      // what the buffer holds or may still take
  uint32_t mSuspended;       // background reads held back (BINK_BG_SUSPEND)
  uint32_t mForegroundTime;  // ms spent inside header and frame reads
  uint32_t mBackgroundTime;  // ms the background reads took, from start to completion
  uint32_t mReadAhead;       // SetInfo's readAhead, kept for the hook
  // The hook's own state.
  alignas(8) unsigned char mPrivate[128];
};
typedef bool (*BinkIOOpen)(BINKIO* io, const char* name, uint32_t flags);

// Reverses the bytes of every whole 4-byte word: from the file's order to the kit's and back.
void BinkReverseWords(void* data, uint32_t bytes);

// Host only: the record filled with a file-reading hook over `size` bytes in memory. With
// fileOrder the bytes are the file's own and each delivery is turned to the kit's word order;
// without, they are in the kit's order already (a file in memory that the engine reversed).
void BinkMemoryIO(BINKIO* io, const void* data, uint32_t size, bool fileOrder);

// The handle. The first words keep their offsets (width 0, height 4, frames 8, current frame 12,
// read error 28, open flags 32): callers read them as words of the record.
struct BINK {
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mFrames;
  uint32_t mFrameNum;  // the current frame, from 1
  uint32_t mFpsNumerator;
  uint32_t mFpsDenominator;
  uint32_t mNumTracks;
  uint32_t mReadError;  // a read failed or the data is damaged: tracks deliver nothing more
  uint32_t mOpenFlags;  // BinkOpen's flags, with the file's video flags (BINK_VIDEO_GRAY, BINK_VIDEO_ALPHA)
  uint32_t mVideoOn;
  BINKIO mIO;
  struct BinkState* mState;
  struct BINKFRAMEBUFFERS* mFrameBuffers;  // a movie's registered frame buffers, null before
};
typedef BINK* HBINK;

static_assert(__builtin_offsetof(BINK, mFrameNum) == 12 && __builtin_offsetof(BINK, mReadError) == 28 &&
              __builtin_offsetof(BINK, mOpenFlags) == 32);

// One audio track opened for reading.
struct BINKTRACK {
  uint32_t mSampleRate;
  uint32_t mBits;      // 16
  uint32_t mChannels;  // 1
  uint32_t mMaxSize;   // the most bytes BinkGetTrackData writes for one frame
  HBINK mBink;
  uint32_t mIndex;
};
typedef BINKTRACK* HBINKTRACK;

// The kit's memory: the handle and its buffers. Without hooks, the host's allocator.
void BinkSetMemory(BinkAllocFn alloc, BinkFreeFn free);
void BinkSetIO(BinkIOOpen open);

// The kit's own sound output, for files whose tracks the kit plays itself (movies). It is
// opened with the memory hooks it is to use; true when it can play.
typedef bool (*BinkSoundSystemOpen)(BinkAllocFn alloc, BinkFreeFn free);
bool BinkSetSoundSystem(BinkSoundSystemOpen open, BinkAllocFn alloc, BinkFreeFn free);
// The console's voices as that output: a movie's tracks play on voices of their own (sdk/ax).
// False while the voices are not started.
bool BinkOpenAX(BinkAllocFn alloc, BinkFreeFn free);
// The tracks the kit's own output plays for the next BinkOpen of a movie (at most
// BINK_MAX_TRACKS); 0 tracks: none. That open takes the choice and puts back the default, the
// first track.
void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks);

// Null on failure, with the reason in BinkGetError and a host notice.
HBINK BinkOpen(const char* name, uint32_t flags);
// Close the handle's tracks first.
void BinkClose(HBINK bink);
const char* BinkGetError();
void BinkSetVideoOnOff(HBINK bink, int32_t on);

// Null for a track the kit cannot deliver (with the reason in BinkGetError).
HBINKTRACK BinkOpenTrack(HBINK bink, uint32_t index);
void BinkCloseTrack(HBINKTRACK track);
// The current frame's samples of the track into dest (at least mMaxSize bytes); returns the
// byte count, 0 after a read error.
uint32_t BinkGetTrackData(HBINKTRACK track, void* dest);
// To the next frame; the last frame stays the current one, except for a movie, which goes on
// from its first frame.
void BinkNextFrame(HBINK bink);
// To frame (from 1, held to the file's frames); the next track data is that frame's.
void BinkGoto(HBINK bink, uint32_t frame, int32_t flags);
uint32_t BinkControlBackgroundIO(HBINK bink, uint32_t flags);

// The kit's clock in milliseconds (the OS time base, so tests' manual clock drives it).
uint32_t BinkTimerRead();

// Where frame n's audio starts, in samples at `rate`, for a file of fpsNumerator / fpsDenominator
// frames a second; n from 1, up to the frame count + 1 (the end of the audio).
int64_t BinkFrameSample(uint32_t fpsNumerator, uint32_t fpsDenominator, uint32_t rate, uint32_t n);

// Movies.
//
// The frame buffers. The kit decodes a movie's frames into frame sets of 8-bit planes that the
// caller gives: BinkGetFrameBuffersInfo fills in the record (the sets wanted, the planes' sizes,
// which planes it wants), the caller gives each wanted plane of each set a buffer and a pitch and
// hands the record back with BinkRegisterFrameBuffers; each decoded frame then goes to the set
// that does not hold the current one, and mFrameNum of the handle's copy (BINK::mFrameBuffers)
// names the set that holds the frame just decoded. On the host the record holds pointers, so its
// words lie further apart than the console's.
struct BINKPLANE {
  int32_t mAllocate;  // the kit wants this plane
  void* mBuffer;
  uint32_t mPitch;  // bytes from one row to the next
};

struct BINKFRAMEPLANESET {
  BINKPLANE mYPlane;
  BINKPLANE mCrPlane;
  BINKPLANE mCbPlane;
  BINKPLANE mAPlane;
};

constexpr int BINK_MAX_FRAME_SETS = 2;

struct BINKFRAMEBUFFERS {
  int32_t mTotalFrames;  // the frame sets wanted
  uint32_t mYABufferWidth;  // the luma and alpha planes
  uint32_t mYABufferHeight;
  uint32_t mCrCbBufferWidth;  // the chroma planes: half the picture each way, rounded up
  uint32_t mCrCbBufferHeight;
  uint32_t mFrameNum;  // the set holding the current frame
  BINKFRAMEPLANESET mFrames[BINK_MAX_FRAME_SETS];
};

struct BINKSUMMARY {
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mTotalFrames;
  uint32_t mFpsNumerator;
  uint32_t mFpsDenominator;
  uint32_t mLargestFrameSize;
  uint32_t mNumTracks;
};

void BinkGetFrameBuffersInfo(HBINK bink, BINKFRAMEBUFFERS* buffers);
// Takes a copy of the record; one that lacks a wanted plane, or whose pitches are narrower than
// their planes, is refused with a notice and no frame is decoded.
void BinkRegisterFrameBuffers(HBINK bink, const BINKFRAMEBUFFERS* buffers);
// Decodes the current frame into the frame buffers and queues its sound. 0 when it came in time;
// non-zero when the next frame is already due, asking the caller to move on to it (the frame
// was decoded all the same: every frame builds on the one before it).
int32_t BinkDoFrame(HBINK bink);
// 0 when the current frame is due, non-zero while it is not yet (or the movie is paused). The
// kit's clock starts at the first call after opening or a jump: frame k after it is due
// k × fpsDenominator / fpsNumerator seconds later, paused time not counted.
int32_t BinkWait(HBINK bink);
// Freezes or resumes the clock and the sound; returns whether the movie is paused.
int32_t BinkPause(HBINK bink, int32_t pause);
// Sound on or off (off plays it silently, so that it keeps its place); null is ignored.
int32_t BinkSetSoundOnOff(HBINK bink, int32_t on);
void BinkGetSummary(HBINK bink, BINKSUMMARY* summary);
