// DirUnloader: deletes a destroyed directory's objects a few at a time, within the load
// manager's budget, so that unloading a large scene costs no single frame.
#pragma once

#include <vector>

#include "script/ObjPtr.h"
#include "util/Loader.h"

class ObjectDir;

// Made by a directory's destructor while the load manager is in an asynchronous-unload phase.
// It takes the directory's own objects (unnamed, in no directory meanwhile), sits at the front of
// the active queue and deletes one object per round, from the last collected to the first, then
// itself. A directory among them, deleted while the phase lasts, hands its own objects to a
// further unloader ahead of this one, which waits until that one is done.
class DirUnloader : public Loader, public Cvn::Object {
 public:
  explicit DirUnloader(ObjectDir* dir);
  // The remaining objects are let go of, not deleted.
  ~DirUnloader() override;

  // Never loaded: the load manager does not retire it; it deletes itself.
  bool IsLoaded() const override { return false; }
  void PollLoading() override;

  int Remaining() const { return int(mObjects.size()); }

 private:
  std::vector<ObjPtr<Cvn::Object>> mObjects;
};
