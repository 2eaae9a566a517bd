// ObjectDir: the name table, lookup, the walk, the directory's messages, properties and script
// functions, and start-up.
#include "script/Dir.h"

#include <cstring>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/ObjectUtl.h"
#include "script/PropSync.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

ObjectDir* ObjectDir::sMainDir = nullptr;

ObjectDir::ObjectDir()
    : mHashTable(0, Entry{nullptr, nullptr}, Entry{nullptr, nullptr}),
      mPathName(gNullStr),
      mInlineProxy(true),
      mInlineSubDir(false) {}

ObjectDir::~ObjectDir() {
  DeleteObjects();
  if (Dir() == this) SetName(nullptr, nullptr);
  SetPathName(nullptr);
  if (sMainDir == this) sMainDir = nullptr;
  if (gDataDir == this) gDataDir = sMainDir;
}

ObjectDir::Entry* ObjectDir::FindEntry(const char* name, bool add) {
  if (!name || !*name) return nullptr;
  if (Entry* e = mHashTable.Find(name)) return e;
  if (!add) return nullptr;
  return mHashTable.Insert(Entry{mStringTable.Add(name), nullptr});
}

Cvn::Object* ObjectDir::FindObject(const char* name, bool parentDirs) {
  if (!name || !*name) return nullptr;
  if (Entry* e = FindEntry(name, false); e && e->obj) return e->obj;
  if (std::strcmp(name, Name()) == 0) return this;
  if (!parentDirs) return nullptr;
  ObjectDir* owner = Dir();
  if (owner && owner != this) return owner->FindObject(name, true);
  if (this != sMainDir && sMainDir) return sMainDir->FindObject(name, false);
  return nullptr;
}

void ObjectDir::Reserve(int hashSize, int stringSize) {
  if (mHashTable.Size() < hashSize) mHashTable.Resize(hashSize, nullptr);
  mStringTable.Reserve(stringSize);
}

void ObjectDir::DeleteObjects() {
  // By slot number: a destructor may name or delete other objects here.
  for (int i = 0; i < mHashTable.Size(); i++) {
    Entry& e = mHashTable.Entries()[i];
    if (e.obj && e.obj != this) delete e.obj;
  }
}

ObjectDir* ObjectDir::NextSubDir(int& n) {
  if (n == 0) return this;
  n--;
  return nullptr;
}

void ObjectDir::SetPathName(const char* path) {
  if (mPathName != gNullStr) {
    MemOrPoolFree(int(std::strlen(mPathName)) + 1, const_cast<char*>(mPathName));
  }
  mPathName = gNullStr;
  if (!path || !*path) return;
  int n = int(std::strlen(path)) + 1;
  char* copy = static_cast<char*>(MemOrPoolAlloc(n));
  std::memcpy(copy, path, size_t(n));
  mPathName = copy;
}

void ObjectDir::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const ObjectDir* d = dynamic_cast<const ObjectDir*>(from);
  if (type == kCopyContentOnly || !d) return;
  mInlineProxy = d->mInlineProxy;
  mInlineSubDir = d->mInlineSubDir;
}

void ObjectDir::SyncObjects() {
  static Message sSyncObjects(Symbol("sync_objects"));
  HandleType(sSyncObjects);
}

void ObjectDir::Iterate(DataArray* msg, bool recurse) {
  DataNode filter = msg->Evaluate(2);
  Symbol cls, type;
  if (filter.Type() == kDataArray) {
    DataArray* f = filter.LiteralArray();
    cls = f->Size() > 0 ? f->ForceSym(0) : Symbol();
    type = f->Size() > 1 ? f->ForceSym(1) : Symbol();
  } else {
    cls = filter.ForceSym(msg);
  }
  DataNode* var = msg->Var(3);
  DataNode saved = *var;
  for (ObjDirItr<Cvn::Object> it(this, recurse); it; ++it) {
    if (!IsASubclass(it->ClassName(), cls)) continue;
    if (!type.Null() && it->Type() != type) continue;
    *var = DataNode(static_cast<Cvn::Object*>(it));
    for (int i = 4; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
}

BEGIN_HANDLERS(ObjectDir)
  HANDLE_ACTION(iterate, Iterate(_msg, true))
  HANDLE_ACTION(iterate_self, Iterate(_msg, false))
  HANDLE(find, OnFind)
  HANDLE_EXPR(exists, FindObject(_msg->Str(2), false) != nullptr)
  HANDLE_ACTION(sync_objects, SyncObjects())
  HANDLE_EXPR(is_proxy, IsProxy())
  HANDLE(add_names, OnAddNames)
  HANDLE_EXPR(get_path_name, mPathName)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

DataNode ObjectDir::OnFind(DataArray* msg) { return DataNode(FindObject(msg->Str(2), false)); }

DataNode ObjectDir::OnAddNames(DataArray* msg) {
  int n = msg->Int(2);
  if (n < 0 || n > 1000000) {
    TheDebug.Notify(MakeString("%s: add_names of %d", Cvn::PathName(this), n));
    return DataNode(0);
  }
  Reserve(mHashTable.Size() + 2 * n, mStringTable.Size() + 20 * n);
  return DataNode(0);
}

BEGIN_PROPSYNCS(ObjectDir)
  SYNC_PROP_SET(path_name, mPathName, (void)0)
  SYNC_PROP(inline_proxy, mInlineProxy)
  SYNC_PROP(inline_subdir, mInlineSubDir)
END_PROPSYNCS

// ---- Start-up and script functions ----------------------------------------------------------

namespace {
DataNode OnInitObject(DataArray* a) {
  InitObject(a->GetObj(1));
  return DataNode(0);
}

DataNode OnPathName(DataArray* a) { return DataNode(Cvn::PathName(a->GetObj(1))); }

DataNode OnReserveToFit(DataArray* a) {
  ReserveToFit(a->Obj<ObjectDir>(1), a->Obj<ObjectDir>(2), a->Int(3));
  return DataNode(0);
}
}  // namespace

void ObjectDir::PreInit() {
  if (!sMainDir) sMainDir = new ObjectDir;
  DataSetThis(sMainDir);
}

void ObjectDir::Init() {
  if (!sMainDir) {
    TheDebug.Notify("objects: the main directory is made late, at ObjectDir::Init");
    PreInit();
  }
  REGISTER_OBJ_FACTORY(Cvn::Object);
  REGISTER_OBJ_FACTORY(ObjectDir);
  if (DataArray* size = SystemConfig("system", "main_dir")) {
    sMainDir->Reserve(size->Int(1), size->Int(2));
  }
  sMainDir->SetName("main", sMainDir);
  DataRegisterFunc("init_object", OnInitObject);
  DataRegisterFunc("path_name", OnPathName);
  DataRegisterFunc("reserve_to_fit", OnReserveToFit);
}
