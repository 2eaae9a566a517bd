// UIResource: one scene file of meshes and materials shared by every component whose type names
// it as its "resource_file". The components count themselves as its users; the directory is
// loaded for the first and let go of after the last. The UI manager makes one per file at
// start-up and owns them all.
#pragma once

#include "render/Dir.h"
#include "script/ObjDirPtr.h"
#include "util/FilePath.h"

// While the count is above 0 the directory is held, unless its file failed to load. A load
// started for a component being read from a scene file runs in the background and is counted
// by the component's PostLoad.
class UIResource {
 public:
  explicit UIResource(const FilePath& path);
  ~UIResource();
  UIResource(const UIResource&) = delete;
  UIResource& operator=(const UIResource&) = delete;

  // One more user: the first starts (or restarts) the load; without async it waits for it and
  // counts the user. With async the caller counts itself with PostLoad later.
  void Load(bool async);
  // Takes a pending load's directory (waiting for it), then counts one user.
  void PostLoad();
  // One user less; the last lets go of the directory. Nothing without a directory.
  void Release();
  // Drops every user, a pending load and the directory.
  void ForceRelease();

  const FilePath& ResourcePath() const { return mResourcePath; }
  RndDir* Dir() const { return mDir.Ptr(); }
  int RefCount() const { return mRefCount; }
  bool Loading() const { return mDir.GetLoader() != nullptr; }

  // Byte-wise order of the paths: the manager's list is sorted by it.
  static bool Compare(const UIResource* a, const UIResource* b);

 private:
  int mRefCount;
  FilePath mResourcePath;
  ObjDirPtr<RndDir> mDir;
};
