// ObjectFuncs: "new", "delete", "object", "exists", "find_obj", "func", the "handle" and
// "export" family, "replace_object", "next_name", "object_list", "merge_dirs", "set_this" and
// "with".
#include "script/ObjectFuncs.h"

#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "util/MemMgr.h"
#include "util/String.h"

namespace {
// The pointer type matters here: DataNode(kNullObj) gives a script a null object, where
// DataNode(0) would give it an integer.
Cvn::Object* const kNullObj = nullptr;

DataThisPtr& ThisPtr() {
  static auto* sPtr = new DataThisPtr;  // lives for the whole run
  return *sPtr;
}

// The text of a name argument: a symbol's or string's, an object's name.
const char* NameOf(const DataNode& n, const DataArray* where) {
  if (n.Type() == kDataObject) {
    Cvn::Object* o = n.GetObj();
    // A null object yields "" and not null, so callers such as DataExists and DataFuncObj::New
    // need only test for an empty name.
    return o ? o->Name() : "";
  }
  return n.LiteralStr(where);
}

// The target of a message array: an object, or a name looked up from the current directory.
Cvn::Object* Target(DataArray* msg) {
  if (!msg || msg->Size() == 0) return nullptr;
  // Element 0 is evaluated first, so a message may begin with an expression that yields the object
  // or its name. A null object, an empty name and a missing current directory all end as null,
  // which the callers must test.
  const DataNode& t = msg->Evaluate(0);
  if (t.Type() == kDataObject) return t.GetObj();
  const char* name = t.TextOrNull();
  if (!name || !*name || !gDataDir) return nullptr;
  return gDataDir->FindObject(name, true);
}

// The main directory holds every name's fallback; scripts may not take it away.
bool Deletable(const DataArray* a, Cvn::Object* o) {
  if (o && o == static_cast<Cvn::Object*>(ObjectDir::sMainDir)) {
    DataFuncNotify(a, "refused: it would take the main directory away");
    return false;
  }
  return true;
}

// With symbols in both places, (new class name type) names the object into the current directory
// first and sets its type second. When NewObject gives nothing, the script receives a null object
// and the remaining elements are not evaluated.
DataNode DataNew(DataArray* a) {
  Symbol cls = a->ForceSym(1);
  Cvn::Object* o = Cvn::Object::NewObject(cls);
  if (!o) return DataNode(kNullObj);
  if (a->Size() > 2) {
    DataNode a2 = a->Evaluate(2);
    if (a2.Type() == kDataArray) {
      o->SetTypeDef(a);
    } else {
      o->SetName(a2.LiteralStr(a), gDataDir);
      if (a->Size() > 3) {
        DataNode a3 = a->Evaluate(3);
        if (a3.Type() == kDataArray) {
          o->SetTypeDef(a);
        } else {
          o->SetType(a3.ForceSym(a));
        }
      }
    }
  }
  return DataNode(o);
}

// A null object passes Deletable, and deleting null does nothing, so the script gets 0 in that
// case too. The result does not tell whether anything was deleted.
DataNode DataDelete(DataArray* a) {
  Cvn::Object* o = a->GetObj(1);
  if (Deletable(a, o)) delete o;
  return DataNode(0);
}

DataNode DataObject(DataArray* a) { return DataNode(a->GetObj(1)); }

// Answers 1 for an object reachable from the current directory and also for a registered function
// of that name. Objects are tried first, and without a current directory only the functions count.
DataNode DataExists(DataArray* a) {
  const char* name = NameOf(a->Evaluate(1), a);
  if (!*name) return DataNode(0);
  if (gDataDir && gDataDir->FindObject(name, true)) return DataNode(1);
  return DataNode(DataFindFunc(Symbol(name)) ? 1 : 0);
}

// Walks a path down from the main directory: (find_obj a b c) finds a in the main directory, b in
// a, and c in b. Every step before the last must be a directory, otherwise the result is null. A
// step may be given as an object, which is then used directly, but the last element is always
// looked up by its name.
DataNode DataFindObj(DataArray* a) {
  ObjectDir* dir = ObjectDir::sMainDir;
  if (a->Size() < 2 || !dir) return DataNode(kNullObj);
  for (int i = 1; i < a->Size() - 1; i++) {
    DataNode n = a->Evaluate(i);
    Cvn::Object* o = n.Type() == kDataObject ? n.GetObj() : dir->FindObject(NameOf(n, a), false);
    dir = dynamic_cast<ObjectDir*>(o);
    if (!dir) return DataNode(kNullObj);
  }
  DataNode last = a->Evaluate(a->Size() - 1);
  return DataNode(dir->FindObject(NameOf(last, a), false));
}

// Each element is a message of its own, sent in order. Empty messages and those without a target
// are skipped silently, and the answers are dropped; DataHandleRet is the form that returns one.
DataNode DataHandle(DataArray* a) {
  for (int i = 1; i < a->Size(); i++) {
    DataArrayArg m(a, i);
    if (!m) continue;
    if (Cvn::Object* o = Target(m.Ptr())) o->Handle(m.Ptr(), false);
  }
  return DataNode(0);
}

DataNode DataHandleType(DataArray* a) {
  for (int i = 1; i < a->Size(); i++) {
    DataArrayArg m(a, i);
    if (!m) continue;
    if (Cvn::Object* o = Target(m.Ptr())) o->HandleType(m.Ptr());
  }
  return DataNode(0);
}

// The target of the one message of a *_ret form; a missing target gives a notice.
Cvn::Object* RetTarget(DataArray* a, DataArray* m) {
  Cvn::Object* o = Target(m);
  if (!o) {
    String text;
    m->Print(text, kDataArray, true);
    DataFuncNotify(a, "no object answers %s", text);
  }
  return o;
}

// Only element 1 is sent. An absent target gives a kDataUnhandled node, so the caller can tell it
// from an ordinary answer of 0; the notice comes from RetTarget and only when there was a message.
DataNode DataHandleRet(DataArray* a) {
  DataArrayArg m(a, 1);
  Cvn::Object* o = m ? RetTarget(a, m.Ptr()) : nullptr;
  if (!o) return DataNode(kDataUnhandled, 0);
  return o->Handle(m.Ptr(), false);
}

DataNode DataHandleTypeRet(DataArray* a) {
  DataArrayArg m(a, 1);
  Cvn::Object* o = m ? RetTarget(a, m.Ptr()) : nullptr;
  if (!o) return DataNode(kDataUnhandled, 0);
  return o->HandleType(m.Ptr());
}

// The optional element 2 is a flag passed on to Export; left out, it counts as false.
DataNode DataExport(DataArray* a) {
  DataArrayArg m(a, 1);
  if (!m) return DataNode(0);
  bool toType = a->Size() > 2 && a->Int(2) != 0;
  if (Cvn::Object* o = Target(m.Ptr())) o->Export(m.Ptr(), toType);
  return DataNode(0);
}

// Deletable is asked because the replaced object is deleted afterwards. Null arguments get past it
// and are reported by ReplaceObject, which then changes nothing.
DataNode DataReplaceObject(DataArray* a) {
  Cvn::Object* from = a->GetObj(1);
  Cvn::Object* to = a->GetObj(2);
  if (Deletable(a, from)) ReplaceObject(from, to, true, true);
  return DataNode(0);
}

DataNode DataNextName(DataArray* a) {
  ObjectDir* dir = a->Size() > 2 ? a->Obj<ObjectDir>(2) : gDataDir;
  return DataNode(NextName(a->Str(1), dir));
}

// The empty name is included unless element 3 is given and is 0.
DataNode DataObjectList(DataArray* a) {
  bool withEmpty = a->Size() > 3 ? a->Int(3) != 0 : true;
  return ObjectList(a->Obj<ObjectDir>(1), a->ForceSym(2), withEmpty);
}

DataNode DataMergeDirs(DataArray* a) {
  ObjectDir* from = a->Obj<ObjectDir>(1);
  ObjectDir* to = a->Obj<ObjectDir>(2);
  DataMergeFilter filter(a->Evaluate(3));
  // Both directories and the filter are checked before MergeDirs runs, so a bad argument leaves
  // both directories untouched.
  if (!from || !to || !filter.Valid()) return DataArgError(a, 0, "needs two directories and a filter");
  MergeDirs(from, to, filter, false);
  return DataNode(0);
}

DataNode OnSetThis(DataArray* a) {
  Cvn::Object* o = a->GetObj(1);
  ThisPtr() = o;
  DataSetThis(o);
  return DataNode(0);
}

// Runs the body from element 2 on with element 1 as the current object and no call arguments; the
// body's result is the result of "with".
DataNode DataWith(DataArray* a) { return a->ExecuteScript(2, a->GetObj(1), nullptr, 0); }
}  // namespace

// ---- DataFuncObj ----------------------------------------------------------------------------

DataFuncObj::DataFuncObj(DataArray* func) : mFunc(func) { mFunc->AddRef(); }

// Gives back the reference taken in the constructor, which kept the defining command alive for as
// long as the function object existed.
DataFuncObj::~DataFuncObj() { mFunc->Release(); }

void* DataFuncObj::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }

// The size must match the one given to operator new. The destructor is virtual, so deleting
// through a Cvn::Object pointer, as New does, still arrives here with the full size.
void DataFuncObj::operator delete(void* p, size_t size) { MemOrPoolFree(int(size), p); }

DataNode DataFuncObj::Handle(DataArray* msg, bool warn) {
  return mFunc->ExecuteScript(2, DataThis(), msg, 1);
}

DataNode DataFuncObj::New(DataArray* cmd) {
  ObjectDir* main = ObjectDir::sMainDir;
  const char* name = cmd->Size() > 1 ? NameOf(cmd->Evaluate(1), cmd) : "";
  if (!main || !*name || cmd->Size() < 3) return DataArgError(cmd, kNullObj, "needs a name and a body");
  // Copied before the delete below, since the name may be the text of the very object that is
  // about to go.
  String kept(name);
  // Only a slot that holds an object needs clearing. If that object may not be deleted, New stops
  // here with null and the old object stays in place.
  if (ObjectDir::Entry* e = main->FindEntry(kept.c_str(), false); e && e->obj) {
    if (!Deletable(cmd, e->obj)) return DataNode(kNullObj);
    delete e->obj;
  }
  DataFuncObj* f = new DataFuncObj(cmd);
  f->SetName(kept.c_str(), main);
  return DataNode(static_cast<Cvn::Object*>(f));
}

// ---- DataThisPtr ----------------------------------------------------------------------------

void DataThisPtr::Replace(Cvn::Object* from, Cvn::Object* to) {
  // Asked before anything is changed. If another object has become current since "set_this", only
  // the kept reference moves and the current object stays as it is.
  bool wasThis = from == DataThis();
  ObjPtr<Cvn::Object>::Replace(from, to);
  if (wasThis) DataSetThis(to);
}

// ---- DataMergeFilter ------------------------------------------------------------------------

DataMergeFilter::DataMergeFilter(const DataNode& v)
    : mType(kDataUnhandled), mFunc(nullptr), mObj(nullptr), mInt(0) {
  switch (v.Type()) {
    case kDataInt:
      mType = kDataInt;
      mInt = v.LiteralInt();
      break;
    case kDataFunc:
      mType = kDataFunc;
      mFunc = v.Func();
      break;
    case kDataObject:
      // A null object leaves mType at kDataUnhandled, so Valid() is false and DataMergeDirs
      // refuses it.
      if ((mObj = v.GetObj())) mType = kDataObject;
      break;
    case kDataSymbol: {
      Symbol s = v.LiteralSym();
      // An object wins over a function of the same name. A symbol that names neither leaves the
      // filter not Valid.
      if (Cvn::Object* o = gDataDir ? gDataDir->FindObject(s.Str(), true) : nullptr) {
        mType = kDataObject;
        mObj = o;
      } else if ((mFunc = DataFindFunc(s))) {
        mType = kDataFunc;
      }
      break;
    }
    default:
      break;
  }
}

MergeFilter::Action DataMergeFilter::Filter(Cvn::Object* from, Cvn::Object* to) {
  if (mType == kDataInt) return Action(mInt);
  // Made once and kept: element 1 the source object, element 2 the destination.
  static DataArray* sArgs = new DataArray(3);
  // The same array serves every call, so both elements are overwritten each time; to may be null
  // when the destination has no object of that name.
  sArgs->Node(1) = DataNode(from);
  sArgs->Node(2) = DataNode(to);
  // The answer is cast unchecked: a script returning 3 gives an Action outside the enum, which
  // MergeObjects reports and treats as keep.
  if (mType == kDataFunc) return Action(mFunc(sArgs).Int());
  // mObj is tested at each call because the filter object may be deleted while the merge is
  // running; the code then falls through to the notice and keeps the object.
  if (mType == kDataObject && mObj) return Action(mObj->Handle(sArgs, true).Int());
  TheDebug.Notify(kNoticeScript, "merge_dirs filter for %s is gone; the object is kept",
                             Cvn::PathName(from));
  return kMergeKeep;
}

namespace {
const DataFuncEntry kObjectFuncs[] = {
    {"new", DataNew},
    {"delete", DataDelete},
    {"object", DataObject},
    {"exists", DataExists},
    {"find_obj", DataFindObj},
    {"func", DataFuncObj::New},
    {"handle", DataHandle},
    {"handle_ret", DataHandleRet},
    {"handle_type", DataHandleType},
    {"handle_type_ret", DataHandleTypeRet},
    {"export", DataExport},
    {"replace_object", DataReplaceObject},
    {"next_name", DataNextName},
    {"object_list", DataObjectList},
    {"merge_dirs", DataMergeDirs},
    {"set_this", OnSetThis},
    {"with", DataWith},
};
}  // namespace

void DataInitObjectFuncs() { DataRegisterFuncs(kObjectFuncs); }
