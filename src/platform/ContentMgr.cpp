// ContentMgr: the refresh. A refresh goes discovering (the console's manager) -> mounting ->
// (loading -> finishing -> mounting)... -> done. While mounting, the contents are polled in list
// order and the first change of state ends the frame's work; one content is mounted at a time.
// While loading, the callback files of the mounted contents (and of the roots, once a refresh)
// load one after another through the load manager.
#include "platform/ContentMgr.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

bool Content::Contains(const char* file) {
  const char* root = Root();
  return file && root && std::strncmp(file, root, std::strlen(root)) == 0;
}

ContentMgr::ContentMgr() {}

// A loader still held at the exit is left to the process: the load manager may be gone.
ContentMgr::~ContentMgr() {
  DeleteContents();
  // Globals that outlive this one at exit (a profile's song status) unregister through the
  // pointer: it must not lead to a destroyed manager.
  if (TheContentMgr == this) TheContentMgr = nullptr;
}

void ContentMgr::DeleteContents() {
  for (Content* c : mContents) delete c;
  for (Content* c : mDropped) delete c;
  mContents.clear();
  mDropped.clear();
}

void ContentMgr::Init() {
  SetName("content_mgr", ObjectDir::sMainDir);
  mRefreshRequested = true;
  mState = kNeverRefreshed;
  mRootsLeft = 0;
  mMountAll = false;
}

bool ContentMgr::Registered(Callback* c) const {
  return std::find(mCallbacks.begin(), mCallbacks.end(), c) != mCallbacks.end();
}

void ContentMgr::RegisterCallback(Callback* callback) { mCallbacks.push_back(callback); }

void ContentMgr::UnregisterCallback(Callback* callback) {
  if (RefreshInProgress() && ThePlatformMgr.IsShuttingDown()) return;
  std::erase(mCallbacks, callback);
  // Nothing already asked for may reach a callback that has gone.
  std::erase_if(mCallbackFiles, [callback](const CallbackFile& f) { return f.mCallback == callback; });
  if (mLoadingCallback == callback) mLoadingCallback = nullptr;
}

bool ContentMgr::Contains(const char* file, String& out) {
  for (Content* c : mContents) {
    if (c->Contains(file)) {
      out = c->DisplayName();
      return true;
    }
  }
  return false;
}

void ContentMgr::AddCallbackFile(const char* dir, const char* file) {
  CallbackFile f;
  f.mPath = FilePath(FileRoot(), MakeString("%s/%s", dir, file));
  f.mCallback = mLoadingCallback;
  f.mLocation = mLoadingLocation;
  f.mName = mLoadingName;
  mCallbackFiles.push_back(f);
}

void ContentMgr::RecurseCallback(const char* dir, const char* file) { TheContentMgr->AddCallbackFile(dir, file); }

void ContentMgr::RemoveContent(const char* name) {
  mRefreshRequested = true;
  std::erase_if(mExtraContents, [name](const String& s) { return s == name; });
}

BEGIN_HANDLERS(ContentMgr)
  HANDLE_ACTION(start_refresh, StartRefresh())
  HANDLE_EXPR(refresh_done, RefreshDone() ? 1 : 0)
  HANDLE_EXPR(never_refreshed, NeverRefreshed() ? 1 : 0)
  HANDLE_ACTION(add_content, {
    const char* name = _msg->Str(2);
    RemoveContent(name);
    mExtraContents.push_back(name);
  })
  HANDLE_ACTION(remove_content, RemoveContent(_msg->Str(2)))
END_HANDLERS

BEGIN_PROPSYNCS(ContentMgr)
END_PROPSYNCS

// ---- The refresh -----------------------------------------------------------------------------

void ContentMgr::PollRefresh() {
  if (mState == kMounting || mState == kMountingOne) PollMounting();
  if (mState == kLoading) PollLoading();
  if (mState == kFinishing) PollFinishing();
}

void ContentMgr::PollMounting() {
  for (size_t i = 0; i < mContents.size();) {
    Content* c = mContents[i];
    if (mMountAll) {
      mCurrent = int(i);
      Content::State s = c->GetState();
      if (c->MountedOnce() || s == Content::kAlwaysMounted || s == Content::kFailed) {
        if (++i == mContents.size()) mState = kMounting;
        continue;
      }
      if (s != Content::kMounting) MountContent(c->FileName());
    }
    Content::State before = c->GetState();
    c->Poll();
    Content::State after = c->GetState();
    if (after == Content::kFailed) {
      NotifyFailed(c);
      if (mState == kMountingOne) {
        c->Unmount();
        i++;
      } else {
        // Kept until the list is freed: a transfer may still name it.
        mDropped.push_back(c);
        mContents.erase(mContents.begin() + long(i));
      }
      continue;
    }
    if (after == Content::kMounting || after == Content::kUnmounting) return;
    if (before == Content::kMounting && after == Content::kMounted) {
      NotifyMounted(c);
      if (mMountAll && after != Content::kAlwaysMounted) mState = kLoading;
      return;
    }
    if (before == Content::kUnmounting && after == Content::kUnmounted) {
      NotifyUnmounted(c);
      return;
    }
    if (++i == mContents.size() && mMountAll) mState = kMounting;
  }
  if (mState == kMounting) {
    ForEachCallback([](Callback* cb) {
      cb->ContentAllMounted();
      return true;
    });
    mState = kLoading;
  } else {
    mState = kDone;
  }
}

void ContentMgr::BuildCallbackFiles() {
  DataArray* code = SystemConfig("net", "game", "code");
  String gameDir = code && code->Size() > 1 ? String(MakeString("%s/", code->Str(1))) : String();
  for (Content* c : mContents) {
    Content::State s = c->GetState();
    bool root = s == Content::kAlwaysMounted;
    if (s != Content::kMounted && !(root && mRootsLeft >= 1)) continue;
    ForEachCallback([&](Callback* cb) {
      mLoadingCallback = cb;
      mLoadingLocation = c->Location();
      mLoadingName = c->FileName();
      if (const char* dir = cb->ContentDir()) {
        String d = FileMakePath(c->Root(), dir);
        FileEnumerate(d.c_str(), RecurseCallback, false, MakeString("%s/%s", d.c_str(), cb->ContentPattern()));
      }
      if (const char* alt = cb->ContentDirAlt()) {
        if (!gameDir.empty() && mLoadingName.contains(gameDir.c_str()) && !mLoadingName.contains("_song")) {
          AddCallbackFile("dlc/content/songs", "songs.dta");
        } else {
          String d = FileMakePath(c->Root(), alt);
          FileEnumerate(d.c_str(), RecurseCallback, false, MakeString("%s/%s", d.c_str(), cb->ContentPattern()));
        }
      }
      return true;
    });
    if (root) mRootsLeft--;
  }
}

void ContentMgr::PollLoading() {
  if (mLoader) {
    if (!mLoader->IsLoaded()) return;
    if (mLoadingCallback) mLoadingCallback->ContentLoaded(mLoader, mLoadingLocation, Symbol(mLoadingName.c_str()));
    delete mLoader;
    mLoader = nullptr;
  } else if (mCallbackFiles.empty() && !mFilesBuilt) {
    BuildCallbackFiles();
    mFilesBuilt = true;
  }
  if (mCallbackFiles.empty()) {
    mFilesBuilt = false;
    mState = kFinishing;
    return;
  }
  CallbackFile f = mCallbackFiles.front();
  mCallbackFiles.pop_front();
  mLoadingCallback = f.mCallback;
  mLoadingLocation = f.mLocation;
  mLoadingName = f.mName;
  mLoader = TheLoadMgr.AddLoader(f.mPath, kLoadQueued);
}

void ContentMgr::PollFinishing() {
  if (mMountAll) {
    if (++mCurrent < int(mContents.size())) {
      mState = kMounting;
      return;
    }
    mMountAll = false;
  }
  mState = kDone;
  ForEachCallback([](Callback* cb) {
    cb->ContentDone();
    return true;
  });
}
