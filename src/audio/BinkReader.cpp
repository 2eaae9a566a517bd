// BinkReader: opening through the kit, the tracks and their buffers, the budgeted decoding, the
// hand-over, seeking, and the disc-error message.
//
// The budget. The console's figures are bytes of track data per poll, chosen for its frame
// rates; a poll decodes tracks until they are spent, finishing its last track. Here polls may come
// more slowly than the console's frames, so a poll may also take twice the audio that the tracks
// played since the previous one: enough to keep up with playback at any frame rate and to catch
// up after a slow frame, while a fast loop still spreads a frame of many tracks over polls. A
// frame whose tracks are all fetched is handed over at once and, with budget left, the next one
// follows in the same poll.
#include "audio/BinkReader.h"

#include <algorithm>

#include "audio/StandardStream.h"
#include "platform/Debug.h"
#include "platform/DiskErrorMsg.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "platform/ThreadCall.h"
#include "render/Rnd.h"
#include "sdk/os/OSCache.h"
#include "util/BinkIO.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

int BinkReader::mPlaying = 0;
bool BinkReader::mSendDiskEjectMessage = false;
int BinkReader::sHeap = 1;
bool BinkReader::sLowFrameRate = false;

namespace {
constexpr uint32_t kOpenFlags = 0x02804400;
constexpr uint32_t kZeroBytes = 7680;
// A longer gap than this (a load, a stall) is not caught up in one poll.
constexpr float kMostCatchUpMs = 250.0f;
}  // namespace

BinkReader::BinkReader(File* file, StandardStream* stream)
    : mFile(file),
      mStream(stream),
      mBink(nullptr),
      mNumTracks(0),
      mTracks{},
      mBuffers{},
      mReadPtrs{},
      mFetched(0),
      mPending(0),
      mCurrentSample(0),
      mSamplesToSkip(0),
      mState(kOpened),
      mHeap(sHeap),
      mFetchedBytes(0),
      mAtEnd(false),
      mAdvance(false),
      mTimed(false),
      mPollBytes(0),
      mPollBudget(0) {
  mPlaying++;
  BinkInit();
  BinkSetSoundTrack(0, nullptr);
  mBink = file ? BinkOpen(reinterpret_cast<const char*>(file), kOpenFlags) : nullptr;
  if (mBink) {
    BinkSetVideoOnOff(mBink, 0);
  } else {
    Failed(file ? BinkGetError() : "no file");
  }
}

BinkReader::~BinkReader() {
  for (int t = 0; t < mNumTracks; t++) {
    if (mTracks[t]) BinkCloseTrack(mTracks[t]);
    MemFree(mBuffers[t]);
  }
  if (mBink) BinkClose(mBink);
  mPlaying--;
}

void BinkReader::Failed(const char* why) {
  mState = kFailed;
  TheDebug.Notify(kNoticeSynth, "%s: %s; the stream fails",
                  mFile && !mFile->Filename().empty() ? mFile->Filename().c_str() : "Bink stream", why);
}

void BinkReader::Init() {
  mStream->InitInfo(mNumTracks, int(mTracks[0]->mSampleRate), false);
}

float BinkReader::LengthMs() const {
  if (!mBink || mBink->mFpsNumerator == 0 || mBink->mFpsDenominator == 0) return 0.0f;
  // The first frame also carries the audio's lead, so the audio runs past the frames' own time:
  // it ends where the last frame's samples do.
  constexpr uint32_t kRate = 48000;
  int64_t end = BinkFrameSample(mBink->mFpsNumerator, mBink->mFpsDenominator, kRate, mBink->mFrames + 1);
  return float(double(end) * 1000.0 / kRate);
}

void BinkReader::OpenTracks() {
  int tracks = int(mBink->mNumTracks);
  bool heap = mHeap >= 0 && mHeap < MemNumHeaps();
  if (heap) MemPushHeap(mHeap);
  for (int t = 0; t < tracks; t++) {
    HBINKTRACK track = BinkOpenTrack(mBink, uint32_t(t));
    if (!track) break;
    mTracks[t] = track;
    mBuffers[t] = static_cast<unsigned char*>(MemAlloc(int((track->mMaxSize + 127) / 128 * 128), 128));
    mReadPtrs[t] = mBuffers[t];
    mNumTracks = t + 1;
  }
  if (heap) MemPopHeap();
  if (mNumTracks < tracks) {
    Failed(MakeString("track %d: %s", mNumTracks, BinkGetError()));
    return;
  }
  // One pending count serves every track: they must run at one rate.
  for (int t = 1; t < mNumTracks; t++) {
    if (mTracks[t]->mSampleRate != mTracks[0]->mSampleRate) {
      Failed(MakeString("track %d plays at %u Hz, track 0 at %u Hz", t, mTracks[t]->mSampleRate, mTracks[0]->mSampleRate));
      return;
    }
  }
  mState = kTracksOpened;
}

void BinkReader::Poll(float budgetMs) {
  switch (mState) {
    case kOpened:
      if (mBink->mNumTracks == 0) {
        mState = kDone;
      } else {
        OpenTracks();
      }
      break;
    case kTracksOpened:
      mState = kDecoding;
      Init();
      break;
    case kDecoding:
      Decode();
      break;
    default:
      break;
  }
  if (mBink && mBink->mReadError && mState != kFailed) Failed(BinkGetError());
  // The platform's messages are the main thread's: a feeder's poll leaves it to the next.
  if (mSendDiskEjectMessage && (MainThread() || !MainThreadRecorded())) {
    static DiskErrorMsg sMsg(2);
    ThePlatformMgr.SendDiskErrorMsg(sMsg);
    mSendDiskEjectMessage = false;
  }
}

int BinkReader::FrameBudget() const {
  uint32_t rate = mNumTracks ? mTracks[0]->mSampleRate : 0;
  if (rate == 22050) return 7680;
  if (rate == 32000) {
    bool fastVideo = !TheRnd || TheRnd->GetProgressiveScan() || TheRnd->Ntsc();
    return fastVideo && !sLowFrameRate ? 15280 : 17336;
  }
  return 23040;
}

void BinkReader::Offer() {
  void* buffers[BINK_MAX_TRACKS];
  for (int t = 0; t < mNumTracks; t++) buffers[t] = mReadPtrs[t];
  int taken = mStream->ConsumeData(buffers, mPending, mCurrentSample);
  taken = std::clamp(taken, 0, mPending);
  mCurrentSample += taken;
  mPending -= taken;
  for (int t = 0; t < mNumTracks; t++) mReadPtrs[t] += taken * 2;
}

void BinkReader::Decode() {
  mPollTimer.Restart();
  float ms = mTimed ? std::min(mPollTimer.GetLastMs(), kMostCatchUpMs) : 0.0f;
  mTimed = true;
  double played = 2.0 * mNumTracks * mTracks[0]->mSampleRate * ms / 1000.0;
  int budget = std::max(FrameBudget(), int(2.0 * played));
  mPollBudget = budget;
  mPollBytes = 0;
  for (;;) {
    if (mPending > 0) {
      Offer();
      if (mPending > 0) return;
    }
    if (mAtEnd) {
      mState = kDone;
      return;
    }
    if (mAdvance) {
      if (budget <= 0) return;
      BinkNextFrame(mBink);
      mFetched = 0;
      mAdvance = false;
    }
    while (budget > 0 && mFetched < mNumTracks) {
      int t = mFetched;
      DCZeroRange(mBuffers[t], std::min(kZeroBytes, mTracks[t]->mMaxSize));
      uint32_t bytes = BinkGetTrackData(mTracks[t], mBuffers[t]);
      mReadPtrs[t] = mBuffers[t] + std::min(mSamplesToSkip, int(bytes / 2)) * 2;
      mFetchedBytes = t == 0 ? bytes : std::min(mFetchedBytes, bytes);
      budget -= int(bytes);
      mPollBytes += int(bytes);
      mFetched++;
      if (mBink->mReadError) return;
    }
    if (mFetched < mNumTracks) return;
    // A jump past the frame's audio takes all of it.
    int frames = int(mFetchedBytes / 2);
    mPending = std::max(frames - mSamplesToSkip, 0);
    mCurrentSample += std::min(mSamplesToSkip, frames);
    mSamplesToSkip = std::max(mSamplesToSkip - frames, 0);
    if (mBink->mFrameNum >= mBink->mFrames) {
      mAtEnd = true;
    } else {
      mAdvance = true;
    }
  }
}

// The first frame carries the audio from the start; frame n >= 2 from (n - 1) / fps + 0.75 s.
// The frame is the last whose audio starts at or before the sample, found in whole numbers so
// that it agrees with where the kit puts the frame.
void BinkReader::Seek(int sample) {
  if (!mBink || mState == kFailed || mNumTracks == 0) return;
  uint64_t s = uint64_t(std::max(sample, 0));
  uint64_t r = mTracks[0]->mSampleRate, num = mBink->mFpsNumerator, den = mBink->mFpsDenominator;
  uint32_t frame = 1;
  if (4 * s >= 3 * r) {
    unsigned __int128 x = ((unsigned __int128)(4 * s - 3 * r) * num) / ((unsigned __int128)(4 * r) * den);
    frame = x >= mBink->mFrames ? mBink->mFrames : uint32_t(x) + 1;
  }
  BinkGoto(mBink, frame, BINK_GOTO_QUICK);
  uint32_t at = mBink->mFrameNum;
  mCurrentSample = at <= 1 ? 0 : int(BinkFrameSample(uint32_t(num), uint32_t(den), uint32_t(r), at));
  mSamplesToSkip = int(s) - mCurrentSample;
  mPending = 0;
  mFetched = 0;
  mAtEnd = false;
  mAdvance = false;
  mState = kDecoding;
}
