// SessionFindingPanel: building the session, searching or joining, and the presence tokens.
#include "frontend/matchmaking/SessionFindingPanel.h"

#include "frontend/matchmaking/MatchmakingNet.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"

namespace {

// Takes one local player from an offline state to a joined session, as a chain of steps driven by
// messages. Enter starts at StartBuildingSession, or at StartSearching when a session is already
// enabled. Building checks the player, waits in Poll for the server connection if needed, then
// adds the user; the result arrives in OnSessionBuilt, which joins the invitation or searches. The
// net session's join messages end the chain in OnJoinResult and OnProcessedJoinRequest.
// mJoiningUser must be set before building starts, and Exit clears it so that a late success does
// nothing.
struct FindingKeys {
  Symbol checkDisconnect{"check_disconnect"}, setPresence{"set_presence"}, manualRetry{"manual_retry"};
  Symbol enableRetry{"enable_retry"}, exitDueToError{"exit_due_to_error"}, saveSettings{"save_user_settings"};
  Symbol joinInvited{"join_invited_session"}, forceNonLeader{"force_non_leader"};
  Symbol matchmakerUpdate{"matchmaker_update"}, advanceWhenJoined{"advance_when_joined"}, advance{"advance"};
  Symbol joinResult{"join_result"}, processedJoin{"processed_join_request"};
  Symbol cannotConnect{"finding_presence_cannot_connect"};
};
// Built on the first call, so the symbols are not created during static initialization.
const FindingKeys& FK() {
  static const FindingKeys k;
  return k;
}

// Reads a message argument without failing: a null array, a short one or a value that is not an
// integer gives 0. The handlers' arguments start at index 2.
int ArgInt(const DataArray* a, int i) {
  return a && a->Size() > i && a->Evaluate(i).Type() == kDataInt ? a->Int(i) : 0;
}

}  // namespace

SessionFindingPanel::SessionFindingPanel() { mJoiningPads.reserve(8); }

SessionFindingPanel::~SessionFindingPanel() {
  Subscribe(false);
}

void SessionFindingPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

void SessionFindingPanel::Subscribe(bool on) {
  // Asking for the present state does nothing, so Exit followed by the destructor removes the
  // sinks once.
  if (on == mSubscribed || !TheNetSession) return;
  mSubscribed = on;
  for (Symbol s : {FK().joinResult, FK().processedJoin}) {
    if (on) {
      TheNetSession->AddSink(this, s);
    } else {
      TheNetSession->RemoveSink(this, s);
    }
  }
}

void SessionFindingPanel::SetJoiningUser(LocalBandUser* user) {
  mJoiningUser = user;
  // Clearing the user keeps the last track type.
  if (user) mJoiningTrackType = user->GetTrackType();
}

void SessionFindingPanel::SetJoiningPadsFromSession() {
  mJoiningPads.clear();
  std::vector<LocalBandUser*> locals;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(locals);
  for (LocalBandUser* u : locals) mJoiningPads.push_back(u->GetPadNum());
}

// Refills the matchmaker's own list through the reference, with the other local pads that may play
// online. With joining pads 0, 1 and 3, the user on pad 1 and the privilege missing on pad 3, the
// list becomes just 0.
void SessionFindingPanel::SetSessionMgrAutoJoinCandidates() {
  std::vector<int>& pads = mm::PossibleAutoJoinPads();
  pads.clear();
  int own = mJoiningUser ? mJoiningUser->GetPadNum() : -1;
  for (int pad : mJoiningPads) {
    if (pad != own && ThePlatformMgr.HasOnlinePrivilege(pad)) pads.push_back(pad);
  }
}

Symbol SessionFindingPanel::GetPresenceToken(int info, const DataArray* joinResult) {
  switch (info) {
    case kSearching:
      return Symbol("finding_presence_searching");
    case kJoining:
      return Symbol("finding_presence_joining");
    case kJoined:
      return Symbol("finding_presence_success");
    case kNoInstrument:
      return Symbol("finding_presence_no_instrument");
    case kNoPrivilege:
      return Symbol("finding_presence_no_multiplayer_privilege");
    case kMissingMic:
      return Symbol("finding_presence_missing_mic");
    case kJoinFailed:
      break;
    default:
      return Symbol();
  }
  // A failure without a join result, such as a session that could not be built, reads as a
  // connection failure.
  if (!joinResult) return FK().cannotConnect;
  int code = ArgInt(joinResult, 2);
  switch (code) {
    case 1: case 2: case 5: case 6: case 8:
      return FK().cannotConnect;
    case 3:
      return Symbol("finding_presence_no_room");
    case 4:
      return Symbol("finding_presence_wrong_mode");
    case 10:
      // Code 10 carries a second number at index 3 that picks the reason: 10 with 3 gives the
      // "not_band_member" token. Numbers without a case give an empty symbol, as do unlisted codes
      // such as 7.
      switch (ArgInt(joinResult, 3)) {
        case 0: case 2:
          return Symbol("finding_presence_no_joining_allowed");
        case 3:
          return Symbol("finding_presence_not_band_member");
        case 4:
          return TheGameMode && TheGameMode->IntProperty(Symbol("is_band_arrangement")) != 0
                     ? Symbol("finding_presence_band_instrument_mismatch")
                     : Symbol("finding_presence_h2h_instrument_mismatch");
        default:
          return Symbol();
      }
    default:
      return Symbol();
  }
}

void SessionFindingPanel::SetPresenceInfo(int info, const DataArray* joinResult) {
  // One message is kept for the program's life and its argument is overwritten on each call.
  static Message& sPresence = *new Message(FK().setPresence, DataNode(Symbol()));
  sPresence.Arg(0) = DataNode(GetPresenceToken(info, joinResult));
  Handle(sPresence, true);
}

// Also used to give the script orders, such as "enable_retry" and "advance", where the answer is
// ignored.
int SessionFindingPanel::Ask(Symbol question) {
  DataNode r = Handle(Message(question), true);
  return r.Type() == kDataInt ? r.Int() : 0;
}

// With manual retry the screen stays, shows the reason and offers the retry; otherwise the script
// is told to leave and gets the same token as the reason.
void SessionFindingPanel::Fail(int info) {
  if (Ask(FK().manualRetry)) {
    SetPresenceInfo(info, nullptr);
    Ask(FK().enableRetry);
  } else {
    Handle(Message(FK().exitDueToError, DataNode(GetPresenceToken(info, nullptr))), true);
  }
}

void SessionFindingPanel::Enter() {
  UIPanel::Enter();
  // The sinks go in before any search starts, so that its join result finds the panel listening.
  Subscribe(true);
  Ask(FK().checkDisconnect);
  if (!TheNetSession || TheNetSession->IsDisabled()) {
    StartBuildingSession();
  } else {
    StartSearching();
  }
}

void SessionFindingPanel::Exit() {
  // Ends a connection attempt still under way, so that Poll does not go on to add a user after the
  // panel has closed.
  mConnect.Stop();
  mJoiningUser = nullptr;
  mJoiningPads.clear();
  mm::CancelFind();
  Subscribe(false);
  UIPanel::Exit();
}

void SessionFindingPanel::StartBuildingSession() {
  if (!mJoiningUser) {
    Fail(kNoInstrument);
    return;
  }
  bool allowed = ThePlatformMgr.UserHasOnlinePrivilege(mJoiningUser) && !ThePlatformMgr.IsUserAGuest(mJoiningUser);
  ControllerType connected = mJoiningUser->ConnectedControllerType();
  bool instrument = connected != kControllerNone;
  bool missingMic = TheGameConfig && TheGameConfig->IsMissingMic(mJoiningUser, false);
  if (!(allowed && instrument && !missingMic)) {
    // Several checks can fail at once, and the order picks the one shown: the controller first,
    // then the microphone, then the privilege. A guest whose microphone is missing is told about
    // the microphone.
    Fail(!instrument ? kNoInstrument : missingMic ? kMissingMic : kNoPrivilege);
    return;
  }
  SetPresenceInfo(kSearching, nullptr);
  // The player may have changed controllers since the track was chosen; the connected one wins.
  // The corrected track is stored on the user only in OnSessionBuilt.
  if (TrackTypeToControllerType(mJoiningTrackType) != connected) mJoiningTrackType = ControllerTypeToTrackType(connected);
  // Going online needs the console's online server: the console's connection comes up first,
  // and the online layer logs in over it.
  if (TheShellNetServices.isServerConnected && !TheShellNetServices.isServerConnected()) {
    mConnect.Start();
    return;
  }
  mm::AddLocalUser(mJoiningUser, this);
}

void SessionFindingPanel::Poll() {
  UIPanel::Poll();
  switch (mConnect.Poll()) {
    case OnlineConnect::kUp:
      mConnect.Stop();
      // Picks up where StartBuildingSession left off when it had to wait for the connection.
      if (mJoiningUser) mm::AddLocalUser(mJoiningUser, this);
      break;
    case OnlineConnect::kFailed:
      mConnect.Stop();
      // A failed connection takes the same path as a user who could not be added.
      OnSessionBuilt(false);
      break;
    default:
      break;
  }
}

void SessionFindingPanel::OnSessionBuilt(bool success) {
  if (!success) {
    if (Ask(FK().manualRetry)) {
      // With no join result this gives the cannot-connect token, the same one the exit branch
      // sends.
      SetPresenceInfo(kJoinFailed, nullptr);
      Ask(FK().enableRetry);
    } else {
      Handle(Message(FK().exitDueToError, DataNode(FK().cannotConnect)), true);
    }
    return;
  }
  if (!mJoiningUser) return;
  // The player takes slot 0 before the band leader is worked out again.
  if (TheBandUserMgr) TheBandUserMgr->SetSlot(mJoiningUser->GetUserGuid(), 0);
  mm::UpdateBandLeader();
  // The track chosen for joining replaces the user's own only if the script agrees.
  if (Ask(FK().saveSettings)) mJoiningUser->SetTrackType(mJoiningTrackType);
  if (Ask(FK().joinInvited)) {
    JoinInvite();
  } else {
    StartSearching();
  }
}

void SessionFindingPanel::StartSearching() {
  SetPresenceInfo(kSearching, nullptr);
  // The settings are brought up to date before the search that follows; JoinInvite keeps the same
  // order.
  mm::UpdateMatchmakingSettings();
  bool neverHost = Ask(FK().forceNonLeader) != 0;
  mm::FindPlayers(false, neverHost);
}

void SessionFindingPanel::JoinInvite() {
  mm::UpdateMatchmakingSettings();
  mm::JoinInvite();
  Ask(FK().matchmakerUpdate);
}

void SessionFindingPanel::OnJoinResult(DataArray* msg) {
  if (ArgInt(msg, 2) == 0) {
    SetPresenceInfo(kJoined, nullptr);
    // Exactly one of the two handlers advances the screen for a given answer: here at once when
    // "advance_when_joined" is 0, otherwise in OnProcessedJoinRequest when its argument is not 0.
    if (!Ask(FK().advanceWhenJoined)) Ask(FK().advance);
    return;
  }
  if (Ask(FK().manualRetry)) {
    SetPresenceInfo(kJoinFailed, msg);
    Ask(FK().enableRetry);
  }
}

void SessionFindingPanel::OnProcessedJoinRequest(DataArray* msg) {
  if (ArgInt(msg, 2) != 0 && Ask(FK().advanceWhenJoined)) Ask(FK().advance);
}

BEGIN_HANDLERS(SessionFindingPanel)
  {
    static const Symbol kSetUser("set_joining_user");
    if (_sym == kSetUser) {
      // A missing argument, or one that is not a local user, clears the joining user. The return
      // below ends the handling, so UIPanel does not see this message.
      SetJoiningUser(_msg->Size() > 2 && _msg->Evaluate(2).Type() == kDataObject ? dynamic_cast<LocalBandUser*>(_msg->GetObj(2)) : nullptr);
      return DataNode(0);
    }
  }
  HANDLE_ACTION(add_local_user_result_msg, OnSessionBuilt(ArgInt(_msg, 2) != 0))
  HANDLE_EXPR(join_result, (OnJoinResult(_msg), 1))
  HANDLE_EXPR(processed_join_request, (OnProcessedJoinRequest(_msg), 1))
  HANDLE_ACTION(start_building_session, StartBuildingSession())
  HANDLE_ACTION(set_joining_presence, SetJoiningPresence())
  HANDLE_ACTION(set_joining_pads_from_session, SetJoiningPadsFromSession())
  HANDLE_ACTION(set_session_mgr_auto_join_candidates, SetSessionMgrAutoJoinCandidates())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(SessionFindingPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
