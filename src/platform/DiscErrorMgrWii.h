// DiscErrorMgrWii, least form: the loop a failed disc read runs until the disc reads again, and
// the objects told when a disc error starts and ends; the error screen comes with the platform
// manager.
#pragma once

#include <vector>

struct DVDFileInfo;

class DiscErrorMgrWii {
 public:
  class Callback {
   public:
    virtual ~Callback() {}
    virtual void DiscErrorStart() = 0;
    virtual void DiscErrorEnd() = 0;
    virtual void DiscErrorDraw(void* texture) = 0;
  };

  // Once each; a callback that goes away takes itself out.
  void RegisterCallback(Callback* cb);
  void UnregisterCallback(Callback* cb);
  const std::vector<Callback*>& Callbacks() const { return mCallbacks; }

  // Blocks until the file's disc command leaves its error states and the disc is identified.
  void LoopUntilNoDiscError(DVDFileInfo* file, bool busyIsError);

 private:
  std::vector<Callback*> mCallbacks;
};

extern DiscErrorMgrWii TheDiscErrorMgr;
