// EventAnim: the firing window, the stored form and the key properties.
#include "world/EventAnim.h"

#include <algorithm>

#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Fires event triggers as the animation's frame moves forward, and stores, copies and edits the
// keys that hold them. SetFrame stops at the first key past the frame and EndFrame reads the last
// key, so both need the keys in frame order. Setting a key's time through its property path sorts
// them again; code that changes a time through Keys() must call RefreshKeys itself. The last frame
// is neither saved nor copied.
EventAnim::EventAnim() : mLastFrame(0), mKeys(this) {}

EventAnim::~EventAnim() {}

void EventAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  for (KeyFrame& k : mKeys) {
    // Both ends of the window count: with a key at 10, the step from 8 to 10 fires it and the
    // next, from 10 to 12, fires it again. On a step back from 10 to 4, keys up to 4 lie before
    // the last frame and the first later one ends the loop.
    if (k.mFrame > frame) break;
    if (k.mFrame < mLastFrame) continue;
    for (EventCall& c : k.mEvents) {
      if (c.mDir && c.mEvent) c.mEvent->Trigger();
    }
  }
  mLastFrame = frame;
}

float EventAnim::EndFrame() { return mKeys.empty() ? 0 : mKeys.back().mFrame; }

void EventAnim::RefreshKeys() { std::stable_sort(mKeys.begin(), mKeys.end()); }

void EventAnim::Save(BinStream& s) {
  s << int32_t(0);
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << int32_t(mKeys.size());
  for (KeyFrame& k : mKeys) {
    s << k.mFrame << int32_t(k.mEvents.size());
    for (EventCall& c : k.mEvents) s << c.mDir << c.mEvent;
  }
}

void EventAnim::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  int32_t count = 0;
  s >> count;
  // A count from a damaged file grows the list only while the stream has bytes.
  mKeys.clear();
  for (int32_t i = 0; i < count && !s.Fail() && !s.Eof(); i++) {
    mKeys.push_back(mKeys.MakeElem());
    KeyFrame& k = mKeys.back();
    int32_t calls = 0;
    s >> k.mFrame >> calls;
    for (int32_t j = 0; j < calls && !s.Fail() && !s.Eof(); j++) {
      k.mEvents.push_back(k.mEvents.MakeElem());
      EventCall& c = k.mEvents.back();
      char name[128];
      s.ReadString(name, sizeof(name));
      ObjectDir* in = Dir();
      // The directory is resolved before the next read overwrites name, because the event is
      // looked up in it, or in this object's own directory when it is null. An empty or unresolved
      // name leaves a null pointer, and SetFrame passes over a call that lacks either one.
      c.mDir = in && name[0] ? dynamic_cast<ObjectDir*>(in->FindObject(name, false)) : nullptr;
      s.ReadString(name, sizeof(name));
      ObjectDir* look = c.mDir ? c.mDir.Ptr() : in;
      c.mEvent = look && name[0] ? dynamic_cast<EventTrigger*>(look->FindObject(name, false)) : nullptr;
    }
  }
}

void EventAnim::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  if (const EventAnim* a = dynamic_cast<const EventAnim*>(from); a && a != this) mKeys = a->mKeys;
}

bool PropSync(EventAnim::EventCall& c, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kDir("dir"), kEvent("event");
  if (s == kDir) return PropSync(c.mDir, val, path, i + 1, op);
  if (s == kEvent) return PropSync(c.mEvent, val, path, i + 1, op);
  return false;
}

bool PropSync(EventAnim::KeyFrame& k, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  static const Symbol kTime("time"), kEvents("events");
  if (s == kTime) return PropSync(k.mFrame, val, path, i + 1, op);
  if (s == kEvents) return PropSync(k.mEvents, val, path, i + 1, op);
  return false;
}

BEGIN_HANDLERS(EventAnim)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(EventAnim)
  {
    static const Symbol kKeys("keys"), kTime("time");
    if (_sym == kKeys) {
      if (!PropSync(mKeys, _val, _prop, _i + 1, _op)) return false;
      // Any edit of a key's time keeps the keys in frame order.
      if ((_op & (kPropSet | kPropInsert | kPropRemove)) && _i + 3 == _prop->Size() && _prop->Type(_i + 2) == kDataSymbol &&
          _prop->Sym(_i + 2) == kTime) {
        RefreshKeys();
      }
      return true;
    }
  }
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
