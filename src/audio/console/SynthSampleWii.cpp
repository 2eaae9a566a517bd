// SynthSampleWii: the console's sample memory and instances; SampleInstWii: one voice per start.
#include "audio/console/SynthSampleWii.h"

#include <algorithm>

#include "audio/console/HeapScope.h"
#include "audio/console/Voice.h"
#include "util/MemMgr.h"

namespace {
// 32-byte aligned in the heap "main" (the current heap when there is none).
void* ConsoleAlloc(int bytes) {
  HeapScope heap("main");
  return MemAlloc(bytes, 32);
}

void ConsoleFree(void* data) { MemFree(data); }
}  // namespace

// ---- SynthSampleWii ---------------------------------------------------------------------------

void SynthSampleWii::Init() {
  REGISTER_OBJ_FACTORY(SynthSampleWii);
  // Set as a pair, so that sample data is released through the counterpart of the function that
  // allocated it.
  SampleData::SetAllocator(ConsoleAlloc, ConsoleFree);
}

SampleInst* SynthSampleWii::NewInst() const {
  if (!Playable()) return nullptr;
  SampleData::Format f = GetFormat();
  if (f != SampleData::kFormatPCM16 && f != SampleData::kFormatDSPADPCM) return nullptr;
  SampleInstWii* inst = new SampleInstWii(this);
  Adopt(inst);
  return inst;
}

float SynthSampleWii::LengthMs() const {
  if (!mSampleData.mData || mSampleData.mSampleRate <= 0) return 0.0f;
  // The 500 is 1000 ms over two bytes a sample: 44100 bytes at 22050 samples a second give 1000
  // ms.
  return 500.0f * float(mSampleData.mSizeBytes) / float(mSampleData.mSampleRate);
}

// ---- SampleInstWii ----------------------------------------------------------------------------

SampleInstWii::SampleInstWii(const SynthSampleWii* sample)
    : mData(sample->GetData()),
      mNumBytes(sample->GetNumBytes()),
      mLooped(sample->GetIsLooped()),
      mLoopStartSample(sample->GetLoopStartSamp()),
      mLoopEndSample(sample->GetLoopEnd()),
      mSampleRate(sample->GetSampleRate()),
      mVoice(nullptr),
      mVoiceVolume(1.0f),
      mVoicePan(0.0f),
      mVoiceSpeed(1.0f),
      mStartProgress(0.0f),
      mFormat(sample->GetFormat()),
      mFXCore(kFXCoreNone) {}

SampleInstWii::~SampleInstWii() { delete mVoice; }

void* SampleInstWii::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

// The virtual destructor makes size that of the complete object, so the free is given the same
// size as the allocation.
void SampleInstWii::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

void SampleInstWii::StartImpl() {
  // A start while a voice exists replaces it, so an instance never has two voices.
  delete mVoice;
  mVoice = nullptr;
  if (!mData || mNumBytes <= 0) return;
  mVoice = new Voice(mData, mNumBytes, true, false, false);
  // A fraction of the data in bytes: 0.5 of 10000 starts at 5000, and 1.0 is held to 9999, the
  // last byte. The check for an empty sample above keeps the clamp's upper bound from falling
  // below 0.
  mVoice->SetStartByte(std::clamp(int(mStartProgress * float(mNumBytes)), 0, mNumBytes - 1));
  if (mLooped) {
    mVoice->SetLoopSamp(mLoopStartSample);
    mVoice->SetLoopEndSamp(mLoopEndSample);
  }
  mVoice->SetSampleRate(mSampleRate);
  mVoice->SetPan(mVoicePan);
  mVoice->SetSpeed(mVoiceSpeed);
  mVoice->SetVolume(mVoiceVolume);
  mVoice->SetADSR(mEnvelope);
  mVoice->SetFormat(mFormat);
  mVoice->SetFXCore(mFXCore);
  // Played last, once the voice has its format, its loop and the values the setters stored while
  // there was no voice.
  mVoice->Play();
}

void SampleInstWii::StopImpl() {
  if (!mVoice) return;
  mVoice->Stop();
  delete mVoice;
  mVoice = nullptr;
}

void SampleInstWii::DropData() {
  // The voice plays the data in place, so it goes before the pointer is dropped. With mData null
  // and the size 0, a later StartImpl returns without making a voice.
  delete mVoice;
  mVoice = nullptr;
  mData = nullptr;
  mNumBytes = 0;
}

bool SampleInstWii::IsPlaying() { return mVoice && mVoice->IsPlaying(); }

void SampleInstWii::Pause(bool pause) {
  if (mVoice) mVoice->Pause(pause);
}

// Kept for the next start as well: the voice reads it at each mixer update.
void SampleInstWii::SetFXCore(FXCore core) {
  mFXCore = core;
  if (mVoice) mVoice->SetFXCore(core);
}

void SampleInstWii::SetVolumeImpl(float ratio) {
  // Stored for the next StartImpl as well as passed to a voice that exists now; pan and speed work
  // the same way.
  mVoiceVolume = ratio;
  if (mVoice) mVoice->SetVolume(ratio);
}

void SampleInstWii::SetPanImpl(float pan) {
  mVoicePan = pan;
  if (mVoice) mVoice->SetPan(pan);
}

void SampleInstWii::SetSpeedImpl(float speed) {
  mVoiceSpeed = speed;
  if (mVoice) mVoice->SetSpeed(speed);
}
