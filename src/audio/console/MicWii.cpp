// MicWii: opening the driver's slot, the reads, the monitoring ring and voice with its lag servo,
// and the watch over the slot.
#include "audio/console/MicWii.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/Synth.h"
#include "audio/console/HeapScope.h"
#include "audio/console/Voice.h"
#include "audio/usbmic/UsbMic.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "sdk/os/OS.h"
#include "util/MemMgr.h"

namespace {
constexpr float kUnsetGain = 8191.0f;
constexpr unsigned short kDefaultDeviceVolume = 127;
constexpr int kOpenRetryMs = 16;
constexpr uint16_t kBufferingMs = 100;

void* DriverAlloc(unsigned long size, unsigned long align) { return MemAlloc(int(size), int(align)); }
void DriverFree(void* p) { MemFree(p); }

// round(255 × gain), half away from zero; a gain below 0 is silence rather than a wrapped volume.
unsigned short DeviceVolume(float gain) { return uint16_t(std::max(std::lround(255.0f * gain), 0L)); }

// x mod m in [0, m).
float PositiveMod(float x, float m) {
  float r = std::fmod(x, m);
  return r < 0.0f ? r + m : r;
}
}  // namespace

// ---- The driver ---------------------------------------------------------------------------------

void MicWii::Init() {
  int r = micInit(DriverAlloc, DriverFree);
  if (r < 0) TheDebug.Notify(kNoticeSynth, "the USB microphone driver did not start (%d)", r);
}

void MicWii::Terminate() { micShutdown(); }

bool MicWii::MicConnected(int slot) {
  micDesc desc;
  return micProbe(slot, &desc) == 0;
}

// ---- Life ---------------------------------------------------------------------------------------

MicWii::MicWii()
    : mSlot(-1),
      mRunning(false),
      mConnected(false),
      mFX(false),
      mMuted(false),
      mStartPending(false),
      mRing(nullptr),
      mWrite(nullptr),
      mBuf{},
      mSamples(0),
      mHandle(-1),
      mPad(0),
      mGain(kUnsetGain),
      mVolume(kDefaultVolume),
      mSpeed(1.0f),
      mSmoothedLag(0.0f),
      mUnwrappedLag(0.0f),
      mVoice(nullptr),
      mChanged(false) {
  {
    HeapScope heap("main");
    mRing = static_cast<uint8_t*>(MemAlloc(kRingBytes, 32));
  }
  if (mRing) std::memset(mRing, 0, kRingBytes);
  mWrite = mRing;
}

MicWii::~MicWii() {
  delete mVoice;
  MemFree(mRing);
}

// ---- Opening and reading ------------------------------------------------------------------------

void MicWii::Start() {
  if (mHandle >= 0) {
    ClearRing();
    return;
  }
  if (mSlot < 0) return;
  if (!MicConnected(mSlot)) {
    mStartPending = true;
    return;
  }
  micOpenParam params{1, 16, kBufferingMs, kSampleRate};
  mWrite = mRing;
  int handle = micOpen(mSlot, &params);
  if (handle >= 0) {
    mHandle = handle;
    micSetVolume(handle, mGain >= 0.0f && mGain <= 1.0f ? DeviceVolume(mGain) : kDefaultDeviceVolume);
    micSetMute(handle, false);
    mRunning = true;
  } else {
    mHandle = -1;
    OSSleepTicks(OSMillisecondsToTicks(kOpenRetryMs));
  }
  // A failed open is tried again at the next poll: the stream may still be closing from a stop
  // just before (every game's start stops and starts each microphone), and whoever started the
  // microphone still wants it.
  mStartPending = handle < 0;
}

void MicWii::Stop() {
  if (mHandle >= 0) micClose(mHandle);
  mHandle = -1;
  mRunning = false;
}

int MicWii::GetType() const { return mSlot >= 0 && MicConnected(mSlot) ? 2 : 0; }

void MicWii::ClearRing() {
  bool level = OSDisableInterrupts();
  if (mRing) std::memset(mRing, 0, kRingBytes);
  mWrite = mRing;
  OSRestoreInterrupts(level);
}

// The driver's answer is not needed: a refused read reports no bytes. Closed, the microphone
// delivers nothing, rather than the last block again.
void MicWii::Update() {
  if (mHandle < 0) mSamples = 0;
  if (mHandle >= 0) {
    unsigned long bytes = kBufBytes;
    micRead(mHandle, mBuf, &bytes);
    bytes = std::min(bytes, static_cast<unsigned long>(kBufBytes));
    mSamples = int(bytes / 2);
    AddData(mBuf, int(bytes));
  } else if (mRunning || mStartPending) {
    Start();
  }
}

int16_t* MicWii::GetBuf(int& samples) {
  samples = GetBufSamples();
  return GetBuf();
}

// ---- Settings -----------------------------------------------------------------------------------

void MicWii::SetGain(float gain) {
  if (gain == mGain) return;
  if (mHandle >= 0) micSetVolume(mHandle, DeviceVolume(gain));
  mGain = gain;
}

void MicWii::SetVolume(float level) {
  mVolume = (12.0f + level) / 12.0f;
  if (mVoice) mVoice->SetVolume(mVolume);
}

void MicWii::SetMute(bool mute) {
  if (mute == mMuted) return;
  if (mVoice) mVoice->SetVolume(mute ? 0.0f : mVolume);
  mMuted = mute;
}

void MicWii::SetFX(bool on) {
  if (on == mFX) return;
  mFX = on;
  if (mVoice) mVoice->SetFX(on);
}

// ---- Monitoring ---------------------------------------------------------------------------------

void MicWii::StartPlayback() {
  if (mVoice) {
    if (!mRunning) Start();
    return;
  }
  Start();
  if (!mRing) return;
  mMuted = false;
  mSmoothedLag = float(kLagIdeal);
  mUnwrappedLag = 0.0f;
  mSpeed = 1.0f;
  HeapScope heap("main");
  mVoice = new Voice(mRing, kRingBytes, true, true, false);
  mVoice->SetFX(mFX);
  mVoice->SetSampleRate(kSampleRate);
  mVoice->SetStartSamp(0);
  mVoice->SetLoopSamp(0);
  mVoice->SetVolume(mVolume);
  mVoice->SetPan(0.0f);
  mVoice->SetSpeed(1.0f);
  mVoice->SetPitchShift(false);
  mVoice->Init();
}

void MicWii::StopPlayback() {
  delete mVoice;
  mVoice = nullptr;
}

// The ring is written under the audio lock, so the mixer never reads a half-copied block.
void MicWii::AddData(const void* data, int bytes) {
  if (!mVoice || !mRing || !data || bytes <= 0) return;
  bytes = std::min(bytes, int(kRingBytes));
  DCStoreRange(const_cast<void*>(data), uint32_t(bytes));
  const uint8_t* src = static_cast<const uint8_t*>(data);
  int first = std::min(bytes, int(mRing + kRingBytes - mWrite));
  bool level = OSDisableInterrupts();
  std::memcpy(mWrite, src, size_t(first));
  DCStoreRange(mWrite, uint32_t(first));
  mWrite += first;
  if (first < bytes) {
    std::memcpy(mRing, src + first, size_t(bytes - first));
    DCStoreRange(mRing, uint32_t(bytes - first));
    mWrite = mRing + (bytes - first);
  }
  if (mWrite == mRing + kRingBytes) mWrite = mRing;
  OSRestoreInterrupts(level);
  if (!mVoice->IsPlaying() && mWrite - mRing >= kStartBytes) mVoice->Start();
}

// The lag is unwrapped against the last one and smoothed, then read modulo the ring from just
// below the window; the speed steps towards the ideal lag, and far outside the window the voice
// is silent while it runs back.
void MicWii::ServoMonitor() {
  constexpr float kRing = float(kRingBytes);
  constexpr float kLow = float(kLagIdeal - 2 * kLagDelta);
  constexpr float kHigh = float(kLagIdeal + 2 * kLagDelta);
  float w = float(mWrite - mRing);
  float r = float(static_cast<const uint8_t*>(mVoice->GetAddr()) - mRing);
  float lag = w >= r ? w - r : w + (kRing - r);
  float lo = mUnwrappedLag - kRing / 2.0f;
  mUnwrappedLag = lo + PositiveMod(lag - lo, kRing);
  mSmoothedLag = 0.9f * mSmoothedLag + 0.1f * mUnwrappedLag;
  if (mUnwrappedLag > kRing && mSmoothedLag > kRing) {
    mUnwrappedLag -= kRing;
    mSmoothedLag -= kRing;
  }
  if (mUnwrappedLag < -kRing && mSmoothedLag < -kRing) {
    mUnwrappedLag += kRing;
    mSmoothedLag += kRing;
  }
  float pos = kLow + PositiveMod(mSmoothedLag - kLow, kRing);
  float volume = mMuted ? 0.0f : mVolume;
  float speed = mSpeed;
  if (pos > kHigh) {
    speed = mSpeed > 1.0f ? 1.1f : 0.9f;
    volume = 0.0f;
  } else if (pos > float(kLagIdeal + kLagDelta)) {
    speed = 1.001f;
  } else if (pos < float(kLagIdeal - kLagDelta)) {
    speed = 0.999f;
  } else if (mSpeed > 1.0f && pos < float(kLagIdeal)) {
    speed = 1.0f;
  } else if (mSpeed < 1.0f && pos > float(kLagIdeal)) {
    speed = 1.0f;
  }
  mSpeed = speed;
  mVoice->SetVolume(volume);
  mVoice->SetSpeed(speed);
}

// ---- The slot -----------------------------------------------------------------------------------

void MicWii::Poll() {
  if (mVoice && mVoice->IsPlaying()) ServoMonitor();
  if (mSlot >= 0) Watch();
  Update();
}

// A pulled microphone's handle is dropped without closing: the driver closed it with the device.
// Its ring is cleared, or the monitor would go on looping the last of the singer's voice.
void MicWii::Watch() {
  bool present = MicConnected(mSlot);
  if (!present && mConnected) {
    mHandle = -1;
    ClearRing();
    mConnected = false;
    mChanged = true;
    SendChanged(1);
  } else if (present && !mConnected) {
    mConnected = true;
    mChanged = true;
    SendChanged(0);
    Start();
  }
  if (!present) SetNextPossibleMicIndex();
}

// To the UI manager by name: the audio engine lies below the UI.
void MicWii::SendChanged(int pulled) {
  Cvn::Object* ui = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("ui", false) : nullptr;
  if (!ui) return;
  static MicrophonesChangedMsg* sMsg = new MicrophonesChangedMsg(0);
  sMsg->Arg(0) = DataNode(pulled);
  ui->Handle(*sMsg, false);
}

void MicWii::SetNextPossibleMicIndex() {
  for (int slot = 0; slot < kSlots; slot++) {
    if (slot == mSlot || !MicConnected(slot)) continue;
    bool taken = false;
    for (int n = 0; TheSynth && n < TheSynth->GetNumMics(); n++) {
      auto* other = dynamic_cast<MicWii*>(TheSynth->GetMic(n));
      if (other && other != this && other->mSlot == slot) taken = true;
    }
    if (!taken) mSlot = slot;
  }
}
