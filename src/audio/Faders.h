// Faders: volume controls in decibels, set at once or faded along a curve in real time; the
// groups of faders that act on one sound; and the fade tasks the synth's poll runs.
#pragma once

#include <vector>

#include "audio/MixClock.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class FaderGroup;
class FaderTask;
class Interpolator;
class TextStream;

// One fader may sit in many groups. It keeps the set of groups holding it and marks each dirty
// whenever its level changes; each sound polls its group's flag and recomputes its volume. A
// fader with a local name belongs to the one group that made it.
class Fader : public virtual Cvn::Object {
 public:
  // Scene files know the class as "SynthFader".
  static Symbol StaticClassName() {
    static const Symbol sClassName("SynthFader");
    return sClassName;
  }
  Symbol ClassName() const override { return StaticClassName(); }
  static Cvn::Object* NewObject() { return new Fader; }
  DataNode Handle(DataArray* _msg, bool _warn) override;
  bool SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) override;

  // The curve of a fade.
  enum Mode { kLinear = 0, kExp = 1, kInvExp = 2 };

  Fader();
  ~Fader() override;
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Cancels a running fade, then takes the level.
  void SetVal(float db);
  // Fades from the current level to the target over ms, along the fader's curve; the level
  // first moves at the next FaderTask::PollAll.
  void DoFade(float targetDb, float ms);
  // The curve of later fades; a running fade keeps its own. Other values are refused.
  void SetMode(Mode mode);
  Mode GetMode() const { return mMode; }
  bool IsFading() const { return mFaderTask != nullptr; }
  float GetTargetDb() const;
  // The level stays where the fade left it.
  void CancelFade();
  void AddClient(FaderGroup* group);
  void RemoveClient(FaderGroup* group);
  const std::vector<FaderGroup*>& Clients() const { return mClients; }
  // Stores the level and marks every client group dirty.
  void UpdateValue(float db);

  // The level in dB, read directly by the sounds.
  float mVal;
  // Non-empty only for a group's own fader.
  Symbol mLocalName;

 private:
  FaderTask* mFaderTask;
  std::vector<FaderGroup*> mClients;  // ordered by address, no duplicates
  Mode mMode;
};

// The faders acting on one sound, in insertion order; the sound's level offset is the sum of
// their levels. Names in a saved group resolve in the owner's directory.
class FaderGroup {
 public:
  explicit FaderGroup(Cvn::Object* owner);
  // Deletes its local faders; the others survive without this group among their clients.
  ~FaderGroup();
  FaderGroup(const FaderGroup&) = delete;
  FaderGroup& operator=(const FaderGroup&) = delete;

  // The group's fader of that local name, made the first time.
  Fader* AddLocal(Symbol name);
  // A shared or scene fader; nothing when already held.
  void Add(Fader* f);
  // Takes the fader out without deleting it and without dirtying the group.
  void Remove(Fader* f);
  float GetVal() const;
  bool Dirty() const { return mDirty; }
  void SetDirty() { mDirty = true; }
  void ClearDirty() { mDirty = false; }
  // The group's fader of that local name, or null (mustExist only documents the caller's belief).
  Fader* FindLocal(Symbol name, bool mustExist) const;
  void Print(TextStream& s) const;
  // Only the faders of a directory without a local name are written.
  void Save(BinStream& s) const;
  void Load(BinStream& s);

  ObjPtrList<Fader>& Faders() { return mFaders; }
  const ObjPtrList<Fader>& Faders() const { return mFaders; }

 private:
  friend bool PropSync(FaderGroup& group, DataNode& val, DataArray* path, int i, PropOp op);
  // Held faders of a directory that are not local: what a save writes.
  static bool Saved(const Fader* f) { return f && f->Dir() && f->mLocalName.Null(); }
  // Replaces the saved faders by the list's, which are added after every other fader.
  void SetSaved(const ObjPtrList<Fader>& saved);

  ObjPtrList<Fader> mFaders;
  bool mDirty;
};

// The group's saved faders as a list property of its owner; after every operation the group
// holds the resulting list behind its other faders.
bool PropSync(FaderGroup& group, DataNode& val, DataArray* path, int i, PropOp op);

// One running fade, timed in real time on its own timer. A task that is cancelled or has ended
// is marked done and deleted by the next PollAll; it never touches its fader again, so a fader
// deleted mid-fade leaves only a task waiting to go.
class FaderTask {
 public:
  FaderTask(Fader* fader, Interpolator* interp);
  ~FaderTask();
  FaderTask(const FaderTask&) = delete;
  FaderTask& operator=(const FaderTask&) = delete;

  // Once a frame, before the sounds are polled: deletes the done tasks and polls the others.
  static void PollAll();
  void Poll();
  float TargetDb() const;

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  MixClock mTimer;  // on the mix, so a pumped fade takes the mix's time
  Interpolator* mInterp;  // owned
  Fader* mFader;
  bool mDone;

  // Creation order. Never destroyed, like the faders that outlive the static objects.
  static std::vector<FaderTask*>& sTasks;
};
