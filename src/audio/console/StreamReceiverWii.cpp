// StreamReceiverWii: the sample memory and its voices. Copying is cheap here, so a block is
// copied and made known to the voices in the poll that begins it; the console spread that work
// over eight polls, which at 30 polls a second would deliver less than a voice plays.
#include "audio/console/StreamReceiverWii.h"

#include <cmath>
#include <cstring>

#include "audio/console/HeapScope.h"
#include "audio/console/Voice.h"
#include "sdk/os/OSCache.h"
#include "sdk/os/OSInterrupt.h"
#include "util/MemMgr.h"

namespace {
StreamReceiver* NewWiiReceiver(int blocks, int sampleRate, bool slip, int channel, bool fineResampling) {
  // The scope also spans the constructor, so the sample memory it allocates comes from this heap
  // too.
  HeapScope heap("fast");
  return new StreamReceiverWii(blocks, sampleRate, slip, fineResampling);
}
}  // namespace

void StreamReceiverWii::Init() { sFactory = NewWiiReceiver; }

StreamReceiverWii::StreamReceiverWii(int blocks, int sampleRate, bool slip, bool fineResampling)
    : StreamReceiver(blocks, slip),
      mMemory(static_cast<unsigned char*>(MemAlloc(blocks * kBlockSize, 32))),
      mVoice(nullptr),
      mAudible(nullptr),
      mSlipVoice(nullptr),
      mSampleRate(sampleRate),
      mNumBlocks(blocks),
      mSyncOffset(0),
      mSyncBytes(0),
      mVolume(1.0f),
      mPan(0.0f),
      mSpeed(1.0f),
      mFXCore(kFXCoreNone),
      mFX(false),
      mPitchShift(false),
      mFineResampling(fineResampling) {
  // Until the first block is copied in, the looping voice reads silence instead of whatever the
  // heap held.
  memsetToZero(mMemory, unsigned(MemoryBytes()));
  mVoice = new Voice(mMemory, MemoryBytes(), true, true, fineResampling);
  mVoice->SetStartSamp(0);
  mVoice->SetLoopSamp(0);
  mVoice->SetSampleRate(sampleRate);
  // A slip receiver's main voice only keeps the position, so it is muted and mAudible stays null
  // until SetSlipOffset makes a voice to be heard.
  if (slip) {
    mVoice->SetVolume(0.0f);
  } else {
    mAudible = mVoice;
  }
}

StreamReceiverWii::~StreamReceiverWii() {
  // Both voices go before the memory, since the main one plays it in place.
  delete mSlipVoice;
  delete mVoice;
  MemFree(mMemory);
}

void StreamReceiverWii::SetVolume(float ratio) {
  // Kept even when no voice is audible: SetSlipOffset hands the stored settings to each slip voice
  // it makes.
  mVolume = ratio;
  if (mAudible) mAudible->SetVolume(ratio);
}

void StreamReceiverWii::SetPan(float pan) {
  mPan = pan;
  if (mAudible) mAudible->SetPan(pan);
}

void StreamReceiverWii::SetSpeed(float speed) {
  mSpeed = speed;
  // Goes to the main voice even when that is silent, because it keeps the position. A slip voice
  // already running holds its own speed until SetSlipSpeed or the next SetSlipOffset.
  mVoice->SetSpeed(speed);
  // A shifted voice follows the new speed's ratio.
  if (mPitchShift && mAudible) mAudible->SetPitchShift(true);
}

void StreamReceiverWii::SetADSR(const ADSR& env) {
  mADSR = env;
  if (mAudible) mAudible->SetADSR(env);
}

void StreamReceiverWii::SetFXCore(FXCore core) {
  mFXCore = core;
  if (mAudible) mAudible->SetFXCore(core);
}

void StreamReceiverWii::SetFX(bool on) {
  mFX = on;
  if (mAudible) mAudible->SetFX(on);
}

void StreamReceiverWii::SetPitchShift(bool on) {
  mPitchShift = on;
  if (mAudible) mAudible->SetPitchShift(on);
}

void StreamReceiverWii::PauseImpl(bool pause) {
  mVoice->Pause(pause);
  if (mSlipVoice) mSlipVoice->Pause(pause);
}

void StreamReceiverWii::PlayImpl() { mVoice->Play(); }

// Samples are 16-bit, hence two bytes for each one played.
int64_t StreamReceiverWii::VoiceBytesPlayed() { return 2 * mVoice->SamplesPlayed(); }

int StreamReceiverWii::GetPlayCursor() {
  return int(static_cast<const unsigned char*>(mVoice->GetAddr()) - mMemory);
}

void StreamReceiverWii::StartSendImpl(unsigned char* data, int bytes, int block) {
  StartSendImpl(data, nullptr, bytes, 0, block);
}

void StreamReceiverWii::StartSendImpl(unsigned char* first, unsigned char* second, int firstBytes, int secondBytes,
                                      int block) {
  // The two pieces land back to back from the start of the block; together they must fit in
  // kBlockSize, as nothing here checks it.
  unsigned char* dst = mMemory + block * kBlockSize;
  std::memcpy(dst, first, size_t(firstBytes));
  if (secondBytes > 0) std::memcpy(dst + firstBytes, second, size_t(secondBytes));
  DCFlushRangeNoSync(dst, uint32_t(firstBytes + secondBytes));
  // Only one range is remembered, so SendDoneImpl has to run before the next send or the voices
  // are never told of this block.
  mSyncOffset = block * kBlockSize;
  mSyncBytes = firstBytes + secondBytes;
}

// Telling the voices under the audio lock also publishes the copy to the mixer.
bool StreamReceiverWii::SendDoneImpl() {
  bool level = OSDisableInterrupts();
  mVoice->SyncBuffer(mSyncOffset, mSyncBytes);
  if (mSlipVoice) mSlipVoice->SyncBuffer(mSyncOffset, mSyncBytes);
  OSRestoreInterrupts(level);
  return true;
}

void StreamReceiverWii::SetSlipOffset(float ms) {
  // The old slip voice goes first, and mAudible is cleared with it so that it cannot point at a
  // deleted voice.
  delete mSlipVoice;
  mSlipVoice = nullptr;
  mAudible = nullptr;
  {
    HeapScope heap("fast");
    mSlipVoice = new Voice(mMemory, MemoryBytes(), false, false, mFineResampling);
  }
  mSlipVoice->SetFXCore(mFXCore);
  mSlipVoice->SetFX(mFX);
  int total = mNumBlocks * (kBlockSize / 2);
  // The cursor is in bytes and is halved to samples. At 32000 samples a second, a cursor at byte
  // 8000 is sample 4000; 100 ms adds 3200 and starts at 7200, while -200 ms gives -2400.
  int start = (GetPlayCursor() / 2 + int(ms / 1000.0f * float(mSampleRate))) % total;
  // The remainder keeps the sign of a negative start, so one lap is added: with 16384 samples in
  // all, -2400 becomes 13984.
  if (start < 0) start += total;
  mSlipVoice->SetStartSamp(start);
  mSlipVoice->SetLoopSamp(0);
  mSlipVoice->SetSampleRate(mSampleRate);
  mSlipVoice->SetVolume(mVolume);
  mSlipVoice->SetPan(mPan);
  mSlipVoice->SetSpeed(mSpeed);
  mSlipVoice->SetADSR(mADSR);
  mSlipVoice->SetPitchShift(mPitchShift);
  mSlipVoice->Play();
  mAudible = mSlipVoice;
}

void StreamReceiverWii::SlipStop() {
  // In a receiver without slip, mAudible is the main voice and is left alone.
  if (mAudible == mSlipVoice) mAudible = nullptr;
  delete mSlipVoice;
  mSlipVoice = nullptr;
}

void StreamReceiverWii::SetSlipSpeed(float speed) {
  if (mSlipVoice) mSlipVoice->SetSpeed(speed);
}

float StreamReceiverWii::GetSlipOffset() {
  if (!mSlipVoice) return 0.0f;
  const unsigned char* slip = static_cast<const unsigned char*>(mSlipVoice->GetAddr());
  const unsigned char* main = static_cast<const unsigned char*>(mVoice->GetAddr());
  // Both addresses are in the sample memory, whose copy the slip voice plays.
  int d = int(slip - main);
  int size = MemoryBytes();
  // Takes the shorter way round the loop. With 65536 bytes, slip at 1000 and main at 65000 differ
  // by -64000, which becomes 1536 bytes: 768 samples, or 24 ms ahead at 32000 samples a second.
  if (d >= size / 2) d -= size;
  if (d < -size / 2) d += size;
  return float(d) / 2.0f / float(mSampleRate) * 1000.0f;
}
