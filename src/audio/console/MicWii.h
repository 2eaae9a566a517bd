// MicWii: the console's microphone: one slot of the USB microphone driver (audio/usbmic), opened
// at 11025 samples a second, 16-bit mono, read once a frame; the singer heard through a console
// voice that loops over a ring of what was captured and is kept a fixed distance behind it; and
// the slot watched for plugging and pulling, which the UI manager is told of.
#pragma once

#include <cstdint>

#include "audio/Mic.h"

class Voice;

// Main thread only. The driver's own callbacks never reach this class; the monitoring voice reads
// the ring from the mixer, and every write to the ring is made before the voice may play it.
class MicWii : public Mic {
 public:
  static constexpr int kRingBytes = 0x6000;
  static constexpr int kBufBytes = 8192;
  static constexpr int kSampleRate = 11025;
  static constexpr int kSlots = 4;
  static constexpr float kDefaultVolume = 1.0f;
  // The monitoring voice's distance behind the writer, in bytes of the ring: 1500 bytes are 750
  // samples, about 68 ms.
  static constexpr int kLagIdeal = 1500;
  static constexpr int kLagDelta = 300;
  // The monitoring voice starts once this much is buffered.
  static constexpr int kStartBytes = 2048;

  // The driver up, its memory from the heap manager; and down again.
  static void Init();
  static void Terminate();

  MicWii();
  ~MicWii() override;

  // Opens the slot; with no microphone there, the open waits for one (each poll tries again).
  void Start() override;
  void Stop() override;
  bool IsRunning() const override { return mRunning; }
  int GetType() const override;
  void SetDMA(bool dma) override {}
  bool GetDMA() const override { return false; }
  // The device's volume: 0 to 1.
  void SetGain(float gain) override;
  float GetGain() const override { return mGain; }
  void SetEarpieceVolume(float volume) override {}
  float GetEarpieceVolume() const override { return 0.0f; }
  void SetMute(bool mute) override;
  void SetOutputGain(float gain) override {}
  float GetOutputGain() const override { return 0.0f; }
  // The monitoring level: -12 (silent) to 0 (full).
  void SetVolume(float level) override;
  void StartPlayback() override;
  void StopPlayback() override;
  bool IsPlaying() override { return mRunning; }
  void SetCompressor(bool on) override {}
  bool GetCompressor() const override { return true; }
  void SetCompressorParam(float param) override {}
  float GetCompressorParam() const override { return 0.0f; }
  int16_t* GetBuf(int& samples) override;
  int GetSampleRate() const override { return kSampleRate; }

  // The monitoring volume as a ratio.
  virtual float GetVolume() const { return mVolume; }
  // What the last read delivered.
  virtual int16_t* GetBuf() { return mBuf; }
  virtual int GetBufSamples() const { return mSamples; }
  // The pad the synth gives the microphone to; stored only.
  virtual void SetPad(int pad) { mPad = pad; }
  virtual int GetPad() const { return mPad; }

  // Once a frame: the monitoring voice's speed, the slot watched, then the read.
  void Poll();
  void SetMicIndex(int slot) { mSlot = slot; }
  int GetMicIndex() const { return mSlot; }
  // Whether the driver has a microphone ready in that slot (whichever this object reads).
  static bool MicConnected(int slot);
  // The voice effect of the monitoring voice.
  void SetFX(bool on);
  // Reads what the driver captured; retries the open while someone wants it.
  void Update();
  // Into the monitoring ring, when there is a monitoring voice.
  void AddData(const void* data, int bytes);
  // Moves to a slot that holds a microphone no other microphone of the synth reads: the highest
  // such; unchanged when there is none.
  void SetNextPossibleMicIndex();

  // Set by a plug or a pull; read and cleared by the synth.
  bool Changed() const { return mChanged; }
  void ResetChanged() { mChanged = false; }
  bool IsOpen() const { return mHandle >= 0; }
  bool IsConnected() const { return mConnected; }
  bool IsMuted() const { return mMuted; }
  const Voice* MonitorVoice() const { return mVoice; }
  int RingWriteOffset() const { return int(mWrite - mRing); }

 private:
  void Watch();
  // Zeroed, the writer back at its start.
  void ClearRing();
  void ServoMonitor();
  void SendChanged(int pulled);

  int mSlot;
  bool mRunning;
  bool mConnected;
  bool mFX;
  bool mMuted;
  bool mStartPending;
  uint8_t* mRing;
  uint8_t* mWrite;
  int16_t mBuf[kBufBytes / 2];
  int mSamples;
  int mHandle;
  int mPad;
  float mGain;
  float mVolume;
  float mSpeed;
  float mSmoothedLag;
  float mUnwrappedLag;
  Voice* mVoice;
  bool mChanged;
};
