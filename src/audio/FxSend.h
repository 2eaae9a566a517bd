// FxSend: an effect send that sounds, stream channels and microphones may name: the next send of
// its chain, the stage that orders the chain, its dry, wet and input gains, the channels it takes
// and a bypass switch. The ten effect kinds derive from it; on this console no send shapes the
// sound: the back-end's three hooks do nothing.
#pragma once

#include "audio/SynthTypes.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

// A chain never loops and its stages rise strictly along it. Links and stages that would break
// that are refused without a word; a scene file, a copy or a replacement that would close a loop
// leaves the link empty, with a notice. A change of chain or channels rebuilds every send
// upstream and stops the sound effects that use any of them, so they take the new chain when
// next played.
class FxSend : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(FxSend)

 public:
  FxSend();

  // Links next when it differs and CheckChain allows it, then rebuilds.
  virtual void SetNextSend(FxSend* next);
  // The chain or the channels changed.
  virtual void Recreate() {}
  virtual bool CanPushParameters() { return true; }
  // The gains or the bypass changed.
  virtual void UpdateMix() {}
  // The effect's parameters changed.
  virtual void OnParametersChanged() {}

  // The next send replaced or deleted: the link takes the new one (none on deletion) without the
  // stage check, then rebuilds.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // Revision 6: the object part, the next send's name, stage, channels, the gains, bypass.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The settings of another send; no rebuild and no hook.
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Takes a different stage when CheckChain allows it, then rebuilds.
  void SetStage(int stage);
  // Takes a different value, then rebuilds.
  void SetChannels(SendChannels channels);
  void SetInputGain(float db);
  // Gameplay turns updates off around a batch of edits; turning them on passes the batch on.
  void EnableUpdates(bool enable);
  void RebuildChain();
  // Whether this send may have next as its next send at stage.
  bool CheckChain(FxSend* next, int stage);
  // Lets microphone 0 be heard through this send.
  void TestWithMic();

  FxSend* NextSend() const { return mNextSend; }
  int Stage() const { return mStage; }
  SendChannels Channels() const { return mChannels; }
  bool Bypass() const { return mBypass; }
  float DryGain() const { return mDryGain; }
  float WetGain() const { return mWetGain; }
  float InputGain() const { return mInputGain; }
  bool UpdatesEnabled() const { return mEnableUpdates; }

 protected:
  // A kind's load begins here: its own revision (refused above highest, with a notice), then the
  // send's part. False when the file is refused.
  bool LoadSendPart(BinStream& s, int highest, int& rev);
  // Kinds with gains of their own set them at construction.
  void SetGains(float dry, float wet) { mDryGain = dry, mWetGain = wet; }

 private:
  // The send's part; false when its revision refuses the file.
  bool LoadSend(BinStream& s);
  // Following next sends from next comes back to this send (or runs in a loop of its own).
  bool Loops(FxSend* next);
  // next, unless it would close a loop: then none, with a notice naming how it came.
  FxSend* Unlooped(FxSend* next, const char* how);

  ObjOwnerPtr<FxSend> mNextSend;
  int mStage;
  bool mBypass;
  float mDryGain;    // dB
  float mWetGain;    // dB
  float mInputGain;  // dB
  bool mEnableUpdates;
  SendChannels mChannels;
};
