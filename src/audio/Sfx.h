// Sfx: the sequence that makes sound: a list of sample maps, each a sample with its own volume,
// pan, transpose, effect core and envelope, all started together as one SfxInst per trigger.
#pragma once

#include <vector>

#include "audio/ADSR.h"
#include "audio/FxSend.h"
#include "audio/Sequence.h"
#include "audio/SynthSample.h"
#include "script/ObjVector.h"

class SfxInst;

// A plain value; the sound effect that holds it owns its sample reference.
class SfxMap {
 public:
  explicit SfxMap(Cvn::Object* owner) : mSample(owner) {}

  // The sample's name, volume, pan, transpose, effect core and envelope.
  void Save(BinStream& s) const;
  // The fields the revision being loaded (sRev) holds; the others keep their values.
  void Load(BinStream& s);

  ObjPtr<SynthSample> mSample;
  float mVolume = 0.0f;     // dB
  float mPan = 0.0f;
  float mTranspose = 0.0f;  // semitones
  FXCore mFXCore = kFXCoreNone;
  ADSR mADSR;

  // The revision of the sound effect being loaded.
  static int sRev;
};

// "sample", "volume", "pan", "transpose", "fx_core" and "adsr" (with its fields).
bool PropSync(SfxMap& map, DataNode& val, DataArray* path, int i, PropOp op);

// Its fader group holds the synth's master and sound-effect faders from construction.
class Sfx : public Sequence {
  OBJ_CLASS(Sfx)

 public:
  Sfx();

  // Revision 9: the sequence block, the maps, the send's name, the fader group.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The maps unless the copy keeps content only (or copies itself); the send always.
  void Copy(const Cvn::Object* from, CopyType type) override;
  SeqInst* MakeInstImpl() override;

  void Pause(bool pause);
  // Some live instance is still running.
  bool IsPlaying();
  // Every instance moves to the new send.
  void SetSend(FxSend* send);

  ObjVector<SfxMap>& Maps() { return mMaps; }
  FxSend* GetSend() const { return mSend; }
  const ObjPtrList<SfxInst>& SfxInsts() const { return mSfxInsts; }

 private:
  DataNode OnAddMap(DataArray* msg);

  ObjVector<SfxMap> mMaps;
  ObjPtr<FxSend> mSend;
  ObjPtrList<SfxInst> mSfxInsts;
};

// One sample instance per map that has a sample giving one, in map order; finished once none of
// them plays. The instance's volume (with the sound effect's faders), pan and transpose ride on
// each sample's bank values from its map.
class SfxInst : public SeqInst {
 public:
  explicit SfxInst(Sfx* owner);
  ~SfxInst() override;

  void Stop() override;
  bool IsRunning() override;
  void UpdateVolume() override;
  void SetPan(float pan) override;
  void SetTranspose(float transpose) override;
  void StartImpl() override;

  void Pause(bool pause);
  void SetSend(FxSend* send);
  void SetSpeed(float speed);

  const std::vector<SampleInst*>& Samples() const { return mSamples; }

 private:
  std::vector<SampleInst*> mSamples;
  float mStartProgress;
};
