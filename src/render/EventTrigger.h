// EventTrigger: a scene object that answers named events of its directory: each firing starts
// animations, plays sound sequences, shows drawables, hides drawables at once or after a delay,
// and sends messages to other directories (proxy calls), firing triggers inside them. Further
// event lists enable, disable and arm it; a chain of next links lets one event fire one member of
// a group, at random or in turn. BasicReset undoes what the firings since the last reset did.
// Scene files name it "EventTrigger"; the script function "cleanup_triggers" tidies a scene's.
//
// Sound sequences live in the audio engine above the renderer: they are held as objects of the
// class "Sequence" (or a subclass) and played and stopped by their messages "play" and "stop".
#pragma once

#include <vector>

#include "render/Anim.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class ObjectDir;
class Task;

class EventTrigger : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("EventTrigger")
  static Cvn::Object* NewObject() { return new EventTrigger; }

  // An animation a firing starts. With enable unset the animatable plays its own range at its
  // own rate, and only blend, wait and delay apply.
  struct Anim {
    explicit Anim(Cvn::Object* owner);
    ObjOwnerPtr<RndAnimatable> mAnim;
    float mBlend;
    bool mWait;     // after the task already driving the animatable ends
    float mDelay;   // in the time units of the animation's rate
    bool mEnable;   // the entry's own rate, range, period, scale and type
    int mRate;
    float mStart;
    float mEnd;
    float mPeriod;  // 0: the rate's speed × scale
    float mScale;
    Symbol mType;   // "range", "loop" or "dest"
  };
  // A message to another directory, and a trigger inside it.
  struct ProxyCall {
    explicit ProxyCall(Cvn::Object* owner);
    ObjOwnerPtr<ObjectDir> mProxy;
    Symbol mCall;
    ObjOwnerPtr<EventTrigger> mEvent;
  };
  // A drawable hidden by each firing, delay song seconds later.
  struct HideDelay {
    explicit HideDelay(Cvn::Object* owner);
    ObjOwnerPtr<RndDrawable> mHide;
    float mDelay;
  };

  EventTrigger();
  // Running tasks are left to run; the directory drops the subscriptions itself.
  ~EventTrigger() override;

  // Revision 12. Every older revision loads; the oldest form, one object answering several
  // events of one target, becomes one trigger per event (and a chain per event with several
  // animations).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Whatever the copy type: the lists, the next link and the order; the subscriptions are made
  // again and nothing counts as fired.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The owner references of the records and the next link: a deleted object's entries go, a
  // replaced one's follow it (a next link that would close a chain is refused).
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // Picks the chain member to fire: at random (order 0) or in turn (order 1).
  virtual void Trigger();
  // Stops what the firings started, puts shown and hidden drawables back as they were before
  // the first firing since the last reset, then resets the proxies' triggers and the chain.
  virtual void BasicReset();
  // The configuration's list of events for the editor (objects EventTrigger supported_events,
  // or the endgame_action type's own).
  virtual DataArray* SupportedEvents();
  // Called after every change of the anims property.
  virtual void CheckAnims() {}

  // Subscribes to the directory's events (when it is a message source) and enables; and leaves.
  void RegisterEvents();
  void UnregisterEvents();
  // One firing of this trigger alone.
  void TriggerSelf();
  // Forgets what the firings did: nothing counts as fired, the reset lists empty.
  void CleanupHideShow();
  // A link whose chain leads back here is refused (the link is cleared, with a notice).
  void SetNextLink(EventTrigger* next);

  // The factory and the script function "cleanup_triggers".
  static void Init();
  // "cleanup_triggers": normalises event names, folds animation filters that serve one trigger
  // into its entries, merges triggers with the same four event lists.
  static DataNode Cleanup(DataArray* args);

  EventTrigger* NextLink() const { return mNextLink.Ptr(); }
  bool Enabled() const { return mEnabled; }
  bool Waiting() const { return mWaiting; }
  bool Triggered() const { return mTriggered; }
  int TriggerOrder() const { return mTriggerOrder; }
  void SetTriggerOrder(int order) { mTriggerOrder = order; }
  ObjList<Anim>& Anims() { return mAnims; }
  ObjList<ProxyCall>& ProxyCalls() { return mProxyCalls; }
  ObjList<HideDelay>& HideDelays() { return mHideDelays; }
  ObjPtrList<Cvn::Object>& Sounds() { return mSounds; }
  ObjPtrList<RndDrawable>& Shows() { return mShows; }
  const ObjPtrList<Task>& Tasks() const { return mTasks; }
  const ObjPtrList<RndDrawable>& ShowOnReset() const { return mShowOnReset; }
  const ObjPtrList<RndDrawable>& HideOnReset() const { return mHideOnReset; }
  std::vector<Symbol>& TriggerEvents() { return mTriggerEvents; }
  std::vector<Symbol>& EnableEvents() { return mEnableEvents; }
  std::vector<Symbol>& DisableEvents() { return mDisableEvents; }
  std::vector<Symbol>& WaitForEvents() { return mWaitForEvents; }

  // Whether the object can stand in a trigger's sounds: a "Sequence" or a subclass.
  static bool IsSound(Cvn::Object* obj);
  // The members of the chain from this trigger, each once.
  int ChainLength();

 protected:
  DataNode OnTrigger(DataArray* msg);
  DataNode OnProxyCalls(DataArray* msg);

 private:
  // The member i links down the chain.
  EventTrigger* ChainMember(int i);
  bool SyncEvents(std::vector<Symbol>& list, DataNode& val, DataArray* path, int i, PropOp op);
  bool SyncSounds(DataNode& val, DataArray* path, int i, PropOp op);

  // The scene-file readers.
  void LoadAnims(BinStream& s, int rev);
  void LoadProxyCalls(BinStream& s, int rev);
  void LoadSounds(BinStream& s);
  void LoadHideDelays(BinStream& s);
  // The old per-event form: the triggers made for the events after the first are appended.
  void LoadOldEvents(BinStream& s, int rev, std::vector<EventTrigger*>& made);
  // One event's record into this trigger, which answers the event.
  void LoadOldEvent(BinStream& s, int rev, Symbol event, Cvn::Object* target);
  void LoadOldAnim(BinStream& s, RndAnimatable* anim);
  // A new trigger named in this trigger's directory (by NextName, so that no object loses its
  // name); null without a directory.
  EventTrigger* MakeSibling(const char* name);
  // The clean-up's steps.
  void NormalizeEvents();
  void FoldFilters();
  bool SameEvents(const EventTrigger* t) const;
  // Takes over t's entries and every reference to it, then deletes it.
  void Merge(EventTrigger* t);

  ObjList<Anim> mAnims;
  ObjPtrList<Task> mTasks;
  ObjList<ProxyCall> mProxyCalls;
  ObjPtrList<Cvn::Object> mSounds;
  ObjPtrList<RndDrawable> mShows;
  ObjList<HideDelay> mHideDelays;
  std::vector<Symbol> mTriggerEvents;
  std::vector<Symbol> mEnableEvents;
  std::vector<Symbol> mDisableEvents;
  std::vector<Symbol> mWaitForEvents;
  // Owned, so that its replacement passes the chain check.
  ObjOwnerPtr<EventTrigger> mNextLink;
  bool mEnabled;
  bool mWaiting;
  ObjPtrList<RndDrawable> mShowOnReset;
  ObjPtrList<RndDrawable> mHideOnReset;
  bool mTriggered;
  int mTriggerOrder;
  int mLastTriggerIndex;
  // A firing or a reset under way: one reached again from inside itself (through proxy calls
  // or the messages it sends) is refused.
  bool mFiring;
  bool mResetting;
};

// Refills rate, start and end from the entry's animatable, period 0, scale 1, and the type by
// the animatable's loop setting.
void ResetAnim(EventTrigger::Anim& anim);

// The records' fields as properties.
bool PropSync(EventTrigger::Anim& a, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(EventTrigger::ProxyCall& p, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(EventTrigger::HideDelay& h, DataNode& val, DataArray* path, int i, PropOp op);
