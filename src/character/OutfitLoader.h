// OutfitLoader: decides which outfit of each of its categories a character wears, and loads the
// shown outfits' scene files into the character. Its type definition lists the categories and
// their outfits; a shown outfit can hide or unhide outfits, exclude outfits through the
// definition's exclusion pairs and ask another category for an outfit (desire). Each category
// keeps the outfit selected, the outfit shown after the restrictions, the outfit another category
// desires and the outfit whose file was last merged; the categories whose shown outfit changed
// have their files loaded, one at a time, and the objects a category's previous file added are
// deleted before its new file is merged.
//
// Ownership: the loader owns its current load. A scene load's directory owns its loader, so a
// finished file is let go with its directory once merged; a failed or cancelled load is deleted
// by this loader. A loader's own poll tolerates being deleted by the callback it reports to.
#pragma once

#include <list>
#include <vector>

#include "script/DirLoader.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"
#include "script/ObjectUtl.h"
#include "util/FilePath.h"
#include "util/String.h"

class OutfitLoader : public virtual Cvn::Object, public DirLoader::Callback, public MergeFilter {
  OBJ_CLASS(OutfitLoader)

  // Indices and counters are stored in signed bytes.
  static constexpr int kMaxCategories = 256;
  static constexpr int kMaxOutfits = 128;

  class Outfit {
   public:
    Outfit() : mDef(nullptr), mHidden(0), mExcluded(0) {}
    // Element 0 of the definition, the empty symbol without one.
    Symbol Name() const { return mName; }
    void SetDef(DataArray* def);

    DataArray* mDef;
    Symbol mName;
    int mHidden;
    int mExcluded;
  };

  class Category {
   public:
    explicit Category(Cvn::Object* owner);
    Category(const Category& c) = default;
    Category& operator=(const Category& c) = default;

    Symbol Name() const { return mName; }
    void SetDef(DataArray* def);
    // An integer node is the index itself; otherwise the outfit whose name is the node's text, or
    // -1. The flag has no effect.
    int GetOutfitIndex(const DataNode& node, bool fail) const;
    // "none" for a negative index or one past the outfits.
    Symbol OutfitName(int index) const;
    DataNode OutfitList() const;
    // Deletes the objects the last load added; with mark, the file is loaded again next time.
    void Clear(bool mark);
    // The owning loader.
    OutfitLoader* Owner() const;
    bool HasOutfit(int i) const { return i >= 0 && i < int(mOutfits.size()); }

    int mSelected;
    DataArray* mDef;
    Symbol mName;
    int mDesired;
    int mShown;
    int mCurrent;
    bool mTrying;
    bool mChanged;
    bool mProxy;
    bool mMergeSubdirs;
    String mPath;
    std::vector<Outfit> mOutfits;
    ObjPtrList<Cvn::Object> mObjects;
  };

  // One pending load of a category's file.
  struct LoaderDesc {
    FilePath mPath;
    Category* mCategory;
    int mOutfit;
  };

  typedef bool ShowFilter(OutfitLoader* loader, Category* c, int outfit, bool ignoreExclusions);

  OutfitLoader();
  ~OutfitLoader() override;

  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;
  void SetTypeDef(DataArray* def) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override {}

  // DirLoader::Callback, for the first entry of the queue.
  void FinishLoading(DirLoader* loader) override;
  void FailedLoading(DirLoader* loader) override;
  // MergeFilter.
  Action Filter(Cvn::Object* from, Cvn::Object* to) override;

  // ---- Categories and restrictions
  void Reset();
  void Select(Category* c, int outfit, int direction);
  void Select(Symbol category, Symbol outfit, int direction);
  // Element 0 ignored; each further element (category outfit), direction +1.
  void SetPrefab(const DataArray* prefab);
  Category* FindCategory(Symbol name, bool fail);
  int FindCategoryIndex(Symbol name, bool fail);
  int FindOutfitIndex(Symbol category, Symbol outfit);
  bool IsMatch(DataArray* entries, Category* c);
  bool CanShow(Category* c, int outfit, bool ignoreExclusions);
  bool TryShow(Category* c, int outfit, int direction, bool ignoreExclusions);
  void ReshowChanged(std::vector<Category*>& changed);
  void ChangeRestrictions(Category* c, int delta, std::vector<Category*>& changed);
  void UpdateHide(DataArray* list, int delta, std::vector<Category*>& changed);
  void UpdateExclude(Category* c, int delta, std::vector<Category*>& changed);
  void Exclude(DataArray* entries, int delta, std::vector<Category*>& changed);
  void UpdateDesire(DataArray* list, int delta, std::vector<Category*>& changed);

  // ---- Loading and merging
  void StartLoad(bool async) { StartLoadInternal(async, false); }
  void StartLoadInternal(bool async, bool noSync);
  // Tells the type, then queues every changed category.
  void ChangeOutfit(bool async, bool noSync);
  // Queues every changed category, then orders the queue by path; starts nothing.
  void SortLoad();
  // Orders the queue by less (stable), the entry being loaded staying first.
  void SortQueue(bool (*less)(const LoaderDesc& a, const LoaderDesc& b));
  // Every category's objects deleted and marked for loading; the load in progress dropped.
  void Clear();
  // The outfit's file, empty for the empty outfit; false (with a notice) when the file is refused:
  // a path that leaves the data root, or a handler's answer that names no file.
  bool CreatePath(FilePath& out, const Category& c, Symbol outfit);
  void MergeVeskFile(Category& c);
  void LaunchNextLoader();
  // An empty outfit's load has run.
  void NoneFinishedLoading(::Loader* loader);
  void CheckDone();
  void SyncObjects();
  Action MergeAction(Cvn::Object* from, Cvn::Object* to);
  void MyMergeDirs(ObjectDir* from, ObjectDir* to, bool subdirs);
  void MergeBack() {}
  bool AsyncLoad() const { return mAsync; }

  // Where the directory loaders started from now on report (the coordinator takes them over).
  void SetCallback(DirLoader::Callback* cb) { mCallback = cb ? cb : this; }
  DirLoader::Callback* GetCallback() const { return mCallback; }
  void SetAsync(bool async) { mAsync = async; }
  void SetNoSync(bool noSync) { mNoSync = noSync; }
  ::Loader* CurrentLoader() const { return mCurLoader; }
  bool IsLoading() const { return mCurLoader != nullptr || !mQueue.empty(); }

  ObjVector<Category>& Categories() { return mCategories; }
  std::list<LoaderDesc>& Queue() { return mQueue; }
  const FilePath& Directory() const { return mDirectory; }
  void SetShowFilter(ShowFilter* f) { mShowFilter = f; }

  // Told when a loader goes away, so that whoever lists it (the coordinator) drops it.
  typedef void GoneHook(OutfitLoader* loader);
  static void SetGoneHook(GoneHook* hook) { sGoneHook = hook; }

  static bool sDisableAll;

 private:
  DataNode OnListCategories(DataArray* msg);
  DataNode OnStartLoad(DataArray* msg);
  DataNode OnSelectAll(DataArray* msg);
  DataNode OnSelect(DataArray* msg);
  // The category of the message's argument at element i; null (quietly) for a name it lacks.
  Category* ArgCategory(DataArray* msg, int i);
  // The categories built from the definition, which this loader holds as long as they point
  // into it.
  void BuildCategories(DataArray* def);
  // The current load deleted (unless it has finished and reported) and the queue emptied.
  void DropLoads();
  // Deletes a loader that reported back and that nothing else owns.
  void DeleteLoader(::Loader* loader);
  LoaderDesc* Front() { return mQueue.empty() ? nullptr : &mQueue.front(); }

  FilePath mDirectory;
  ObjVector<Category> mCategories;
  DataArray* mExclusions;
  ShowFilter* mShowFilter;
  ObjPtr<Cvn::Object> mMergeBackObj;
  bool mAsync;
  bool mNoSync;
  ::Loader* mCurLoader;
  std::list<LoaderDesc> mQueue;
  DirLoader::Callback* mCallback;
  // The definition the categories point into.
  DataArray* mHeldDef;
  // The directories of the merge in progress.
  ObjectDir* mMergeDest;
  ObjectDir* mMergeFrom;
  // How often the current load was cancelled and queue entries removed, so that a callback can
  // tell what a handler it ran undid.
  unsigned mCancels;
  unsigned mErased;

  static GoneHook* sGoneHook;
};

// A category's keys: "name", "selected_outfit" (set selects by name and starts a load),
// "shown_outfit", "desired_outfit", "path", "list_outfits".
bool PropSync(OutfitLoader::Category& c, DataNode& val, DataArray* path, int i, PropOp op);
