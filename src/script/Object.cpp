// Cvn::Object: lifecycle, names, reference holders, factories, the common messages, properties
// and the base part of copying.
#include "script/Object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/String.h"

namespace Cvn {

namespace {
// The objects whose destructors are telling their holders, innermost last, each with the
// position of the holder being told. A holder that lets go meanwhile is crossed out from that
// position on, so it is never told after it has gone.
struct Deleting {
  Object* obj;
  // Starts at 0 and follows the destructor's walk index. Release searches from here, so the entry
  // being told can still be crossed out while earlier ones are left alone.
  size_t cursor;
};
// Allocated once and never freed, so destructors that run during program exit still find a live
// stack.
std::vector<Deleting>& DeleteStack() {
  static auto* sStack = new std::vector<Deleting>;
  return *sStack;
}
// The pointer leads into the vector: a nested deletion pushes an entry and may move the storage,
// so use the result at once and look it up again after any callback.
Deleting* FindDeleting(const Object* obj) {
  auto& stack = DeleteStack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->obj == obj) return &*it;
  }
  return nullptr;
}

// Made on first use, so classes can register from static initialisers in whatever order those run.
std::map<Symbol, Object::NewObjectFunc*>& Factories() {
  static auto* sFactories = new std::map<Symbol, Object::NewObjectFunc*>;
  return *sFactories;
}

// A stack because loads nest: a directory pushes its revision, its subdirectories push and pop
// theirs, and the directory then pops its own.
std::vector<int>& Revs() {
  static auto* sRevs = new std::vector<int>;
  return *sRevs;
}

// The one-element paths that symbol reads use, one per nesting level of property reads.
const int kSymbolPaths = 8;
int gSymbolPathDepth = 0;

// Reading one property may read another by name before the first is done, so each depth needs its
// own array. Instances must end in the reverse order of their making, as locals do, or the depth
// counter would hand out an array still in use.
struct SymbolPath {
  DataArray* path;
  bool borrowed;
  explicit SymbolPath(Symbol name) {
    static DataArray* sPaths[kSymbolPaths] = {};
    // Depths 0 to 7 borrow a kept array; a ninth nested path finds the depth at 8 and allocates
    // its own. The flag records the choice so that the destructor undoes exactly what was done
    // here.
    borrowed = gSymbolPathDepth < kSymbolPaths;
    if (borrowed) {
      DataArray*& p = sPaths[gSymbolPathDepth++];
      // Created the first time this depth is reached, then reused; whoever keeps a borrowed path
      // past the call will see its name change.
      if (!p) p = new DataArray(1);
      path = p;
    } else {
      path = new DataArray(1);
    }
    path->Node(0) = name;
  }
  ~SymbolPath() {
    if (borrowed) {
      gSymbolPathDepth--;
    } else {
      path->Release();
    }
  }
};

// One reusable result node for property reads, and one for sizes.
template <int N>
union ObjectNodeStore {
  DataNode nodes[N];
  constexpr ObjectNodeStore() : nodes() {}
  // Empty because a union does not destroy its members by itself: the nodes outlive static
  // destruction, and late property reads still have somewhere to write.
  ~ObjectNodeStore() {}
};
// Property writes node 0 and PropertySize node 1, so asking for a size does not itself overwrite a
// value just read.
constinit ObjectNodeStore<2> gPropNodes;

const char* PathText(const DataArray* path) {
  if (!path) return "<none>";
  String s;
  path->Print(s, kDataProperty, true);
  // Formatted into MakeString's buffer since s is gone once the function returns.
  return MakeString("%s", s);
}

// A property path from a script argument: a symbol makes a one-element path.
DataArrayPtr ToPath(const DataNode& n, const DataArray* msg) {
  // The symbol speed becomes the path (speed), while an array such as (items 2) is shared as it
  // stands.
  if (n.Type() == kDataSymbol) {
    DataArrayPtr one(nullptr);
    one->Resize(1);
    one->Node(0) = n;
    return one;
  }
  if (n.Type() == kDataArray || n.Type() == kDataProperty || n.Type() == kDataCommand) {
    return DataArrayPtr(n.LiteralArray());
  }
  n.LiteralArray(msg);  // the notice for a value that is no path
  return DataArrayPtr();
}

// Callers take LiteralSym(0) without a further check, so they must stop when this answers false.
bool UsablePath(Object* o, const DataArray* path) {
  if (path && path->Size() > 0 && path->Type(0) == kDataSymbol) return true;
  TheDebug.Notify(kNoticeObjects, "%s: property path %s does not begin with a name", PathName(o),
                             PathText(path));
  return false;
}

// The integer index at element 1 of a typed-value path; -1 when there is none.
int PathIndex(const DataArray* path) {
  // For (items 3) this gives 3. A negative index comes back negative, so a caller's i < 0 test
  // refuses it together with a missing one.
  if (path->Size() > 1 && path->Type(1) == kDataInt) return path->Node(1).LiteralInt();
  return -1;
}
}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

Object::Object()
    : mTypeProps(this), mTypeDef(nullptr), mNote(gNullStr), mName(gNullStr), mDir(nullptr) {}

// Derived parts are already destroyed here, so virtual calls made on this object by the directory
// hook or a holder reach Object's own versions. The holders are told while the name, the note and
// the typed values still exist.
Object::~Object() {
  if (mTypeDef) {
    mTypeDef->Release();
    mTypeDef = nullptr;
  }
  RemoveFromDir();
  auto& stack = DeleteStack();
  // From this push until the erase below, Release crosses entries out instead of erasing them,
  // which keeps the walk's indexes valid.
  stack.push_back({this, 0});
  // Holders registered during the walk are told too.
  for (size_t i = 0; i < mRefs.size(); i++) {
    ObjRef* r = mRefs[i];
    if (!r) continue;
    // Looked up on every round, as the previous Replace may have deleted other objects and moved
    // the stack's storage.
    FindDeleting(this)->cursor = i;
    r->Replace(this, nullptr);
  }
  // With the entry gone, Release takes its ordinary path again.
  stack.erase(std::find_if(stack.begin(), stack.end(),
                           [this](const Deleting& d) { return d.obj == this; }));
  SetNote(nullptr);
  if (gDataThis == this) DataSetThis(nullptr);
  mRefs.clear();
  // Emptied here and not left to the member's destructor: members die in reverse order, so mRefs
  // would be gone first, and whatever clearing the values sets off should still find it alive.
  mTypeProps.ClearAll();
}

// RefOwner must give the same answer here and in Release. If it became this object in between, the
// registration would stay behind and point at a holder that has let go.
void Object::AddRef(ObjRef* ref) {
  if (!ref || ref->RefOwner() == this) return;
  mRefs.push_back(ref);
}

void Object::Release(ObjRef* ref) {
  if (!ref || ref->RefOwner() == this) return;
  if (Deleting* d = FindDeleting(this)) {
    // With holders A, B, A, a Release by A while the first is being told clears index 0 and leaves
    // index 2 to be told. If A lets go while B is being told, the search starts at 1 and clears
    // index 2.
    for (size_t i = d->cursor; i < mRefs.size(); i++) {
      if (mRefs[i] == ref) {
        mRefs[i] = nullptr;
        return;
      }
    }
    // The holder was told earlier or was never registered; either way there is nothing left to
    // cross out.
    return;
  }
  auto it = std::find(mRefs.begin(), mRefs.end(), ref);
  if (it != mRefs.end()) mRefs.erase(it);
}

// Compares pointers without following them, so VisitRefs may ask about a holder that has since
// been destroyed.
bool Object::HasRef(const ObjRef* ref) const {
  return std::find(mRefs.begin(), mRefs.end(), ref) != mRefs.end();
}

// ---- Class, type and note -------------------------------------------------------------------

Symbol Object::StaticClassName() {
  static const Symbol sName("Object");
  return sName;
}

Symbol Object::ClassName() const { return StaticClassName(); }

void Object::RegisterFactory(Symbol className, NewObjectFunc* func) {
  Factories()[className] = func;
}

bool Object::RegisteredFactory(Symbol className) {
  auto it = Factories().find(className);
  // A null function counts as not registered, matching the test in NewObject.
  return it != Factories().end() && it->second;
}

Object* Object::NewObject(Symbol className) {
  auto& f = Factories();
  auto it = f.find(className);
  if (it == f.end() || !it->second) {
    TheDebug.Notify(kNoticeObjects, "no class '%s' to make an object of", className);
    return nullptr;
  }
  return it->second();
}

Symbol Object::Type() const {
  // A definition that does not begin with a symbol has no name to give, so SaveType then writes
  // the empty symbol.
  if (!mTypeDef || mTypeDef->Size() == 0 || mTypeDef->Type(0) != kDataSymbol) return Symbol();
  return mTypeDef->LiteralSym(0);
}

// ClassName is virtual, so the search is among the types of the concrete class. A null result
// takes the current type away.
void Object::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void Object::SetTypeDef(DataArray* def) {
  // Setting the same definition again returns here and so keeps the typed values.
  if (def == mTypeDef) return;
  // Taken before the old definition is let go, in case the old one is all that keeps the new one
  // alive.
  if (def) def->AddRef();
  if (mTypeDef) mTypeDef->Release();
  mTypeProps.ClearAll();
  mTypeDef = def;
}

void Object::SetNote(const char* note) {
  // An empty or null note shares gNullStr, which is recognised by its address and is not freed.
  const char* copy = gNullStr;
  if (note && *note) {
    // Counts the terminator, so "abc" takes 4 bytes. The free below works out the size from strlen
    // again, so the stored text must not change length in place.
    int n = int(std::strlen(note)) + 1;
    char* c = static_cast<char*>(MemOrPoolAlloc(n));
    std::memcpy(c, note, size_t(n));
    copy = c;
  }
  // Freed after the copy: note may be this object's own text.
  if (mNote != gNullStr) MemOrPoolFree(int(std::strlen(mNote)) + 1, const_cast<char*>(mNote));
  mNote = copy;
}

// ---- Names ----------------------------------------------------------------------------------

void Object::SetName(const char* name, ObjectDir* dir) {
  // Comes first because it finds the old entry through mName and mDir, which are cleared next.
  RemoveFromDir();
  mName = gNullStr;
  mDir = nullptr;
  if (!name || !*name) return;
  if (!dir) {
    TheDebug.Notify(kNoticeObjects, "'%s' cannot be named without a directory", name);
    return;
  }
  // Creates the entry when the name is new to the directory.
  ObjectDir::Entry* e = dir->FindEntry(name, true);
  if (Object* old = e->obj; old && old != this) {
    // The name moves to this object; the other one is left unnamed rather than holding a name
    // and a directory that no longer know it.
    dir->RemovingObject(old);
    old->mName = gNullStr;
    old->mDir = nullptr;
  }
  mDir = dir;
  e->obj = this;
  // Borrows the text kept by the table entry instead of copying it, which is why nothing in this
  // class frees mName.
  mName = e->name;
  // Called last, so that the hook sees the object with its name, directory and entry in place.
  dir->AddedObject(this);
}

void Object::RemoveFromDir() {
  // A directory on the delete stack is already down to its Object part, with its table destroyed,
  // so neither the hook nor FindEntry may be called on it.
  if (!mDir || FindDeleting(mDir)) return;
  mDir->RemovingObject(this);
  ObjectDir::Entry* e = mDir->FindEntry(mName, false);
  // The entry may by now belong to another object, which must not lose its name.
  if (e && e->obj == this) e->obj = nullptr;
}

ObjectDir* Object::DataDir() { return mDir ? mDir : ObjectDir::sMainDir; }

const char* Object::FindPathName() {
  // An unnamed object is shown by its class name.
  const char* n = *mName ? mName : ClassName().Str();
  ObjectDir* d = DataDir();
  if (!d) return n;
  // The directory's sources are tried in order: the file being loaded, the proxy file, its path
  // name, then its plain name. An object lamp in a directory world that has only a name reads
  // "world/lamp".
  if (DirLoader* l = d->GetLoader()) return MakeString("%s (%s)", n, FileLocalize(l->LoaderFile().c_str(), nullptr));
  if (!d->ProxyFile().empty()) return MakeString("%s (%s)", n, d->ProxyFile());
  if (*d->GetPathName()) return MakeString("%s (%s)", n, d->GetPathName());
  // A directory is its own DataDir, so without this test it would be shown as "world/world".
  if (static_cast<Object*>(d) != this && *d->Name()) return MakeString("%s/%s", d->Name(), n);
  // Matters when DataDir is not mDir, as for a directory held in another one; otherwise the same
  // path name was already found empty above.
  if (mDir && *mDir->GetPathName()) return MakeString("%s (%s)", n, mDir->GetPathName());
  return n;
}

const char* PathName(const Object* obj) {
  return obj ? const_cast<Object*>(obj)->FindPathName() : "NULL Object";
}

const char* SafeName(const Object* obj) { return obj ? obj->Name() : "NULL"; }

// ---- Messages -------------------------------------------------------------------------------

Symbol MsgSelector(const DataArray* msg) {
  // Element 0 is not looked at here; a message of fewer than two elements has no selector.
  if (!msg || msg->Size() < 2 || msg->Type(1) != kDataSymbol) return Symbol();
  return msg->LiteralSym(1);
}

Symbol PathKey(const DataArray* path, int i) {
  if (!path || i < 0 || i >= path->Size() || path->Type(i) != kDataSymbol) return Symbol();
  return path->LiteralSym(i);
}

void ReportUnhandled(Object* obj, const DataArray* msg) {
  // Told once an object and selector: a message sent every frame or every hit would fill the log.
  static std::set<std::string> sTold;
  constexpr size_t kMostTold = 1024;
  // The 1025th new pair takes the size past 1024: it is still told, the closing notice follows it,
  // and later calls return here.
  if (sTold.size() > kMostTold) return;
  const char* path = PathName(obj);
  const Symbol selector = MsgSelector(msg);
  String text;
  if (msg) msg->Print(text, kDataArray, true);
  // Arguments are not part of the key, so spin sent with 1 and then with 2 is told once. Without a
  // selector, the whole message text takes its place.
  if (!sTold.insert(std::string(path) + " " + (selector.Null() ? text.c_str() : selector.Str())).second) return;
  TheDebug.Notify(kNoticeObjects, "%s: nobody answers the message %s", path, text);
  if (sTold.size() > kMostTold) {
    TheDebug.Notify(kNoticeObjects, "%zu objects and messages went unanswered: no more are told", kMostTold);
  }
}

// Property arguments pass through ToPath, so a bare name and a path array both work in size,
// insert, remove, has and prop_handle.
BEGIN_HANDLERS(Object)
  HANDLE(get, OnGet)
  HANDLE(get_array, OnGetArray)
  HANDLE_EXPR(size, PropertySize(ToPath(_msg->Evaluate(2), _msg).Ptr()))
  HANDLE(set, OnSet)
  HANDLE_ACTION(insert, InsertProperty(ToPath(DataNode(_msg->Evaluate(2)), _msg).Ptr(),
                                       DataNode(_msg->Evaluate(3))))
  HANDLE_ACTION(remove, RemoveProperty(ToPath(_msg->Evaluate(2), _msg).Ptr()))
  HANDLE_EXPR(has, Property(ToPath(_msg->Evaluate(2), _msg).Ptr(), false) != nullptr)
  HANDLE_EXPR(prop_handle, HandleProperty(ToPath(_msg->Evaluate(2), _msg).Ptr(), _msg, true))
  HANDLE(copy, OnCopy)
  HANDLE_ACTION(replace, Replace(_msg->GetObj(2), _msg->GetObj(3)))
  HANDLE_EXPR(class_name, ClassName())
  HANDLE_EXPR(name, mName)
  HANDLE_EXPR(note, mNote)
  HANDLE_ACTION(set_note, SetNote(_msg->Str(2)))
  HANDLE(iterate_refs, OnIterateRefs)
  HANDLE_EXPR(dir, static_cast<Object*>(mDir))
  HANDLE(set_name, OnSetName)
  HANDLE_ACTION(set_type, SetType(_msg->ForceSym(2)))
  HANDLE_EXPR(is_a, IsASubclass(ClassName(), _msg->ForceSym(2)))
  HANDLE_EXPR(get_type, Type())
  {
    // The type's script comes after the built-in names, so its handler for one of those runs only
    // if the built-in answer was unhandled.
    DataNode r = HandleType(_msg);
    if (r.Type() != kDataUnhandled) return r;
  }
END_HANDLERS

DataNode Object::HandleType(DataArray* msg) {
  Symbol sym = MsgSelector(msg);
  if (mTypeDef && !sym.Null()) {
    if (DataArray* handler = mTypeDef->FindArray(sym, false)) {
      // Held while it runs: the handler may change this object's type.
      DataArrayPtr keep(handler);
      // Skips the handler's own name at element 0 and takes the message's arguments from element
      // 2.
      return handler->ExecuteScript(1, this, msg, 2);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode Object::OnGet(DataArray* msg) {
  DataNode prop = msg->Evaluate(2);
  // In (obj get speed 5) the fourth element is a default; its presence also silences the notice
  // for an absent property.
  bool hasDefault = msg->Size() > 3;
  DataArrayPtr path = ToPath(prop, msg);
  // An empty path is not read: ToPath has already given its notice for a value that is no path.
  const DataNode* v = path->Size() > 0 ? Property(path.Ptr(), !hasDefault) : nullptr;
  if (v) return *v;
  return hasDefault ? msg->Node(3) : DataNode();
}

DataNode Object::OnGetArray(DataArray* msg) {
  Symbol prop = msg->ForceSym(2);
  DataArrayPtr path(DataNode(prop), DataNode(0));
  int n = 0;
  {
    // Scoped so that the borrowed path is given back before the element reads begin.
    SymbolPath one(prop);
    n = PropertySize(one.path);
  }
  // The size may come from a class's sync, so a negative one becomes 0 and a huge one stops at the
  // array limit.
  n = std::clamp(n, 0, int(DataArray::kMaxNodes));
  DataArrayPtr out(nullptr);
  out->Resize(n);
  for (int i = 0; i < n; i++) {
    // One path (prop i) serves every read. Each value must be copied out before the next read
    // reuses the result node.
    path->Node(1) = i;
    if (const DataNode* v = Property(path.Ptr(), true)) out->Node(i) = *v;
  }
  return DataNode(out);
}

DataNode Object::OnSet(DataArray* msg) {
  if (msg->Size() % 2 != 0) {
    TheDebug.Notify(kNoticeObjects, "%s: set needs a value for every property", PathName(this));
  }
  // (obj set a 1 b 2) has 6 elements, giving pairs at 2 and 4. In (obj set a 1 b), of 5, a is set
  // and b is dropped after the notice.
  for (int j = 2; j + 1 < msg->Size(); j += 2) {
    DataNode prop = msg->Evaluate(j);
    DataNode value = msg->Evaluate(j + 1);
    if (prop.Type() == kDataSymbol) {
      SetProperty(prop.LiteralSym(), value);
    } else {
      DataArrayPtr path = ToPath(prop, msg);
      if (path->Size() > 0) SetProperty(path.Ptr(), value);
    }
  }
  return DataNode(0);
}

DataNode Object::OnCopy(DataArray* msg) {
  Object* from = msg->GetObj(2);
  if (!from) {
    TheDebug.Notify(kNoticeObjects, "%s: copy from a missing object", PathName(this));
    return DataNode(0);
  }
  Copy(from, CopyType(msg->Int(3)));
  return DataNode(0);
}

DataNode Object::OnIterateRefs(DataArray* msg) {
  DataNode* var = msg->Var(2);
  // The loop borrows the script's variable, so its former value is kept and put back after the
  // walk.
  DataNode saved = *var;
  // VisitRefs walks a copy of the list, so the commands may add or release holders as they go.
  VisitRefs([&](ObjRef* r) {
    *var = DataNode(r->RefOwner());
    for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  });
  *var = std::move(saved);
  return DataNode(0);
}

DataNode Object::OnSetName(DataArray* msg) {
  // Without a directory: the script's current one.
  ObjectDir* d = gDataDir ? gDataDir : ObjectDir::sMainDir;
  // An argument that is no directory gives null, and SetName then leaves the object unnamed.
  if (msg->Size() > 3) d = dynamic_cast<ObjectDir*>(msg->GetObj(3));
  // The name is copied before the old one is given up.
  String name(msg->Str(2));
  SetName(name.c_str(), d);
  return DataNode(0);
}

// ---- Properties -----------------------------------------------------------------------------

const DataNode* Object::Property(DataArray* path, bool fail) {
  DataNode& n = gPropNodes.nodes[0];
  if (!UsablePath(this, path)) return nullptr;
  // Drops the previous result first, so a sync that writes nothing cannot pass an old value off as
  // its own.
  n = DataNode();
  if (SyncProperty(n, path, 0, kPropGet)) return &n;
  Symbol name = path->LiteralSym(0);
  const DataNode* v = mTypeProps.KeyValue(name, false);
  if (!v && mTypeDef) {
    DataArray* entry = mTypeDef->FindArray(name, false);
    if (entry && entry->Size() > 1) {
      // The default is evaluated on each read and is not stored among the typed values.
      n = entry->Evaluate(1);
      v = &n;
    }
  }
  if (v) {
    if (path->Size() == 1) {
      // Copied into the shared node, so callers do not hold a pointer into the typed values, which
      // a later set could move or remove.
      if (v != &n) n = *v;
      return &n;
    }
    int i = PathIndex(path);
    // With three elements, (items 2) gives the last, while (items 3) falls through and counts as
    // absent.
    if (path->Size() == 2 && v->Type() == kDataArray && i >= 0 && i < v->LiteralArray()->Size()) {
      // The temporary copy is needed when n itself holds the array: assigning straight from an
      // element could free the array while it is being read.
      n = DataNode(v->LiteralArray()->Node(i));
      return &n;
    }
  }
  if (fail) {
    TheDebug.Notify(kNoticeObjects, "%s: no property %s", PathName(this), PathText(path));
  }
  return nullptr;
}

const DataNode* Object::Property(Symbol name, bool fail) {
  SymbolPath one(name);
  return Property(one.path, fail);
}

void Object::SetProperty(DataArray* path, const DataNode& value) {
  if (!UsablePath(this, path)) return;
  // A sync may write to the node it is given, so it gets a copy and the typed-value path below
  // still stores the caller's value.
  DataNode v(value);
  if (SyncProperty(v, path, 0, kPropSet)) return;
  Symbol name = path->LiteralSym(0);
  if (path->Size() == 1) {
    mTypeProps.SetKeyValue(name, value, true);
    return;
  }
  int i = PathIndex(path);
  // Typed values go one level deep: a name, or a name and an index that is not negative.
  if (path->Size() != 2 || i < 0) {
    TheDebug.Notify(kNoticeObjects, "%s: cannot set %s", PathName(this), PathText(path));
    return;
  }
  mTypeProps.SetArrayValue(name, i, value, mTypeDef);
}

void Object::SetProperty(Symbol name, const DataNode& value) {
  SymbolPath one(name);
  SetProperty(one.path, value);
}

int Object::PropertySize(DataArray* path) {
  if (!UsablePath(this, path)) return 0;
  DataNode& n = gPropNodes.nodes[1];
  n = DataNode();
  if (SyncProperty(n, path, 0, kPropSize)) {
    // A sync that handles the path but leaves no integer counts as size 0.
    int size = n.Type() == kDataInt ? n.LiteralInt() : 0;
    n = DataNode();
    return size;
  }
  Symbol name = path->LiteralSym(0);
  const DataNode* v = mTypeProps.KeyValue(name, false);
  // Held in a local so that an array made by evaluating the default lives until its size is read.
  DataNode def;
  if (!v && mTypeDef) {
    DataArray* entry = mTypeDef->FindArray(name, false);
    if (entry && entry->Size() > 1) {
      def = entry->Evaluate(1);
      v = &def;
    }
  }
  if (v && v->Type() == kDataArray) return v->LiteralArray()->Size();
  TheDebug.Notify(kNoticeObjects, "%s: no array property %s to size", PathName(this),
                             PathText(path));
  return 0;
}

void Object::InsertProperty(DataArray* path, const DataNode& value) {
  if (!UsablePath(this, path)) return;
  DataNode v(value);
  if (SyncProperty(v, path, 0, kPropInsert)) return;
  // Only a negative or missing index is refused here; the upper bound is left to the typed values.
  int i = PathIndex(path);
  if (path->Size() != 2 || i < 0) {
    TheDebug.Notify(kNoticeObjects, "%s: cannot insert at %s", PathName(this), PathText(path));
    return;
  }
  mTypeProps.InsertArrayValue(path->LiteralSym(0), i, value, mTypeDef);
}

void Object::RemoveProperty(DataArray* path) {
  if (!UsablePath(this, path)) return;
  DataNode v;
  if (SyncProperty(v, path, 0, kPropRemove)) return;
  int i = PathIndex(path);
  if (path->Size() != 2 || i < 0) {
    TheDebug.Notify(kNoticeObjects, "%s: cannot remove %s", PathName(this), PathText(path));
    return;
  }
  mTypeProps.RemoveArrayValue(path->LiteralSym(0), i, mTypeDef);
}

DataNode Object::HandleProperty(DataArray* path, DataArray* msg, bool fail) {
  if (path && path->Size() > 0) {
    // The node goes in holding the message and comes back holding the sync's answer. With no
    // handler, the typed values are not consulted.
    DataNode n(msg, kDataArray);
    if (SyncProperty(n, path, 0, kPropHandle)) return n;
  }
  if (fail) {
    const char* name = path && path->Size() > 0 ? PathText(path) : "<none>";
    TheDebug.Notify(kNoticeObjects, "%s: no property %s answers the message", PathName(this), name);
  }
  return DataNode(0);
}

bool Object::SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) {
  // For the path (speed), i = 0 is not the end, so the answer is false and Property goes on to the
  // typed values; i = 1 means every element was used.
  return path && i == path->Size();
}

// ---- Copying and revisions ------------------------------------------------------------------

void Object::Copy(const Object* from, CopyType type) {
  if (type == kCopyContentOnly || !from || from == this) return;
  SetNote(from->mNote);
  // Type definitions are looked up by class, so an object of another class gives only its note.
  if (from->ClassName() == ClassName()) {
    // Must come before the values are copied, since a change of definition clears them.
    SetTypeDef(from->mTypeDef);
    mTypeProps = from->mTypeProps;
  }
}

void Object::Save(BinStream& s) {
  SaveType(s);
  SaveRest(s);
}

void Object::Load(BinStream& s) {
  LoadType(s);
  LoadRest(s);
}

void Object::SaveType(BinStream& s) { s << int32_t(2) << Type(); }

void Object::SaveRest(BinStream& s) {
  mTypeProps.Save(s);
  if (s.Cached()) {
    // LoadRest reads a string at this place whatever the stream, so something must be written; the
    // zero reads back as an empty note.
    s << int32_t(0);
  } else {
    s << mNote;
  }
}

void Object::LoadType(BinStream& s) {
  int32_t rev = 0;
  Symbol type;
  s >> rev >> type;
  SetType(type);
  // Every push needs its LoadRest: one left over would be taken by the next load to pop, which
  // would then read its data in the wrong format.
  PushRev(rev);
}

void Object::LoadRest(BinStream& s) {
  // A negative revision is read as 0, and 3 or later as 2.
  int rev = std::clamp(PopRev(), 0, 2);
  mTypeProps.Load(s, rev < 2);
  // Revision 0 has no note in the stream, so reading one would consume the data that follows; the
  // object keeps the note it has.
  if (rev >= 1) {
    String note;
    s >> note;
    SetNote(note.c_str());
  }
}

void Object::PushRev(int rev) { Revs().push_back(rev); }

int Object::PopRev() {
  auto& revs = Revs();
  if (revs.empty()) {
    TheDebug.Notify(kNoticeObjects, "a revision taken with none kept");
    // The caller carries on as if at revision 0, which for LoadRest means that no note is read.
    return 0;
  }
  int rev = revs.back();
  revs.pop_back();
  return rev;
}

int Object::NumRevs() { return int(Revs().size()); }

void Object::CutRevs(int depth) {
  auto& revs = Revs();
  // Only ever shortens: with 3 kept, a depth of 1 drops the last two, and a negative depth or one
  // of 3 or more changes nothing.
  if (depth >= 0 && size_t(depth) < revs.size()) revs.resize(size_t(depth));
}

}  // namespace Cvn
