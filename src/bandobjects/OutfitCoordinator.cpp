// OutfitCoordinator: the batch of coordinated loads, its order and the shared outfit files.
#include "bandobjects/OutfitCoordinator.h"

#include <cstring>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "util/LoadMgr.h"

// Runs a batch of outfit loads in one order shared by several loaders. StartLoad merges the
// loaders' queues into mPending and sorts them, and CheckDone starts the file at the front. The
// report for that file marks its owner, pops the file and calls CheckDone again, so the batch
// moves itself along until mPending is empty. mOwners points into mRegistered, so its entries have
// to go before the registered ones they point to. Loaders must be registered before StartLoad for
// their files to join the batch.
OutfitCoordinator* TheOutfitCoordinator = nullptr;
std::map<Symbol, CategoryPriority> gCatPriority;

// Looking up an unlisted name adds it to the map with priority 0, so unknown categories sort ahead
// of the listed ones, which run from 1 to 7.
int OutfitCategoryPriority(Symbol category) { return gCatPriority[category].mPriority; }

namespace {
// 0 for a path with "dream", 2 for one with "early", else 1.
int CoordinatorRank(const char* path) {
  // "dream" is tested first, so a path containing both words ranks 0.
  if (std::strstr(path, "dream")) return 0;
  return std::strstr(path, "early") ? 2 : 1;
}
}  // namespace

bool LoaderDescSort(const OutfitLoader::LoaderDesc& a, const OutfitLoader::LoaderDesc& b) {
  const int pa = OutfitCategoryPriority(a.mCategory->Name());
  const int pb = OutfitCategoryPriority(b.mCategory->Name());
  if (pa != pb) return pa < pb;
  const char* fa = a.mPath.c_str();
  const char* fb = b.mPath.c_str();
  if (pa == 1) {
    // Comparing bare file names first brings files with a common prefix together whatever
    // directory they lie in, and HoldShared picks its scene by that prefix.
    int byName = std::strcmp(FileGetName(fa), FileGetName(fb));
    if (byName != 0) return byName < 0;
  } else if (pa == 3) {
    int ra = CoordinatorRank(fa), rb = CoordinatorRank(fb);
    if (ra != rb) return ra < rb;
  }
  // Equal paths give false, as a strict ordering for sort must.
  return std::strcmp(fa, fb) < 0;
}

OutfitCoordinator::OutfitCoordinator() : mStarted(false) {
  TheOutfitCoordinator = this;
  OutfitLoader::SetGoneHook(&OutfitCoordinator::LoaderGone);
}

OutfitCoordinator::~OutfitCoordinator() {
  mSharedDir = nullptr;
  // The registered loaders would otherwise keep a callback to a destroyed object.
  for (CoordinatedOutfit& co : mRegistered) co.mLoader->SetCallback(nullptr);
  mRegistered.clear();
  mLastBatch.clear();
  mPending.clear();
  mOwners.clear();
  // A newer coordinator may have taken over the global and the hook; then both are left to it.
  if (TheOutfitCoordinator == this) {
    TheOutfitCoordinator = nullptr;
    OutfitLoader::SetGoneHook(nullptr);
  }
}

void OutfitCoordinator::Register() { Cvn::Object::RegisterFactory(StaticClassName(), &OutfitCoordinator::NewObject); }

Cvn::Object* OutfitCoordinator::NewObject() { return new OutfitCoordinator; }

void OutfitCoordinator::Init() {
  Register();
  static const struct {
    const char* name;
    int priority;
  } kPriorities[] = {
      {"amps", 5},         {"mixer", 5},         {"historical", 1},    {"dreamscape", 1},   {"rigging", 2},
      {"instrument0", 4},  {"instrument1", 4},   {"instrument2", 4},   {"instrument3", 4},  {"body_drum", 3},
      {"body_guitar", 3},  {"body_keys", 3},     {"body_sitar", 3},    {"body_add", 3},     {"stick_left", 3},
      {"stick_right", 3},  {"tempo", 3},         {"song", 7},          {"venue", 6},        {"venues", 6},
  };
  for (const auto& p : kPriorities) gCatPriority[Symbol(p.name)].mPriority = p.priority;
  // The result can be dropped because the constructor stores the object in TheOutfitCoordinator.
  if (!TheOutfitCoordinator) NewObject();
}

void OutfitCoordinator::AddOutfitLoader(OutfitLoader* l) {
  if (!l) return;
  for (const CoordinatedOutfit& co : mRegistered) {
    if (co.mLoader == l) return;
  }
  // kRegistered means no result is waiting, so the first Dispatch launches the loader's queue
  // instead of handing something over.
  mRegistered.push_back({l, kRegistered, nullptr});
}

void OutfitCoordinator::StartLoad(bool async) {
  for (CoordinatedOutfit& co : mRegistered) {
    co.mLoader->ChangeOutfit(async, false);
    co.mLoader->SetAsync(async);
    co.mLoader->SetNoSync(false);
  }
  // With a batch running, the changes are queued but do not join mPending. A loader added
  // meanwhile is started by the Dispatch at the end of the batch.
  if (mStarted) return;
  mStarted = true;
  for (CoordinatedOutfit& co : mRegistered) {
    OutfitLoader* l = co.mLoader;
    l->SetCallback(this);
    l->SortQueue(&LoaderDescSort);
    for (const OutfitLoader::LoaderDesc& e : l->Queue()) {
      // The skipped entry stays in its loader's own queue.
      if (std::strstr(e.mPath.c_str(), "none.vesk")) continue;
      mPending.push_back(e);
      // The pointer stays valid while other loaders are added or removed, since list nodes do not
      // move.
      mOwners[e.mCategory] = &co;
    }
  }
  mPending.sort(&LoaderDescSort);
  CheckDone();
  if (async) return;
  float period = TheLoadMgr.Period();
  // A period of zero or less is replaced by 10 for the wait and put back afterwards.
  if (period <= 0) TheLoadMgr.SetPeriod(10);
  while (!mPending.empty()) {
    if (TheLoadMgr.Loading().empty()) {
      TheDebug.Notify(kNoticeChar, "outfit coordinator: its loads stopped with %d files to go", int(mPending.size()));
      break;
    }
    // Polling brings the reports that shorten mPending, which is what ends this loop.
    TheLoadMgr.Poll();
  }
  if (period <= 0) TheLoadMgr.SetPeriod(period);
}

void OutfitCoordinator::CheckDone() {
  while (!mPending.empty()) {
    // A copy, because Dispatch may pop or replace the front entry before it is compared below.
    const OutfitLoader::LoaderDesc e = mPending.front();
    auto owner = mOwners.find(e.mCategory);
    OutfitLoader* l = owner != mOwners.end() ? owner->second->mLoader : nullptr;
    if (l) Dispatch(owner->second);
    // A dispatch that reached a poll may have moved the batch on (or ended it) itself.
    if (!mStarted || mPending.empty() || mPending.front().mCategory != e.mCategory ||
        !(mPending.front().mPath == e.mPath)) {
      return;
    }
    // The file is now loading; its report calls CheckDone again.
    if (l && l->CurrentLoader()) {
      if (OutfitCategoryPriority(e.mCategory->Name()) == 1) HoldShared(e.mPath);
      return;
    }
    // Nothing loads this file (its loader went, or requeued it): the batch goes on without it.
    mPending.pop_front();
  }
  // The batch is over, so results still waiting are handed out here. Each callback is removed
  // first, so whatever a loader starts next no longer reports here. mStarted is still set, so a
  // StartLoad reached from here only queues changes.
  for (auto it = mRegistered.begin(); it != mRegistered.end(); ++it) {
    it->mLoader->SetCallback(nullptr);
    Dispatch(&*it);
  }
  mOwners.clear();
  mLastBatch = mRegistered;
  mRegistered.clear();
  mSharedDir = nullptr;
  mStarted = false;
}

void OutfitCoordinator::HoldShared(const FilePath& path) {
  String prefix(FileGetName(path.c_str()));
  int cut = prefix.find_first_of("_.");
  // Cuts at the first underscore or dot: "abc_body.vesk" gives "abc", hence abc_share.vesk.
  if (cut >= 0) prefix.erase(unsigned(cut));
  FilePath shared(FileRoot(), MakeString("char/shared/outfit/%s_share.vesk", prefix.c_str()));
  if (mSharedDir.GetFile() == shared) return;
  File* f = NewFile(DirLoader::CachedPath(shared.c_str(), false), kFileRead);
  // When there is no such file, the scene held before stays held.
  if (!f) return;
  delete f;
  mSharedDir = nullptr;
  mSharedDir.LoadFile(shared, true, true, kLoadFront);
}

void OutfitCoordinator::Dispatch(CoordinatedOutfit* co) {
  const int state = co->mState;
  DirLoader* result = co->mResult;
  // State and result are reset before the loader is called, so a nested Dispatch cannot hand over
  // the same result twice.
  co->mState = kDispatched;
  co->mResult = nullptr;
  OutfitLoader* l = co->mLoader;
  if (state == kFinished) {
    l->FinishLoading(result);
  } else if (state == kFailed) {
    l->FailedLoading(result);
  } else if (!l->Queue().empty() && !l->CurrentLoader()) {
    l->LaunchNextLoader();
  }
}

bool OutfitCoordinator::ReportElsewhere(DirLoader* dl, bool ok) {
  if (!mPending.empty()) {
    auto owner = mOwners.find(mPending.front().mCategory);
    if (owner != mOwners.end() && owner->second->mLoader->CurrentLoader() == dl) return false;
  }
  // Not the first pending file: its loader takes it at once.
  for (CoordinatedOutfit& co : mRegistered) {
    if (co.mLoader->CurrentLoader() != dl) continue;
    if (ok) co.mLoader->FinishLoading(dl);
    else co.mLoader->FailedLoading(dl);
    return true;
  }
  // Nobody's: a load that ended after its loader let go of it.
  return true;
}

// The result is stored, not delivered. With pending files a1, b1, a2 of loaders A and B, the
// result of a1 waits while b1 loads and reaches A when a2 comes to the front; that of b1 waits for
// the end of the batch.
void OutfitCoordinator::FinishLoading(DirLoader* dl) {
  if (ReportElsewhere(dl, true)) return;
  CoordinatedOutfit* co = mOwners[mPending.front().mCategory];
  co->mState = kFinished;
  co->mResult = dl;
  mPending.pop_front();
  CheckDone();
}

void OutfitCoordinator::FailedLoading(DirLoader* dl) {
  if (ReportElsewhere(dl, false)) return;
  CoordinatedOutfit* co = mOwners[mPending.front().mCategory];
  co->mState = kFailed;
  co->mResult = dl;
  mPending.pop_front();
  CheckDone();
}

void OutfitCoordinator::Clear() {
  std::list<CoordinatedOutfit> last;
  // Swapping first leaves mLastBatch empty before the loaders run their own Clear.
  last.swap(mLastBatch);
  for (CoordinatedOutfit& co : last) co.mLoader->Clear();
}

void OutfitCoordinator::LoaderGone(OutfitLoader* l) {
  if (TheOutfitCoordinator) TheOutfitCoordinator->Forget(l);
}

void OutfitCoordinator::Forget(OutfitLoader* l) {
  mLastBatch.remove_if([l](const CoordinatedOutfit& co) { return co.mLoader == l; });
  bool wasFirst = false;
  for (auto it = mOwners.begin(); it != mOwners.end();) {
    if (it->second->mLoader != l) {
      ++it;
      continue;
    }
    OutfitLoader::Category* c = it->first;
    // Noted before the removal, after which the front is already another file.
    if (!mPending.empty() && mPending.front().mCategory == c) wasFirst = true;
    mPending.remove_if([c](const OutfitLoader::LoaderDesc& e) { return e.mCategory == c; });
    it = mOwners.erase(it);
  }
  // Comes after the loop above, which still reads these entries through mOwners.
  mRegistered.remove_if([l](const CoordinatedOutfit& co) { return co.mLoader == l; });
  // The file being loaded was the going loader's: the next one starts.
  if (wasFirst && mStarted) CheckDone();
}

BEGIN_HANDLERS(OutfitCoordinator)
  {
    OBJ_NAME_MATCHES(add_outfit_loader) {
      // An object of another type casts to null, which AddOutfitLoader ignores.
      if (_msg->Size() > 2) AddOutfitLoader(dynamic_cast<OutfitLoader*>(_msg->GetObj(2)));
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(OutfitCoordinator)
END_PROPSYNCS
