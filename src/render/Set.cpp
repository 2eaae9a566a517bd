// RndSet: members, the property list of the type, the fan-out of writes and messages.
#include "render/Set.h"

#include "platform/Debug.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Keeps a list of member objects and passes property writes and unknown messages on to them.
// SetTypeDef collects the property names that AllowedObject then tests candidates against. Handle
// and SyncProperty look for the set's own names first, then walk a copy of the member list.
const uint32_t kSetRev = 0;
}  // namespace

RndSet::RndSet() : mObjects(this) {}

bool RndSet::AllowedObject(Cvn::Object* obj) {
  if (!obj || obj == this) return false;
  for (Symbol p : mProps) {
    if (!obj->Property(p, false)) return false;
  }
  return true;
}

void RndSet::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  mProps.clear();
  // Without a type, or without an editor list below, the property list stays empty and the members
  // stay as they are.
  if (!def) return;
  static const Symbol kEditor("editor");
  DataArray* editor = def->FindArray(kEditor, false);
  if (!editor) {
    TheDebug.Notify(kNoticeRnd, "%s: its type %s has no editor list of the properties a set offers", Cvn::PathName(this),
                  def->Size() > 0 ? def->Node(0).TextOrNull() : "");
    return;
  }
  // Element 0 is the list's own tag, so the entries start at 1. From (editor (alpha) (color)) come
  // alpha and color.
  for (int i = 1; i < editor->Size(); i++) {
    if (editor->Type(i) != kDataArray) continue;
    DataArray* entry = editor->Array(i);
    if (entry->Size() > 0) mProps.push_back(entry->Sym(0));
  }
  for (auto it = mObjects.begin(); it != mObjects.end();) {
    // erase returns the element after the removed one, so the iterator moves one step either way.
    it = AllowedObject(*it) ? std::next(it) : mObjects.erase(it);
  }
}

DataNode RndSet::OnAllowedObjects(DataArray* msg) {
  std::vector<Cvn::Object*> allowed;
  for (ObjDirItr<Cvn::Object> o(Dir(), true); o; ++o) {
    if (AllowedObject(o)) allowed.push_back(o);
  }
  return ObjectArray(allowed);
}

DataNode RndSet::Handle(DataArray* _msg, bool _warn) {
  static const Symbol kAllowed("allowed_objects");
  if (Cvn::MsgSelector(_msg) == kAllowed) return OnAllowedObjects(_msg);
  // No warning here, as a member may still know the message.
  DataNode r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  // Collected first: a member's handler may change the set.
  std::vector<ObjPtr<Cvn::Object>> members;
  for (Cvn::Object* o : mObjects) members.emplace_back(nullptr, o);
  for (ObjPtr<Cvn::Object>& o : members) {
    if (o) o->Handle(_msg, true);
  }
  // The members' answers are dropped: the caller gets unhandled even when a member acted on the
  // message.
  return DataNode(kDataUnhandled, 0);
}

bool RndSet::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  if (_i == _prop->Size()) return true;
  static const Symbol kObjects("objects");
  if (Cvn::PathKey(_prop, _i) == kObjects) return PropSync(mObjects, _val, _prop, _i + 1, _op);
  if (_op == kPropSet) {
    DataArray* path = _prop;
    // Members need a path that starts at their own property, so the part already walked is cut
    // off: (a b c) at index 1 becomes (b c).
    if (_i > 0) {
      path = new DataArray(_prop->Size() - _i);
      for (int k = _i; k < _prop->Size(); k++) path->Node(k - _i) = _prop->Node(k);
    }
    std::vector<ObjPtr<Cvn::Object>> members;
    for (Cvn::Object* o : mObjects) members.emplace_back(nullptr, o);
    for (ObjPtr<Cvn::Object>& o : members) {
      if (o) o->SetProperty(path, _val);
    }
    // Only the array made here is released; the caller's own path is left alone.
    if (path != _prop) path->Release();
  }
  // Not handled: the set keeps the value among its own, so reading it gives the last written.
  return false;
}

void RndSet::Save(BinStream& s) {
  s << kSetRev;
  Cvn::Object::Save(s);
  s << mObjects;
}

void RndSet::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  s >> mObjects;
}

void RndSet::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndSet* set = dynamic_cast<const RndSet*>(from);
  // A source that is not a set leaves the members unchanged.
  if (set && set != this) mObjects = set->mObjects;
}
