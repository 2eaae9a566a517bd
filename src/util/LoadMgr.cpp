// LoadMgr: the queue order by position, the factories, the budgeted poll and the loaders'
// script functions.
#include "util/LoadMgr.h"

#include <algorithm>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/FileLoader.h"

LoadMgr TheLoadMgr;

Loader::Loader(const FilePath& file, LoaderPos pos) : mPos(pos), mFile(file) { TheLoadMgr.Register(this); }

Loader::~Loader() { TheLoadMgr.Unregister(this); }

LoadMgr::LoadMgr() : mPeriod(10.0f), mAsyncUnload(0) {}

void LoadMgr::Init() {
  SetEditMode(false);
  *DataVariable("sysplatform") = DataNode(int(ConsolePlatform()));
}

void LoadMgr::SetEditMode(bool) { *DataVariable("edit_mode") = DataNode(0); }

bool LoadMgr::EditMode() const {
  const DataNode* mode = DataVariable("edit_mode");
  return mode && mode->Type() == kDataInt && mode->LiteralInt() != 0;
}

float LoadMgr::SetPeriod(float ms) {
  float old = mPeriod;
  mPeriod = ms;
  return old;
}

void LoadMgr::RegisterFactory(const char* extension, LoaderFactory* factory) {
  mFactories.push_back(Factory{String(extension), factory});
}

void LoadMgr::Register(Loader* loader) {
  mLoaders.push_back(loader);
  switch (loader->GetPos()) {
    case kLoadFront:
      mLoading.push_front(loader);
      return;
    case kLoadBack:
      mLoading.push_back(loader);
      return;
    default: {
      // After the rearmost loader of position 0 or 1, or at the front when there is none.
      auto it = mLoading.end();
      while (it != mLoading.begin()) {
        auto prev = std::prev(it);
        if ((*prev)->GetPos() == kLoadFront || (*prev)->GetPos() == kLoadQueued) break;
        it = prev;
      }
      mLoading.insert(it, loader);
      return;
    }
  }
}

void LoadMgr::Unregister(Loader* loader) {
  mLoaders.remove(loader);
  mLoading.remove(loader);
}

Loader* LoadMgr::AddLoader(const FilePath& file, LoaderPos pos) {
  if (file.empty()) return nullptr;
  const char* ext = FileGetExt(file.c_str());
  for (const Factory& f : mFactories) {
    if (f.mExtension == ext) return f.mFactory(file, pos);
  }
  return new FileLoader(file, file.c_str(), pos, 0, false, true, nullptr);
}

Loader* LoadMgr::GetLoader(const FilePath& file, bool load) {
  if (file.empty()) return nullptr;
  Loader* found = nullptr;
  for (Loader* l : mLoaders) {
    if (l->LoaderFile() == file) {
      found = l;
      break;
    }
  }
  if (!found && load) {
    found = AddLoader(file, kLoadFront);
    if (!found) TheDebug.Notify(kNoticeLoad, "Don't recognize file %s", file.c_str());
  }
  if (found && load) PollUntilLoaded(found);
  return found;
}

// Each step under the loading lock: the loading screen draws between steps, never while one
// makes objects.
void LoadMgr::PollHead() {
  LoadingLock().Enter();
  mLoading.front()->PollLoading();
  LoadingLock().Exit();
  if (!mLoading.empty() && mLoading.front()->IsLoaded()) mLoading.pop_front();
}

void LoadMgr::Poll() {
  if (mPeriod <= 0) return;
  mTimer.Restart();
  while (!mLoading.empty()) {
    PollHead();
    if (!TimeLeft()) break;
  }
}

void LoadMgr::PollUntilLoaded(Loader* loader) {
  float saved = mPeriod;
  mPeriod = 1e30f;
  // The loader may be deleted by a load ahead of it: it is asked about only while still queued.
  while (std::find(mLoading.begin(), mLoading.end(), loader) != mLoading.end() && !loader->IsLoaded()) {
    PollHead();
  }
  mPeriod = saved;
}
