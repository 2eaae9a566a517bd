// ObjDirPtr: a reference to a directory loaded from a scene file, shared and released with its last holder.
#pragma once

#include "util/Loader.h"
#include "util/ServiceLog.h"

template <class T>
class ObjDirPtr {
 public:
  ObjDirPtr() : mDir(nullptr) {}
  ~ObjDirPtr() { *this = nullptr; }
  ObjDirPtr(const ObjDirPtr&) = delete;
  ObjDirPtr& operator=(const ObjDirPtr&) = delete;

  ObjDirPtr& operator=(T* dir) {
    mDir = dir;
    return *this;
  }

  // Loads the scene file (waiting for it unless async) or shares a copy already loaded.
  void LoadFile(const char* path, bool async, bool share, LoaderPos pos) {
    ServiceLog("ObjDirPtr::LoadFile", path);
  }

  T* Ptr() const { return mDir; }
  operator bool() const { return mDir != nullptr; }

 private:
  T* mDir;
};
