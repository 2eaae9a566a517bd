// BandSessionMgr: local players in and out of the session, the rebuild around another local
// player, the band leader, the lists of the session's players and the kick.
#include "online/BandSessionMgr.h"

#include <algorithm>

#include "frontend/shell/BandUI.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "online/BandNetGameData.h"
#include "online/LockStepMgr.h"
#include "online/Matchmaker.h"
#include "online/Net.h"
#include "online/NetMessenger.h"
#include "online/RVSession.h"
#include "platform/Debug.h"
#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformMgr.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
// The names under which sinks are added, removed and matched in the handlers, kept in one table so
// that a sink is taken off under the same symbol it was put on with.
struct SmKeys {
  Symbol sessionReady{"session_ready"}, addUserResult{"add_user_result"}, signinChanged{"signin_changed"},
      story{"story"}, waitForSession{"wait_for_session"}, addResult{"add_local_user_result_msg"},
      readyComplete{"session_ready_complete_msg"};
};
// Built at the first call and not at program start, so the table does not depend on the order in
// which static objects of other files are set up.
const SmKeys& SmK() {
  static const SmKeys k;
  return k;
}

RVSession* SmSession() { return TheNet.GetSession(); }
bool SmInStory() { return TheGameMode && TheGameMode->InMode(SmK().story); }
// A property read without a game mode gives 0, the same answer as a flag that is off.
int SmModeInt(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }
// Accepts a null user and a missing session, answering false for both, so callers need no check of
// their own.
bool SmIsMember(const BandUser* u) { return u && TheNetSession && TheNetSession->HasUser(u); }

// Writes the "name" slot for both lists. Slots of other names are left as they are; a name slot is
// blanked when its row is out of range or its label is no TqLabel, so a reused row does not keep
// an earlier player's name.
void SmNameText(const std::vector<User*>& users, int data, UIListLabel* slot, UILabel* label) {
  if (!label || !slot || !slot->Matches("name")) return;
  auto* tq = dynamic_cast<TqLabel*>(label);
  if (tq && data >= 0 && size_t(data) < users.size()) {
    tq->SetUserName(users[size_t(data)]);
  } else {
    label->SetTextToken(Symbol(""));
  }
}
}  // namespace

// ---- The kick -----------------------------------------------------------------------------------

void KickPlayerMsg::Dispatch() {
  // Only the band leader's console may remove a player.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  // The message has no fields, so the sending station comes from the messenger and is compared
  // with the machine id of the leader this console knows.
  unsigned sender = TheNetMessenger.GetLastSender();
  // A local leader is refused too, because his kicks go out from here and are not received here.
  // With the leader on machine 3, a message from station 5 stops at the last test.
  if (!leader || leader->IsLocal() || !SmIsMember(leader) || leader->GetMachineID() != int(sender)) {
    TheDebug.Notify(kNoticeNet, "KickPlayerMsg from station %u, whose console does not hold the band leader, is refused",
                    sender);
    return;
  }
  TheDebug.Notify(kNoticeNet, "KickPlayerMsg: the band leader removed this console's players");
  // Nobody is taken out of the session at this point; the disband event alone carries the kick on.
  if (TheBandUI) TheBandUI->TriggerDisbandEvent(BandUI::kDisbandKicked);
}

// ---- The lists ----------------------------------------------------------------------------------

RemotePlayersProvider::RemotePlayersProvider() { SetName("remote_players_provider", ObjectDir::sMainDir); }

// Without a directory both materials are null, and Mat then has nothing to return for the "check"
// slot.
void RemotePlayersProvider::InitData(RndDir* dir) {
  mChecked = dir ? dir->Find<RndMat>("checked.mat", false) : nullptr;
  mUnchecked = dir ? dir->Find<RndMat>("unchecked.mat", false) : nullptr;
  Refresh();
}

// Takes a snapshot in the order of the band's users. The rows hold plain pointers and do not
// follow later joins or leaves, so the list must be refreshed when membership changes. It stays
// empty without a user manager.
void RemotePlayersProvider::Refresh() {
  mUsers.clear();
  if (!TheBandUserMgr) return;
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    if (SmIsMember(u) && !u->IsLocal()) mUsers.push_back(u);
  }
}

// Also hides the mute marks until set_show_mute_status turns them on again; the materials found by
// InitData are kept.
void RemotePlayersProvider::Cleanup() {
  mUsers.clear();
  mShowMuteStatus = false;
}

void RemotePlayersProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  // SmNameText would leave a slot of another name untouched, so those slots are blanked here
  // first.
  if (slot && label && !slot->Matches("name")) {
    label->SetTextToken(Symbol(""));
    return;
  }
  SmNameText(mUsers, data, slot, label);
}

// Slots other than "check" keep the base class's material, and the check slot has none while the
// mute marks are hidden.
RndMat* RemotePlayersProvider::Mat(int showing, int data, UIListMesh* slot) const {
  if (!slot || !slot->Matches("check")) return UIListProvider::Mat(showing, data, slot);
  if (!mShowMuteStatus) return nullptr;
  return IsMuted(data) ? mChecked : mUnchecked;
}

// The index is a row of the last Refresh, not a band slot. With two rows, 0 and 1 are accepted,
// while -1 and 2 are refused with a notice.
void RemotePlayersProvider::KickPlayer(int index) {
  if (index < 0 || size_t(index) >= mUsers.size()) {
    TheDebug.Notify(kNoticeNet, "kick_player: %d is not a row of the %d remote players", index, int(mUsers.size()));
    return;
  }
  // The receiving console checks the sender again in KickPlayerMsg::Dispatch, so both ends have to
  // agree on who leads.
  if (!IsLeaderLocalMember()) {
    TheDebug.Notify(kNoticeNet, "kick_player: only the band leader's console removes players");
    return;
  }
  // BandSessionMgr::Init does the registration and has to run before the first kick.
  if (!TheNetMessageFactory.IsRegistered(KickPlayerMsg::StaticByteCode())) {
    TheDebug.Notify(kNoticeNet, "kick_player: the kick message is not registered; nothing is sent");
    return;
  }
  KickPlayerMsg msg;
  // Goes to the chosen player's console alone. The row stays in mUsers until the next Refresh.
  if (TheNetSession) TheNetSession->SendMsg(mUsers[size_t(index)], msg, kReliablePacket);
}

// The first script argument sits at index 2 of the message, hence Int(2) for the row and for the
// flag.
BEGIN_HANDLERS(RemotePlayersProvider)
  HANDLE_ACTION(kick_player, KickPlayer(_msg->Int(2)))
  HANDLE_ACTION(toggle_mute_status, (void)0)
  HANDLE_ACTION(set_show_mute_status, mShowMuteStatus = _msg->Int(2) != 0)
  HANDLE_ACTION(cleanup, Cleanup())
  HANDLE_ACTION(refresh_player_list, Refresh())
  HANDLE_EXPR(get_size, NumData())
  return DataNode(kDataUnhandled, 0);
END_HANDLERS

BEGIN_PROPSYNCS(RemotePlayersProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

SessionPlayersProvider::SessionPlayersProvider() { SetName("session_players_provider", ObjectDir::sMainDir); }

// Participating users count even when they are not members, so local players are listed when there
// is no session at all.
void SessionPlayersProvider::Refresh() {
  mUsers.clear();
  if (!TheBandUserMgr) return;
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    if (SmIsMember(u) || u->IsParticipating()) mUsers.push_back(u);
  }
}

void SessionPlayersProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  SmNameText(mUsers, data, slot, label);
}

BEGIN_HANDLERS(SessionPlayersProvider)
  HANDLE_EXPR(show_gamercard, 0)
  HANDLE_ACTION(cleanup, mUsers.clear())
  HANDLE_ACTION(refresh_player_list, Refresh())
  return DataNode(kDataUnhandled, 0);
END_HANDLERS

BEGIN_PROPSYNCS(SessionPlayersProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The manager --------------------------------------------------------------------------------

void BandSessionMgr::Init() {
  // The test lets Init run more than once without registering the message twice.
  if (!TheNetMessageFactory.IsRegistered(KickPlayerMsg::StaticByteCode())) KickPlayerMsg::Register();
}

// No sinks are added here: they are put on when an add or a rebuild begins and taken off when its
// answer arrives.
BandSessionMgr::BandSessionMgr() {
  SetName("session_mgr", ObjectDir::sMainDir);
  mMatchmaker = new Matchmaker;
  mRemotePlayers = new RemotePlayersProvider;
  mSessionPlayers = new SessionPlayersProvider;
  mGameData = new BandNetGameData;
}

BandSessionMgr::~BandSessionMgr() {
  delete mRemotePlayers;
  delete mSessionPlayers;
  delete mMatchmaker;
  delete mGameData;
  // An add may still be waiting for its answer. Its sinks must go, or the session and the platform
  // would later call a destroyed object. The session itself may already be gone, hence the test.
  if (RVSession* s = SmSession()) {
    s->RemoveSink(this, SmK().sessionReady);
    s->RemoveSink(this, SmK().addUserResult);
  }
  ThePlatformMgr.RemoveSink(this, SmK().signinChanged);
  SetName(nullptr, nullptr);
}

void BandSessionMgr::Poll() {
  if (mMatchmaker) mMatchmaker->Poll();
  LockStepMgr::PollAll();
}

Cvn::Object* BandSessionMgr::GetMatchmaker() const { return mMatchmaker; }

// Compares the guid stored by SetLeaderUser with the user's present one. On a mismatch there is no
// leader, although mLeader still holds the pointer, so read the leader through this method and not
// from the field.
BandUser* BandSessionMgr::GetLeaderUser() const {
  // A pooled user who became someone else is no longer the leader.
  return mLeader && mLeader->GetUserGuid() == mLeaderGuid ? mLeader : nullptr;
}

// The pointer and the guid are set together, because GetLeaderUser trusts the one only while it
// matches the other.
void BandSessionMgr::SetLeaderUser(BandUser* user) {
  mLeader = user;
  mLeaderGuid = user ? user->GetUserGuid() : UserGuid();
}

// A null guid clears the leader, and so does a missing user manager.
void BandSessionMgr::SetLeader(const UserGuid& guid) {
  SetLeaderUser(guid.IsNull() || !TheBandUserMgr ? nullptr : TheBandUserMgr->GetBandUser(guid, true));
}

void BandSessionMgr::UpdateMatchmakingSettings() {
  if (mMatchmaker) mMatchmaker->UpdateMatchmakingSettings();
}

void BandSessionMgr::UpdateMatchmakingUI() {
  if (mMatchmaker) mMatchmaker->UpdateUI();
}

// A Wii guitar or drum kit is recognised by its pad type, a singer by the controller type whatever
// the pad. The user's flag is written on both paths, so a lock from earlier use does not linger;
// RemoveLocalUser unlocks the pad.
void BandSessionMgr::LockPad(LocalBandUser* user, ControllerType type) {
  Symbol pad = JoypadControllerTypePadNum(user->GetPadNum());
  if (pad == Symbol("wii_zguitar") || pad == Symbol("wii_zdrums") || type == kControllerVocals) {
    LockWiiJoypad(user->GetPadNum());
    user->SetJoypadLocked(true);
  } else {
    user->SetJoypadLocked(false);
  }
}

// Drops the saved players as well, so that a later session_ready does not add them back with old
// slots.
void BandSessionMgr::ForgetPending() {
  mPendingUser = nullptr;
  mPendingController = kControllerNone;
  mPendingSlot = 0;
  mSaved.clear();
}

// An empty session is reset around the player and the work ends in OnSessionReady; a session with
// users takes the player directly and ends in OnAddUserResult. Either way the sign-in sink watches
// the pending player meanwhile.
void BandSessionMgr::AddLocalUser(LocalBandUser* user) {
  RVSession* session = SmSession();
  if (!user || !session) return;
  ThePlatformMgr.AddSink(this, SmK().signinChanged);
  if (session->NumUsers() == 0) {
    mPendingUser = user;
    // Only remembered here; OnSessionReady gives it to the user after the reset has succeeded.
    mPendingController = user->ConnectedControllerType();
    LockPad(user, mPendingController);
    mAddMode = kAddFirst;
    // The sink goes on before the reset, so the answer is heard even if it comes during the call.
    session->AddSink(this, SmK().sessionReady);
    session->Reset(user, true);
    // Story mode may not find a local host yet, so OnSessionReady asks for the leader again.
    if (SmInStory()) {
      UpdateBandLeader();
    } else {
      SetLeaderUser(user);
    }
    Export(Message(SmK().waitForSession), true);
    return;
  }
  mPendingUser = user;
  ControllerType connected = user->ConnectedControllerType();
  LockPad(user, connected);
  // There is no reset to wait for on this path, so the controller type is set at once.
  user->SetControllerType(connected);
  LocalBandUser* host = session->GetLocalHost() && TheBandUserMgr
                            ? TheBandUserMgr->GetLocalBandUser(session->GetLocalHost())
                            : nullptr;
  if (host) user->SetNetUIState(host->GetNetUIState());
  session->AddSink(this, SmK().addUserResult);
  session->AddLocalUser(user);
}

// Completes either a first player or a rebuild, as mAddMode says. Without a pending user, for
// instance after OnSigninChanged dropped him, the message is left unhandled.
DataNode BandSessionMgr::OnSessionReady(bool success) {
  if (!mPendingUser) return DataNode(kDataUnhandled, 0);
  LocalBandUser* pending = mPendingUser;
  // Cleared before any message is exported, so sinks that ask is_preserving_session already see
  // the rebuild as over.
  mPreservingSession = false;
  ThePlatformMgr.RemoveSink(this, SmK().signinChanged);
  if (RVSession* s = SmSession()) s->RemoveSink(this, SmK().sessionReady);
  if (!success) {
    ForgetPending();
    Export(Message(SmK().addResult, 0, 0), true);
    return DataNode(0);
  }
  if (mAddMode == kAddFirst) {
    pending->SetControllerType(mPendingController);
    if (SmInStory()) UpdateBandLeader();
    Export(Message(SmK().addResult, 1, static_cast<Cvn::Object*>(pending)), true);
    mPendingUser = nullptr;
    mPendingController = kControllerNone;
  } else {
    // Example: A hosts, B holds slot 1 and C slot 2. When A leaves, B is pending and C saved; B
    // gets his controller and slot 1 back first, then C is added and returned to slot 2.
    pending->SetControllerType(mPendingController);
    if (TheBandUserMgr) TheBandUserMgr->SetSlot(pending->GetUserGuid(), mPendingSlot);
    for (const Saved& m : mSaved) {
      if (RVSession* s = SmSession()) s->AddLocalUser(m.user);
      m.user->SetControllerType(m.controller);
      if (TheBandUserMgr) TheBandUserMgr->SetSlot(m.user->GetUserGuid(), m.slot);
    }
    // Outside story mode the new host leads; in story mode UpdateBandLeader decides below, once
    // the pending state is cleared.
    if (!SmInStory()) SetLeaderUser(pending);
    mSaved.clear();
    mPendingUser = nullptr;
    mPendingController = kControllerNone;
    if (SmInStory()) UpdateBandLeader();
    if (mMatchmaker) mMatchmaker->UpdateMatchmakingScreen();
  }
  Export(Message(SmK().readyComplete, static_cast<Cvn::Object*>(pending)), true);
  return DataNode(0);
}

// A success with no pending user left is reported as a failure, since there is no player to name.
DataNode BandSessionMgr::OnAddUserResult(bool success) {
  if (RVSession* s = SmSession()) s->RemoveSink(this, SmK().addUserResult);
  ThePlatformMgr.RemoveSink(this, SmK().signinChanged);
  if (success && mPendingUser) {
    Export(Message(SmK().addResult, 1, static_cast<Cvn::Object*>(mPendingUser)), true);
  } else {
    Export(Message(SmK().addResult, 0, 0), true);
  }
  mPendingUser = nullptr;
  return DataNode(0);
}

// The mask has one bit per pad: 5 means pads 0 and 2. The range test comes before the shift,
// because shifting by a negative or too large count is undefined.
DataNode BandSessionMgr::OnSigninChanged(int mask) {
  if (!mPendingUser) return DataNode(kDataUnhandled, 0);
  auto changed = [mask](const LocalBandUser* u) {
    int pad = u->GetPadNum();
    return pad >= 0 && pad < 32 && (mask >> pad & 1);
  };
  // The session was being built around this player, so the whole rebuild is given up. A change on
  // a saved player's pad removes just that player from those to be added back.
  if (changed(mPendingUser)) {
    ThePlatformMgr.RemoveSink(this, SmK().signinChanged);
    mPendingUser = nullptr;
    mPendingController = kControllerNone;
    mSaved.clear();
    if (RVSession* s = SmSession()) s->Clear();
  } else {
    mSaved.erase(std::remove_if(mSaved.begin(), mSaved.end(), [&](const Saved& m) { return changed(m.user); }),
                 mSaved.end());
  }
  return DataNode(0);
}

// A player who does not host is simply removed. When the host leaves, the session is cleared, and
// then rebuilt if other local players stay and no transition event is active.
void BandSessionMgr::RemoveLocalUser(LocalBandUser* user) {
  RVSession* session = SmSession();
  if (!user || !session) return;
  bool story = SmInStory();
  // Leader, host and local players are read before anything changes, because the steps below clear
  // the leader or the session.
  BandUser* leader = GetLeaderUser();
  bool wasLeader = leader == user;
  LocalUser* hostUser = session->GetLocalHost();
  bool isHost = hostUser && TheBandUserMgr && TheBandUserMgr->GetLocalBandUser(hostUser) == user;
  std::vector<LocalUser*> locals;
  session->GetLocalUserList(locals);
  bool onlyLocal = locals.size() == 1;
  bool remoteLeader = leader && !leader->IsLocal();
  if ((wasLeader || isHost) && mMatchmaker) mMatchmaker->CancelFind();
  UnlockWiiJoypad(user->GetPadNum());
  if (!isHost) {
    if (wasLeader) ClearLeader();
    session->RemoveLocalUser(user);
    return;
  }
  if (story && remoteLeader && TheBandUI) TheBandUI->TriggerDisbandEvent(BandUI::kDisbandUserRemoved);
  if (onlyLocal || (TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent())) {
    session->Clear();
    return;
  }
  // Controller types and slots are recorded while the session still stands, for OnSessionReady to
  // restore.
  mSaved.clear();
  int guests = 0;
  for (LocalUser* l : locals) {
    LocalBandUser* b = TheBandUserMgr ? TheBandUserMgr->GetLocalBandUser(l) : nullptr;
    if (!b || b == user) continue;
    if (ThePlatformMgr.IsUserAGuest(b)) guests++;
    mSaved.push_back(Saved{b, b->GetControllerType(), TheBandUserMgr->GetSlot(b->GetUserGuid())});
  }
  bool guestNotFirst = SmModeInt("guest_not_first") != 0;
  // If guests may not come first and only guests stay, nobody can host: two guests of two saved
  // empties the list and the session is just cleared. One guest of two goes on to the choice
  // below.
  if (guestNotFirst && guests == int(mSaved.size())) mSaved.clear();
  bool rebuild = !mSaved.empty();
  if (rebuild) {
    auto chosen = mSaved.begin();
    auto leaderAt = std::find_if(mSaved.begin(), mSaved.end(), [&](const Saved& m) { return m.user == leader; });
    // Outside story mode a local leader who stays becomes host and so keeps the lead. Otherwise it
    // is the first non-guest where guests may not come first, or else the first saved player.
    if (!story && !wasLeader && leader && leader->IsLocal() && leaderAt != mSaved.end()) {
      chosen = leaderAt;
    } else if (guestNotFirst) {
      chosen = std::find_if(mSaved.begin(), mSaved.end(), [](const Saved& m) { return !ThePlatformMgr.IsUserAGuest(m.user); });
      if (chosen == mSaved.end()) chosen = mSaved.begin();
    }
    mPendingUser = chosen->user;
    mPendingController = chosen->controller;
    mPendingSlot = TheBandUserMgr->GetSlot(chosen->user->GetUserGuid());
    // Erasing invalidates the iterator, so the chosen player's values are copied beforehand. The
    // list then holds just the others.
    mSaved.erase(chosen);
    // Set before the clear, so code reacting to it can tell a rebuild from an ending session.
    mPreservingSession = true;
  }
  session->Clear();
  if (rebuild) {
    ThePlatformMgr.AddSink(this, SmK().signinChanged);
    mAddMode = kAddRebuilt;
    session->AddSink(this, SmK().sessionReady);
    session->Reset(mPendingUser, true);
  }
}

// Applies to story mode with choose_leader_from_band set, in an enabled, local session. A leader
// who is still a member keeps the role; otherwise the local host gets it, or nobody if there is
// none.
void BandSessionMgr::UpdateBandLeader() {
  if (!SmInStory() || SmModeInt("choose_leader_from_band") == 0) return;
  RVSession* session = SmSession();
  if (!session || session->IsDisabled() || !session->IsLocal()) return;
  BandUser* leader = GetLeaderUser();
  if (leader && SmIsMember(leader)) return;
  LocalUser* host = session->GetLocalHost();
  SetLeaderUser(host && TheBandUserMgr ? TheBandUserMgr->GetLocalBandUser(host) : nullptr);
}

BEGIN_HANDLERS(BandSessionMgr)
  HANDLE_ACTION(add_local_user, AddLocalUser(dynamic_cast<LocalBandUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(remove_local_user, RemoveLocalUser(dynamic_cast<LocalBandUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(update_band_leader, UpdateBandLeader())
  HANDLE_EXPR(get_leader_user, static_cast<Cvn::Object*>(GetLeaderUser()))
  HANDLE_EXPR(has_leader_user, GetLeaderUser() ? 1 : 0)
  HANDLE_ACTION(set_leader_user, SetLeaderUser(dynamic_cast<BandUser*>(_msg->GetObj(2))))
  HANDLE_EXPR(is_preserving_session, mPreservingSession ? 1 : 0)
  if (_sym == SmK().sessionReady) return OnSessionReady(_msg->Size() > 2 && _msg->Int(2) != 0);
  // A message without its argument counts as a failure.
  if (_sym == SmK().addUserResult) return OnAddUserResult(_msg->Size() > 2 && _msg->Int(2) != 0);
  // The mask is at index 3; a shorter message gives 0, which names no pad.
  if (_sym == SmK().signinChanged) return OnSigninChanged(_msg->Size() > 3 ? _msg->Int(3) : 0);
  // Messages not handled above are offered to the game data, so scripts can reach it through
  // session_mgr; what it leaves unhandled goes on to MsgSource.
  if (mGameData) {
    DataNode r = mGameData->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(BandSessionMgr)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
