// PreloadPanel: waiting for the song's content, then caching its scene and chart.
#include "frontend/shell/PreloadPanel.h"

#include <cctype>
#include <cstring>

#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/FileCache.h"
#include "platform/WiiContentMgr.h"
#include "render/Utl.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "util/MakeString.h"

// Gets a song's files into a shared file cache before the panel counts as loaded. Load picks the
// current song and, if it belongs to separate content, waits for that to mount; StartCache then
// queues the scene and the chart. The mount callbacks only clear mAwaitedContent, and the next
// IsLoaded call sees this and starts the cache, so loading advances only while IsLoaded is polled.
// preload_ok tells scripts whether the files made it.
FileCache* PreloadPanel::sCache = nullptr;

// Reads the number that starts at the sixth character and ignores what follows it: "abcde012x"
// gives 12, while "abcdex" and "abc" give -1. More than six digits, leading zeros included, also
// give -1, which keeps n far from overflowing.
int PreloadPanel::ContentIndex(const char* name) {
  int n = 0, digits = 0;
  for (int i = 0; name[i]; i++) {
    if (i < 5) continue;
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) break;
    if (++digits > 6) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return digits ? n : -1;
}

namespace {

bool LoadsCharacters() { return TheGameMode && TheGameMode->LoadChars(); }
}  // namespace

PreloadPanel::PreloadPanel() {
  // Kept for the whole run.
  if (!sCache) sCache = new FileCache(kCacheBytes);
  if (TheContentMgr) TheContentMgr->RegisterCallback(this);
}

PreloadPanel::~PreloadPanel() {
  if (TheContentMgr) TheContentMgr->UnregisterCallback(this);
}

// A null type clears the definition without looking one up.
void PreloadPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

void PreloadPanel::Load() {
  UIPanel::Load();
  MetaPerformer* performer = MetaPerformer::Current();
  mSong = performer ? performer->Song() : Symbol();
  const char* content = TheSongMgr && !mSong.Null() ? TheSongMgr->ContentName(mSong) : nullptr;
  if (!content || !*content) {
    StartCache();
    return;
  }
  // Set before MountContent is called, because the callbacks recognize their content by this name:
  // content "abc" is awaited as "abc_song".
  mAwaitedContent = Symbol(MakeString("%s_song", content));
  mCacheStarted = false;
  auto* wii = dynamic_cast<WiiContentMgr*>(TheContentMgr);
  if (wii && wii->GetMode() == WiiContentMgr::kSDMode) {
    const int index = ContentIndex(content);
    // Content numbers are one above the index in the name, so index 12 asks for 13. Failing here
    // clears the awaited name, and IsLoaded goes on to cache instead of waiting for a mount.
    if (index < 0 || !wii->ContentExists(index + 1)) {
      ContentFailed(mAwaitedContent.Str());
      return;
    }
  }
  if (!TheContentMgr || TheContentMgr->MountContent(mAwaitedContent)) StartCache();
}

// An empty result means nothing to cache. A missing path leaves mPreloadOk alone, while one that
// is too long or outside the data root clears it.
String PreloadPanel::CachePath(const char* file) {
  if (!file || !*file) return String();
  if (int(std::strlen(file)) > kMaxPath) {
    TheDebug.Notify(kNoticeUI, "%s: the path %s is longer than %d characters; it is not preloaded", Cvn::PathName(this),
                    file, kMaxPath);
    mPreloadOk = false;
    return String();
  }
  if (LeavesDataRoot(file)) {
    TheDebug.Notify(kNoticeUI, "%s: %s lies outside the data root; it is not preloaded", Cvn::PathName(this), file);
    mPreloadOk = false;
    return String();
  }
  return String(file);
}

void PreloadPanel::StartCache() {
  mAwaitedContent = Symbol();
  mCacheStarted = true;
  // Must come before the CachePath calls, which may clear it again.
  mPreloadOk = true;
  sCache->Clear();
  sCache->StartSet(0);
  const bool chars = LoadsCharacters();
  mScenePath = String();
  mMidiPath = String();
  if (TheSongMgr && !mSong.Null()) {
    mScenePath = CachePath(TheSongMgr->SongFilePath(mSong, ".vesk"));
    mMidiPath = CachePath(TheSongMgr->MidiFile(mSong));
  }
  // The scene is cached only when the game mode loads characters; IsLoaded checks it under the
  // same condition.
  if (chars && !mScenePath.empty()) sCache->Add(mScenePath.c_str(), 1, "");
  if (!mMidiPath.empty()) sCache->Add(mMidiPath.c_str(), 1, "");
  sCache->EndSet();
}

void PreloadPanel::CheckFileCached(const char* path) {
  // This can only clear the flag, so an earlier failure is never undone, and an empty path is no
  // failure.
  if (path && *path && !sCache->FileCached(path)) mPreloadOk = false;
}

bool PreloadPanel::IsLoaded() {
  if (!UIPanel::IsLoaded()) return false;
  if (!mCacheStarted) {
    if (mAwaitedContent.Null()) StartCache();
    return false;
  }
  // The files are checked only once caching has ended, since one still being read would count as
  // missing.
  if (!sCache->DoneCaching()) return false;
  if (LoadsCharacters()) CheckFileCached(mScenePath.c_str());
  CheckFileCached(mMidiPath.c_str());
  return true;
}

void PreloadPanel::ContentMounted(const char* name, const char* path) {
  // Callbacks arrive for other content too; only the awaited name ends the wait.
  if (!mAwaitedContent.Null() && name && std::strcmp(mAwaitedContent.Str(), name) == 0) mAwaitedContent = Symbol();
}

void PreloadPanel::ContentFailed(const char* name) {
  if (mAwaitedContent.Null() || !name || std::strcmp(mAwaitedContent.Str(), name) != 0) return;
  // The content manager is told of the failure, but the panel still finishes loading.
  if (TheContentMgr) TheContentMgr->Handle(Message(Symbol("set_dlc_failed"), 1), false);
  mAwaitedContent = Symbol();
}

BEGIN_HANDLERS(PreloadPanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(PreloadPanel)
  SYNC_PROP(preload_ok, mPreloadOk)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
