// StorePreviewMgr: the download queue, the start delay and reading a cached preview into the
// player.
#include "frontend/store/StorePreviewMgr.h"

#include <algorithm>

#include "frontend/StorePanel.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "util/CacheMgr.h"
#include "util/MemMgr.h"
#include "util/NetCacheLoader.h"
#include "util/NetCacheMgr.h"

// Fetches queued preview files one at a time through the network cache and plays the chosen one
// from there after a short wait. Poll drives the work: it advances the player, tries a waiting
// preview again, and when a download is done starts the next. PlayCurrentPreview is entered again
// from poll to poll, with mDelayRunning and mDelayStart carrying the wait between calls. While
// mLoader is set no other download starts.
StorePreviewMgr::StorePreviewMgr()
    : mPlayer(new StreamPlayer), mLoader(nullptr), mDelayRunning(false), mDelayStart(0.0f), mPlaying(false) {
  SetName("store_preview_mgr", ObjectDir::sMainDir);
}

StorePreviewMgr::~StorePreviewMgr() {
  delete mPlayer;
  // The loader goes back through the cache manager that made it, which may already be gone at this
  // point.
  if (mLoader && TheNetCacheMgr) TheNetCacheMgr->DeleteNetCacheLoader(mLoader);
  mLoader = nullptr;
  mDownloadQueue.clear();
}

BEGIN_HANDLERS(StorePreviewMgr)
  HANDLE_ACTION(clear_current_preview, ClearCurrentPreview())
  HANDLE_ACTION(set_current_preview_file, SetCurrentPreviewFile(_msg->Str(2)))
  HANDLE_ACTION(download_preview_file, AddToDownloadQueue(_msg->Str(2)))
  HANDLE_EXPR(is_downloading_file, IsDownloadingFile(_msg->Str(2)) ? 1 : 0)
  HANDLE_EXPR(allow_preview_download, AllowPreviewDownload(_msg->Str(2)) ? 1 : 0)
END_HANDLERS

BEGIN_PROPSYNCS(StorePreviewMgr)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS

bool StorePreviewMgr::Queued(const String& path) const {
  return std::find(mDownloadQueue.begin(), mDownloadQueue.end(), path) != mDownloadQueue.end();
}

bool StorePreviewMgr::Fetching(const String& path) const { return mLoader && mLoader->GetRemotePath() == path; }

bool StorePreviewMgr::IsDownloadingFile(const String& path) const { return Fetching(path) || Queued(path); }

bool StorePreviewMgr::AllowPreviewDownload(const String& path) const {
  if (Fetching(path) || (TheNetCacheMgr && TheNetCacheMgr->IsLocalFile(path))) return false;
  return !Queued(path);
}

void StorePreviewMgr::AddToDownloadQueue(const String& path) {
  // A path is queued once: one being fetched, already cached or already waiting is dropped, the
  // same test AllowPreviewDownload answers.
  if (Fetching(path) || (TheNetCacheMgr && TheNetCacheMgr->IsLocalFile(path)) || Queued(path)) return;
  mDownloadQueue.push_back(path);
}

void StorePreviewMgr::SetCurrentPreviewFile(const String& path) {
  // Choosing the same file again changes nothing, so a preview that is playing goes on without a
  // restart.
  if (path == mCurrentPreviewFile) return;
  mCurrentPreviewFile = path;
  // Ends the wait of the previous file, so that the new one gets its full delay.
  mDelayRunning = false;
  PlayCurrentPreview();
}

void StorePreviewMgr::ClearCurrentPreview() {
  if (mCurrentPreviewFile.empty()) return;
  mCurrentPreviewFile = String();
  PlayCurrentPreview();
}

void StorePreviewMgr::StartNextDownload() {
  if (mDownloadQueue.empty() || !TheNetCacheMgr) return;
  // A copy, because pop_front destroys the element before the loader is asked for.
  String path = mDownloadQueue.front();
  mDownloadQueue.pop_front();
  mLoader = TheNetCacheMgr->AddNetCacheLoader(path);
}

void StorePreviewMgr::Poll() {
  mPlayer->Poll();
  if (mDelayRunning) PlayCurrentPreview();
  if (mLoader) {
    if (mLoader->IsLoaded()) {
      TheNetCacheMgr->DeleteNetCacheLoader(mLoader);
      mLoader = nullptr;
      mDelayRunning = false;
      PlayCurrentPreview();
      // Paths that reached the cache while they waited are dropped here instead of being
      // downloaded again.
      while (!mDownloadQueue.empty() && TheNetCacheMgr->IsLocalFile(mDownloadQueue.front())) {
        mDownloadQueue.pop_front();
      }
      StartNextDownload();
      static Message sComplete("preview_download_complete_msg");
      Export(sComplete, false);
    } else if (mLoader->HasFailed()) {
      // Told every poll until the store reacts; the loader stays.
      if (StorePanel* store = StorePanel::Instance()) store->HandleNetCacheMgrFailure(mLoader->GetFailType());
    }
  } else {
    StartNextDownload();
  }
}

void StorePreviewMgr::PlayCurrentPreview() {
  if (mCurrentPreviewFile.empty() || !TheNetCacheMgr || !TheNetCacheMgr->IsLocalFile(mCurrentPreviewFile)) {
    mPlayer->StopPlaying();
    return;
  }
  if (mPlaying) {
    mPlaying = false;
    mPlayer->StopPlaying();
  }
  if (!mDelayRunning) {
    mDelayRunning = true;
    mDelayStart = TheTaskMgr.UISeconds();
    return;
  }
  // With a start at 10.0 s, a poll at 11.5 still returns and one at 11.6 goes on to read the file.
  if (TheTaskMgr.UISeconds() - mDelayStart <= kStartDelay) return;
  // Cleared before the reads, so that a failure below is not tried again on every poll.
  mDelayRunning = false;
  Cache* cache = TheNetCacheMgr->GetCache();
  unsigned int size = 0;
  if (!cache || !cache->GetFileSizeAsync(mCurrentPreviewFile.c_str(), &size, nullptr) ||
      cache->GetLastResult() != kCacheSuccess) {
    return;
  }
  // The size comes from storage a download filled: it is believed only within the bounds of a
  // preview and of the cache itself.
  if (size == 0 || size > kMaxPreviewBytes || size > TheNetCacheMgr->GetMaxSize()) {
    TheDebug.Notify(kNoticeNet, "store: the preview %s (%u bytes) is not played", mCurrentPreviewFile.c_str(), size);
    return;
  }
  void* buffer = MemAlloc(int(size));
  if (!cache->ReadAsync(mCurrentPreviewFile.c_str(), buffer, size, nullptr) || cache->GetLastResult() != kCacheSuccess) {
    // Only a failed read frees the buffer here; after a good one the player is given the pointer
    // and must still be able to read it.
    MemFree(buffer);
    return;
  }
  mPlaying = true;
  mPlayer->PlayBuf(buffer, int(size), "bik", kVolume, 0.0f, true);
}
