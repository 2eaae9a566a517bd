// Cvn::Object: the base of every scriptable class (a name in a directory, a note, a type from
// the configuration, its reference holders, script messages and properties, copying), and the
// macros with which each class states its name, its handlers and its properties.
#pragma once

#include <vector>

#include "script/DataArray.h"
#include "script/ObjRef.h"
#include "script/TypeProps.h"
#include "util/Symbol.h"

class BinStream;
class ObjectDir;

// Property operations, one bit each.
enum PropOp {
  kPropGet = 1,
  kPropSet = 2,
  kPropInsert = 4,
  kPropRemove = 8,
  kPropSize = 16,
  kPropHandle = 32,
};

namespace Cvn {

// Most classes derive it as a virtual base, so that an object combining several roles has one
// Object part. Main thread only.
class Object : public ObjRef {
 public:
  enum CopyType {
    kCopyFull = 0,         // everything; data the source owns is duplicated
    kCopyShared = 1,       // like full, but data a class can share is shared with the source
    kCopyContentOnly = 2,  // only the class's own content: note, type and typed values stay
  };
  typedef Object* NewObjectFunc();

  Object();
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // ObjRef: an object holds references on its own behalf; it ignores replacements unless a
  // class says otherwise (owner-style pointers call this hook).
  Object* RefOwner() override { return this; }
  void Replace(Object* from, Object* to) override {}

  static Symbol StaticClassName();
  virtual Symbol ClassName() const;
  // Selects the type definition named type from the class's types in the configuration; the
  // empty symbol clears it.
  virtual void SetType(Symbol type);
  // Answers a script message (selector at element 1, arguments from element 2). An unhandled
  // result means nobody answered; with warn that is reported.
  virtual DataNode Handle(DataArray* msg, bool warn);
  // Reads or changes the property at path, whose element i this class interprets; true when
  // handled. The base answers only a used-up path.
  virtual bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op);
  // The base part copies the note and, between objects of one class, the type and typed values.
  virtual void Copy(const Object* from, CopyType type);
  // The saved form: SaveType (revision 2 and the type's name), then SaveRest (the typed values
  // and the note; a cached stream stores no note). Classes write their own revision and fields,
  // then their bases'. Loading reads older revisions (0: no note; 1: typed values saved before
  // proxy marking) and takes a later one as revision 2.
  virtual void Save(BinStream& s);
  virtual void Load(BinStream& s);
  // A directory loads its type in PreLoad and the rest in PostLoad, its subdirectories in
  // between; the revision waits on the revision stack.
  virtual void PreLoad(BinStream& s) { Load(s); }
  virtual void PostLoad(BinStream& s) {}
  virtual void Print() {}
  // Message sources pass msg on to their sinks; other objects ignore it.
  virtual void Export(DataArray* msg, bool toType) {}
  // Holds def as the type definition; a different definition clears every typed value.
  virtual void SetTypeDef(DataArray* def);
  // Names the object in dir, taking the name over from any other object there (which is left
  // unnamed). A null or empty name leaves it unnamed.
  virtual void SetName(const char* name, ObjectDir* dir);
  // The directory in which the object's scripts resolve names: its own, or the main directory
  // when it is unnamed; a directory answers itself.
  virtual ObjectDir* DataDir();
  // A readable path for diagnostics, in the per-thread format buffers.
  virtual const char* FindPathName();

  // Factories by class name; a later registration replaces an earlier one, and a null function
  // leaves none registered.
  static void RegisterFactory(Symbol className, NewObjectFunc* func);
  static bool RegisteredFactory(Symbol className);
  // A new, unnamed object of the class; null (with a notice) when no factory is registered.
  static Object* NewObject(Symbol className);
  static Object* NewObject() { return new Object; }

  const char* Name() const { return mName; }
  ObjectDir* Dir() const { return mDir; }
  // Element 0 of the type definition, or the empty symbol.
  Symbol Type() const;
  DataArray* TypeDef() const { return mTypeDef; }
  const std::vector<ObjRef*>& Refs() const { return mRefs; }
  // The typed values themselves, without the class's own properties in front of them.
  TypeProps& TypeValues() { return mTypeProps; }

  void SetNote(const char* note);
  // Leaves the directory's table (the hook runs, the entry is cleared); Name and Dir stay.
  void RemoveFromDir();

  // Registers a holder (nothing when the holder's owner is this object); duplicates are kept.
  void AddRef(ObjRef* ref);
  // Removes the first registration of ref.
  void Release(ObjRef* ref);
  // Calls f(ref) for every holder registered when the walk began, in order, skipping a holder
  // that has let go in the meantime; each registration is visited once.
  template <class F>
  void VisitRefs(F f);

  // Only the type definition's handler for the selector; unhandled when it has none.
  DataNode HandleType(DataArray* msg);

  // The value at path (element 0 names the property): the class's sync, then the typed values,
  // then the type definition's default. Null when absent (with a notice when fail is set). The
  // result is one reusable node, valid until the next property read.
  const DataNode* Property(DataArray* path, bool fail);
  const DataNode* Property(Symbol name, bool fail);
  // The class's sync, else a typed value (created when absent).
  void SetProperty(DataArray* path, const DataNode& value);
  void SetProperty(Symbol name, const DataNode& value);
  int PropertySize(DataArray* path);
  // Only the typed value stored under name (no class property, no type default); null when
  // absent. Clearing removes it.
  DataNode* TypedValue(Symbol name) const { return mTypeProps.KeyValue(name, false); }
  void ClearTypedValue(Symbol name) { mTypeProps.ClearKeyValue(name); }
  void InsertProperty(DataArray* path, const DataNode& value);
  void RemoveProperty(DataArray* path);
  // Passes msg to the property's sync; integer 0 (reported when fail is set) when none answers.
  DataNode HandleProperty(DataArray* path, DataArray* msg, bool fail);

  void SaveType(BinStream& s);
  void SaveRest(BinStream& s);
  // Reads the revision and the type (SetType), then pushes the revision for LoadRest.
  void LoadType(BinStream& s);
  void LoadRest(BinStream& s);

  // A revision carried from one load phase to a later one.
  static void PushRev(int rev);
  static int PopRev();
  // The revisions kept; a load that fails between two phases cuts the stack back to its depth.
  static int NumRevs();
  static void CutRevs(int depth);

 private:
  DataNode OnGet(DataArray* msg);
  DataNode OnGetArray(DataArray* msg);
  DataNode OnSet(DataArray* msg);
  DataNode OnIterateRefs(DataArray* msg);
  DataNode OnSetName(DataArray* msg);
  DataNode OnCopy(DataArray* msg);
  bool HasRef(const ObjRef* ref) const;

  TypeProps mTypeProps;
  DataArray* mTypeDef;
  const char* mNote;
  const char* mName;
  ObjectDir* mDir;
  std::vector<ObjRef*> mRefs;
};

template <class F>
void Object::VisitRefs(F f) {
  const std::vector<ObjRef*> refs = mRefs;
  for (ObjRef* r : refs) {
    if (HasRef(r)) f(r);
  }
}

// Diagnostics: the object's path name, or "NULL Object"; its name, or "NULL".
const char* PathName(const Object* obj);
const char* SafeName(const Object* obj);

// The selector of a message (element 1), or the empty symbol when it has none.
Symbol MsgSelector(const DataArray* msg);
// The symbol at element i of a property path, or the empty symbol.
Symbol PathKey(const DataArray* path, int i);
// The notice for a message nobody answered, given once for an object's path and the message's
// selector (for the first thousand of them; then none).
void ReportUnhandled(Object* obj, const DataArray* msg);

}  // namespace Cvn

// ---- Class plumbing ---------------------------------------------------------------------------
//
// A scriptable class states its name in its declaration and its handlers and properties, in the
// order its design lists them, in its source:
//
//   class Spinner : public virtual Cvn::Object {
//     OBJ_CLASS(Spinner)           // StaticClassName, ClassName, NewObject, Handle, SyncProperty
//    ...
//   };
//
//   BEGIN_HANDLERS(Spinner)
//     HANDLE(spin, OnSpin)                 // DataNode OnSpin(DataArray* msg)
//     HANDLE_EXPR(speed, mSpeed)           // answers the value of an expression
//     HANDLE_ACTION(stop, mSpeed = 0)      // runs a statement, answers 0
//     HANDLE_SUPERCLASS(Cvn::Object)       // then each base, in base order (MsgSource last)
//   END_HANDLERS
//
//   BEGIN_PROPSYNCS(Spinner)
//     SYNC_PROP(speed, mSpeed)             // a member, through its PropSync overload
//     SYNC_PROP_SET(turns, Turns(), SetTurns(_val.LiteralInt()))  // computed
//     SYNC_PROP_MODIFY(axis, mAxis, Rebuild())  // a member, then a statement after a change
//     SYNC_SUPERCLASS(Cvn::Object)
//   END_PROPSYNCS
//
// Cvn::Object is asked once per message: a role class (abstract, a virtual base beside
// Cvn::Object) lists only its own handlers and properties, and the concrete class asks its
// roles, then Cvn::Object, then MsgSource. A role class declares itself with
// OBJ_ABSTRACT_CLASS (no factory). The class name is the class's identifier as written.
//
// The class is registered once at start-up with REGISTER_OBJ_FACTORY(Spinner). Handler and
// property names are interned once, on first use, and compared as symbols. A handler whose
// result is unhandled lets the comparison go on, as does every name that does not match; when
// nothing answers, END_HANDLERS reports the miss if the caller asked for warnings. Inside the
// bodies, _msg and _warn are the message and the warn flag, and _val, _prop, _i and _op the
// property node, path, index and operation. The macros leave the declaration's access public.

// For a class that scene files and scripts know by another name than its identifier.
#define OBJ_CLASS_NAMED(name)                                     \
 public:                                                          \
  static Symbol StaticClassName() {                               \
    static const Symbol sClassName(name);                         \
    return sClassName;                                            \
  }                                                               \
  Symbol ClassName() const override { return StaticClassName(); } \
  DataNode Handle(DataArray* _msg, bool _warn) override;          \
  bool SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) override;

#define OBJ_CLASS_NAME(cls) OBJ_CLASS_NAMED(#cls)

// For classes with objects of their own.
#define OBJ_CLASS(cls) \
  OBJ_CLASS_NAME(cls)  \
  static Cvn::Object* NewObject() { return new cls; }

// For abstract role classes: a name and the chain, no factory.
#define OBJ_ABSTRACT_CLASS(cls) OBJ_CLASS_NAME(cls)

#define REGISTER_OBJ_FACTORY(cls) Cvn::Object::RegisterFactory(cls::StaticClassName(), cls::NewObject)

#define OBJ_NAME_MATCHES(name)                  \
  static const Symbol _name_##name(#name);      \
  if (_sym == _name_##name)

#define BEGIN_HANDLERS(cls)                            \
  DataNode cls::Handle(DataArray* _msg, bool _warn) {  \
    [[maybe_unused]] const Symbol _sym = Cvn::MsgSelector(_msg);

#define HANDLE(name, method)                                   \
  {                                                            \
    OBJ_NAME_MATCHES(name) {                                   \
      DataNode _r = method(_msg);                              \
      if (_r.Type() != kDataUnhandled) return _r;              \
    }                                                          \
  }

#define HANDLE_EXPR(name, expr) \
  {                             \
    OBJ_NAME_MATCHES(name) {    \
      return DataNode(expr);    \
    }                           \
  }

#define HANDLE_ACTION(name, action) \
  {                                 \
    OBJ_NAME_MATCHES(name) {        \
      action;                       \
      return DataNode(0);           \
    }                               \
  }

#define HANDLE_SUPERCLASS(base)                     \
  {                                                 \
    DataNode _r = base::Handle(_msg, false);        \
    if (_r.Type() != kDataUnhandled) return _r;     \
  }

#define END_HANDLERS                             \
  if (_warn) Cvn::ReportUnhandled(this, _msg);   \
  return DataNode(kDataUnhandled, 0);            \
  }

#define BEGIN_PROPSYNCS(cls)                                                     \
  bool cls::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) { \
    if (_i == _prop->Size()) return true;                                        \
    [[maybe_unused]] const Symbol _sym = Cvn::PathKey(_prop, _i);

#define SYNC_PROP(name, member)                                \
  {                                                            \
    OBJ_NAME_MATCHES(name) {                                   \
      return PropSync(member, _val, _prop, _i + 1, _op);       \
    }                                                          \
  }

// get stores getExpr; set runs setStmt; other operations and deeper paths are not handled.
#define SYNC_PROP_SET(name, getExpr, setStmt)          \
  {                                                    \
    OBJ_NAME_MATCHES(name) {                           \
      if (_i + 1 != _prop->Size()) return false;       \
      if (_op == kPropGet) {                           \
        _val = DataNode(getExpr);                      \
      } else if (_op == kPropSet) {                    \
        setStmt;                                       \
      } else {                                         \
        return false;                                  \
      }                                                \
      return true;                                     \
    }                                                  \
  }

#define SYNC_PROP_MODIFY(name, member, afterStmt)                          \
  {                                                                        \
    OBJ_NAME_MATCHES(name) {                                               \
      if (!PropSync(member, _val, _prop, _i + 1, _op)) return false;       \
      if (_op & (kPropSet | kPropInsert | kPropRemove)) {                  \
        afterStmt;                                                         \
      }                                                                    \
      return true;                                                         \
    }                                                                      \
  }

#define SYNC_SUPERCLASS(base) \
  if (base::SyncProperty(_val, _prop, _i, _op)) return true;

#define END_PROPSYNCS \
  return false;       \
  }
