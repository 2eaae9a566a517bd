// ObjectDir: a named set of objects in which names are looked up, with subdirectories, a proxy
// file and editor viewports; and ObjDirItr, the walk over a directory's objects.
#pragma once

#include <vector>

#include "math/Mtx.h"
#include "script/KeylessHash.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/FilePath.h"
#include "util/StringTable.h"

// Every named object is named in exactly one directory. A name, once registered, keeps its
// entry (and its text, whose address lasts as long as the directory) even when no object holds
// it. The main directory (sMainDir) is the root of all names.
//
// A scene file loads into one directory, named in itself. Its subdirectories (other scene files,
// referenced by name or inlined in the platform form) are searched after its own names; attached,
// a subdirectory is unnamed and untyped. A directory named inside another (a proxy) can stand in
// for a scene file of its own, its proxy file, which is loaded into it.
class ObjectDir : public virtual Cvn::Object {
  OBJ_CLASS(ObjectDir)

 public:
  struct Entry {
    const char* name;
    Cvn::Object* obj;
    bool operator==(const Entry& e) const { return name == e.name && obj == e.obj; }
  };
  // 0 to 6 are the fixed editor views; 7 views through the custom camera.
  typedef int32_t ViewportId;
  static constexpr int kNumViewports = 7;
  static constexpr ViewportId kCustomViewport = 7;
  typedef Transform Viewport;
  // A shared directory a directory class inlines into its scene file (during load and save only).
  struct InlinedDir {
    ObjDirPtr<ObjectDir> dir;
    FilePath file;
    bool shared;
  };

  ObjectDir();
  ~ObjectDir() override;

  void SetType(Symbol type) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  ObjectDir* DataDir() override { return this; }
  // The directory record of a scene file; a load reads the part up to the subdirectories in
  // PreLoad and the rest in PostLoad, the subdirectories and embedded files being loaded between.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;

  // Nothing for a directory that is not a proxy. With override only records the file (the next
  // load keeps it); otherwise the objects are deleted and the file is loaded in at once.
  virtual void SetProxyFile(const FilePath& file, bool override);
  virtual FilePath& ProxyFile() { return mProxyFile; }
  // Attached as someone's subdirectory: unnamed and untyped.
  virtual void SetSubDir();
  // Sends (sync_objects) to the type handlers.
  virtual void SyncObjects();
  virtual void ResetEditorState();
  virtual bool AllowsInlineProxy() { return mInlineProxy; }
  virtual bool AllowsInlineSubDir() { return mInlineSubDir; }
  // Hooks for directory classes: an object has been named here, or is leaving.
  virtual void AddedObject(Cvn::Object* obj) {}
  virtual void RemovingObject(Cvn::Object* obj);
  // Send (presave) and (postsave cached) to the type handlers.
  virtual void PreSave(BinStream& s);
  virtual void PostSave(BinStream& s);
  // The proxy lists of revisions 12 and 13; a directory has none (one ignored integer).
  virtual void OldLoadProxies(BinStream& s, int rev);

  // The entry for name; null for a null or empty name, and when absent unless add is set (then a
  // new entry holding no object).
  Entry* FindEntry(const char* name, bool add);
  // Here, then in the subdirectories, then (a non-empty name equal to this directory's own) the
  // directory itself; with parentDirs then the owning directory, or the main directory.
  Cvn::Object* FindObject(const char* name, bool parentDirs);
  template <class T>
  T* Find(const char* name, bool parentDirs) {
    return dynamic_cast<T*>(FindObject(name, parentDirs));
  }
  // Grows the name table to at least hashSize slots and the name text storage to stringSize.
  void Reserve(int hashSize, int stringSize);
  // Deletes every object named here except the directory itself.
  void DeleteObjects();

  // Position n of the depth-first walk of this directory and its subdirectories (0 is the
  // directory itself); n is used up on the way. Null past the end.
  ObjectDir* NextSubDir(int& n);
  // The AddedObject (RemovingObject) hook for every object of sub and its subdirectories.
  void AddedSubDir(ObjectDir* sub);
  void RemovingSubDir(ObjectDir* sub);
  std::vector<ObjDirPtr<ObjectDir>>& SubDirs() { return mSubDirs; }
  bool IsSubDir() const { return mIsSubDir; }
  // Some ObjDirPtr holds this directory.
  bool HasDirPtrs();
  // As a subdirectory (as a proxy), inlined into the parent's platform scene file.
  bool InlineSubDir(BinStream& s);
  bool InlineProxy(BinStream& s);
  // Takes over another directory's proxy file and loader (a loader replacing it by another class).
  void TransferLoaderState(ObjectDir* from);
  // Named inside another directory.
  bool IsProxy() { return Dir() != this; }

  // The loader that loaded (or is loading) this directory; it lives as long as the directory.
  DirLoader* GetLoader() const { return mLoader; }
  void SetLoader(DirLoader* loader) { mLoader = loader; }
  const char* GetPathName() const { return mPathName; }
  void SetPathName(const char* path);

  // The slot's subdirectory from file (of the load's stream): sharing a finished load of it.
  void LoadSubDir(int i, const FilePath& file, BinStream& s);
  // Writes this proxy directory's own scene file into s, when it inlines its proxy there.
  void SaveProxy(BinStream& s);
  // A directory class's inlined shared directories, placed before its Save and PreLoad, taken
  // back after its PostLoad (an empty pointer when the directory could not be loaded).
  void SaveInlined(const FilePath& file);
  void PreLoadInlined(const FilePath& file, bool shared);
  ObjDirPtr<ObjectDir> PostLoadInlined();

  Transform& CurViewport();
  ViewportId CurViewportID() const { return mCurViewportID; }
  void SetCurViewport(ViewportId id, Cvn::Object* cam);
  std::vector<Viewport>& Viewports() { return mViewports; }
  void ResetViewports();
  Cvn::Object* CurCam() const { return mCurCam; }
  void SetCurCam(Cvn::Object* cam) { mCurCam = cam; }
  Cvn::Object* CustomViewCam() const { return mCustomViewCam; }

  // The script messages iterate and iterate_self.
  void Iterate(DataArray* msg, bool recurse);

  KeylessHash<const char*, Entry>& HashTable() { return mHashTable; }
  StringTable& Strings() { return mStringTable; }

  // Start-up: PreInit makes the main directory and turns on the scene files' cache mode; Init
  // registers the factories and the scene-file loaders, sizes the main directory from the
  // configuration and names it "main".
  static void PreInit();
  static void Init();
  static void Terminate() {}

  static ObjectDir* sMainDir;

 private:
  DataNode OnFind(DataArray* msg);
  DataNode OnAddNames(DataArray* msg);
  DataNode OnLoaderFile(DataArray* msg);
  DataNode OnOverrideProxy(DataArray* msg);
  DataNode OnDeleteLoader(DataArray* msg);
  DataNode OnSaveObjects(DataArray* msg);
  bool SyncSubDirs(DataNode& val, DataArray* path, int i, PropOp op);
  // The directory the subdirs property names (null when refused or not loaded).
  ObjectDir* SyncSubDir(const char* file);
  void ResetViewport(int id);

  KeylessHash<const char*, Entry> mHashTable;
  StringTable mStringTable;
  FilePath mProxyFile;
  bool mProxyOverride;
  bool mInlineProxy;
  DirLoader* mLoader;
  std::vector<ObjDirPtr<ObjectDir>> mSubDirs;
  bool mIsSubDir;
  bool mInlineSubDir;
  const char* mPathName;
  std::vector<InlinedDir> mInlinedDirs;
  std::vector<Viewport> mViewports;
  ViewportId mCurViewportID;
  ObjPtr<Cvn::Object> mCurCam;
  ObjPtr<Cvn::Object> mCustomViewCam;
};

inline const char* KeyOf(const ObjectDir::Entry& e) { return e.name; }

// The objects of a directory (with recurse, of its subdirectories too) that are T, in table
// order. The position is a slot number, so names added during the walk are safe; an object
// deleted during the walk is passed over.
template <class T>
class ObjDirItr {
 public:
  ObjDirItr(ObjectDir* dir, bool recurse)
      : mRoot(recurse ? dir : nullptr), mDir(dir), mEntry(-1), mObj(nullptr), mWhich(0) {
    Step();
  }

  operator T*() const { return mObj; }
  T* operator->() const { return mObj; }
  T& operator*() const { return *mObj; }
  ObjDirItr& operator++() {
    Step();
    return *this;
  }

 private:
  // Moves to the next slot holding a T, then on through the walk of the root.
  void Step() {
    mObj = nullptr;
    while (mDir) {
      auto& table = mDir->HashTable();
      for (mEntry++; mEntry < table.Size(); mEntry++) {
        ObjectDir::Entry* e = table.FirstFrom(table.Entries() + mEntry);
        if (!e) break;
        mEntry = int(e - table.Entries());
        if (e->obj) {
          if (T* t = dynamic_cast<T*>(e->obj)) {
            mObj = t;
            return;
          }
        }
      }
      if (!mRoot) break;
      int n = ++mWhich;
      mDir = mRoot->NextSubDir(n);
      mEntry = -1;
    }
    mDir = nullptr;
  }

  ObjectDir* mRoot;
  ObjectDir* mDir;
  int mEntry;
  T* mObj;
  int mWhich;
};
