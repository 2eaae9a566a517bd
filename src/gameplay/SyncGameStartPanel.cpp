// SyncGameStartPanel: the steps of the synchronisation, the leader's count and the report.
#include "gameplay/SyncGameStartPanel.h"

#include <algorithm>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/NetSession.h"
#include "render/Rnd.h"
#include "script/ObjClass.h"
#include "util/BinStream.h"

namespace {
// Holds a panel in its loading state until every player's console is ready, then lets the leader
// start the game. Polling IsSynced drives the steps: each call moves at most one state on, from
// the request through the game and the external block to waiting for everybody. Each console then
// reports its local users, directly on the leader and by StartGameReadyMsg elsewhere, and the
// leader strikes them off mWaitingUsers. An empty list starts the session's game, and the
// sync_start_game message finally marks the panel synced.
SyncGameStartPanel* gCurrent = nullptr;
bool gRegistered = false;
}  // namespace

SyncGameStartPanel* SyncGameStartPanel::Current() { return gCurrent; }

SyncGameStartPanel::SyncGameStartPanel() {
  gCurrent = this;
  // The message type belongs to the whole process, so later panels must not register it again.
  if (!gRegistered) {
    gRegistered = true;
    if (!TheNetMessageFactory.IsRegistered(StartGameReadyMsg::StaticByteCode())) StartGameReadyMsg::Register();
  }
  if (TheNetSession) TheNetSession->AddSink(this);
}

SyncGameStartPanel::~SyncGameStartPanel() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  // A newer panel may already have taken over as the current one, and it must stay so.
  if (gCurrent == this) gCurrent = nullptr;
}

void SyncGameStartPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void SyncGameStartPanel::Load() {
  UIPanel::Load();
  StartSync(false);
}

// The order matters: IsSynced has side effects, and this poll does not advance the steps until the
// base panel has loaded.
bool SyncGameStartPanel::IsLoaded() { return UIPanel::IsLoaded() && IsSynced(); }

void SyncGameStartPanel::StartSync(bool externalBlock) {
  mExternalBlock = externalBlock;
  mSyncState = kStartRequested;
}

bool SyncGameStartPanel::IsSynced() {
  // During an active transition the panel counts as synced, but the state stays where it is and
  // the steps resume afterwards.
  if (TheFrontEndServices.hasActiveTransitionEvent && TheFrontEndServices.hasActiveTransitionEvent()) return true;
  switch (mSyncState) {
    case kStartRequested:
      mSyncState = kWaitingForGame;
      if (IsLeaderLocal()) {
        // A panel can be started again, so names left from an earlier round are dropped. Only the
        // leader fills this list; elsewhere it is not needed.
        mWaitingUsers.clear();
        std::vector<BandUser*> users;
        if (TheBandUserMgr) TheBandUserMgr->GetBandUsersInSession(users);
        for (BandUser* u : users) {
          if (TheNetSession && TheNetSession->HasUser(u)) mWaitingUsers.push_back(u);
        }
      }
      return false;
    case kWaitingForGame:
      if (TheGame && !TheGame->IsWaiting()) mSyncState = kWaitingForExternalBlock;
      return false;
    case kWaitingForExternalBlock:
      if (!mExternalBlock) {
        // The state is set before reporting because on the leader the report can empty the list
        // and move on to kStarting, which a later assignment would overwrite.
        mSyncState = kWaitingForEverybody;
        ReportLocalUsers();
      }
      return false;
    case kWaitingForEverybody:
      // The report is repeated on every 60th frame that polls this, since Dispatch drops one that
      // arrives while the leader has no panel. Repeats do no harm, as SetUsersReady ignores users
      // already struck off.
      if (!IsLeaderLocal() && TheRnd && TheRnd->FrameCount() % 60 == 0) ReportLocalUsers();
      return false;
    case kStarting:
      return false;
    default:
      return true;
  }
}

void SyncGameStartPanel::ReportLocalUsers() {
  std::vector<LocalBandUser*> locals;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalBandUsersInSession(locals);
  std::vector<BandUser*> users(locals.begin(), locals.end());
  if (IsLeaderLocal()) {
    SetUsersReady(users);
  } else if (TheNetSession && TheSessionMgr) {
    StartGameReadyMsg msg(users);
    TheNetSession->SendMsg(TheSessionMgr->GetLeaderUser(), msg, kReliablePacket);
  }
}

void SyncGameStartPanel::SetUsersReady(const std::vector<BandUser*>& users) {
  // A report can come before the leader's first poll. This runs the first step now, so that the
  // list exists before users are removed from it.
  if (mSyncState == kStartRequested) IsSynced();
  bool removed = false;
  for (BandUser* u : users) {
    auto it = std::find(mWaitingUsers.begin(), mWaitingUsers.end(), static_cast<User*>(u));
    // Dispatch passes null for users it does not accept, and those are skipped here.
    if (u && it != mWaitingUsers.end()) {
      mWaitingUsers.erase(it);
      removed = true;
    }
  }
  // Only a report that shortened the list may start the game, so a late repeat does not call
  // StartGame a second time.
  if (removed) CheckAllSynced();
}

void SyncGameStartPanel::CheckAllSynced() {
  // In kStartRequested an empty list means that it has not been built yet, not that everybody is
  // ready.
  if (!mWaitingUsers.empty() || mSyncState == kStartRequested) return;
  mSyncState = kStarting;
  if (TheNetSession) TheNetSession->StartGame();
}

DataNode SyncGameStartPanel::OnRemoteUserLeft(DataArray* msg) {
  // A user who leaves will never report, so the leader counts them as ready; if they were the last
  // one awaited, this starts the game. Once it is starting, the list no longer matters.
  if (IsLeaderLocal() && mSyncState != kStarting && mSyncState != kSynced) {
    User* user = dynamic_cast<User*>(msg->GetObj(2));
    BandUser* band = user && TheBandUserMgr ? TheBandUserMgr->GetBandUser(user) : nullptr;
    if (band) SetUsersReady({band});
  }
  return DataNode(1);
}

BEGIN_HANDLERS(SyncGameStartPanel)
  HANDLE_ACTION(start_sync, StartSync(false))
  HANDLE_ACTION(start_sync_with_external_block, StartSync(true))
  HANDLE_ACTION(clear_external_block, SetExternalBlock(false))
  HANDLE_EXPR(is_synced, IsSynced())
  {
    OBJ_NAME_MATCHES(sync_start_game) {
      mSyncState = kSynced;
      return DataNode(1);
    }
  }
  HANDLE(remote_user_left, OnRemoteUserLeft)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(SyncGameStartPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// ---- StartGameReadyMsg --------------------------------------------------------------------------

StartGameReadyMsg::StartGameReadyMsg(const std::vector<BandUser*>& users) {
  for (const BandUser* u : users) {
    if (u) mUsers.push_back(u->GetUserGuid());
  }
}

void StartGameReadyMsg::Save(BinStream& s) const {
  s << int32_t(mUsers.size());
  for (const UserGuid& g : mUsers) s << g;
}

void StartGameReadyMsg::Load(BinStream& s) {
  int32_t n = 0;
  s >> n;
  if (s.Fail()) return;
  // The count comes from another console and is bounded before it sizes the list.
  if (n < 0 || n > kMaxUsers) return Refuse("it names more users than a session holds");
  mUsers.assign(size_t(n), UserGuid());
  for (UserGuid& g : mUsers) s >> g;
}

void StartGameReadyMsg::Dispatch() {
  SyncGameStartPanel* panel = SyncGameStartPanel::Current();
  if (!panel || !TheBandUserMgr) return;
  std::vector<BandUser*> users;
  for (const UserGuid& g : mUsers) {
    BandUser* u = TheBandUserMgr->GetBandUser(g, false);
    // A console reports only its own users.
    if (u && u->GetMachineID() != Sender()) u = nullptr;
    users.push_back(u);
  }
  panel->SetUsersReady(users);
}
