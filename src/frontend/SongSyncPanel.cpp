// SongSyncPanel: the content refresh, the leader's go-ahead and count of the lists, the others'
// list, the leaves and the time-out.
#include "frontend/SongSyncPanel.h"

#include <algorithm>

#include "frontend/shell/ContentLoadingPanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/Task.h"

namespace {
// The constructor points this at the newest panel. The destructor clears it only while it still
// names the panel going away, so an older panel's end does not cut off a newer one.
SongSyncPanel* gInstance = nullptr;

void OnReadyForSongs() {
  if (gInstance) gInstance->ReadyForSongs();
}
void OnProcessedSongs(const std::vector<UserGuid>& users) {
  if (gInstance) gInstance->ProcessedSongs(users);
}
void OnSyncedSongs() {
  if (gInstance) gInstance->SyncedSongs();
}
}  // namespace

SongSyncPanel::SongSyncPanel() { gInstance = this; }

SongSyncPanel::~SongSyncPanel() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  if (gInstance == this) gInstance = nullptr;
}

SongSyncPanel* SongSyncPanel::Instance() { return gInstance; }

void SongSyncPanel::Init() {
  TheFrontEndServices.songSyncReadyForSongs = OnReadyForSongs;
  TheFrontEndServices.songSyncProcessedSongs = OnProcessedSongs;
  TheFrontEndServices.songSyncSyncedSongs = OnSyncedSongs;
}

void SongSyncPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void SongSyncPanel::AllowContentLoadingPanel(bool allowed) {
  auto* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<ContentLoadingPanel>("content_loading_panel", false)
                                    : nullptr;
  if (panel) panel->AllowedToShow(allowed);
}

void SongSyncPanel::Load() {
  UIPanel::Load();
  if (TheContentMgr) TheContentMgr->StartRefresh();
  AllowContentLoadingPanel(true);
  if (TheNetSession) TheNetSession->AddSink(this);
  // Only remote participants are waited for. With none the list stays empty, and the leader's
  // first check in IsLoaded passes at once.
  mUsersProcessing.clear();
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  for (BandUser* u : users) {
    if (u && !u->IsLocal()) mUsersProcessing.push_back(u);
  }
  mStartSecs = TheTaskMgr.UISeconds();
}

void SongSyncPanel::FinishLoad() {
  UIPanel::FinishLoad();
  AllowContentLoadingPanel(false);
}

void SongSyncPanel::Unload() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  // Load does not reset these flags, so they are cleared here for the next load to go through the
  // exchange again.
  mPartDone = mLeaderReady = mSynced = false;
  mUsersProcessing.clear();
  UIPanel::Unload();
}

// Polling this drives the exchange: once the refresh is over, mPartDone lets the console do its
// sending a single time, the leader its go-ahead and another console its song list.
bool SongSyncPanel::IsLoaded() {
  if (TheContentMgr && !TheContentMgr->RefreshDone()) return false;
  if (!mPartDone) {
    if (IsLeaderLocal()) {
      if (TheSongMgr) TheSongMgr->ResetSharedSongs();
      ReadyForSongsMsg msg;
      if (TheNetSession) TheNetSession->SendMsgToAll(msg, kReliablePacket);
      CheckForAdvance();
      mPartDone = true;
    } else if (mLeaderReady) {
      if (TheSongMgr) TheSongMgr->SendSongsToLeader();
      mPartDone = true;
    }
  }
  // A console that never answers (and never leaves) is not waited for for ever.
  if (!mSynced && TheTaskMgr.UISeconds() - mStartSecs >= kTimeoutSecs) {
    TheDebug.Notify(kNoticeNet, "song sync: %s did not answer in %d seconds; going on without",
                    IsLeaderLocal() ? "another console" : "the leader's console", int(kTimeoutSecs));
    // The leader empties the list so that CheckForAdvance sends the shared list without the
    // missing answers. Another console sets mPartDone too, so a late go-ahead no longer makes it
    // send its songs.
    if (IsLeaderLocal()) {
      mUsersProcessing.clear();
      CheckForAdvance();
    } else {
      mPartDone = mSynced = true;
    }
  }
  return mSynced && UIPanel::IsLoaded();
}

// The go-ahead is just noted, because it can arrive while this console still refreshes its
// content; IsLoaded sends the songs after that.
void SongSyncPanel::ReadyForSongs() {
  if (!mSynced) mLeaderReady = true;
}

void SongSyncPanel::ProcessedSongs(const std::vector<UserGuid>& users) {
  for (const UserGuid& g : users) {
    BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetBandUser(g, false) : nullptr;
    auto it = std::find(mUsersProcessing.begin(), mUsersProcessing.end(), static_cast<User*>(u));
    if (u && it != mUsersProcessing.end()) mUsersProcessing.erase(it);
  }
  CheckForAdvance();
}

void SongSyncPanel::SyncedSongs() {
  if (!mSynced) mSynced = true;
}

// Reached from the go-ahead, a processed list, a departure and the time-out, so mSynced keeps the
// shared list from going out twice. A call made during the refresh does nothing; the leader's
// IsLoaded calls again after it.
void SongSyncPanel::CheckForAdvance() {
  if (mSynced || !mUsersProcessing.empty()) return;
  if (TheContentMgr && !TheContentMgr->RefreshDone()) return;
  if (TheSongMgr) TheSongMgr->SendSharedSongList();
  mSynced = true;
}

DataNode SongSyncPanel::OnRemoteUserLeft(DataArray* msg) {
  User* user = dynamic_cast<User*>(msg->GetObj(2));
  // The leader drops the user who left, which may complete the count. Elsewhere only the leader's
  // departure matters, and mPartDone is set with mSynced so that no songs are sent to a leader
  // that is gone.
  if (IsLeaderLocal()) {
    auto it = std::find(mUsersProcessing.begin(), mUsersProcessing.end(), user);
    if (user && it != mUsersProcessing.end()) mUsersProcessing.erase(it);
    CheckForAdvance();
  } else if (user && TheSessionMgr && user == TheSessionMgr->GetLeaderUser()) {
    mSynced = mPartDone = true;
  }
  return DataNode(1);
}

BEGIN_HANDLERS(SongSyncPanel)
  HANDLE(remote_user_left, OnRemoteUserLeft)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(SongSyncPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
