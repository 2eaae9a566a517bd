// MidiInstrument: a multisampled instrument played by note and velocity. Each zone covers a range
// of notes and velocities with one sample recorded at a centre note; a press starts a voice
// (NoteVoiceInst) for every zone that covers it, pitched from the zone's centre. Voices pressed
// under a glide id slide to the next note pressed under that id instead of being struck again.
#pragma once

#include "audio/Faders.h"
#include "audio/FxSend.h"
#include "audio/SampleZone.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"

class MidiInstrument;

// One sounding voice over its own sample instance: made and started by a press, optionally
// gliding, released (its envelope plays out), finished, then deleted by its instrument's poll.
class NoteVoiceInst : public Cvn::Object {
 public:
  // No sample instance when the zone has no sample or its sample gives none.
  NoteVoiceInst(MidiInstrument* instrument, const SampleZone* zone, unsigned char note, unsigned char velocity,
                int glideId, float fineTune);
  ~NoteVoiceInst() override;

  virtual void Start();
  virtual void Stop();
  virtual bool IsRunning();
  virtual bool Started() { return mStarted; }
  virtual bool Stopped() { return mStopped; }
  virtual void SetTranspose(float semitones);
  // The voice's volume over the instrument's faders.
  virtual void UpdateVolume();
  virtual void SetPan(float pan);
  virtual void SetVolume(float db);

  // One step of a glide, once a frame: a glide of n frames takes n + 1 polls, the first at the
  // start pitch and the last at the target, straight in semitones between.
  void Poll();
  void GlideToNote(unsigned char note, int frames);
  // Used at once, unless a glide is under way: then from its next step.
  void SetFineTune(float cents);
  void Pause(bool pause);
  void SetSend(FxSend* send);
  void SetSpeed(float speed);
  // The speed ratio of the sample for the note, with the fine tune.
  float getCalculatedSpeed(float note) const;

  SampleInst* GetSampleInst() const { return mSampleInst; }
  unsigned char Note() const { return mNote; }
  int GlideId() const { return mGlideId; }

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  SampleInst* mSampleInst;  // owned
  float mVolume;            // dB
  float mStartProgress;
  unsigned char mNote;
  unsigned char mCentre;
  bool mStarted;
  bool mStopped;
  int mGlideId;  // -1: none
  int mGlideLength;
  float mGlideTarget;
  float mGlideStart;
  int mGlideFramesLeft;  // -1: no glide
  float mFineTune;       // cents
  MidiInstrument* mInstrument;
};

// Its fader group holds the synth's master and instrument faders from construction.
class MidiInstrument : public virtual Cvn::Object {
  OBJ_CLASS(MidiInstrument)

 public:
  MidiInstrument();
  // Its voices go first, cut off.
  ~MidiInstrument() override;

  // Revision 2: the object part, the zones, the send's name, the patch number, the fader group.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The zones unless the copy keeps content only (or copies itself); the send and patch always.
  void Copy(const Cvn::Object* from, CopyType type) override;

  void PressNote(unsigned char note, unsigned char velocity, int glideId, int glideFrames);
  // Releases every voice whose note (after a glide, its target) is note.
  void ReleaseNote(unsigned char note);
  void KillAllVoices();
  void Pause(bool pause);
  // For the voices started or glided from now on.
  void SetFineTune(float cents) { mFineTune = cents; }
  void SetSend(FxSend* send);
  // A voice for the zone, or null when the zone makes none.
  NoteVoiceInst* MakeNoteInst(const SampleZone* zone, unsigned char note, unsigned char velocity, int glideId);
  void Poll();

  ObjVector<SampleZone>& Zones() { return mZones; }
  const ObjPtrList<NoteVoiceInst>& Voices() const { return mVoices; }
  FaderGroup& Faders() { return mFaders; }
  FxSend* GetSend() const { return mSend; }
  float FineTune() const { return mFineTune; }

 private:
  DataNode OnAddMap(DataArray* msg);
  // Zones whose stored centre note, levels or effect core no voice can take are put right.
  void CheckZones();

  ObjVector<SampleZone> mZones;
  int mPatchNum;  // kept, never read
  ObjPtr<FxSend> mSend;
  ObjPtrList<NoteVoiceInst> mVoices;  // in start order
  FaderGroup mFaders;
  float mFineTune;  // cents
};

// "sample", "volume", "pan", "centernote", "minnote", "maxnote", "minvelo", "maxvelo", "fx_core"
// and "adsr" (with its fields).
bool PropSync(SampleZone& zone, DataNode& val, DataArray* path, int i, PropOp op);
