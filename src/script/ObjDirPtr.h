// ObjDirPtr: how a loaded scene file is held: a reference to a directory that can also hold the
// loader still reading it. A directory held this way is deleted when its last ObjDirPtr lets go.
#pragma once

#include <utility>

#include "script/DirLoader.h"
#include "util/LoadMgr.h"
#include "util/ServiceLog.h"

// T is ObjectDir or a directory class (complete where the pointer is used: include
// script/Dir.h). Empty → loading (a pending loader, no directory yet) → holding → empty. A
// pending load is settled by assignment, Replace, destruction, a new LoadFile or Settle;
// meanwhile the pointer reads as null. Main thread only.
template <class T>
class ObjDirPtr : public ObjRef {
 public:
  ObjDirPtr() : mDir(nullptr), mLoader(nullptr) {}
  explicit ObjDirPtr(T* dir) : ObjDirPtr() { *this = dir; }
  // A copy holds the same directory; a load still pending stays with the original.
  ObjDirPtr(const ObjDirPtr& p) : ObjDirPtr() { *this = p.mDir; }
  ObjDirPtr(ObjDirPtr&& p) noexcept : mDir(p.mDir), mLoader(p.mLoader) {
    p.mLoader = nullptr;
    if (mDir) {
      mDir->AddRef(this);
      mDir->Release(&p);
      p.mDir = nullptr;
    }
  }
  ~ObjDirPtr() override { *this = nullptr; }
  ObjDirPtr& operator=(const ObjDirPtr& p) {
    if (this != &p) *this = p.mDir;
    return *this;
  }
  // Takes the other's directory and pending load.
  ObjDirPtr& operator=(ObjDirPtr&& p) noexcept {
    if (this == &p) return *this;
    *this = nullptr;
    mLoader = p.mLoader;
    p.mLoader = nullptr;
    if (p.mDir) {
      mDir = p.mDir;
      mDir->AddRef(this);
      mDir->Release(&p);
      p.mDir = nullptr;
    }
    return *this;
  }

  // Settles a pending load, then holds dir: an unfinished load is abandoned, and the directory
  // held until now is deleted when no other ObjDirPtr holds it.
  ObjDirPtr& operator=(T* dir) {
    SettleIfLoaded();
    if (dir && dir == mDir) return *this;
    if (mLoader) {
      DirLoader* l = mLoader;
      mLoader = nullptr;
      delete l;
    }
    Hold(dir);
    return *this;
  }

  T* Ptr() const { return mDir; }
  operator T*() const { return mDir; }
  T* operator->() const { return mDir; }
  DirLoader* GetLoader() const { return mLoader; }
  // Nothing is pending, or the pending load has finished.
  bool IsLoaded() const { return !mLoader || mLoader->IsLoaded(); }

  // The file of the directory's own loader, else of the pending one, else the empty path.
  const FilePath& GetFile() const {
    if (mDir && mDir->GetLoader()) return mDir->GetLoader()->LoaderFile();
    if (mLoader) return mLoader->LoaderFile();
    return FilePath::sNull;
  }

  // Starts (or with share joins) the load of a scene file; without async it is loaded (or the
  // pointer empty) when this returns. A file with no directory loader leaves the pointer empty.
  void LoadFile(const FilePath& file, bool async, bool share, LoaderPos pos) {
    ServiceLog("ObjDirPtr::LoadFile", file.c_str());
    Load(file, async, share, pos);
  }
  // The file against FilePath::sRoot; recorded as it is given.
  void LoadFile(const char* file, bool async, bool share, LoaderPos pos) {
    ServiceLog("ObjDirPtr::LoadFile", file);
    Load(FilePath(file), async, share, pos);
  }

  // A loader that reads the directory out of an open stream, at the front of the queue.
  void LoadInlinedFile(const FilePath& file, BinStream* stream) {
    *this = nullptr;
    mLoader = new DirLoader(file, kLoadFront, nullptr, stream, nullptr);
  }

  // Polls a pending load to completion and takes its directory.
  void Settle() {
    if (!mLoader) return;
    TheLoadMgr.PollUntilLoaded(mLoader);
    SettleIfLoaded();
  }

  Cvn::Object* RefOwner() override { return nullptr; }
  bool IsDirPtr() override { return true; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override {
    if (!mDir || from != static_cast<Cvn::Object*>(mDir)) return;
    // Whoever deletes or replaces the directory decides what becomes of it: it is not deleted
    // here (to is null when it is already being deleted).
    T* old = mDir;
    mDir = dynamic_cast<T*>(to);
    if (mDir) mDir->AddRef(this);
    old->Release(this);
  }

 private:
  void Load(const FilePath& file, bool async, bool share, LoaderPos pos) {
    *this = nullptr;
    DirLoader* loader = nullptr;
    if (share) {
      // Only a finished load with a directory is shared; a failed one is tried again.
      DirLoader* found = DirLoader::Find(file);
      if (found && found->IsLoaded() && found->Dir()) loader = found;
    }
    if (!loader) {
      ::Loader* made = TheLoadMgr.AddLoader(file, pos);
      loader = dynamic_cast<DirLoader*>(made);
      if (!loader) delete made;
    }
    mLoader = loader;
    if (mLoader && (!async || mLoader->IsLoaded())) Settle();
  }

  // A finished pending load gives its directory, which keeps the loader as its own.
  void SettleIfLoaded() {
    if (!mLoader || !mLoader->IsLoaded()) return;
    DirLoader* l = mLoader;
    mLoader = nullptr;
    ObjectDir* dir = l->GetDir();
    T* t = dynamic_cast<T*>(dir);
    if (!dir) {
      delete l;  // a failed load: nobody else keeps it
    } else if (!t) {
      DeleteUnheldDir(dir);  // not the class asked for
    }
    Hold(t);
  }

  // Lets go of the held directory (deleting it when no other ObjDirPtr holds it) and holds dir.
  void Hold(T* dir) {
    T* old = mDir;
    mDir = dir;
    if (dir) dir->AddRef(this);
    if (old) {
      old->Release(this);
      if (!old->HasDirPtrs()) delete old;
    }
  }

  T* mDir;
  DirLoader* mLoader;
};
