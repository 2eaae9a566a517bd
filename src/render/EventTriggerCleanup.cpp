// "cleanup_triggers": the editor's tidying of a scene's event triggers. Event names are
// normalised, animation filters that serve a single trigger fold into its entries, and triggers
// answering the same four event lists merge into the first of them.
#include <cstdio>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/EventTrigger.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ObjClass.h"

namespace {
// The filter's settings by property name: filters live with the animation classes and are read
// the way scripts read them.
const DataNode& FilterProp(Cvn::Object* filter, const char* name) {
  static const DataNode kZero(0);
  const DataNode* v = filter->Property(Symbol(name), false);
  return v ? *v : kZero;
}
}  // namespace

DataNode EventTrigger::Cleanup(DataArray* args) {
  if (!DataHasArgs(args, 1)) return DataNode(0);
  ObjectDir* dir = args->Obj<ObjectDir>(1);
  if (!dir) return DataArgError(args, DataNode(0), "no directory to clean");
  std::vector<ObjPtr<EventTrigger>> triggers;
  for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) triggers.emplace_back(nullptr, it);
  for (ObjPtr<EventTrigger>& t : triggers) {
    if (!t) continue;
    t->NormalizeEvents();
    t->FoldFilters();
  }
  for (size_t i = 0; i < triggers.size(); i++) {
    EventTrigger* a = triggers[i];
    if (!a) continue;
    for (size_t j = i + 1; j < triggers.size();) {
      EventTrigger* b = triggers[j];
      if (b && b != a && a->SameEvents(b)) {
        triggers.erase(triggers.begin() + long(j));
        a->Merge(b);
      } else {
        j++;
      }
    }
  }
  return DataNode(0);
}

void EventTrigger::NormalizeEvents() {
  UnregisterEvents();
  for (Symbol& e : mTriggerEvents) {
    char text[512];
    std::snprintf(text, sizeof(text), "%s", e.Str());
    FileNormalizePath(text);
    e = Symbol(text);
  }
  RegisterEvents();
}

void EventTrigger::FoldFilters() {
  static const Symbol kFilter("AnimFilter");
  for (Anim& a : mAnims) {
    RndAnimatable* filter = a.mAnim;
    if (!filter || !IsASubclass(filter->ClassName(), kFilter)) continue;
    bool mine = true;
    for (ObjRef* r : filter->Refs()) {
      Cvn::Object* owner = r ? r->RefOwner() : nullptr;
      if (owner && owner != this) mine = false;
    }
    const int type = FilterProp(filter, "type").Int();
    // Ping-pong has no entry equivalent.
    if (!mine || type == 2) continue;
    const DataNode& driven = FilterProp(filter, "anim");
    a.mAnim = driven.Type() == kDataObject ? dynamic_cast<RndAnimatable*>(driven.GetObj()) : nullptr;
    a.mEnable = true;
    a.mRate = FilterProp(filter, "rate").Int();
    a.mStart = FilterProp(filter, "start").Float();
    a.mEnd = FilterProp(filter, "end").Float();
    a.mPeriod = FilterProp(filter, "period").Float();
    a.mScale = FilterProp(filter, "scale").Float();
    a.mType = Symbol(type == 1 ? "loop" : "range");
    delete filter;
  }
}

bool EventTrigger::SameEvents(const EventTrigger* t) const {
  return mTriggerEvents == t->mTriggerEvents && mEnableEvents == t->mEnableEvents &&
         mDisableEvents == t->mDisableEvents && mWaitForEvents == t->mWaitForEvents;
}

void EventTrigger::Merge(EventTrigger* t) {
  // Each list moves from its back: t's entries arrive in reverse order, owned here.
  while (!t->mAnims.empty()) {
    Anim a(this);
    a = t->mAnims.back();
    t->mAnims.pop_back();
    mAnims.push_back(a);
  }
  while (!t->mSounds.empty()) {
    Cvn::Object* s = t->mSounds.back();
    t->mSounds.pop_back();
    mSounds.push_back(s);
  }
  while (!t->mShows.empty()) {
    RndDrawable* d = t->mShows.back();
    t->mShows.pop_back();
    mShows.push_back(d);
  }
  while (!t->mHideDelays.empty()) {
    HideDelay h(this);
    h = t->mHideDelays.back();
    t->mHideDelays.pop_back();
    mHideDelays.push_back(h);
  }
  while (!t->mProxyCalls.empty()) {
    ProxyCall p(this);
    p = t->mProxyCalls.back();
    t->mProxyCalls.pop_back();
    mProxyCalls.push_back(p);
  }
  // Every holder of t is handed this trigger. A holder that keeps t all the same loses it when
  // t goes: the passes are bounded, never a loop on a holder that does not let go.
  for (int pass = 0; pass < 4 && !t->Refs().empty(); pass++) {
    t->VisitRefs([&](ObjRef* r) { r->Replace(t, this); });
  }
  if (!t->Refs().empty()) {
    TheDebug.Notify(kNoticeAnim, "%s: %d holders kept %s through the merge; they lose it now", Cvn::PathName(this),
                    int(t->Refs().size()), Cvn::PathName(t));
  }
  delete t;
}
