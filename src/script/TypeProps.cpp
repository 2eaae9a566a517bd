// TypeProps: typed values as key/value pairs, with their object references kept registered.
#include "script/TypeProps.h"

#include "platform/Debug.h"
#include "script/DataBinary.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/Object.h"
#include "util/BinStream.h"

// Keeps an object's typed values in one flat array, made for the first pair and released with the
// last. Each object value stands for one registration of the store with that object, so values
// going in are registered, values coming out are released, and Replace moves the registration
// across. Array edits go through GetArray, which puts a copy of the type's default into the store
// on first use. Save and Load carry the pairs through a stream; the flag below decides which pairs
// a nested directory writes and whose values win on reading.
bool gLoadingProxyFromDisk = false;

namespace {
// The object values of a stored value: itself, or the objects among an array's elements.
template <class F>
void ForEachObject(const DataNode& value, F f) {
  if (value.Type() == kDataObject) {
    if (Cvn::Object* o = value.GetObj()) f(o);
  } else if (value.Type() == kDataArray) {
    DataArray* a = value.LiteralArray();
    for (int i = 0; i < a->Size(); i++) {
      const DataNode& n = a->Node(i);
      if (n.Type() == kDataObject) {
        if (Cvn::Object* o = n.GetObj()) f(o);
      }
    }
  }
}

// The definition's entry for key; null when absent.
DataArray* DefEntry(DataArray* typeDef, Symbol key) {
  return typeDef ? typeDef->FindArray(key, false) : nullptr;
}
}  // namespace

TypeProps& TypeProps::operator=(const TypeProps& other) {
  // Clearing first would destroy the very pairs about to be cloned.
  if (this == &other) return *this;
  ClearAll();
  if (other.mMap) {
    mMap = other.mMap->Clone(true, false);
    AddRefObjects();
  }
  return *this;
}

int TypeProps::Find(Symbol key) const {
  if (!mMap) return -1;
  // The result is a node index, not a pair number: with three pairs the keys tried are nodes 4, 2
  // and 0, and a hit at 4 has its value at 5.
  for (int i = mMap->Size() - 2; i >= 0; i -= 2) {
    const DataNode& k = mMap->Node(i);
    if (k.Type() == kDataSymbol && k.LiteralSym() == key) return i;
  }
  return -1;
}

DataNode* TypeProps::KeyValue(Symbol key, bool fail) const {
  int i = Find(key);
  if (i >= 0) return &mMap->Node(i + 1);
  if (fail) {
    TheDebug.Notify(kNoticeObjects, "%s: no typed value '%s'", Cvn::PathName(mOwner), key);
  }
  return nullptr;
}

void TypeProps::SetKeyValue(Symbol key, const DataNode& in, bool registerObject) {
  DataNode value(in);  // in may be one of the pairs
  // Registering comes before the old value's release, so an object found in both stays registered
  // throughout.
  if (registerObject) AddRefObjects(value);
  int i = Find(key);
  if (i >= 0) {
    // Moved out so that the slot holds the new value by the time the old objects are released.
    DataNode old = std::move(mMap->Node(i + 1));
    mMap->Node(i + 1) = std::move(value);
    ReleaseObjects(old);
    return;
  }
  Append(key, std::move(value));
}

// Load uses this between releasing the old registrations and its final AddRefObjects, which then
// counts each pair once.
void TypeProps::SetRaw(Symbol key, const DataNode& value) {
  int i = Find(key);
  if (i >= 0) {
    mMap->Node(i + 1) = value;
    return;
  }
  Append(key, value);
}

void TypeProps::Append(Symbol key, DataNode value) {
  if (!mMap) {
    mMap = new DataArray(2);
  } else {
    mMap->Resize(mMap->Size() + 2);
  }
  // The size after growing: from 4 nodes to 6, the key goes to node 4 and the value to node 5.
  int n = mMap->Size();
  mMap->Node(n - 2) = key;
  mMap->Node(n - 1) = std::move(value);
}

void TypeProps::ClearKeyValue(Symbol key) {
  int i = Find(key);
  if (i < 0) return;
  DataNode old = mMap->Node(i + 1);
  // The value goes first; removing the key first would shift the value down to i.
  mMap->Remove(i + 1);
  mMap->Remove(i);
  if (mMap->Size() == 0) {
    mMap->Release();
    mMap = nullptr;
  }
  ReleaseObjects(old);
}

DataArray* TypeProps::GetArray(Symbol key, DataArray* typeDef) {
  if (DataNode* v = KeyValue(key, false)) {
    if (v->Type() == kDataArray) return v->LiteralArray();
    TheDebug.Notify(kNoticeObjects, "%s: typed value '%s' is a %s, not an array",
                               Cvn::PathName(mOwner), key, DataTypeName(v->Type()));
    return nullptr;
  }
  DataArray* entry = DefEntry(typeDef, key);
  // An entry is the key followed by its default, so fewer than two elements means there is nothing
  // to copy.
  if (!entry || entry->Size() < 2) {
    TheDebug.Notify(kNoticeObjects, "%s: no array property '%s' in its type", Cvn::PathName(mOwner),
                               key);
    return nullptr;
  }
  DataArray* def = entry->Array(1);
  if (!def) return nullptr;
  DataArray* copy = def->Clone(true, false);
  SetKeyValue(key, DataNode(copy, kDataArray), true);
  // The store now holds the copy, so the reference from Clone is given up; the caller gets a
  // borrowed pointer.
  copy->Release();
  return copy;
}

void TypeProps::SetArrayValue(Symbol key, int i, const DataNode& in, DataArray* typeDef) {
  DataArray* a = GetArray(key, typeDef);
  if (!a) return;
  if (i < 0 || i >= a->Size()) {
    TheDebug.Notify(kNoticeObjects, "%s: no element %d in '%s' of %d", Cvn::PathName(mOwner), i, key,
                               a->Size());
    return;
  }
  // Copied first, since in may be the very element moved out on the next line.
  DataNode value(in);
  DataNode old = std::move(a->Node(i));
  if (value.Type() == kDataObject) {
    if (Cvn::Object* o = value.GetObj()) o->AddRef(this);
  }
  a->Node(i) = std::move(value);
  if (old.Type() == kDataObject) {
    if (Cvn::Object* o = old.GetObj()) o->Release(this);
  }
}

void TypeProps::InsertArrayValue(Symbol key, int i, const DataNode& value, DataArray* typeDef) {
  DataArray* a = GetArray(key, typeDef);
  if (!a) return;
  // An index equal to the size is allowed and adds at the end.
  if (i < 0 || i > a->Size()) {
    TheDebug.Notify(kNoticeObjects, "%s: cannot insert at %d in '%s' of %d", Cvn::PathName(mOwner), i,
                               key, a->Size());
    return;
  }
  if (value.Type() == kDataObject) {
    if (Cvn::Object* o = value.GetObj()) o->AddRef(this);
  }
  a->Insert(i, value);
}

void TypeProps::RemoveArrayValue(Symbol key, int i, DataArray* typeDef) {
  DataArray* a = GetArray(key, typeDef);
  if (!a) return;
  if (i < 0 || i >= a->Size()) {
    TheDebug.Notify(kNoticeObjects, "%s: no element %d to remove in '%s' of %d",
                               Cvn::PathName(mOwner), i, key, a->Size());
    return;
  }
  // Kept past the removal, so that the object it held can still be released.
  DataNode old = a->Node(i);
  a->Remove(i);
  if (old.Type() == kDataObject) {
    if (Cvn::Object* o = old.GetObj()) o->Release(this);
  }
}

void TypeProps::ClearAll() {
  if (!mMap) return;
  // Must run while mMap is still there, as it finds the objects through the pairs.
  ReleaseObjects();
  mMap->Release();
  mMap = nullptr;
}

void TypeProps::AddRefObjects(const DataNode& value) {
  ForEachObject(value, [this](Cvn::Object* o) { o->AddRef(this); });
}

void TypeProps::ReleaseObjects(const DataNode& value) {
  ForEachObject(value, [this](Cvn::Object* o) { o->Release(this); });
}

void TypeProps::ReleaseObjects() {
  for (int i = 0; i < Size(); i++) ReleaseObjects(Value(i));
}

void TypeProps::AddRefObjects() {
  for (int i = 0; i < Size(); i++) AddRefObjects(Value(i));
}

void TypeProps::Replace(Cvn::Object* from, Cvn::Object* to) {
  for (int i = Size() - 1; i >= 0; i--) ReplaceObject(Value(i), from, to);
}

void TypeProps::ReplaceObject(DataNode& n, Cvn::Object* from, Cvn::Object* to) {
  auto swap = [&](DataNode& slot) {
    // Each matching slot moves its own registration: an object held in two slots is released
    // twice, and its replacement registered twice.
    if (slot.Type() != kDataObject || slot.GetObj() != from) return;
    slot = DataNode(to);
    if (from) from->Release(this);
    if (to) to->AddRef(this);
  };
  if (n.Type() == kDataArray) {
    DataArray* a = n.LiteralArray();
    for (int i = 0; i < a->Size(); i++) swap(a->Node(i));
  } else {
    swap(n);
  }
}

namespace {
// A definition entry with a third element (the "proxy_save" marker).
bool MarkedForProxy(DataArray* def, Symbol key) {
  DataArray* entry = def ? def->FindArray(key, false) : nullptr;
  return entry && entry->Size() > 2;
}

bool WellFormed(const DataArray* map) {
  // Key() reads the even nodes as symbols without checking, so a stored array has to prove this
  // shape before it becomes the map.
  if (map->Size() % 2 != 0) return false;
  for (int i = 0; i < map->Size(); i += 2) {
    if (map->Type(i) != kDataSymbol) return false;
  }
  return true;
}
}  // namespace

void TypeProps::Save(BinStream& s) {
  const DataArray* none = nullptr;
  if (!mMap || !mOwner) {
    s << none;
    return;
  }
  Cvn::Object* o = mOwner;
  // An object that is its own DataDir() counts as a directory here.
  bool ordinary = static_cast<Cvn::Object*>(o->DataDir()) != o;
  bool selfNamed = static_cast<Cvn::Object*>(o->Dir()) == o;
  if (ordinary || (selfNamed && !gLoadingProxyFromDisk)) {
    s << mMap;
    return;
  }
  DataArray* def = o->TypeDef();
  DataArrayPtr kept(nullptr);
  if (def) {
    for (int i = 0; i < Size(); i++) {
      DataArray* entry = def->FindArray(Key(i), false);
      if (!entry) continue;
      // An entry [k 0] is skipped in a normal save and kept while the flag is set; one with a
      // third element is the reverse. Keys the type does not list are left out either way.
      if (gLoadingProxyFromDisk ? entry->Size() > 2 : entry->Size() <= 2) continue;
      int n = kept->Size();
      kept->Resize(n + 2);
      kept->Node(n) = Key(i);
      kept->Node(n + 1) = Value(i);
    }
  }
  if (kept->Size() == 0) {
    s << none;
  } else {
    s << kept.Ptr();
  }
}

void TypeProps::Load(BinStream& s, bool oldProxy) {
  // Done while mMap still holds the old pairs; the AddRefObjects at the end registers whatever the
  // map holds by then.
  ReleaseObjects();
  DataArray* def = mOwner ? mOwner->TypeDef() : nullptr;
  DataArray* read = nullptr;
  if (def) {
    Cvn::Object* prev = DataSetThis(mOwner);
    s >> read;
    DataSetThis(prev);
  } else {
    s >> read;
  }
  if (read && !WellFormed(read)) {
    TheDebug.Notify(kNoticeObjects, "%s: stored typed values are not key and value pairs",
                               Cvn::PathName(mOwner));
    read->Release();
    read = nullptr;
  }
  if (read && read->Size() == 0) {
    read->Release();
    read = nullptr;
  }
  DataArray* prev = mMap;
  mMap = read;
  if (prev && gLoadingProxyFromDisk && def) {
    // With [a 1 b 2] held before and [a 5 c 6] read, the result is [a 1 c 6 b 2]. With oldProxy
    // and only a marked, b is not put back: [a 1 c 6].
    for (int i = 0; i + 1 < prev->Size(); i += 2) {
      Symbol key = prev->Node(i).LiteralSym();
      if (!oldProxy || MarkedForProxy(def, key)) SetRaw(key, prev->Node(i + 1));
    }
  }
  if (prev) prev->Release();
  AddRefObjects();
}
