// StandardStream: set-up and restarts, the format report, the hand-over of decoded data to the
// receivers, the poll, jumps, levels, speeds and the stream clock.
#include "audio/StandardStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <thread>

#include "audio/FxSend.h"
#include "audio/FxSendTypes.h"
#include "audio/StreamReader.h"
#include "audio/StreamReceiver.h"
#include "audio/Synth.h"
#include "math/Decibel.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OSInterrupt.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// One mixer block at 48 kHz.
constexpr double kQuantumMs = 16.0 / 3.0;
// The feeder looks at the streams more often than a mixer block goes by.
constexpr std::chrono::milliseconds kFeedSlice{4};

std::thread gFeeder;
std::mutex gFeederWake;
std::condition_variable gFeederCv;
bool gFeederStop = false;

int16_t FloatToSample(float x) {
  float v = x * 32767.0f;
  if (v >= 32767.0f) return 32767;
  if (v <= -32767.0f) return -32767;
  if (v != v) return 0;
  return int16_t(v);
}
}  // namespace

StandardStream::ChannelParams::ChannelParams()
    : mPan(0.0f), mSlipSpeed(1.0f), mSlipEnabled(false), mFaders(nullptr), mFXSend(nullptr), mFXCore(kFXCoreNone) {
  mFaders.AddLocal("_parent")->SetVal(0.0f);
  mFaders.AddLocal("_default")->SetVal(0.0f);
}

StandardStream::StandardStream(File* file, float startMs, float bufferSecs, Symbol format, bool fineResampling)
    : mState(kWaitingFormat),
      mFile(file),
      mDecoder(nullptr),
      mSampleRate(0),
      mBufSecs(0.0f),
      mSeekStart(0.0f),
      mTimeBase(0.0f),
      mCurrentTime(0.0f),
      mFineResampling(fineResampling),
      mJumpFrom(0.0f),
      mJumpTo(0.0f),
      mCurrentSample(0),
      mSpeed(1.0f),
      mThrottle(0.0f),
      mFormat(format),
      mFloatSamples(false),
      mNumVirtual(0),
      mNumReal(0),
      mCannotPlay(false),
      mSpareFaders(nullptr) {
  Setup(startMs, bufferSecs, false);
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  Live().push_back(this);
}

std::vector<StandardStream*>& StandardStream::Live() {
  static std::vector<StandardStream*>& sLive = *new std::vector<StandardStream*>;
  return sLive;
}

std::recursive_mutex& StandardStream::FeedLock() {
  static std::recursive_mutex& sLock = *new std::recursive_mutex;
  return sLock;
}

void StandardStream::StartFeeder() {
  if (gFeeder.joinable()) return;
  gFeederStop = false;
  gFeeder = std::thread(FeederLoop);
}

void StandardStream::StopFeeder() {
  if (!gFeeder.joinable()) return;
  {
    std::lock_guard<std::mutex> wake(gFeederWake);
    gFeederStop = true;
  }
  gFeederCv.notify_all();
  gFeeder.join();
}

bool StandardStream::FeederRunning() { return gFeeder.joinable(); }

void StandardStream::FeederLoop() {
  std::unique_lock<std::mutex> wake(gFeederWake);
  while (!gFeederCv.wait_for(wake, kFeedSlice, [] { return gFeederStop; })) {
    wake.unlock();
    {
      // Only the data moves, earlier than the main thread's poll would move it: what the voices
      // play, and the clocks, are the same for it.
      std::lock_guard<std::recursive_mutex> feed(FeedLock());
      for (StandardStream* s : Live()) {
        if (s->mState == kPlaying) s->Feed(1.0f, true);
      }
    }
    wake.lock();
  }
}

StandardStream::~StandardStream() {
  {
    // Out of the feeder's reach before anything goes.
    std::lock_guard<std::recursive_mutex> feed(FeedLock());
    std::vector<StandardStream*>& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  // The decoder reads the file until it closes.
  delete mDecoder;
  DeleteReceivers();
  delete mFile;
  for (ChannelParams* p : mChanParams) delete p;
}

void StandardStream::DeleteReceivers() {
  for (StreamReceiver* r : mReceivers) delete r;
  mReceivers.clear();
  for (void* b : mVirtualBufs) MemFree(b);
  mVirtualBufs.clear();
}

void StandardStream::Setup(float startMs, float bufferSecs, bool restart) {
  mState = kWaitingFormat;
  mSampleRate = 0;
  mCannotPlay = false;
  // Read while the configuration is there: a stream may still be polled as the program ends.
  mUsualBufSecs = RequiredSystemConfig("synth", "stream_buf_size")->Float(1);
  mBufSecs = bufferSecs != 0.0f ? bufferSecs : mUsualBufSecs;
  mSeekStart = mTimeBase = mCurrentTime = startMs;
  mClock.Reset(startMs);
  mFloatSamples = false;
  if (!restart) {
    mNumVirtual = 0;
    mSpeed = 1.0f;
  }
  while (mChanParams.size() < size_t(kMaxChannels)) mChanParams.push_back(new ChannelParams);
  mJumpFrom = 0.0f;
  mCurrentSample = 0;
  mSamplesTaken = 0;
  mThrottle = RequiredSystemConfig("synth", "oggvorbis", "throttle")->Float(1);
  StartPolling();
  mPollTimer.Restart();
  mDecoder = TheSynth ? TheSynth->NewStreamDecoder(mFile, this, mFormat) : nullptr;
}

float StandardStream::GetFileLength() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  return mDecoder ? mDecoder->LengthMs() : 0.0f;
}

int StandardStream::VoiceBlocks(float secs, int sampleRate) {
  int bytes = int(2.0f * secs * float(sampleRate));
  return (std::max(bytes, 0) / 32768 + 1) * 32768 / StreamReceiver::kBlockSize;
}

bool StandardStream::Fail() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  return mCannotPlay || (mDecoder && mDecoder->Fail());
}

// ---- The decoder's side -------------------------------------------------------------------

void StandardStream::InitInfo(int channels, int sampleRate, bool floatSamples) {
  int total = channels + mNumVirtual;
  if (channels < 1 || sampleRate <= 0 || channels > kMaxChannels) {
    TheDebug.Notify(kNoticeSynth, "stream %s: %d channels at %d Hz cannot be played",
                    mFile ? mFile->Filename().c_str() : "", channels, sampleRate);
    mCannotPlay = true;
    return;
  }
  if (total > kMaxChannels) {
    TheDebug.Notify(kNoticeSynth,
                    "stream %s: %d channels and %d virtual ones are more than %d; the last virtual ones are dropped",
                    mFile ? mFile->Filename().c_str() : "", channels, mNumVirtual, kMaxChannels);
    total = kMaxChannels;
  }
  if (mSampleRate != 0 && (channels != mNumReal || sampleRate != mSampleRate)) {
    TheDebug.Notify(kNoticeSynth, "stream %s: %d channels at %d Hz go on from %d at %d Hz; the stream stops here",
                    mFile ? mFile->Filename().c_str() : "", channels, sampleRate, mNumReal, mSampleRate);
    mCannotPlay = true;
    return;
  }
  if (mSampleRate == 0) {
    mSampleRate = sampleRate;
    mFloatSamples = floatSamples;
    mNumReal = channels;
    int blocks = VoiceBlocks(mBufSecs, sampleRate);
    // A longer buffer than the usual starts as soon as the usual has been decoded, as any stream
    // would, and decodes the rest before the song plays or in the first poll after it starts.
    mReadyBlocks = std::min(blocks, VoiceBlocks(mUsualBufSecs, sampleRate));
    for (int c = 0; c < total; c++) {
      StreamReceiver* r = StreamReceiver::New(blocks, sampleRate, mChanParams[size_t(c)]->mSlipEnabled, c, mFineResampling);
      if (!r) {
        TheDebug.Notify(kNoticeSynth, "stream: the platform makes no stream receivers; the stream cannot play");
        DeleteReceivers();
        mCannotPlay = true;
        mSampleRate = 0;
        return;
      }
      mReceivers.push_back(r);
    }
    int sampleBytes = floatSamples ? 4 : 2;
    for (int v = channels; v < total; v++) {
      void* b = MemAlloc(kTmpBufSize * sampleBytes);
      std::memset(b, 0, size_t(kTmpBufSize * sampleBytes));
      mVirtualBufs.push_back(b);
    }
    mState = kFilling;
  }
  total = int(mReceivers.size());
  for (int c = 0; c < total; c++) {
    ChannelParams* p = mChanParams[size_t(c)];
    mReceivers[size_t(c)]->SetPan(p->mPan);
    UpdateSpeed(c);
    mReceivers[size_t(c)]->SetADSR(p->mADSR);
    mReceivers[size_t(c)]->SetFXCore(p->mFXCore);
  }
  while (mChanParams.size() > size_t(total)) {
    delete mChanParams.back();
    mChanParams.pop_back();
  }
  mCurrentSample = MsToSamp(mSeekStart);
  if (mCurrentSample != 0 && mDecoder) mDecoder->Seek(mCurrentSample);
  Faders().SetDirty();
  for (int c = 0; c < total; c++) {
    mChanParams[size_t(c)]->mFaders.SetDirty();
    mReceivers[size_t(c)]->SetFXSend(mChanParams[size_t(c)]->mFXSend.Ptr());
  }
  // A copy must land in a virtual channel, from any channel that exists.
  for (auto it = mChanCopies.begin(); it != mChanCopies.end();) {
    if (it->first < 0 || it->first >= total || it->second < mNumReal || it->second >= total || it->first == it->second) {
      TheDebug.Notify(kNoticeSynth,
                      "stream %s: channel %d cannot be copied into channel %d (%d channels, %d of them the file's)",
                      mFile ? mFile->Filename().c_str() : "", it->first, it->second, total, mNumReal);
      it = mChanCopies.erase(it);
    } else {
      ++it;
    }
  }
}

int StandardStream::ConsumeData(void** buffers, int frames, int start) {
  if (mReceivers.empty() || mCannotPlay) return 0;
  if (start >= 0 && start != mCurrentSample) mCurrentSample = start;
  int n = std::min(frames, kTmpBufSize);
  if (mJumpFrom > 0.0f) {
    // Unsigned, so that a position already past the point sets no limit.
    uint32_t left = uint32_t(MsToSamp(mJumpFrom) - mCurrentSample);
    if (uint32_t(n) > left) n = int(left);
  }
  for (StreamReceiver* r : mReceivers) n = std::min(n, r->BytesWriteable() / 2);
  if (n <= 0) return 0;

  size_t total = mReceivers.size();
  void* bufs[kMaxChannels];
  for (size_t c = 0; c < total; c++) bufs[c] = int(c) < mNumReal ? buffers[c] : mVirtualBufs[c - size_t(mNumReal)];
  size_t sampleBytes = mFloatSamples ? 4 : 2;
  for (const auto& [from, to] : mChanCopies) std::memmove(bufs[to], bufs[from], size_t(n) * sampleBytes);
  for (size_t c = 0; c < total; c++) {
    if (mFloatSamples) {
      int16_t tmp[kTmpBufSize];
      const float* f = static_cast<const float*>(bufs[c]);
      for (int i = 0; i < n; i++) tmp[i] = FloatToSample(f[i]);
      mReceivers[c]->WriteData(tmp, 2 * n);
    } else {
      mReceivers[c]->WriteData(bufs[c], 2 * n);
    }
  }
  mCurrentSample += n;
  mSamplesTaken += n;
  return n;
}

// ---- Playing ------------------------------------------------------------------------------

// The voices start and stop between two mixer blocks, all in the same one.
void StandardStream::Play() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  UpdateVolumes();
  bool level = OSDisableInterrupts();
  for (StreamReceiver* r : mReceivers) r->Play();
  OSRestoreInterrupts(level);
  mState = kPlaying;
  mClock.Start();
}

void StandardStream::Stop() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (mState != kPlaying) return;
  bool level = OSDisableInterrupts();
  for (StreamReceiver* r : mReceivers) r->Stop();
  OSRestoreInterrupts(level);
  mState = kStopped;
  mClock.Stop();
}

// Closing the decoder waits for any read it has in flight, so the file is idle before it moves.
void StandardStream::Resync(float ms) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  delete mDecoder;
  mDecoder = nullptr;
  DeleteReceivers();
  mClock.Stop();
  if (mFile) mFile->Seek(0, 0);
  Setup(ms, mBufSecs, true);
}

void StandardStream::EnableReads(bool enable) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (mDecoder) mDecoder->EnableReads(enable);
}

float StandardStream::GetTime() {
  if (mReceivers.empty() || mSampleRate == 0) return mTimeBase;
  return mCurrentTime;
}

// The clock counts what the voices played from the time base on, through jumps and dropouts
// alike, and so does this.
float StandardStream::GetDataEndTime() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (mSampleRate == 0) return mTimeBase;
  return float(double(mTimeBase) + 1000.0 * double(mSamplesTaken) / double(mSampleRate));
}

void StandardStream::SynthPoll() {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  mPollTimer.Restart();
  float budget = mPollTimer.GetLastMs() * mThrottle;
  budget = std::max(budget, mState == kFilling ? 8.0f : 1.0f);
  // Without a decoder and receivers (a format nothing decodes) the stream does nothing.
  if (!mDecoder && mReceivers.empty()) return;
  Feed(budget);
  TellDropouts();
  if (mState == kPlaying || mState == kStopped) {
    StreamReceiver* first = mReceivers.empty() ? nullptr : mReceivers[0];
    if (first && first->BlocksSentSinceEndData() > first->NumBlocks() + 2) mState = kFinished;
  } else if (mState == kFilling) {
    if (StuffChannels()) mState = kReady;
  }
  // A jump may replace the decoder; one that could not be made ends the data.
  if (JumpDue()) DoJump();
  UpdateVolumes();
  UpdatePitchShifts();
  UpdateTime();
}

void StandardStream::UpdatePitchShifts() {
  for (size_t c = 0; c < mReceivers.size() && c < mChanParams.size(); c++) {
    ChannelParams* p = mChanParams[c];
    auto* shift = dynamic_cast<FxSendPitchShift*>(p->mFXSend.Ptr());
    const bool on = shift && shift->mParams.mPitchRatio != 1.0f;
    if (on == p->mPitchShifted) continue;
    p->mPitchShifted = on;
    mReceivers[c]->SetPitchShift(on);
  }
}

bool StandardStream::JumpDue() const {
  if (mState == kWaitingFormat || mJumpFrom == 0.0f || !mDecoder) return false;
  return mJumpFrom < 0.0f ? mDecoder->Done() : mCurrentSample >= MsToSamp(mJumpFrom);
}

void StandardStream::Feed(float budgetMs, bool inFeeder) {
  // Rounds of decoding and sending until the voices' memory is full: a block a round, so one
  // poll after a slow frame, or at a low frame rate, catches up however far the voices ran. In a
  // steady run one round fills it, as it always did.
  int lost = 0;
  bool behind = false;
  int rounds = 2 * (mReceivers.empty() ? 1 : mReceivers[0]->NumBlocks()) + 4;
  for (int round = 0; round < rounds; round++) {
    // Filling keeps its pace of a round a poll, so that a stream is ready after the same polls.
    if (round > 0 && (mState == kFilling || mState == kWaitingFormat)) break;
    int64_t taken = mSamplesTaken;
    int64_t sent = 0;
    for (StreamReceiver* r : mReceivers) sent += r->BlocksSent();
    if (mDecoder) mDecoder->Poll(budgetMs);
    // A loop's jump within the file, so that a stalled main thread's loops play on; a jump to
    // another file opens it on the main thread.
    if (inFeeder && JumpDue() && mJumpFile.empty()) DoJump();
    // Every voice's position at one moment, so that no mix falls between them; then the slowest
    // decides for all what is kept and what dropped.
    bool level = OSDisableInterrupts();
    for (StreamReceiver* r : mReceivers) r->ReadPosition();
    OSRestoreInterrupts(level);
    int64_t slowest = INT64_MAX;
    for (StreamReceiver* r : mReceivers) {
      if (r->GetState() == StreamReceiver::kPlaying || r->GetState() == StreamReceiver::kPaused) {
        slowest = std::min(slowest, r->PlayedBlock());
      }
    }
    behind = false;
    int stale = 0;
    for (StreamReceiver* r : mReceivers) {
      r->PollInStep(slowest);
      r->TakeDroppedBlocks();
      stale = std::max(stale, r->TakeStaleBlocks());
      behind = behind || r->Behind();
      sent -= r->BlocksSent();
    }
    lost += stale;
    bool room = false;
    for (StreamReceiver* r : mReceivers) room = room || r->WantsBlock(slowest);
    if (!room || (sent == 0 && mSamplesTaken == taken)) break;
  }
  // What any voice played without its data is a dropout, told once the data has caught up.
  mDroppedBlocks += lost;
  mDataCaughtUp = lost == 0 && !behind;
  if (mState == kPlaying || mState == kStopped) StuffChannels();
}

void StandardStream::TellDropouts() {
  if (mDroppedBlocks > 0 && mDataCaughtUp) {
    TheDebug.Notify(kNoticeSynth, "stream %s: the data came too late for the voices; %d ms of the channels were dropped",
                    mFile ? mFile->Filename().c_str() : "",
                    int(1000.0 * mDroppedBlocks * StreamReceiver::kBlockSize / 2 / std::max(mSampleRate, 1)));
    mDroppedBlocks = 0;
  }
}

bool StandardStream::StuffChannels() {
  bool primed = true;
  for (StreamReceiver* r : mReceivers) primed = primed && (r->Ready() || r->BlocksSent() >= mReadyBlocks);
  if (!mDecoder || mCannotPlay || mDecoder->Fail() || (mDecoder->Done() && mJumpFrom == 0.0f)) {
    for (StreamReceiver* r : mReceivers) r->EndData();
  }
  return primed;
}

void StandardStream::DoJump() {
  if (!mJumpFile.empty()) {
    delete mDecoder;
    mDecoder = nullptr;
    delete mFile;
    int readAhead = RequiredSystemConfig("synth", "stream_readahead")->Int(1);
    mFile = NewFile(mJumpFile.c_str(), kFileRead | ((readAhead & 7) << 19));
    if (mFile) {
      mDecoder = TheSynth->NewStreamDecoder(mFile, this, mFormat);
    } else {
      TheDebug.Notify(kNoticeSynth, "stream: the file %s to go on in cannot be opened; the stream ends here",
                      mJumpFile.c_str());
    }
    mSeekStart = mJumpTo;
    mCurrentSample = 0;
    mJumpFrom = 0.0f;
    mJumpFile = "";
  } else {
    mCurrentSample = MsToSamp(mJumpTo);
    mDecoder->Seek(mCurrentSample);
  }
}

void StandardStream::SetJump(float from, float to, const char* file) {
  mJumpFrom = from;
  mJumpTo = to;
  mJumpFile = file && *file ? MakeString("%s.%s", file, mFormat.Str()) : "";
}

// ---- The clock, levels and speeds ---------------------------------------------------------

void StandardStream::UpdateTime() {
  if (mReceivers.empty() || mSampleRate == 0) {
    mCurrentTime = mTimeBase;
    return;
  }
  const double q = kQuantumMs;
  double played = double(uint32_t(mReceivers[0]->GetBytesPlayed()) / 2);
  // The time heard: what the voices played less what the output still holds of it.
  double r = double(mTimeBase) + 1000.0 * played / double(mSampleRate) -
             1000.0 * double(mSpeed) * double(AIHostOutputDelayFrames()) / AI_HOST_RATE;
  double e = r - q * std::floor(r / q + 0.5);
  double a = q * std::floor((r - e) / q + 0.5);
  double t = mClock.Ms();
  double b = q * std::floor((t - e) / q);
  if (a != b) {
    double d = a - (t - e);
    if (d < 0) d += q;
    if (std::fabs(d) < q) d *= 0.1;
    mClock.Reset(float(t + d));
  }
  mCurrentTime = mClock.Ms();
}

void StandardStream::UpdateVolumes() {
  // Held from the first call: a stream still sounding at the exit is polled once more after the
  // names' tables may have gone.
  static const Symbol kParent("_parent");
  if (Faders().Dirty()) {
    float level = Faders().GetVal();
    for (ChannelParams* p : mChanParams) {
      if (Fader* parent = p->mFaders.FindLocal(kParent, true)) parent->SetVal(level);
      p->mFaders.SetDirty();
    }
    Faders().ClearDirty();
  }
  for (size_t c = 0; c < mReceivers.size(); c++) {
    FaderGroup& g = mChanParams[c]->mFaders;
    if (!g.Dirty()) continue;
    mReceivers[c]->SetVolume(std::clamp(DbToRatio(g.GetVal()), 0.0f, 1.0f));
    g.ClearDirty();
  }
}

void StandardStream::UpdateSpeed(int chan) {
  StreamReceiver* r = mReceivers[size_t(chan)];
  r->SetSpeed(mSpeed);
  if (mChanParams[size_t(chan)]->mSlipEnabled) r->SetSlipSpeed(mSpeed * mChanParams[size_t(chan)]->mSlipSpeed);
}

void StandardStream::SetSpeed(float speed) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  mSpeed = speed;
  for (size_t c = 0; c < mReceivers.size(); c++) UpdateSpeed(int(c));
  mClock.SetSpeed(speed);
}

// ---- Channels -----------------------------------------------------------------------------

StandardStream::ChannelParams* StandardStream::Params(int chan, const char* what) {
  if (chan >= 0 && size_t(chan) < mChanParams.size()) return mChanParams[size_t(chan)];
  TheDebug.Notify(kNoticeSynth, "stream %s: %s: no channel %d (the stream has %d)",
                  mFile ? mFile->Filename().c_str() : "", what, chan, int(mChanParams.size()));
  return nullptr;
}

StreamReceiver* StandardStream::ReceiverFor(int chan, const char* what) {
  if (mReceivers.empty()) return nullptr;
  return Params(chan, what) ? mReceivers[size_t(chan)] : nullptr;
}

StreamReceiver* StandardStream::Receiver(int chan) const {
  return chan >= 0 && size_t(chan) < mReceivers.size() ? mReceivers[size_t(chan)] : nullptr;
}

void StandardStream::SetVolume(int chan, float db) {
  if (ChannelParams* p = Params(chan, "volume")) p->mFaders.FindLocal("_default", true)->SetVal(db);
}

float StandardStream::GetVolume(int chan) {
  ChannelParams* p = Params(chan, "volume");
  return p ? p->mFaders.GetVal() : 0.0f;
}

void StandardStream::SetPan(int chan, float pan) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  ChannelParams* p = Params(chan, "pan");
  if (!p) return;
  p->mPan = pan;
  if (!mReceivers.empty()) mReceivers[size_t(chan)]->SetPan(pan);
}

float StandardStream::GetPan(int chan) {
  ChannelParams* p = Params(chan, "pan");
  return p ? p->mPan : 0.0f;
}

void StandardStream::SetFX(int chan, bool on) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (StreamReceiver* r = ReceiverFor(chan, "effects")) r->SetFX(on);
}

bool StandardStream::GetFX(int chan) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  StreamReceiver* r = ReceiverFor(chan, "effects");
  return r && r->GetFX();
}

void StandardStream::SetFXCore(int chan, FXCore core) {
  if (ChannelParams* p = Params(chan, "effect core")) p->mFXCore = core;
}

FXCore StandardStream::GetFXCore(int chan) {
  ChannelParams* p = Params(chan, "effect core");
  return p ? p->mFXCore : kFXCoreNone;
}

void StandardStream::SetFXSend(int chan, FxSend* send) {
  if (ChannelParams* p = Params(chan, "effect send")) p->mFXSend = send;
}

void StandardStream::SetADSR(int chan, const ADSR& env) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  ChannelParams* p = Params(chan, "envelope");
  if (!p) return;
  p->mADSR = env;
  if (!mReceivers.empty()) mReceivers[size_t(chan)]->SetADSR(env);
}

void StandardStream::EnableSlipStreaming(int chan) {
  if (ChannelParams* p = Params(chan, "slip")) p->mSlipEnabled = true;
}

void StandardStream::SetSlipOffset(int chan, float ms) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (StreamReceiver* r = ReceiverFor(chan, "slip")) r->SetSlipOffset(ms);
}

void StandardStream::SlipStop(int chan) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (StreamReceiver* r = ReceiverFor(chan, "slip")) r->SlipStop();
}

float StandardStream::GetSlipOffset(int chan) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  StreamReceiver* r = ReceiverFor(chan, "slip");
  return r ? r->GetSlipOffset() : 0.0f;
}

void StandardStream::SetSlipSpeed(int chan, float speed) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  ChannelParams* p = Params(chan, "slip speed");
  if (!p) return;
  p->mSlipSpeed = speed;
  if (!mReceivers.empty()) UpdateSpeed(chan);
}

FaderGroup* StandardStream::ChannelFaders(int chan) {
  ChannelParams* p = Params(chan, "faders");
  return p ? &p->mFaders : &mSpareFaders;
}

void StandardStream::AddVirtualChannels(int count) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  if (mSampleRate != 0) {
    TheDebug.Notify(kNoticeSynth, "stream %s: virtual channels come before the format is known; %d are not added",
                    mFile ? mFile->Filename().c_str() : "", count);
    return;
  }
  mNumVirtual += std::max(count, 0);
}

void StandardStream::RemapChannel(int from, int to) {
  std::lock_guard<std::recursive_mutex> feed(FeedLock());
  mChanCopies.push_back({from, to});
}

const char* StandardStream::GetSoundDisplayName() {
  if (mState != kPlaying) return "";
  mDisplayName = mFile ? MakeString("StandardStream: %s", FileGetBase(mFile->Filename().c_str())) : "StandardStream: --no file--";
  return mDisplayName.c_str();
}
