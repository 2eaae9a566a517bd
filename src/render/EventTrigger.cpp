// EventTrigger: subscriptions, firing, the chain, resetting, references, messages and properties.
#include "render/EventTrigger.h"

#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/MessageTask.h"
#include "script/ObjClass.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"

namespace {
// Firings and resets nested deeper than this (each proxy call's trigger is one level) are
// refused: a scene can chain proxies without end.
constexpr int kMaxNesting = 64;
// Shared by all triggers. It counts the TriggerSelf calls now on the stack, so it bounds recursion
// through different triggers, which a trigger's own mFiring cannot see.
int gFiringDepth = 0;
int gResetDepth = 0;

// Counts nesting for the life of a scope.
class Depth {
 public:
  // The counter is a global and not a member of the trigger, so the destructor can still lower it
  // when a firing or reset returns early because its trigger was deleted.
  explicit Depth(int& d) : mDepth(d) { mDepth++; }
  ~Depth() { mDepth--; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  int& mDepth;
};

// The chain member a reset's chain walk is about to reset: its own reset leaves the rest of the
// chain to the walk.
EventTrigger* gWalkedMember = nullptr;

// The members reached from head by next links, each once. Links never close a cycle, but the
// count ends where one repeats all the same (Floyd's walk: no allocation).
int CountChain(EventTrigger* head, bool& cycle) {
  cycle = false;
  EventTrigger* slow = head;
  EventTrigger* fast = head;
  // The fast pointer takes two links for each one of the slow pointer. On an open chain it runs
  // off the end; on a closed one the two must meet.
  while (fast && fast->NextLink()) {
    slow = slow->NextLink();
    fast = fast->NextLink()->NextLink();
    if (slow == fast) {
      cycle = true;
      break;
    }
  }
  if (!cycle) {
    int n = 0;
    for (EventTrigger* t = head; t; t = t->NextLink()) n++;
    return n;
  }
  // The chain A, B, C and back to B: the pointers meet at C. Stepping one from A and one from C,
  // they meet at B, so start is 1; going round from B gives length 2, and the result is 3.
  int start = 0;
  for (slow = head; slow != fast; slow = slow->NextLink(), fast = fast->NextLink()) start++;
  int length = 1;
  for (fast = slow->NextLink(); fast != slow; fast = fast->NextLink()) length++;
  return start + length;
}

// Whether t is among the members of head's chain.
bool ChainHolds(EventTrigger* head, EventTrigger* t) {
  bool cycle;
  // Walking by count rather than to a null link lets the search end on a closed chain too. A null
  // head counts 0 and holds nothing.
  int n = CountChain(head, cycle);
  EventTrigger* m = head;
  for (int i = 0; i < n; i++, m = m->NextLink()) {
    if (m == t) return true;
  }
  return false;
}
}  // namespace

// With mEnable false the rate, range, period, scale and type here are ignored, and TriggerSelf
// starts the animation with the blend, wait and delay alone.
EventTrigger::Anim::Anim(Cvn::Object* owner)
    : mAnim(owner),
      mBlend(0),
      mWait(false),
      mDelay(0),
      mEnable(false),
      mRate(0),
      mStart(0),
      mEnd(0),
      mPeriod(0),
      mScale(1),
      mType("range") {}

EventTrigger::ProxyCall::ProxyCall(Cvn::Object* owner) : mProxy(owner), mEvent(owner) {}

EventTrigger::HideDelay::HideDelay(Cvn::Object* owner) : mHide(owner), mDelay(0) {}

EventTrigger::EventTrigger()
    : mAnims(this),
      mTasks(this),
      mProxyCalls(this),
      mSounds(this),
      mShows(this),
      mHideDelays(this),
      mNextLink(this),
      mEnabled(true),
      mWaiting(false),
      mShowOnReset(this),
      mHideOnReset(this),
      mTriggered(false),
      mTriggerOrder(0),
      mLastTriggerIndex(-1),
      mFiring(false),
      mResetting(false) {
  RegisterEvents();
}

EventTrigger::~EventTrigger() {}

void EventTrigger::Init() {
  REGISTER_OBJ_FACTORY(EventTrigger);
  DataRegisterFunc(Symbol("cleanup_triggers"), Cleanup);
}

bool EventTrigger::IsSound(Cvn::Object* obj) {
  static const Symbol kSequence("Sequence");
  // The class name is tested, so classes derived from Sequence pass as well; null is no sound.
  return obj && IsASubclass(obj->ClassName(), kSequence);
}

// ---- Subscriptions ----------------------------------------------------------------------------

void EventTrigger::RegisterEvents() {
  MsgSource* src = dynamic_cast<MsgSource*>(Dir());
  // Leaving here also skips the enabling below, so without a message source a disabled trigger
  // stays disabled.
  if (!src) return;
  static const Symbol kTrigger("trigger"), kEnable("enable"), kDisable("disable"), kWaitFor("wait_for");
  // An empty event would subscribe to every message the directory exports: it is passed over.
  auto add = [&](const std::vector<Symbol>& events, Symbol handler) {
    for (Symbol e : events) {
      if (!e.Null()) src->AddSink(this, e, handler, MsgSource::kSinkHandle);
    }
  };
  add(mTriggerEvents, kTrigger);
  add(mEnableEvents, kEnable);
  add(mDisableEvents, kDisable);
  add(mWaitForEvents, kWaitFor);
  // Subscribing always enables. Copying into a trigger or editing one of its event lists therefore
  // wakes one that was disabled.
  mEnabled = true;
}

// Subscriptions are removed by event name, so this must run while the lists still hold the names
// that were subscribed. Change a list first and its old events stay subscribed.
void EventTrigger::UnregisterEvents() {
  MsgSource* src = dynamic_cast<MsgSource*>(Dir());
  if (!src) return;
  // An empty event would remove every subscription of the trigger.
  for (const std::vector<Symbol>* events : {&mTriggerEvents, &mEnableEvents, &mDisableEvents, &mWaitForEvents}) {
    for (Symbol e : *events) {
      if (!e.Null()) src->RemoveSink(this, e);
    }
  }
}

// ---- Firing -----------------------------------------------------------------------------------

DataNode EventTrigger::OnTrigger(DataArray* msg) {
  if (!mEnabled) return DataNode(0);
  // With wait_for events listed, the trigger message only arms the trigger; the firing comes with
  // the wait_for message, which does nothing unless mWaiting is set.
  if (!mWaitForEvents.empty()) {
    mWaiting = true;
  } else {
    Trigger();
  }
  return DataNode(0);
}

int EventTrigger::ChainLength() {
  bool cycle;
  int n = CountChain(this, cycle);
  if (cycle) TheDebug.Notify(kNoticeAnim, "%s: its next links close a chain; it ends after %d", Cvn::PathName(this), n);
  return n;
}

EventTrigger* EventTrigger::ChainMember(int i) {
  EventTrigger* t = this;
  // Gives null when the chain has fewer than i further links.
  for (; t && i > 0; i--) t = t->NextLink();
  return t;
}

void EventTrigger::Trigger() {
  // Disarmed before anything fires, so one trigger message gives one firing however many wait_for
  // messages follow.
  mWaiting = false;
  if (!mNextLink) {
    TriggerSelf();
    return;
  }
  int n = ChainLength();
  // Order 1 goes round in turn, from this trigger; any other order picks at random.
  int i = mTriggerOrder == 1 ? (mLastTriggerIndex + 1) % n : RandomInt(0, n);
  // The turn is kept on the trigger that was asked, not on the chain. It starts at -1, so order 1
  // on a chain of three picks 0, 1, 2, then 0. If the chain has shrunk, the remainder brings the
  // index back in range: after 4, with three members, 5 % 3 picks 2.
  mLastTriggerIndex = i;
  // TriggerSelf, not Trigger: the member fires itself and does not choose again from its own
  // links. Its enabled state and wait_for events are not consulted.
  if (EventTrigger* t = ChainMember(i)) t->TriggerSelf();
}

void EventTrigger::TriggerSelf() {
  // mFiring stops a trigger that leads back to itself; the depth stops a long run of different
  // ones. Depths 0 to 63 are let in, so the 65th nested firing is refused.
  if (mFiring || gFiringDepth >= kMaxNesting) {
    TheDebug.Notify(kNoticeAnim, "%s: fired again from inside its own firing (%d deep); refused", Cvn::PathName(this),
                    gFiringDepth);
    return;
  }
  Depth depth(gFiringDepth);
  mFiring = true;
  // What the messages run may delete this trigger.
  ObjPtr<EventTrigger> self(nullptr, this);

  if (!mProxyCalls.empty()) {
    struct Call {
      ObjPtr<ObjectDir> proxy;
      Symbol call;
      ObjPtr<EventTrigger> event;
    };
    // Taken first: a call may edit the list.
    std::vector<Call> calls;
    for (ProxyCall& p : mProxyCalls) {
      // An entry without a proxy is dropped whole, so its event does not fire either.
      if (p.mProxy) calls.push_back(Call{ObjPtr<ObjectDir>(nullptr, p.mProxy), p.mCall, ObjPtr<EventTrigger>(nullptr, p.mEvent)});
    }
    static Message sCall{Symbol()};
    for (Call& c : calls) {
      // An earlier call may have deleted this proxy, which leaves the copied pointer null.
      if (!c.proxy) continue;
      if (!c.call.Null()) {
        sCall.SetType(c.call);
        c.proxy->Handle(sCall, true);
      }
      // Goes through Trigger, so an event with a next link picks a member of its own chain. This
      // is the recursion that the depth limit bounds.
      if (c.event) c.event->Trigger();
      // From here no member may be touched if the trigger is gone, which is why this is tested
      // after each call and mFiring is not cleared on this way out.
      if (!self) return;
    }
  }

  for (Anim& a : mAnims) {
    if (!a.mAnim) continue;
    AnimTask* task = a.mEnable ? a.mAnim->Animate(a.mBlend, a.mWait, a.mDelay, RndAnimatable::Rate(a.mRate), a.mStart,
                                                  a.mEnd, a.mPeriod, a.mScale, a.mType)
                               : a.mAnim->Animate(a.mBlend, a.mWait, a.mDelay);
    // Kept so that a reset can end it. Firings without a reset between them add to the same list.
    mTasks.push_back(task);
  }

  static Message sPlay{Symbol("play")};
  for (Cvn::Object* s : mSounds) {
    if (s) s->Handle(sPlay, true);
  }

  for (RndDrawable* d : mShows) {
    // A drawable already showing is not recorded, so a reset will not hide what this trigger did
    // not show.
    if (!d || d->Showing()) continue;
    // Recorded on the first firing since a reset only. Later firings would see the state the
    // trigger itself made, not the one to go back to.
    if (!mTriggered) mHideOnReset.push_back(d);
    d->SetShowing(true);
  }

  static Message sHide{Symbol("set_showing"), 0};
  for (HideDelay& h : mHideDelays) {
    RndDrawable* d = h.mHide;
    if (!d || !d->Showing()) continue;
    // Recorded now even if the hiding is delayed, so a reset works the same before and after the
    // delay has run out.
    if (!mTriggered) mShowOnReset.push_back(d);
    if (h.mDelay == 0) {
      d->SetShowing(false);
    } else {
      // With a delay of 2 the drawable stays visible for two seconds, then gets set_showing 0. The
      // task is listed so that a reset can cancel it.
      MessageTask* task = new MessageTask(d, sHide);
      TheTaskMgr.Start(task, kTaskSeconds, h.mDelay);
      mTasks.push_back(task);
    }
  }

  if (TypeDef()) {
    static Message sTypeTrigger{Symbol("trigger")};
    // The base class's Handle is called directly: this class's own handler table would route
    // "trigger" to OnTrigger and start another firing.
    Cvn::Object::Handle(sTypeTrigger, false);
    if (!self) return;
  }
  // Set last, because the show and hide loops above read it to tell the first firing from later
  // ones.
  mTriggered = true;
  mFiring = false;
}

// ---- Resetting --------------------------------------------------------------------------------

void EventTrigger::BasicReset() {
  const bool walked = gWalkedMember == this;
  // Read once and cleared at once, so that resets started from inside this one, such as those of
  // proxy events, still walk their own chains.
  gWalkedMember = nullptr;
  if (mResetting || gResetDepth >= kMaxNesting) {
    TheDebug.Notify(kNoticeAnim, "%s: reset again from inside its own reset (%d deep); refused", Cvn::PathName(this),
                    gResetDepth);
    return;
  }
  ObjPtr<EventTrigger> self(nullptr, this);
  {
    // The inner block ends this count before the chain is walked. Members of a long chain are then
    // reset side by side at one depth and do not use up the nesting limit.
    Depth depth(gResetDepth);
    mResetting = true;
    while (!mTasks.empty()) {
      Task* t = mTasks.front();
      // Taken out before the task is ended, and the front is read afresh each time round, so the
      // loop holds no position that ending a task could upset.
      mTasks.erase(mTasks.begin());
      // An animation task inside its own poll ends when the poll does.
      if (auto* anim = dynamic_cast<AnimTask*>(t)) {
        anim->Stop();
      } else {
        // The tasks that are not animations are the delayed hides; deleting one that is pending
        // keeps it from hiding its drawable after the reset.
        delete t;
      }
    }
    for (RndDrawable* d : mHideOnReset) {
      if (d) d->SetShowing(false);
    }
    for (RndDrawable* d : mShowOnReset) {
      if (d) d->SetShowing(true);
    }
    CleanupHideShow();

    // Copied for the same reason as in firing: a nested reset may change the list or delete an
    // event. Only entries with both a proxy and an event count.
    std::vector<ObjPtr<EventTrigger>> events;
    for (ProxyCall& p : mProxyCalls) {
      if (p.mProxy && p.mEvent) events.emplace_back(nullptr, p.mEvent);
    }
    for (ObjPtr<EventTrigger>& e : events) {
      if (e) e->BasicReset();
      // The depth count is lowered by its destructor; nothing else may run once the trigger is
      // gone.
      if (!self) return;
    }

    static Message sStop{Symbol("stop")};
    for (Cvn::Object* s : mSounds) {
      if (s) s->Handle(sStop, true);
    }
    if (!self) return;
    // Cleared only after the stop messages, so a reset they ask for on this trigger is refused
    // rather than nested.
    mResetting = false;
  }

  // The rest of the chain, walked here rather than by each member's reset in turn: a file can
  // make chains thousands long.
  if (walked || !mNextLink) return;
  // The length includes this trigger, hence the walk from 1: a chain of three resets two more.
  // Counting also ends the walk should the links repeat.
  const int n = ChainLength();
  ObjPtr<EventTrigger> t(nullptr, mNextLink);
  for (int i = 1; i < n && t; i++) {
    // Taken before the member is reset, since its reset may delete it and the link with it.
    ObjPtr<EventTrigger> next(nullptr, t->NextLink());
    // Without this mark each member would walk the rest of the chain again, recursing once per
    // member.
    gWalkedMember = t;
    t->BasicReset();
    gWalkedMember = nullptr;
    t = next;
  }
}

// Forgets what was shown and hidden without undoing it; BasicReset restores the drawables before
// calling this. Copy needs it because the records belong to the lists it has just replaced.
void EventTrigger::CleanupHideShow() {
  mTriggered = false;
  mShowOnReset.clear();
  mHideOnReset.clear();
}

// ---- Links and references ---------------------------------------------------------------------

void EventTrigger::SetNextLink(EventTrigger* next) {
  // With A linked to B, linking B to A is refused because A's chain already holds B. Linking a
  // trigger to itself is caught the same way. The former link is not kept in either case.
  if (next && ChainHolds(next, this)) {
    TheDebug.Notify(kNoticeAnim, "%s: a next link to %s would close a chain; the link is cleared", Cvn::PathName(this),
                    Cvn::PathName(next));
    mNextLink = nullptr;
    return;
  }
  mNextLink = next;
}

// With no replacement, an entry that used the object is erased. With one of the wrong class the
// cast gives null and the entry stays, to be passed over when firing.
void EventTrigger::Replace(Cvn::Object* from, Cvn::Object* to) {
  for (auto it = mAnims.begin(); it != mAnims.end();) {
    if (it->mAnim.TargetObj() == from) {
      if (!to) {
        it = mAnims.erase(it);
        continue;
      }
      // Unlike setting the "anim" property, this leaves the entry's rate, range and type as they
      // were.
      it->mAnim = dynamic_cast<RndAnimatable*>(to);
    }
    ++it;
  }
  for (auto it = mHideDelays.begin(); it != mHideDelays.end();) {
    if (it->mHide.TargetObj() == from) {
      if (!to) {
        it = mHideDelays.erase(it);
        continue;
      }
      it->mHide = dynamic_cast<RndDrawable*>(to);
    }
    ++it;
  }
  for (auto it = mProxyCalls.begin(); it != mProxyCalls.end();) {
    // Both are tested before either is written, and losing either one drops the whole entry.
    bool event = it->mEvent.TargetObj() == from, proxy = it->mProxy.TargetObj() == from;
    if (event || proxy) {
      if (!to) {
        it = mProxyCalls.erase(it);
        continue;
      }
      if (event) it->mEvent = dynamic_cast<EventTrigger*>(to);
      if (proxy) it->mProxy = dynamic_cast<ObjectDir*>(to);
    }
    ++it;
  }
  if (mNextLink.TargetObj() == from) {
    if (to) {
      // The replacement may itself lead back here, so it passes the same chain test as any other
      // link.
      SetNextLink(dynamic_cast<EventTrigger*>(to));
    } else {
      mNextLink = nullptr;
    }
  }
}

void EventTrigger::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const EventTrigger* t = dynamic_cast<const EventTrigger*>(from);
  // Copying a trigger onto itself must stop here, as must a source that is no trigger, before the
  // subscriptions are touched.
  if (!t || t == this) return;
  UnregisterEvents();
  mTriggerEvents = t->mTriggerEvents;
  mAnims = t->mAnims;
  mSounds = t->mSounds;
  mProxyCalls = t->mProxyCalls;
  mShows = t->mShows;
  mHideDelays = t->mHideDelays;
  mEnableEvents = t->mEnableEvents;
  mDisableEvents = t->mDisableEvents;
  mWaitForEvents = t->mWaitForEvents;
  // The source's link can lead to this trigger, in which case the copy ends up with none.
  SetNextLink(t->NextLink());
  mTriggerOrder = t->mTriggerOrder;
  RegisterEvents();
  CleanupHideShow();
}

// Takes the playing values from the animation itself. Blend, wait, delay and mEnable stay as set.
void ResetAnim(EventTrigger::Anim& a) {
  RndAnimatable* anim = a.mAnim;
  if (!anim) return;
  a.mRate = anim->GetRate();
  a.mStart = anim->StartFrame();
  a.mEnd = anim->EndFrame();
  a.mPeriod = 0;
  a.mScale = 1;
  a.mType = Symbol(anim->Loop() ? "loop" : "range");
}

// ---- Messages ---------------------------------------------------------------------------------

DataArray* EventTrigger::SupportedEvents() {
  static const Symbol kObjects("objects"), kClass("EventTrigger"), kTypes("types"), kEndgame("endgame_action"),
      kSupported("supported_events");
  DataArray* entry = Type() == kEndgame ? SystemConfig(kObjects, kClass, kTypes, kEndgame, kSupported)
                                        : SystemConfig(kObjects, kClass, kSupported);
  // The event list is expected as an array in the second place of the entry; any other shape is
  // treated as missing.
  if (entry && entry->Size() > 1 && entry->Type(1) == kDataArray) return entry->Node(1).LiteralArray();
  TheDebug.Notify(kNoticeAnim, "%s: the configuration lists no supported_events for it", Cvn::PathName(this));
  // One empty array is shared by all such calls and kept for good, so callers always get an array.
  static DataArray* sNone = new DataArray(0);
  return sNone;
}

DataNode EventTrigger::OnProxyCalls(DataArray* msg) {
  // The editor's path into this trigger: (proxy_calls index field).
  ObjectDir* proxy = nullptr;
  DataNode* var = DataVariable(Symbol("vesk_prop_path"));
  if (var->Type() == kDataArray && var->LiteralArray()->Size() >= 3) {
    // Holds the array while it is altered and read through, whatever happens to the variable.
    DataArrayPtr path(var->LiteralArray());
    DataNode saved = path->Node(2);
    // The path (proxy_calls 3 call) becomes (proxy_calls 3 proxy) for one lookup, which gives the
    // proxy of the entry being edited.
    path->Node(2) = DataNode(Symbol("proxy"));
    const DataNode* v = GetPropertyVal(this, path.Ptr(), false);
    if (v && v->Type() == kDataObject) proxy = dynamic_cast<ObjectDir*>(v->GetObj());
    // The array is the variable's own, not a copy, so its field must be put back.
    path->Node(2) = saved;
  }
  // Room for 511 handlers after the empty one; more are left out.
  constexpr int kMaxCalls = 512;
  // The empty symbol comes first and stands for no call: firing skips the message for it. Without
  // a proxy it is the only choice.
  std::vector<Symbol> calls{Symbol()};
  if (DataArray* def = proxy ? proxy->TypeDef() : nullptr) {
    for (int i = 1; i < def->Size(); i++) {
      if (def->Type(i) != kDataArray) continue;
      DataArray* e = def->Node(i).LiteralArray();
      // Only a symbol followed by a command counts as a handler. The size is tested first so that
      // short entries are not read past their end.
      if (e->Size() < 2 || e->Type(1) != kDataCommand || e->Type(0) != kDataSymbol) continue;
      if (int(calls.size()) == kMaxCalls) {
        TheDebug.Notify(kNoticeAnim, "%s: %s offers more than %d handlers; the rest are not listed",
                        Cvn::PathName(this), Cvn::PathName(proxy), kMaxCalls - 1);
        break;
      }
      calls.push_back(e->LiteralSym(0));
    }
  }
  DataArrayPtr result;
  result->Resize(int(calls.size()));
  for (size_t i = 0; i < calls.size(); i++) result->Node(int(i)) = DataNode(calls[i]);
  return DataNode(result);
}

// Disabling blocks only later trigger messages. A trigger already waiting stays armed, since
// wait_for tests mWaiting alone.
BEGIN_HANDLERS(EventTrigger)
  HANDLE(trigger, OnTrigger)
  HANDLE_ACTION(enable, mEnabled = true)
  HANDLE_ACTION(disable, mEnabled = false)
  HANDLE_ACTION(wait_for, if (mWaiting) Trigger())
  HANDLE(proxy_calls, OnProxyCalls)
  HANDLE_EXPR(supported_events, DataNode(SupportedEvents(), kDataArray))
  HANDLE_ACTION(basic_cleanup, BasicReset())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// ---- Properties -------------------------------------------------------------------------------

bool EventTrigger::SyncEvents(std::vector<Symbol>& list, DataNode& val, DataArray* path, int i, PropOp op) {
  // Reads must not go through the resubscription below, which would enable a disabled trigger.
  if (op == kPropGet || op == kPropSize) return PropSync(list, val, path, i, op);
  UnregisterEvents();
  bool ok = PropSync(list, val, path, i, op);
  // Subscribed again even when the change was refused, so that the trigger keeps its events.
  RegisterEvents();
  return ok;
}

bool EventTrigger::SyncSounds(DataNode& val, DataArray* path, int i, PropOp op) {
  // Only a path that reaches an entry carries an object to check; one that stops at the list goes
  // straight through.
  if ((op == kPropSet || op == kPropInsert) && i < path->Size()) {
    Cvn::Object* o = val.GetObj();
    if (o && !IsSound(o)) {
      TheDebug.Notify(kNoticeAnim, "%s: %s is no sound sequence; the entry is left empty", Cvn::PathName(this),
                      Cvn::PathName(o));
      // A null is stored in place of the wrong object, so the set or insert still happens and the
      // entry keeps its position.
      DataNode none(static_cast<Cvn::Object*>(nullptr));
      return PropSync(mSounds, none, path, i, op);
    }
  }
  return PropSync(mSounds, val, path, i, op);
}

bool PropSync(EventTrigger::Anim& a, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kAnim("anim"), kBlend("blend"), kWait("wait"), kDelay("delay"), kEnable("enable"),
      kRate("rate"), kStart("start"), kEnd("end"), kScale("scale"), kPeriod("period"), kType("type");
  if (s == kAnim) {
    if (!PropSync(a.mAnim, val, path, i + 1, op)) return false;
    // Setting the animation overwrites the rate, range, period, scale and type, so a script must
    // set "anim" before those.
    if (op == kPropSet) ResetAnim(a);
    return true;
  }
  if (s == kBlend) return PropSync(a.mBlend, val, path, i + 1, op);
  if (s == kWait) return PropSync(a.mWait, val, path, i + 1, op);
  if (s == kDelay) return PropSync(a.mDelay, val, path, i + 1, op);
  if (s == kEnable) return PropSync(a.mEnable, val, path, i + 1, op);
  if (s == kRate) return PropSync(a.mRate, val, path, i + 1, op);
  if (s == kStart) return PropSync(a.mStart, val, path, i + 1, op);
  if (s == kEnd) return PropSync(a.mEnd, val, path, i + 1, op);
  if (s == kScale) return PropSync(a.mScale, val, path, i + 1, op);
  if (s == kPeriod) return PropSync(a.mPeriod, val, path, i + 1, op);
  if (s == kType) return PropSync(a.mType, val, path, i + 1, op);
  return false;
}

bool PropSync(EventTrigger::ProxyCall& p, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kProxy("proxy"), kCall("call"), kEvent("event");
  if (s == kProxy) {
    if (!PropSync(p.mProxy, val, path, i + 1, op)) return false;
    // The call names a handler of the former proxy, so it is cleared; set "proxy" before "call".
    if (op == kPropSet) p.mCall = Symbol();
    return true;
  }
  if (s == kCall) return PropSync(p.mCall, val, path, i + 1, op);
  if (s == kEvent) return PropSync(p.mEvent, val, path, i + 1, op);
  return false;
}

bool PropSync(EventTrigger::HideDelay& h, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kHide("hide"), kDelay("delay");
  if (s == kHide) return PropSync(h.mHide, val, path, i + 1, op);
  if (s == kDelay) return PropSync(h.mDelay, val, path, i + 1, op);
  return false;
}

BEGIN_PROPSYNCS(EventTrigger)
  {
    // Written out rather than synced directly, so that each change passes through SyncEvents and
    // the subscriptions follow the list.
    OBJ_NAME_MATCHES(trigger_events) return SyncEvents(mTriggerEvents, _val, _prop, _i + 1, _op);
  }
  SYNC_PROP_MODIFY(anims, mAnims, CheckAnims())
  SYNC_PROP(proxy_calls, mProxyCalls)
  {
    OBJ_NAME_MATCHES(sounds) return SyncSounds(_val, _prop, _i + 1, _op);
  }
  SYNC_PROP(shows, mShows)
  SYNC_PROP(hide_delays, mHideDelays)
  {
    OBJ_NAME_MATCHES(enable_events) return SyncEvents(mEnableEvents, _val, _prop, _i + 1, _op);
  }
  {
    OBJ_NAME_MATCHES(disable_events) return SyncEvents(mDisableEvents, _val, _prop, _i + 1, _op);
  }
  {
    OBJ_NAME_MATCHES(wait_for_events) return SyncEvents(mWaitForEvents, _val, _prop, _i + 1, _op);
  }
  {
    OBJ_NAME_MATCHES(next_link) {
      // The link is a single value; a path that goes on into it is refused.
      if (_i + 1 != _prop->Size()) return false;
      if (_op == kPropSet) {
        // A link that would close a chain is cleared, yet the set still reports success. Every
        // operation other than a set reads the link.
        SetNextLink(_val.Obj<EventTrigger>());
      } else {
        _val = DataNode(static_cast<Cvn::Object*>(mNextLink.Ptr()));
      }
      return true;
    }
  }
  SYNC_PROP(trigger_order, mTriggerOrder)
END_PROPSYNCS
