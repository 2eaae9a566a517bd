// The task that ends a program run once the content refresh is done.
#include "app/AppRun.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "script/Task.h"

namespace {
// The refresh reads on a worker thread: a count of frames alone is too few on a loaded machine.
class ContentRefreshWait : public Task {
  OBJ_ABSTRACT_CLASS(ContentRefreshWait)
  void Poll(float) override {
    if (TheContentMgr->RefreshDone()) TheDebug.Exit(0, true);
  }
};
BEGIN_HANDLERS(ContentRefreshWait)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ContentRefreshWait)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS
}  // namespace

void StartContentRefreshWait() { TheTaskMgr.Start(new ContentRefreshWait, kTaskUISeconds, 0); }
