// SynthSampleWii and SampleInstWii: the console's sample, which keeps its data in the heap "main"
// where the voices read it, and its instance, which plays the data in place on one voice.
#pragma once

#include "audio/SynthSample.h"

class SampleInstWii;
class Voice;

// Made through the generic class name "SynthSample", which its scene files keep.
class SynthSampleWii : public SynthSample {
 public:
  static Symbol StaticClassName() { return SynthSample::StaticClassName(); }
  Symbol ClassName() const override { return StaticClassName(); }
  static Cvn::Object* NewObject() { return new SynthSampleWii; }

  // Null without data to play (none, a loop outside it, or a form the voices do not play).
  SampleInst* NewInst() const override;
  // Counting two bytes a sample; 0 without data.
  float LengthMs() const override;

  // Replaces the generic factory and sample memory with the console's.
  static void Init();

  const void* GetData() const { return mSampleData.mData; }
  int GetNumBytes() const { return mSampleData.mSizeBytes; }
  int GetLoopEnd() const { return mLoopEndSample; }
};

// The voice exists only between StartImpl and StopImpl. Console instances keep the default
// envelope whatever they are given, and their effect send changes no sound.
class SampleInstWii : public SampleInst {
 public:
  explicit SampleInstWii(const SynthSampleWii* sample);
  ~SampleInstWii() override;

  bool IsPlaying() override;
  void Pause(bool pause) override;
  void SetADSR(const ADSR& env) override {}
  void SetFXCore(FXCore core) override;
  float GetProgress() override { return 1.0f; }
  void SetStartProgress(float progress) override { mStartProgress = progress; }
  void StartImpl() override;
  void StopImpl() override;
  void SetVolumeImpl(float ratio) override;
  void SetPanImpl(float pan) override;
  void SetSpeedImpl(float speed) override;

  Voice* GetVoice() const { return mVoice; }

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 protected:
  void DropData() override;

 private:
  const void* mData;
  int mNumBytes;
  bool mLooped;
  int mLoopStartSample;
  int mLoopEndSample;
  int mSampleRate;
  Voice* mVoice;
  float mVoiceVolume;
  float mVoicePan;
  float mVoiceSpeed;
  ADSR mEnvelope;
  float mStartProgress;
  SampleData::Format mFormat;
  FXCore mFXCore;
};
