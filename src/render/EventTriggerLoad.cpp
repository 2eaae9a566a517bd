// EventTrigger's scene-file record: revision 12 written, every revision from 0 read, and the
// oldest form (one object answering several events of one target) turned into one trigger per
// event, and a chain per event with several animations.
#include <algorithm>
#include <cstdio>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/EventTrigger.h"
#include "script/Dir.h"
#include "script/ObjectUtl.h"
#include "util/LoadMgr.h"

namespace {
// Writes a trigger's record in one fixed order and reads it back by branching on the stored
// revision. From revision 7 a record describes one trigger, and the list readers fill its members
// in turn. Below 7 it describes a target with several events, which LoadOldEvents spreads over
// this trigger and new siblings; the enable, disable and wait lists that follow are then copied to
// those siblings. Subscriptions are dropped before the lists change and made again once they are
// complete.
const uint32_t kEventTriggerRev = 12;

void SaveSymbols(BinStream& s, const std::vector<Symbol>& list) {
  s << uint32_t(list.size());
  for (Symbol sym : list) s << sym;
}

// Symbols are added as they arrive: a damaged count allocates no more than the stream holds.
void LoadSymbols(BinStream& s, std::vector<Symbol>& list) {
  list.clear();
  uint32_t n = 0;
  s >> n;
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    Symbol sym;
    s >> sym;
    // A symbol whose read failed is not kept, so the list holds just what arrived whole.
    if (!s.Fail()) list.push_back(sym);
  }
}

void RemoveNullEvents(std::vector<Symbol>& list) {
  std::erase_if(list, [](Symbol s) { return s.Null(); });
}

// Resizes a record list to the stored count, one record at a time as they are read, and reads
// each in place.
template <class List, class Read>
void LoadRecords(BinStream& s, List& list, Read read) {
  uint32_t n = 0;
  s >> n;
  if (s.Fail()) return;
  // Only ever shrinks here: 5 records against a stored 3 become 3, while 2 against a stored 4 stay
  // 2 and the loop inserts the others. A huge count therefore reserves nothing up front.
  list.resize(std::min<size_t>(list.size(), n));
  auto it = list.begin();
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    if (it == list.end()) it = list.insert(it, list.MakeElem());
    read(*it);
    ++it;
  }
}
}  // namespace

// The order of the fields is the format: LoadAnims and the other readers take them in the same
// sequence, type before scale. A new field needs a higher kEventTriggerRev and a matching test in
// Load.
void EventTrigger::Save(BinStream& s) {
  s << kEventTriggerRev;
  Cvn::Object::Save(s);
  SaveSymbols(s, mTriggerEvents);
  s << uint32_t(mAnims.size());
  for (const Anim& a : mAnims) {
    s << a.mAnim << a.mBlend << a.mWait << a.mDelay << a.mEnable << int32_t(a.mRate) << a.mStart << a.mEnd
      << a.mPeriod << a.mType << a.mScale;
  }
  s << mSounds << mShows;
  s << uint32_t(mHideDelays.size());
  for (const HideDelay& h : mHideDelays) s << h.mHide << h.mDelay;
  SaveSymbols(s, mEnableEvents);
  SaveSymbols(s, mDisableEvents);
  SaveSymbols(s, mWaitForEvents);
  s << mNextLink;
  s << uint32_t(mProxyCalls.size());
  for (const ProxyCall& p : mProxyCalls) s << p.mProxy << p.mCall << p.mEvent;
  s << int32_t(mTriggerOrder);
}

void EventTrigger::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  // Comes before the event lists are overwritten; RegisterEvents at the end subscribes by the new
  // ones.
  UnregisterEvents();
  if (rev >= 10) {
    LoadSymbols(s, mTriggerEvents);
  } else if (rev >= 7) {
    mTriggerEvents.clear();
    Symbol event;
    s >> event;
    if (!event.Null()) mTriggerEvents.push_back(event);
  }
  if (rev >= 7) {
    LoadAnims(s, int(rev));
    LoadSounds(s);
    mShows.Load(s, true);
  }
  std::vector<EventTrigger*> made;
  if (rev >= 9) {
    LoadHideDelays(s);
  } else if (rev >= 7) {
    // Revisions 7 and 8 store bare drawables to hide. Each becomes a HideDelay whose delay stays
    // as its constructor sets it.
    ObjPtrList<RndDrawable> hides(this);
    hides.Load(s, true);
    mHideDelays.clear();
    for (RndDrawable* d : hides) {
      HideDelay h(this);
      h.mHide = d;
      mHideDelays.push_back(h);
    }
  } else {
    LoadOldEvents(s, int(rev), made);
  }
  if (rev >= 3) {
    LoadSymbols(s, mEnableEvents);
    LoadSymbols(s, mDisableEvents);
  }
  if (rev >= 6) LoadSymbols(s, mWaitForEvents);
  // Goes through SetNextLink so that a stored link leading back to this trigger is refused. Older
  // revisions get their links in LoadOldEvent.
  if (rev >= 7) SetNextLink(ReadObjRef<EventTrigger>(s, this));
  if (rev <= 9) {
    RemoveNullEvents(mEnableEvents);
    RemoveNullEvents(mDisableEvents);
    RemoveNullEvents(mWaitForEvents);
  }
  // The old record holds these lists once, after all its events, so the siblings can take them
  // only now. Chain members made by LoadOldEvent are not in made and answer no events of their
  // own.
  for (EventTrigger* t : made) {
    t->mEnableEvents = mEnableEvents;
    t->mDisableEvents = mDisableEvents;
    t->mWaitForEvents = mWaitForEvents;
  }
  if (rev >= 8) LoadProxyCalls(s, int(rev));
  if (rev >= 12) {
    int32_t order = 0;
    s >> order;
    mTriggerOrder = order;
  }
  RegisterEvents();
  // Clears what earlier firings noted, as those notes belong to the lists just replaced.
  CleanupHideShow();
  for (EventTrigger* t : made) t->RegisterEvents();
}

void EventTrigger::LoadAnims(BinStream& s, int rev) {
  LoadRecords(s, mAnims, [&](Anim& a) {
    a.mAnim = ReadObjRef<RndAnimatable>(s, this);
    s >> a.mBlend >> a.mWait >> a.mDelay;
    if (rev >= 10) {
      int32_t rate = 0;
      s >> a.mEnable >> rate >> a.mStart >> a.mEnd >> a.mPeriod >> a.mType >> a.mScale;
      a.mRate = rate;
    } else {
      // Needs mAnim to be set already, since the missing fields are refilled from the animatable.
      ResetAnim(a);
    }
  });
}

void EventTrigger::LoadSounds(BinStream& s) {
  mSounds.clear();
  uint32_t n = 0;
  s >> n;
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    char name[128];
    Cvn::Object* obj = ReadObjRefName(s, this, name);
    if (IsSound(obj)) {
      mSounds.push_back(obj);
    } else if (name[0] && Dir()) {
      ReportObjRefMiss(this, name);
    }
  }
}

void EventTrigger::LoadHideDelays(BinStream& s) {
  LoadRecords(s, mHideDelays, [&](HideDelay& h) {
    h.mHide = ReadObjRef<RndDrawable>(s, this);
    s >> h.mDelay;
  });
}

void EventTrigger::LoadProxyCalls(BinStream& s, int rev) {
  LoadRecords(s, mProxyCalls, [&](ProxyCall& p) {
    p.mProxy = ReadObjRef<ObjectDir>(s, this);
    s >> p.mCall;
    if (rev >= 11) {
      // The trigger is sought in the proxy, or here when the proxy is missing.
      char name[128];
      s.ReadString(name, sizeof(name));
      // The proxy has to be read before the trigger's name, because it decides where the name is
      // looked up.
      ObjectDir* in = p.mProxy ? p.mProxy.Ptr() : Dir();
      EventTrigger* t = in && name[0] && !s.Fail() ? dynamic_cast<EventTrigger*>(in->FindObject(name, false)) : nullptr;
      if (!t && name[0] && in) ReportObjRefMiss(this, name);
      p.mEvent = t;
    }
  });
}

EventTrigger* EventTrigger::MakeSibling(const char* name) {
  ObjectDir* dir = Dir();
  if (!dir) return nullptr;
  EventTrigger* t = new EventTrigger;
  t->SetName(NextName(name, dir), dir);
  return t;
}

void EventTrigger::LoadOldEvents(BinStream& s, int rev, std::vector<EventTrigger*>& made) {
  Cvn::Object* target = ReadObjRef<Cvn::Object>(s, this);
  uint32_t n = 0;
  s >> n;
  char base[128];
  // Taken before the loop, since the first event may rename this trigger. With base "door" and
  // events "open" and "shut", the names asked for are "door_open.trig" and "door_shut.trig".
  std::snprintf(base, sizeof(base), "%s", FileGetBase(Name()));
  TheLoadMgr.SetEditMode(true);
  for (uint32_t i = 0; i < n && !s.Fail(); i++) {
    Symbol event;
    s >> event;
    if (s.Fail()) break;
    char name[256];
    std::snprintf(name, sizeof(name), "%s_%s.trig", base, event.Str());
    EventTrigger* t = this;
    if (i > 0) {
      t = MakeSibling(name);
      if (t) made.push_back(t);
    } else if (n > 1 && Dir()) {
      SetName(NextName(name, Dir()), Dir());
    }
    if (t) {
      t->LoadOldEvent(s, rev, event, target);
    } else {
      // Outside a directory the further events have nowhere to live: read and dropped.
      EventTrigger scratch;
      scratch.LoadOldEvent(s, rev, event, target);
    }
  }
  // The loop ends only by its condition or a break, so this line is reached; a return added inside
  // the loop would leave edit mode on.
  TheLoadMgr.SetEditMode(false);
}

void EventTrigger::LoadOldEvent(BinStream& s, int rev, Symbol event, Cvn::Object* target) {
  mTriggerEvents.clear();
  if (!event.Null()) mTriggerEvents.push_back(event);
  RndAnimatable* anim = dynamic_cast<RndAnimatable*>(target);
  if (rev <= 4) {
    bool use = false;
    s >> use;
    // The animation's fields are in the stream whether used or not. Passing null reads past them
    // and adds no entry, which keeps the stream in step.
    LoadOldAnim(s, use ? anim : nullptr);
  } else {
    uint32_t m = 0;
    s >> m;
    char base[128];
    std::snprintf(base, sizeof(base), "%s", FileGetBase(Name()));
    // The event's triggers chain from this one, each holding one animation.
    EventTrigger* cur = this;
    EventTrigger scratch;
    for (uint32_t j = 0; j < m && !s.Fail(); j++) {
      cur->LoadOldAnim(s, anim);
      if (j + 1 < m && !s.Fail()) {
        char name[160];
        // Numbers count down along the chain: with 3 animations this trigger holds the first, and
        // the next two ask for the endings "_2" and "_1".
        std::snprintf(name, sizeof(name), "%s_%d.trig", base, int(m - j - 1));
        EventTrigger* next = MakeSibling(name);
        if (next) {
          // Set without the chain check: next was just made and links nowhere, so it cannot close
          // a loop.
          cur->mNextLink = next;
          cur = next;
        } else {
          // With no directory to hold a sibling, the remaining animations are read into a
          // temporary that goes with this call.
          cur = &scratch;
        }
      }
    }
  }
  uint32_t showMode = 0;
  s >> showMode;
  if (auto* d = dynamic_cast<RndDrawable*>(target); d && !s.Fail()) {
    // Mode 1 shows the target and 2 hides it; other values do neither.
    if (showMode == 1) {
      mShows.push_back(d);
    } else if (showMode == 2) {
      HideDelay h(this);
      h.mHide = d;
      mHideDelays.push_back(h);
    }
  }
  if (rev >= 2) {
    float offset = 0;
    s >> offset;
    if (offset != 0) {
      for (Anim& a : mAnims) {
        // The offset is in seconds, so it is added only to delays counted in seconds: a delay of
        // 0.5 with an offset of 2 becomes 2.5.
        if (a.mAnim && a.mAnim->Units() == kTaskSeconds) a.mDelay += offset;
      }
    }
  }
  if (rev >= 4) {
    char ignored[1];
    s.ReadString(ignored, sizeof(ignored));
  }
}

void EventTrigger::LoadOldAnim(BinStream& s, RndAnimatable* anim) {
  int32_t rate = 0, loop = 0;
  float start = 0, end = 0, period = 0, blend = 0, delay = 0;
  bool dest = false;
  s >> rate >> loop >> start >> end >> period >> blend >> dest >> delay;
  // Tested after the whole record is read, so a null animatable still moves the stream on.
  if (!anim || s.Fail()) return;
  Anim a(this);
  a.mAnim = anim;
  a.mBlend = blend;
  a.mDelay = delay;
  a.mRate = rate;
  a.mStart = start;
  a.mEnd = end;
  a.mPeriod = period;
  // The dest flag matters only with loop set: loop 0 gives "range" whatever dest says, loop 1
  // gives "dest" or "loop".
  a.mType = Symbol(loop == 0 ? "range" : dest ? "dest" : "loop");
  mAnims.push_back(a);
}
