// ObjectDir: the name table, lookup, subdirectories, proxies, viewports, the walk, the
// directory's messages, properties and script functions, and start-up.
#include "script/Dir.h"

#include <algorithm>
#include <cstring>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataContext.h"
#include "script/DirLoader.h"
#include "script/DirUnloader.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/ObjectUtl.h"
#include "script/PropSync.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"
#include "util/Option.h"

// The last place FindObject looks once the chain of owners runs out, and what gDataDir returns to
// when the directory it names is destroyed. PreInit makes it and its own destructor clears it, so
// users of the pointer must allow for null.
ObjectDir* ObjectDir::sMainDir = nullptr;

ObjectDir::ObjectDir()
    : mHashTable(0, Entry{nullptr, nullptr}, Entry{nullptr, nullptr}),
      mProxyOverride(false),
      mInlineProxy(true),
      mLoader(nullptr),
      mIsSubDir(false),
      mInlineSubDir(false),
      mPathName(gNullStr),
      mViewports(kNumViewports),
      mCurViewportID(0),
      mCurCam(this),
      mCustomViewCam(this) {
  ResetViewports();
}

// Takes the directory apart in stages: subdirectories, loader, objects, then its own name and
// path. With asynchronous unloading on, a DirUnloader is started in place of DeleteObjects.
ObjectDir::~ObjectDir() {
  // Released first: a subdirectory nobody else holds goes now.
  std::vector<ObjDirPtr<ObjectDir>> subs;
  // Swapping into a local empties mSubDirs before the release, so code run by a subdirectory's
  // destruction does not walk a half-cleared list.
  subs.swap(mSubDirs);
  subs.clear();
  mInlinedDirs.clear();
  if (DirLoader* l = mLoader) {
    mLoader = nullptr;
    l->DetachDir();
    delete l;
  }
  if (TheLoadMgr.AsyncUnload() > 0) {
    new DirUnloader(this);
  } else {
    DeleteObjects();
  }
  if (Dir() == this) SetName(nullptr, nullptr);
  SetPathName(nullptr);
  if (sMainDir == this) sMainDir = nullptr;
  // sMainDir is cleared first, so destroying the main directory leaves gDataDir null rather than
  // dangling.
  if (gDataDir == this) gDataDir = sMainDir;
}

// ---- Names ----------------------------------------------------------------------------------

ObjectDir::Entry* ObjectDir::FindEntry(const char* name, bool add) {
  if (!name || !*name) return nullptr;
  if (Entry* e = mHashTable.Find(name)) return e;
  if (!add) return nullptr;
  // The key is the string table's copy, not the caller's text. A new entry has no object yet, so
  // users of an entry must expect a null obj.
  return mHashTable.Insert(Entry{mStringTable.Add(name), nullptr});
}

// Searches from near to far: this table, the subdirectories in order, this directory's own name,
// then with parentDirs the owners and last the main directory. The first match wins, so an object
// here hides one of the same name in a subdirectory. Subdirectories and the main directory are
// searched with parentDirs false so that the search does not climb again.
Cvn::Object* ObjectDir::FindObject(const char* name, bool parentDirs) {
  if (!name || !*name) return nullptr;
  if (Entry* e = FindEntry(name, false); e && e->obj) return e->obj;
  for (ObjDirPtr<ObjectDir>& sub : mSubDirs) {
    if (!sub) continue;
    if (Cvn::Object* o = sub->FindObject(name, false)) return o;
  }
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
    // The directory can be listed in its own table; deleting it here would destroy it while this
    // loop is still using it.
    if (e.obj && e.obj != this) delete e.obj;
  }
}

void ObjectDir::SetPathName(const char* path) {
  if (mPathName != gNullStr) {
    // The size must match the one allocated below, text plus NUL. gNullStr is recognised by its
    // address and is not freed.
    MemOrPoolFree(int(std::strlen(mPathName)) + 1, const_cast<char*>(mPathName));
  }
  mPathName = gNullStr;
  if (!path || !*path) return;
  int n = int(std::strlen(path)) + 1;
  char* copy = static_cast<char*>(MemOrPoolAlloc(n));
  std::memcpy(copy, path, size_t(n));
  mPathName = copy;
}

// Drops the camera pointers that name obj. The custom viewport depends on its camera, so losing
// that camera switches back to viewport 0.
void ObjectDir::RemovingObject(Cvn::Object* obj) {
  if (obj == mCurCam) mCurCam = nullptr;
  if (obj == mCustomViewCam) {
    mCustomViewCam = nullptr;
    if (mCurViewportID == kCustomViewport) mCurViewportID = 0;
  }
}

// ---- Subdirectories and proxies -------------------------------------------------------------

ObjectDir* ObjectDir::NextSubDir(int& n) {
  if (n == 0) return this;
  // n is shared by the whole recursion and drops by one per directory passed, depth first. With
  // subdirectories A (holding A1) and B, 0 gives this directory, 1 A, 2 A1, 3 B, and 4 gives null.
  n--;
  for (ObjDirPtr<ObjectDir>& sub : mSubDirs) {
    if (!sub) continue;
    if (ObjectDir* d = sub->NextSubDir(n)) return d;
  }
  return nullptr;
}

// SetSubDir takes away sub's name and type before its objects are announced one by one. A null
// sub, as a failed load leaves, is ignored.
void ObjectDir::AddedSubDir(ObjectDir* sub) {
  if (!sub) return;
  sub->SetSubDir();
  for (ObjDirItr<Cvn::Object> it(sub, true); it; ++it) AddedObject(it);
}

// Must run while mSubDirs still holds sub, since dropping the last pointer may destroy the objects
// walked here. SetSubDir is not undone.
void ObjectDir::RemovingSubDir(ObjectDir* sub) {
  if (!sub) return;
  for (ObjDirItr<Cvn::Object> it(sub, true); it; ++it) RemovingObject(it);
}

void ObjectDir::SetSubDir() {
  mIsSubDir = true;
  SetName(nullptr, nullptr);
  SetTypeDef(nullptr);
}

bool ObjectDir::HasDirPtrs() {
  for (ObjRef* r : Refs()) {
    if (r && r->IsDirPtr()) return true;
  }
  return false;
}

bool ObjectDir::InlineSubDir(BinStream& s) { return AllowsInlineSubDir() && s.Cached(); }

bool ObjectDir::InlineProxy(BinStream& s) { return AllowsInlineProxy() && s.Cached(); }

// With override the file is only recorded and the present objects stay. Otherwise they are deleted
// first, and an empty file leaves it at that. A directory that is not a proxy is left alone.
void ObjectDir::SetProxyFile(const FilePath& file, bool override) {
  if (!IsProxy()) return;
  mProxyFile = file;
  mProxyOverride = override;
  if (override) return;
  DeleteObjects();
  if (file.empty()) return;
  // The loader fills this directory and deletes itself; it may replace this directory by one
  // of the file's class, so nothing here is touched after it ran.
  TheLoadMgr.PollUntilLoaded(new DirLoader(file, kLoadFront, nullptr, nullptr, this));
}

void ObjectDir::TransferLoaderState(ObjectDir* from) {
  mProxyFile = from->mProxyFile;
  mProxyOverride = from->mProxyOverride;
  mLoader = from->mLoader;
  // The loader changes owner; left in from, it would be deleted by from's destructor.
  from->mLoader = nullptr;
}

// ---- Type, copy and viewports ---------------------------------------------------------------

void ObjectDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

// Viewports and subdirectories are copied only when this directory is its own Dir(); the inline
// flags are copied either way. kCopyContentOnly, a source that is not a directory, or this
// directory itself as source stops after the base copy.
void ObjectDir::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const ObjectDir* d = dynamic_cast<const ObjectDir*>(from);
  if (type == kCopyContentOnly || !d || d == this) return;
  if (Dir() == this) {
    mViewports = d->mViewports;
    mCurViewportID = d->mCurViewportID;
    // The old subdirectories are reported as leaving while still held, because the assignment may
    // release them; the new ones are reported once in place.
    for (ObjDirPtr<ObjectDir>& sub : mSubDirs) RemovingSubDir(sub);
    mSubDirs = d->mSubDirs;
    for (ObjDirPtr<ObjectDir>& sub : mSubDirs) AddedSubDir(sub);
  }
  mInlineProxy = d->mInlineProxy;
  mInlineSubDir = d->mInlineSubDir;
}

void ObjectDir::SyncObjects() {
  // Kept for the whole run: built once, never torn down at exit.
  static Message& sSyncObjects = *new Message(Symbol("sync_objects"));
  HandleType(sSyncObjects);
}

void ObjectDir::PreSave(BinStream&) {
  static Message& sPreSave = *new Message(Symbol("presave"));
  HandleType(sPreSave);
}

void ObjectDir::PostSave(BinStream& s) {
  static Message& sPostSave = *new Message(Symbol("postsave"), 0);
  // The message is shared between calls, so its argument is rewritten each time.
  sPostSave.Arg(0) = DataNode(s.Cached() ? 1 : 0);
  HandleType(sPostSave);
}

Transform& ObjectDir::CurViewport() {
  if (mCurViewportID >= 0 && mCurViewportID < int(mViewports.size())) {
    return mViewports[size_t(mCurViewportID)];
  }
  // The custom view (or a damaged number) has no stored transform.
  static Transform sNone;
  // One transform serves all callers and is reset on each call, so a change written through the
  // reference does not last.
  sNone.Reset();
  return sNone;
}

void ObjectDir::SetCurViewport(ViewportId id, Cvn::Object* cam) {
  mCurViewportID = id;
  mCustomViewCam = cam;
}

// The caller must pass an id that lies inside both mViewports and the table. A table entry holds
// the x, y and z rows of the rotation, then the position.
void ObjectDir::ResetViewport(int id) {
  static const Vector3 kRows[kNumViewports][4] = {
      {},  // made by MakeRotMatrix below
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-768, 0, 0}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {768, 0, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 768}},
      {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -768}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -768, 0}},
      {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 768, 0}},
  };
  Transform& t = mViewports[size_t(id)];
  if (id == 0) {
    MakeRotMatrix(Vector3(1, 1, -1), Vector3(0, 0, 1), t.m);
    // As in the table, the position lies 768 units from the origin, against the y row: for
    // viewport 1, y is (1, 0, 0) and the position (-768, 0, 0).
    t.v = Vector3(t.m.y.x * -768, t.m.y.y * -768, t.m.y.z * -768);
    return;
  }
  t.m.x = kRows[id][0];
  t.m.y = kRows[id][1];
  t.m.z = kRows[id][2];
  t.v = kRows[id][3];
}

void ObjectDir::ResetViewports() {
  int n = std::min(int(mViewports.size()), kNumViewports);
  for (int i = 0; i < n; i++) ResetViewport(i);
}

void ObjectDir::ResetEditorState() {
  // Resized first, since ResetViewports fills only entries that exist.
  mViewports.resize(kNumViewports);
  mCurViewportID = 0;
  mCurCam = nullptr;
  mCustomViewCam = nullptr;
  ResetViewports();
}

// ---- Walks ----------------------------------------------------------------------------------

void ObjectDir::Iterate(DataArray* msg, bool recurse) {
  // Node 2 of the message is the filter, node 3 the variable that receives each object, and the
  // nodes from 4 on are the body. The filter is evaluated once, before the walk, and is either a
  // class or an array of a class and an optional type.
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
  // The old value is put back after the walk, so a nested iterate on the same variable does not
  // disturb the outer one.
  DataNode saved = *var;
  for (ObjDirItr<Cvn::Object> it(this, recurse); it; ++it) {
    if (!IsASubclass(it->ClassName(), cls)) continue;
    if (!type.Null() && it->Type() != type) continue;
    *var = DataNode(static_cast<Cvn::Object*>(it));
    for (int i = 4; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
}

// ---- Messages and properties ----------------------------------------------------------------

BEGIN_HANDLERS(ObjectDir)
  HANDLE_ACTION(iterate, Iterate(_msg, true))
  HANDLE_ACTION(iterate_self, Iterate(_msg, false))
  HANDLE(save_objects, OnSaveObjects)
  HANDLE(find, OnFind)
  HANDLE_EXPR(exists, FindObject(_msg->Str(2), false) != nullptr)
  HANDLE_ACTION(sync_objects, SyncObjects())
  HANDLE(loader_file, OnLoaderFile)
  HANDLE_EXPR(is_proxy, IsProxy())
  HANDLE_EXPR(proxy_dir, static_cast<Cvn::Object*>(mLoader ? mLoader->ProxyDir() : nullptr))
  HANDLE_EXPR(proxy_name, mLoader ? mLoader->ProxyName() : "")
  HANDLE(add_names, OnAddNames)
  HANDLE(override_proxy, OnOverrideProxy)
  HANDLE(delete_loader, OnDeleteLoader)
  HANDLE_ACTION(reset_editor_state, ResetEditorState())
  HANDLE_EXPR(get_path_name, mPathName)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

DataNode ObjectDir::OnFind(DataArray* msg) { return DataNode(FindObject(msg->Str(2), false)); }

DataNode ObjectDir::OnSaveObjects(DataArray* msg) {
  DirLoader::SaveObjects(msg->Str(2), this);
  return DataNode(0);
}

DataNode ObjectDir::OnLoaderFile(DataArray*) {
  return DataNode(mLoader ? mLoader->LoaderFile().c_str() : "");
}

DataNode ObjectDir::OnAddNames(DataArray* msg) {
  int n = msg->Int(2);
  if (n < 0 || n > 1000000) {
    TheDebug.Notify(kNoticeObjects, "%s: add_names of %d", Cvn::PathName(this), n);
    return DataNode(0);
  }
  // Adds to the present sizes, so repeated calls keep growing them: an n of 100 asks for 200 more
  // slots and 2000 more of string space. The limit on n keeps 20 * n at 20000000 or less, well
  // inside an int.
  Reserve(mHashTable.Size() + 2 * n, mStringTable.Size() + 20 * n);
  return DataNode(0);
}

DataNode ObjectDir::OnOverrideProxy(DataArray* msg) {
  SetProxyFile(FilePath(FileRoot(), msg->Str(2)), true);
  return DataNode(0);
}

DataNode ObjectDir::OnDeleteLoader(DataArray*) {
  if (DirLoader* l = mLoader) {
    mLoader = nullptr;
    l->DetachDir();
    delete l;
  }
  return DataNode(0);
}

// Turns a path into a subdirectory, or null. An ordinary directory loads the file itself and
// refuses one that already has a loader; a proxy starts no load and takes only a directory whose
// loader has finished.
ObjectDir* ObjectDir::SyncSubDir(const char* text) {
  FilePath file(FileRoot(), text);
  if (file.empty()) return nullptr;
  Loader* existing = TheLoadMgr.GetLoader(file, false);
  if (!IsProxy()) {
    if (existing) {
      TheDebug.Notify(kNoticeObjects, "%s: the subdirectory %s is already loaded elsewhere",
                                 Cvn::PathName(this), file.c_str());
      return nullptr;
    }
    Loader* made = TheLoadMgr.GetLoader(file, true);
    DirLoader* d = dynamic_cast<DirLoader*>(made);
    ObjectDir* dir = d ? d->GetDir() : nullptr;
    if (!dir) delete made;  // a failed load, or no scene file
    return dir;
  }
  DirLoader* d = dynamic_cast<DirLoader*>(existing);
  return d && d->IsLoaded() ? d->Dir() : nullptr;
}

// With nothing left in the path the whole list is meant, which can be counted or read but not
// written; otherwise exactly one integer index must remain. False means the request was not
// carried out.
bool ObjectDir::SyncSubDirs(DataNode& val, DataArray* path, int i, PropOp op) {
  int size = int(mSubDirs.size());
  if (i == path->Size()) {
    if (op == kPropSize) {
      val = DataNode(size);
      return true;
    }
    if (op != kPropGet) return false;
    DataArrayPtr files(nullptr);
    files->Resize(size);
    for (int k = 0; k < size; k++) {
      files->Node(k) = DataNode(FileRelativePath(FileRoot(), mSubDirs[size_t(k)].GetFile().c_str()));
    }
    val = DataNode(files);
    return true;
  }
  if (i + 1 != path->Size() || path->Type(i) != kDataInt) return false;
  int n = path->Node(i).LiteralInt();
  // n may equal size only for an insert at the end: with 2 entries, 0 and 1 can be read, set or
  // removed, while 2 can only be inserted at.
  if (n < 0 || n > size || (n == size && op != kPropInsert)) return false;
  switch (op) {
    case kPropGet:
      val = DataNode(FileRelativePath(FileRoot(), mSubDirs[size_t(n)].GetFile().c_str()));
      return true;
    case kPropSet: {
      RemovingSubDir(mSubDirs[size_t(n)]);
      ObjectDir* sub = SyncSubDir(val.LiteralStr());
      // A failed load stores null: the slot stays, the other indexes keep their numbers, and
      // FindObject and NextSubDir skip it.
      mSubDirs[size_t(n)] = sub;
      AddedSubDir(mSubDirs[size_t(n)]);
      return true;
    }
    case kPropInsert: {
      ObjectDir* sub = SyncSubDir(val.LiteralStr());
      mSubDirs.insert(mSubDirs.begin() + n, ObjDirPtr<ObjectDir>(sub));
      AddedSubDir(mSubDirs[size_t(n)]);
      return true;
    }
    case kPropRemove:
      RemovingSubDir(mSubDirs[size_t(n)]);
      mSubDirs.erase(mSubDirs.begin() + n);
      return true;
    default:
      return false;
  }
}

BEGIN_PROPSYNCS(ObjectDir)
  SYNC_PROP_SET(path_name, mPathName, (void)0)
  {
    OBJ_NAME_MATCHES(subdirs) {
      return SyncSubDirs(_val, _prop, _i + 1, _op);
    }
  }
  // Setting this on a proxy reloads it: with override false, SetProxyFile deletes the present
  // objects and then loads the new file.
  SYNC_PROP_SET(proxy_file, FileRelativePath(FileRoot(), mProxyFile.c_str()),
                SetProxyFile(FilePath(FileRoot(), _val.LiteralStr()), false))
  SYNC_PROP(inline_proxy, mInlineProxy)
  SYNC_PROP(inline_subdir, mInlineSubDir)
END_PROPSYNCS

// ---- Start-up ----------------------------------------------------------------------------

void ObjectDir::PreInit() {
  if (!sMainDir) sMainDir = new ObjectDir;
  DataSetThis(sMainDir);
  DirLoader::SetCacheMode(true);
}

void ObjectDir::Init() {
  if (!sMainDir) {
    TheDebug.Notify(kNoticeObjects, "the main directory is made late, at ObjectDir::Init");
    PreInit();
  }
  REGISTER_OBJ_FACTORY(Cvn::Object);
  REGISTER_OBJ_FACTORY(ObjectDir);
  static bool sLoadersRegistered = false;
  // Keeps a second Init from registering the loader extensions again.
  if (!sLoadersRegistered) {
    sLoadersRegistered = true;
    for (const char* ext : {"vesk", "vesk_xbox", "vesk_ps3", "vesk_pc", "vesk_ps2", "vesk_wii", "rnd"}) {
      TheLoadMgr.RegisterFactory(ext, DirLoader::New);
    }
  }
  if (DataArray* size = SystemConfig("system", "main_dir")) {
    sMainDir->Reserve(size->Int(1), size->Int(2));
  }
  // Makes the main directory its own Dir(), which ends the climb through owners in FindObject.
  sMainDir->SetName("main", sMainDir);
  DirLoader::sPrintTimes = OptionBool("loader_times", false);
}
