// LoadMgr: every live loader, the factories that choose a loader by file extension, and the
// per-frame poll of the active queue within a time budget.
#pragma once

#include <list>
#include <vector>

#include "platform/Timer.h"
#include "util/Loader.h"
#include "util/String.h"

class LoadMgr {
 public:
  typedef Loader* LoaderFactory(const FilePath& file, LoaderPos pos);

  LoadMgr();
  // The script variables; loading is never in edit mode.
  void Init();
  void SetEditMode(bool);
  // The script variable "edit_mode": what a tool sets; the game's loading keeps it off.
  bool EditMode() const;
  void RegisterFactory(const char* extension, LoaderFactory* factory);
  // A loader of the kind the extension asks for (a whole-file loader for any other); null for an
  // empty path or when the factory gives none.
  Loader* AddLoader(const FilePath& file, LoaderPos pos);
  // The live loader of that file; with `load`, made when there is none and finished before it is
  // returned.
  Loader* GetLoader(const FilePath& file, bool load);
  // Polls the queue's head until the loader is loaded (the loaders ahead of it finish first).
  void PollUntilLoaded(Loader* loader);
  // Polls the queue's head while the period's time lasts; a period of 0 or less suspends loading.
  void Poll();

  float Period() const { return mPeriod; }
  float SetPeriod(float ms);
  // The current poll still has time: the time since it started is within the period.
  bool TimeLeft() { return mUntimed || mTimer.SplitMs() <= mPeriod; }
  // For runs whose frames follow no clock (the pumped headless run): each poll loads all that is
  // queued, so the frames a load takes do not depend on the machine's speed.
  void SetUntimed(bool untimed) { mUntimed = untimed; }
  // The head of the active queue, or null.
  Loader* Head() const { return mLoading.empty() ? nullptr : mLoading.front(); }
  const std::list<Loader*>& Loading() const { return mLoading; }
  const std::list<Loader*>& Loaders() const { return mLoaders; }

  int AsyncUnload() const { return mAsyncUnload; }
  void StartAsyncUnload() { mAsyncUnload++; }
  void FinishAsyncUnload() { mAsyncUnload--; }

  // Called by Loader's constructor and destructor.
  void Register(Loader* loader);
  void Unregister(Loader* loader);

 private:
  struct Factory {
    String mExtension;
    LoaderFactory* mFactory;
  };
  // Polls the head once and takes it out of the queue when it is loaded.
  void PollHead();

  std::list<Loader*> mLoaders;
  std::vector<Factory> mFactories;
  float mPeriod;
  bool mUntimed = false;
  std::list<Loader*> mLoading;
  Timer mTimer;
  int mAsyncUnload;
};

extern LoadMgr TheLoadMgr;
