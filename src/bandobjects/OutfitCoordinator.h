// OutfitCoordinator: loads the outfit files of several characters in one shared order. The
// loaders registered for a batch hand it their queued files (the empty outfits aside); it loads
// them one at a time by the priority of their category, then by path, takes the directory
// loaders' reports itself and hands each loader its result when that loader's next file is due or
// when the batch ends. While "historical" and "dreamscape" files load it holds the shared scene
// file named after them. One coordinator, TheOutfitCoordinator, lives for the whole run.
#pragma once

#include <list>
#include <map>

#include "character/OutfitLoader.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjDirPtr.h"
#include "script/Object.h"

class OutfitCoordinator : public virtual Cvn::Object, public DirLoader::Callback {
  OBJ_CLASS_NAME(OutfitCoordinator)

  enum State {
    kDispatched = 0,
    kRegistered = 1,
    kFinished = 2,  // a finished file waits to be handed over
    kFailed = 3,    // a failed file waits to be handed over
  };

  struct CoordinatedOutfit {
    OutfitLoader* mLoader;
    int mState;
    DirLoader* mResult;
  };

  OutfitCoordinator();
  ~OutfitCoordinator() override;

  // The factory, the category priorities, and the coordinator itself.
  static void Init();
  static void Register();
  // A new coordinator, which becomes TheOutfitCoordinator.
  static Cvn::Object* NewObject();

  void Save(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Load(BinStream& s) override {}

  // Registers l for the next batch (once).
  void AddOutfitLoader(OutfitLoader* l);
  // Queues every registered loader's changes and, unless a batch runs, starts one; without
  // async it returns when the batch is done.
  void StartLoad(bool async);
  void CheckDone();
  void Dispatch(CoordinatedOutfit* co);
  void FinishLoading(DirLoader* dl) override;
  void FailedLoading(DirLoader* dl) override;
  // Clears every loader of the last batch and forgets them.
  virtual void Clear();

  bool Started() const { return mStarted; }
  const std::list<CoordinatedOutfit>& Registered() const { return mRegistered; }
  const std::list<OutfitLoader::LoaderDesc>& Pending() const { return mPending; }
  ObjectDir* SharedDir() const { return mSharedDir; }

 private:
  // A loader going away leaves every list; a batch waiting on its file goes on.
  static void LoaderGone(OutfitLoader* l);
  void Forget(OutfitLoader* l);
  // Hands a report to whoever runs the loader dl, when that is not the first pending file.
  bool ReportElsewhere(DirLoader* dl, bool ok);
  // The shared file of a priority-1 outfit file, held for the rest of the batch.
  void HoldShared(const FilePath& path);

  bool mStarted;
  std::list<CoordinatedOutfit> mRegistered;
  std::list<CoordinatedOutfit> mLastBatch;
  std::list<OutfitLoader::LoaderDesc> mPending;
  std::map<OutfitLoader::Category*, CoordinatedOutfit*> mOwners;
  ObjDirPtr<ObjectDir> mSharedDir;
};

extern OutfitCoordinator* TheOutfitCoordinator;

struct CategoryPriority {
  int mPriority = 0;
};
// By category name; a name not in the table has priority 0.
extern std::map<Symbol, CategoryPriority> gCatPriority;
int OutfitCategoryPriority(Symbol category);

// The coordinated load order: lower category priority first; then by file name for priority 1,
// by the "dream"/plain/"early" rank for priority 3, and by the whole path.
bool LoaderDescSort(const OutfitLoader::LoaderDesc& a, const OutfitLoader::LoaderDesc& b);
