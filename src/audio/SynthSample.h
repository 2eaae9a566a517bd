// SynthSample: a scene object holding one sample's data, loaded from its platform-converted file,
// with its loop settings; SampleInst, one playing use of a sample; and the transpose-to-speed
// rule.
#pragma once

#include <vector>

#include "audio/ADSR.h"
#include "audio/FxSend.h"
#include "audio/SampleData.h"
#include "audio/SynthTypes.h"
#include "platform/Platform.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/FilePath.h"

class Loader;
class SampleInst;

// 2 to the power semitones / 12.
float CalcSpeedFromTranspose(float semitones);

// The sample keeps the instances it made: before its data goes (a new file, a reload, its
// deletion) it takes the data away from every one of them, so no voice ever reads freed memory.
class SynthSample : public virtual Cvn::Object {
  OBJ_CLASS(SynthSample)

 public:
  enum SyncType { kSyncFile = 0, kSyncLoop = 1, kSyncStream = 2 };

  SynthSample();
  ~SynthSample() override;

  // The generic sample plays nothing: it makes no instances.
  virtual SampleInst* NewInst() const { return nullptr; }
  virtual float LengthMs() const { return 0.0f; }
  // kSyncFile reloads the data from the file; every kind then checks the loop against the data.
  virtual void Sync(SyncType type);

  // Revision 5: the object part, the file, the loop, and in the platform form the data.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;
  // The fields, and either the data (the platform form) or a loader of the file started ahead.
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;

  // The factory "SynthSample" and the generic sample memory.
  static void Init();

  int GetSampleRate() const { return mSampleData.mSampleRate; }
  SampleData::Format GetFormat() const { return mSampleData.mFormat; }
  bool GetIsLooped() const { return mLooped; }
  int GetLoopStartSamp() const { return mLoopStartSample; }
  int GetLoopEndSamp() const { return mLoopEndSample; }
  int GetNumSamples() const { return mSampleData.mNumSamples; }
  const FilePath& GetFile() const { return mFile; }
  // The size of the data on the platform ("ps2" counts its own form, the others 16-bit).
  int GetPlatformSize(Platform platform) const;
  // The sample memory of the sample's directory: "%i kB", or "%i blocks" of 64 bytes.
  const char* OnBankSize(bool kb, Platform platform);
  // Data to play, and a loop that lies within it.
  bool Playable() const { return mSampleData.mData && mLoopOk; }

 protected:
  // Registers an instance made for this sample; it is told when the data goes.
  void Adopt(SampleInst* inst) const;

  FilePath mFile;
  bool mLooped;
  int mLoopStartSample;
  int mLoopEndSample;  // the last sample of the loop; -1: the last of the data
  SampleData mSampleData;

 private:
  friend class SampleInst;
  // Every instance gives up the data; the list empties.
  void DropInsts();
  // A looped sample's loop must start and end within its samples (notice otherwise).
  void CheckLoop();

  bool mLoopOk;
  mutable std::vector<SampleInst*> mInsts;

  // The sample whose file is being read ahead, and its loader.
  static SynthSample* sLoadingSample;
  static Loader* sLoader;
};

// One playing use of a sample. The bank values come from the sound effect or instrument that
// owns the instance, the plain ones from the instance's user: levels multiply (decibels add),
// pans add, speeds multiply.
class SampleInst : public Cvn::Object {
 public:
  SampleInst();
  ~SampleInst() override;

  virtual bool IsPlaying() = 0;
  virtual void Pause(bool pause) = 0;
  virtual void SetADSR(const ADSR& env) = 0;
  virtual void SetFXCore(FXCore core) = 0;
  virtual float GetProgress() { return 0.0f; }
  virtual void SetStartProgress(float progress) {}
  virtual void StartImpl() = 0;
  virtual void StopImpl() = 0;
  virtual void SetVolumeImpl(float ratio) = 0;
  virtual void SetPanImpl(float pan) = 0;
  virtual void SetSpeedImpl(float speed) = 0;
  virtual void SetSendImpl(FxSend* send) {}

  void Start();
  void Stop();
  void SetVolume(float db);
  void SetBankVolume(float db);
  void UpdateVolume();
  void SetPan(float pan);
  void SetBankPan(float pan);
  void SetSpeed(float speed);
  void SetBankSpeed(float speed);
  void SetSend(FxSend* send);

  FxSend* GetSend() const { return mSend; }
  const SynthSample* Sample() const { return mSample; }

 protected:
  // The sample's data is going: stop and forget it. A generic instance holds none.
  virtual void DropData() {}

  float mVolume;
  float mBankVolume;
  float mPan;
  float mBankPan;
  float mSpeed;
  float mBankSpeed;
  ObjPtr<FxSend> mSend;

 private:
  friend class SynthSample;
  const SynthSample* mSample;
};
