// ObjectDir: a named set of objects in which names are looked up, and ObjDirItr, the walk over
// a directory's objects.
#pragma once

#include "script/KeylessHash.h"
#include "script/Object.h"
#include "util/StringTable.h"

// Every named object is named in exactly one directory. A name, once registered, keeps its
// entry (and its text, whose address lasts as long as the directory) even when no object holds
// it. The main directory (sMainDir) is the root of all names. Scene files, subdirectories,
// proxies and editor viewports build on this class; the positions of the walk (NextSubDir) and
// the lookup order (FindObject) are those they extend.
class ObjectDir : public virtual Cvn::Object {
  OBJ_CLASS(ObjectDir)

 public:
  struct Entry {
    const char* name;
    Cvn::Object* obj;
    bool operator==(const Entry& e) const { return name == e.name && obj == e.obj; }
  };

  ObjectDir();
  ~ObjectDir() override;

  void Copy(const Cvn::Object* from, CopyType type) override;
  ObjectDir* DataDir() override { return this; }

  // Hooks for directory classes: an object has been named here, or is leaving.
  virtual void AddedObject(Cvn::Object* obj) {}
  virtual void RemovingObject(Cvn::Object* obj) {}
  // Sends (sync_objects) to the type handlers.
  virtual void SyncObjects();
  virtual bool AllowsInlineProxy() { return mInlineProxy; }
  virtual bool AllowsInlineSubDir() { return mInlineSubDir; }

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
  // Named inside another directory.
  bool IsProxy() { return Dir() != this; }

  const char* GetPathName() const { return mPathName; }
  void SetPathName(const char* path);

  // The script messages iterate and iterate_self.
  void Iterate(DataArray* msg, bool recurse);

  KeylessHash<const char*, Entry>& HashTable() { return mHashTable; }
  StringTable& Strings() { return mStringTable; }

  // Start-up: PreInit makes the main directory; Init registers the factories of "Object" and
  // "ObjectDir" and the directory script functions, sizes the main directory from the
  // configuration and names it "main".
  static void PreInit();
  static void Init();
  static void Terminate() {}

  static ObjectDir* sMainDir;

 private:
  DataNode OnFind(DataArray* msg);
  DataNode OnAddNames(DataArray* msg);

  KeylessHash<const char*, Entry> mHashTable;
  StringTable mStringTable;
  const char* mPathName;
  bool mInlineProxy;
  bool mInlineSubDir;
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
