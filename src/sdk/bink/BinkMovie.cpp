// BinkMovie: a movie's video decoded in frame order into the caller's frame sets, the kit's
// clock, and its sound queued to the console's voices frame by frame.
//
// The invariant. mDecoded is the frame whose picture the decoder holds (0 for none); a frame is
// decoded only right after the one before it, or afresh from the key frame at or before it, so
// every picture builds on the right one. The current frame's picture goes to the frame set that
// does not hold the frame before it, and its sound is queued once, however often it is asked
// for.
//
// Decoding ahead. Once frame n is in its frame set, frame n + 1's packet goes to the kit's
// decoding thread (BinkAhead) while the caller shows frame n (after the last frame, the first,
// decoded afresh, for the loop); the decoder is then past mDecoded, at mAhead. Only the frame
// after mDecoded is taken from it, and what it says (damage included) is acted on then, as if
// decoded at that moment; any other frame waits for it and decodes afresh from a key frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sdk/HostNotice.h"
#include "sdk/bink/BinkAhead.h"
#include "sdk/bink/BinkMovie.h"
#include "sdk/bink/BinkSound.h"
#include "sdk/os/OS.h"

struct BinkMovieSound {
  HBINKTRACK mTrack = nullptr;
  BinkSoundOutput mOutput;
};

// The next frame's video, decoded on the kit's thread.
struct BinkVideoJob final : BinkAheadJob {
  BinkVideoDecoder* mDecoder = nullptr;
  std::vector<unsigned char> mPacket;
  bool mKey = false;
  bool mAfresh = false;
  bool mDecodedOk = false;
  BinkVideoPicture mPicture;
  void Run() override {
    if (mAfresh) mDecoder->Flush();
    mDecodedOk = mDecoder->Decode(mPacket.data(), uint32_t(mPacket.size()), mKey, mPicture);
  }
};

struct BinkMovieState {
  BinkVideoDecoder mDecoder;
  uint32_t mDecoded = 0;
  uint32_t mAhead = 0;  // the frame with the decoding thread, 0 for none
  BinkVideoJob mJob;
  bool mPicture = false;  // the decoder has a picture since it last started afresh
  BinkVideoPicture mLast;
  BINKFRAMEBUFFERS mBuffers = {};
  bool mRegistered = false;
  // The clock: frame mPlayed since the start is due at mStart + mPlayed frames' time.
  bool mClockOn = false;
  OSTime mStart = 0;
  uint64_t mPlayed = 0;
  bool mPaused = false;
  OSTime mPausedAt = 0;
  BinkMovieSound mSound[BINK_MAX_TRACKS];
  uint32_t mSoundCount = 0;
  bool mSoundQueued = false;
  std::vector<int16_t> mSamples;
};

namespace {
char gMovieError[200];

BinkMovieState* Movie(HBINK bink) { return bink ? BinkMovieOf(bink) : nullptr; }

uint32_t ChromaSize(uint32_t n) { return (n + 1) / 2; }

OSTime Due(const HBINK bink, const BinkMovieState& m, uint64_t frame) {
  unsigned __int128 t = (unsigned __int128)frame * bink->mFpsDenominator * OS_TIMER_CLOCK / bink->mFpsNumerator;
  return m.mStart + OSTime(t);
}

uint32_t KeyFrameAtOrBefore(HBINK bink, uint32_t n) {
  const std::vector<uint8_t>& keys = BinkFileHeader(bink).mKeyFrames;
  while (n > 1 && !keys[n - 1]) n--;
  return n;
}

void CopyPlane(const BINKPLANE& to, const uint8_t* from, int pitch, uint32_t width, uint32_t height) {
  uint8_t* out = static_cast<uint8_t*>(to.mBuffer);
  for (uint32_t y = 0; y < height; y++) std::memcpy(out + size_t(y) * to.mPitch, from + ptrdiff_t(y) * pitch, width);
}

void FillPlane(const BINKPLANE& to, uint8_t value, uint32_t width, uint32_t height) {
  uint8_t* out = static_cast<uint8_t*>(to.mBuffer);
  for (uint32_t y = 0; y < height; y++) std::memset(out + size_t(y) * to.mPitch, value, width);
}

// The picture into the set that does not hold the current frame, which it then becomes. Before
// any picture, and for the chroma of a grey movie, the planes are black.
void Present(HBINK bink, BinkMovieState& m) {
  BINKFRAMEBUFFERS& b = m.mBuffers;
  uint32_t set = b.mTotalFrames > 1 ? 1 - b.mFrameNum : 0;
  BINKFRAMEPLANESET& planes = b.mFrames[set];
  uint32_t w = b.mYABufferWidth, h = b.mYABufferHeight, cw = b.mCrCbBufferWidth, ch = b.mCrCbBufferHeight;
  const BinkVideoPicture& p = m.mLast;
  const uint8_t* y = m.mPicture ? p.mPlanes[BINK_PLANE_Y] : nullptr;
  const uint8_t* cr = m.mPicture ? p.mPlanes[BINK_PLANE_CR] : nullptr;
  const uint8_t* cb = m.mPicture ? p.mPlanes[BINK_PLANE_CB] : nullptr;
  const uint8_t* a = m.mPicture ? p.mPlanes[BINK_PLANE_A] : nullptr;
  if (y) CopyPlane(planes.mYPlane, y, p.mPitch[BINK_PLANE_Y], w, h);
  else FillPlane(planes.mYPlane, 16, w, h);
  if (cr) CopyPlane(planes.mCrPlane, cr, p.mPitch[BINK_PLANE_CR], cw, ch);
  else FillPlane(planes.mCrPlane, 128, cw, ch);
  if (cb) CopyPlane(planes.mCbPlane, cb, p.mPitch[BINK_PLANE_CB], cw, ch);
  else FillPlane(planes.mCbPlane, 128, cw, ch);
  if (planes.mAPlane.mAllocate) {
    if (a) CopyPlane(planes.mAPlane, a, p.mPitch[BINK_PLANE_A], w, h);
    else FillPlane(planes.mAPlane, 255, w, h);
  }
  b.mFrameNum = set;
}

void Damaged(HBINK bink, BinkMovieState& m, uint32_t f) {
  char what[64];
  std::snprintf(what, sizeof(what), "frame %u's video is damaged", f);
  BinkFail(bink, what);
  m.mDecoded = 0;
  m.mPicture = false;
}

// Waits for the frame decoded ahead and forgets it; the decoder starts afresh after it.
void DropAhead(BinkMovieState& m) {
  if (!m.mAhead) return;
  BinkAheadWait(&m.mJob);
  m.mAhead = 0;
  m.mDecoded = 0;
}

// Frame n from the decoding thread, when it holds n.
bool TakeAhead(HBINK bink, BinkMovieState& m, uint32_t n, bool& ok) {
  if (!m.mAhead) return false;
  if (m.mAhead != n || m.mDecoded + 1 != n) {
    DropAhead(m);
    return false;
  }
  BinkAheadWait(&m.mJob);
  m.mAhead = 0;
  const unsigned char* video = nullptr;
  uint32_t bytes = 0;
  ok = BinkFrameVideo(bink, n, video, bytes);
  if (!ok) {
    m.mDecoded = 0;
  } else if (!m.mJob.mDecodedOk) {
    Damaged(bink, m, n);
    ok = false;
  } else {
    m.mLast = m.mJob.mPicture;
    m.mPicture = true;
    m.mDecoded = n;
  }
  return true;
}

// Hands the frame after the one decoded to the decoding thread, once it is in its frame set.
void DecodeAhead(HBINK bink, BinkMovieState& m) {
  if (m.mAhead || m.mDecoded == 0 || m.mDecoded != bink->mFrameNum) return;
  bool loop = m.mDecoded == bink->mFrames;
  uint32_t next = loop ? 1 : m.mDecoded + 1;
  const unsigned char* video = nullptr;
  uint32_t bytes = 0;
  // An empty packet keeps the picture: nothing to decode.
  if (!BinkFrameVideoAhead(bink, next, video, bytes) || bytes == 0) return;
  m.mJob.mOwner = m.mJob.mDecoder = &m.mDecoder;
  m.mJob.mPacket.assign(video, video + bytes);
  m.mJob.mKey = BinkFileHeader(bink).mKeyFrames[next - 1] != 0;
  m.mJob.mAfresh = loop;
  m.mAhead = next;
  BinkAheadJob* job = &m.mJob;
  BinkAheadQueue(&job, 1);
}

bool DecodeTo(HBINK bink, BinkMovieState& m, uint32_t n) {
  if (m.mDecoded == n) return true;
  bool ok = false;
  if (TakeAhead(bink, m, n, ok)) return ok;
  uint32_t from = n;
  if (m.mDecoded == 0 || m.mDecoded + 1 != n) {
    from = KeyFrameAtOrBefore(bink, n);
    m.mDecoder.Flush();
    m.mPicture = false;
  }
  const std::vector<uint8_t>& keys = BinkFileHeader(bink).mKeyFrames;
  for (uint32_t f = from; f <= n; f++) {
    const unsigned char* video = nullptr;
    uint32_t bytes = 0;
    if (!BinkFrameVideo(bink, f, video, bytes)) {
      m.mDecoded = 0;
      return false;
    }
    // An empty packet keeps the picture.
    if (bytes == 0) continue;
    if (!m.mDecoder.Decode(video, bytes, keys[f - 1] != 0, m.mLast)) {
      Damaged(bink, m, f);
      return false;
    }
    m.mPicture = true;
  }
  m.mDecoded = n;
  return true;
}

void QueueSound(HBINK bink, BinkMovieState& m) {
  if (m.mSoundQueued) return;
  m.mSoundQueued = true;
  for (uint32_t i = 0; i < m.mSoundCount; i++) {
    BinkMovieSound& s = m.mSound[i];
    m.mSamples.resize(s.mTrack->mMaxSize / 2);
    uint32_t bytes = BinkGetTrackData(s.mTrack, m.mSamples.data());
    s.mOutput.Queue(m.mSamples.data(), bytes / 2);
  }
}

void ResetSound(BinkMovieState& m) {
  for (uint32_t i = 0; i < m.mSoundCount; i++) m.mSound[i].mOutput.Reset();
  m.mSoundQueued = false;
}

// A plane the kit wants must be given, at least as wide as it is.
bool PlaneGiven(const BINKPLANE& plane, bool wanted, uint32_t width) {
  return !wanted || (plane.mBuffer && plane.mPitch >= width);
}
}  // namespace

bool BinkMovieOpen(HBINK bink, const uint32_t* soundTracks, uint32_t soundCount, const char*& error) {
  const BinkHeader& h = BinkFileHeader(bink);
  if (h.mWidth < 1 || h.mWidth > BINK_MAX_WIDTH || h.mHeight < 1 || h.mHeight > BINK_MAX_HEIGHT) {
    std::snprintf(gMovieError, sizeof(gMovieError), "damaged header: a picture of %u x %u", h.mWidth, h.mHeight);
    error = gMovieError;
    return false;
  }
  BinkMovieState* m = new BinkMovieState;
  BinkMovieOf(bink) = m;
  if (!m->mDecoder.Open(h.mWidth, h.mHeight, h.mSignature, h.mVideoFlags, error)) return false;
  BinkAllocFn alloc = nullptr;
  BinkFreeFn free = nullptr;
  if (!BinkSoundSystem(alloc, free)) return true;
  for (uint32_t i = 0; i < soundCount; i++) {
    uint32_t t = soundTracks[i];
    bool twice = std::find(soundTracks, soundTracks + i, t) != soundTracks + i;
    if (t >= bink->mNumTracks || twice) continue;
    HBINKTRACK track = BinkOpenTrack(bink, t);
    if (!track) continue;
    BinkMovieSound& s = m->mSound[m->mSoundCount];
    if (!s.mOutput.Open(track->mSampleRate, alloc, free)) {
      BinkCloseTrack(track);
      continue;
    }
    s.mTrack = track;
    m->mSoundCount++;
  }
  return true;
}

void BinkMovieClose(HBINK bink) {
  BinkMovieState* m = Movie(bink);
  if (!m) return;
  DropAhead(*m);
  for (uint32_t i = 0; i < m->mSoundCount; i++) {
    m->mSound[i].mOutput.Close();
    BinkCloseTrack(m->mSound[i].mTrack);
  }
  delete m;
  BinkMovieOf(bink) = nullptr;
  bink->mFrameBuffers = nullptr;
}

void BinkMovieAdvanced(HBINK bink, bool wrapped) {
  BinkMovieState* m = Movie(bink);
  if (!m) return;
  m->mPlayed++;
  m->mSoundQueued = false;
  if (wrapped) {
    // The first frame's sound starts the file's sound again; its picture may be with the
    // decoding thread already.
    if (m->mAhead != 1) DropAhead(*m);
    m->mDecoded = 0;
    ResetSound(*m);
  }
}

void BinkMovieJumped(HBINK bink) {
  BinkMovieState* m = Movie(bink);
  if (!m) return;
  DropAhead(*m);
  m->mDecoded = 0;
  m->mClockOn = false;
  ResetSound(*m);
}

void BinkGetFrameBuffersInfo(HBINK bink, BINKFRAMEBUFFERS* buffers) {
  if (!buffers) return;
  std::memset(buffers, 0, sizeof(*buffers));
  if (!Movie(bink)) return;
  buffers->mTotalFrames = BINK_MAX_FRAME_SETS;
  buffers->mYABufferWidth = bink->mWidth;
  buffers->mYABufferHeight = bink->mHeight;
  buffers->mCrCbBufferWidth = ChromaSize(bink->mWidth);
  buffers->mCrCbBufferHeight = ChromaSize(bink->mHeight);
  for (BINKFRAMEPLANESET& set : buffers->mFrames) {
    set.mYPlane.mAllocate = 1;
    set.mCrPlane.mAllocate = 1;
    set.mCbPlane.mAllocate = 1;
    set.mAPlane.mAllocate = (bink->mOpenFlags & BINK_VIDEO_ALPHA) ? 1 : 0;
  }
}

void BinkRegisterFrameBuffers(HBINK bink, const BINKFRAMEBUFFERS* buffers) {
  BinkMovieState* m = Movie(bink);
  if (!m || !buffers) return;
  BINKFRAMEBUFFERS want;
  BinkGetFrameBuffersInfo(bink, &want);
  bool ok = buffers->mTotalFrames >= 1 && buffers->mTotalFrames <= BINK_MAX_FRAME_SETS &&
            buffers->mYABufferWidth == want.mYABufferWidth && buffers->mYABufferHeight == want.mYABufferHeight &&
            buffers->mCrCbBufferWidth == want.mCrCbBufferWidth &&
            buffers->mCrCbBufferHeight == want.mCrCbBufferHeight;
  bool alpha = want.mFrames[0].mAPlane.mAllocate != 0;
  for (int i = 0; ok && i < buffers->mTotalFrames; i++) {
    const BINKFRAMEPLANESET& s = buffers->mFrames[i];
    ok = PlaneGiven(s.mYPlane, true, want.mYABufferWidth) && PlaneGiven(s.mCrPlane, true, want.mCrCbBufferWidth) &&
         PlaneGiven(s.mCbPlane, true, want.mCrCbBufferWidth) && PlaneGiven(s.mAPlane, alpha, want.mYABufferWidth);
  }
  if (!ok) {
    HostNotice("Bink: frame buffers that lack a plane or are narrower than it are refused");
    return;
  }
  m->mBuffers = *buffers;
  for (BINKFRAMEPLANESET& s : m->mBuffers.mFrames) s.mAPlane.mAllocate = alpha ? 1 : 0;
  if (m->mBuffers.mFrameNum >= uint32_t(m->mBuffers.mTotalFrames)) m->mBuffers.mFrameNum = 0;
  m->mRegistered = true;
  bink->mFrameBuffers = &m->mBuffers;
}

int32_t BinkDoFrame(HBINK bink) {
  BinkMovieState* m = Movie(bink);
  if (!m || bink->mReadError) return 0;
  uint32_t n = bink->mFrameNum;
  if (bink->mVideoOn && m->mRegistered) {
    bool fresh = m->mDecoded != n;
    if (!DecodeTo(bink, *m, n)) return 0;
    if (fresh) Present(bink, *m);
  }
  QueueSound(bink, *m);
  bool behind = m->mClockOn && !m->mPaused && n < bink->mFrames && OSGetTime() >= Due(bink, *m, m->mPlayed + 1);
  // Only a caller that keeps the clock and waits for the next frame gives the thread time to
  // decode it; one behind, or without the clock, wants it at once. After the sound, which reads
  // this frame's packets.
  if (m->mClockOn && !behind && bink->mVideoOn && m->mRegistered && !bink->mReadError) DecodeAhead(bink, *m);
  return behind ? 1 : 0;
}

int32_t BinkWait(HBINK bink) {
  BinkMovieState* m = Movie(bink);
  if (!m) return 0;
  if (m->mPaused) return 1;
  OSTime now = OSGetTime();
  if (!m->mClockOn) {
    m->mClockOn = true;
    m->mStart = now;
    m->mPlayed = 0;
  }
  return now >= Due(bink, *m, m->mPlayed) ? 0 : 1;
}

int32_t BinkPause(HBINK bink, int32_t pause) {
  BinkMovieState* m = Movie(bink);
  if (!m) return 0;
  bool p = pause != 0;
  if (p != m->mPaused) {
    OSTime now = OSGetTime();
    if (p) m->mPausedAt = now;
    else if (m->mClockOn) m->mStart += now - m->mPausedAt;
    m->mPaused = p;
    for (uint32_t i = 0; i < m->mSoundCount; i++) m->mSound[i].mOutput.SetPaused(p);
  }
  return m->mPaused ? 1 : 0;
}

int32_t BinkSetSoundOnOff(HBINK bink, int32_t on) {
  BinkMovieState* m = Movie(bink);
  if (!m) return 0;
  for (uint32_t i = 0; i < m->mSoundCount; i++) m->mSound[i].mOutput.SetOn(on != 0);
  return on ? 1 : 0;
}

void BinkGetSummary(HBINK bink, BINKSUMMARY* summary) {
  if (!summary) return;
  std::memset(summary, 0, sizeof(*summary));
  if (!bink) return;
  const BinkHeader& h = BinkFileHeader(bink);
  summary->mWidth = h.mWidth;
  summary->mHeight = h.mHeight;
  summary->mTotalFrames = h.mFrames;
  summary->mFpsNumerator = h.mFpsNumerator;
  summary->mFpsDenominator = h.mFpsDenominator;
  summary->mLargestFrameSize = h.mLargestFrame;
  summary->mNumTracks = h.mNumTracks;
}
