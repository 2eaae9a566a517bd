// Sequence: a named sound of a bank that can be triggered any number of times, each trigger a
// SeqInst that lives until it has finished; its random variation of volume, pan and transpose;
// and WaitSeq, a silence of a random length.
#pragma once

#include "audio/Faders.h"
#include "audio/SynthPollable.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class SeqInst;

// A value drawn uniformly from [avg - spread, avg + spread); avg itself, without a draw, for a
// spread of exactly 0.
float RandomVal(float avg, float spread);

// A revision above highest refuses the scene file (the notice names the object and its class);
// false then, and the caller reads no more of the object.
bool SeqRevKnown(BinStream& s, Cvn::Object* obj, int rev, int highest);

// Every trigger adds an instance and none cuts an older one. The sequence is in the synth's poll
// list only while it has live instances; its poll deletes those that have finished. An instance
// is polled from its own sequence's poll, so what it deletes lies in other sequences' lists as
// long as no group contains itself, which MakeInst refuses.
class Sequence : public virtual Cvn::Object, public SynthPollable {
  OBJ_ABSTRACT_CLASS(Sequence)

 public:
  Sequence();
  // Deletes the live instances first.
  ~Sequence() override;

  // Revision, the six averages and spreads, can_stop; the object part is not written.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // "Sequence: <name>".
  const char* GetSoundDisplayName() override;
  // A new instance of the sequence's kind, or null.
  virtual SeqInst* MakeInstImpl() = 0;
  void SynthPoll() override;

  // Makes an instance and starts it at the volume (dB), pan and transpose (semitones).
  void Play(float volume, float pan, float transpose);
  // Stops every live instance when the sequence can stop or the stop is forced.
  void Stop(bool force);
  // A new live instance, polled but not started; null when none is made (a sequence already
  // making one up the stack contains itself and makes none, as does one nested 64 groups deep).
  SeqInst* MakeInst();

  float GetAvgVolume() const { return mAvgVol; }
  float GetVolSpread() const { return mVolSpread; }
  float GetAvgTranspose() const { return mAvgTranspose; }
  float GetTransposeSpread() const { return mTransposeSpread; }
  float GetAvgPan() const { return mAvgPan; }
  float GetPanSpread() const { return mPanSpread; }
  bool CanStop() const { return mCanStop; }
  FaderGroup& Faders() { return mFaders; }
  const ObjPtrList<SeqInst>& Insts() const { return mInsts; }

  // The sequence classes' factories.
  static void Init();

  // Groups nested deeper than this make no further instances: each level is a frame of the
  // stack, and a scene file can chain groups by the thousand.
  static constexpr int kMaxNesting = 64;

 protected:
  // The sequence block of a subclass's record; false when its revision refuses the file.
  bool LoadSequence(BinStream& s);

  float mAvgVol;
  float mVolSpread;
  float mAvgTranspose;
  float mTransposeSpread;
  float mAvgPan;
  float mPanSpread;
  bool mCanStop;

 private:
  DataNode OnPlay(DataArray* msg);
  DataNode OnStop(DataArray* msg);
  DataNode OnAddFader(DataArray* msg);

  ObjPtrList<SeqInst> mInsts;
  FaderGroup mFaders;
  bool mMakingInst;
};

// One playing instance. Its offsets are drawn once, at construction, from its sequence's
// averages and spreads. Made → started → finished (not running) → deleted at the next poll of
// its sequence; one never started is deleted by its maker.
class SeqInst : public Cvn::Object {
 public:
  explicit SeqInst(Sequence* owner);

  virtual void Stop() = 0;
  virtual bool IsRunning() = 0;
  virtual void UpdateVolume() = 0;
  virtual void SetPan(float pan) = 0;
  virtual void SetTranspose(float transpose) = 0;
  virtual void Poll() {}
  virtual void StartImpl() = 0;

  void Start();
  // Stores the volume (dB) and applies it.
  void SetVolume(float db);
  bool Started() const { return mStarted; }
  Sequence* Owner() const { return mOwner; }

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 protected:
  Sequence* mOwner;
  float mRandVol;
  float mRandPan;
  float mRandTp;
  float mVolume;
  bool mStarted;
};

// A silence of avg_wait_seconds, give or take wait_spread; in a serial group it delays the next
// child.
class WaitSeq : public Sequence {
  OBJ_CLASS(WaitSeq)

 public:
  WaitSeq() : mAvgWaitSecs(0.0f), mWaitSpread(0.0f) {}
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  SeqInst* MakeInstImpl() override;

  float mAvgWaitSecs;
  float mWaitSpread;
};

// Runs on the task manager's song seconds without the audio offset.
class WaitSeqInst : public SeqInst {
 public:
  explicit WaitSeqInst(WaitSeq* owner);
  void Stop() override { mEnd = -1.0f; }
  bool IsRunning() override;
  void UpdateVolume() override {}
  void SetPan(float pan) override {}
  void SetTranspose(float transpose) override {}
  void StartImpl() override;

  float WaitMs() const { return mWaitMs; }

 private:
  float mWaitMs;
  float mEnd;
};
