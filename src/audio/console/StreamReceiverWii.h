// StreamReceiverWii: the console's stream receiver: the looping sample memory its voices play,
// the main voice that plays it in place, and for a slip receiver the audible voice that plays a
// copy of it at an offset while the main voice runs silently to keep the position.
#pragma once

#include "audio/ADSR.h"
#include "audio/StreamReceiver.h"

class Voice;

class StreamReceiverWii : public StreamReceiver {
 public:
  // Installs the console factory.
  static void Init();

  StreamReceiverWii(int blocks, int sampleRate, bool slip, bool fineResampling);
  ~StreamReceiverWii() override;

  void SetVolume(float ratio) override;
  void SetPan(float pan) override;
  void SetSpeed(float speed) override;
  void SetADSR(const ADSR& env) override;
  void SetFXCore(FXCore core) override;
  FXCore GetFXCore() override { return mFXCore; }
  void SetFX(bool on) override;
  bool GetFX() override { return mFX; }
  void SetPitchShift(bool on) override;
  // The slip voice starts ms ahead of (behind, when negative) the main voice.
  void SetSlipOffset(float ms) override;
  void SlipStop() override;
  void SetSlipSpeed(float speed) override;
  float GetSlipOffset() override;

  // The voice that is heard: the main one, a slip receiver's slip voice, or none.
  const Voice* AudibleVoice() const { return mAudible; }
  const Voice* MainVoice() const { return mVoice; }
  const unsigned char* Memory() const { return mMemory; }

 protected:
  void PauseImpl(bool pause) override;
  void PlayImpl() override;
  int GetPlayCursor() override;
  int64_t VoiceBytesPlayed() override;
  void StartSendImpl(unsigned char* data, int bytes, int block) override;
  void StartSendImpl(unsigned char* first, unsigned char* second, int firstBytes, int secondBytes,
                     int block) override;
  bool SendDoneImpl() override;

 private:
  int MemoryBytes() const { return mNumBlocks * kBlockSize; }

  unsigned char* mMemory;
  Voice* mVoice;
  Voice* mAudible;
  Voice* mSlipVoice;
  int mSampleRate;
  int mNumBlocks;
  // The block copied and not yet made known to the voices.
  int mSyncOffset;
  int mSyncBytes;
  float mVolume;
  float mPan;
  float mSpeed;
  ADSR mADSR;
  FXCore mFXCore;
  bool mFX;
  bool mPitchShift;
  bool mFineResampling;
};
