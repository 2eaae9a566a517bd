// PassiveMessenger: the messages raised by the rest of the game, queued on the passive messages
// panel.
#include "frontend/shell/PassiveMessenger.h"

#include "frontend/shell/MessagingProvider.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "sdk/netkit/Services.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/String.h"

// Turns events of the game into token arrays and hands them to the passive messages panel. Each
// Trigger method builds an array with the token first and its format arguments after it, and
// passes it to Queue. The two Process methods take a user from a session message and first ask
// ShouldDisplaySessionMessages, while Poll fetches invitations from the online layer. The global
// pointer is set by the constructor and cleared by the destructor.
PassiveMessenger* ThePassiveMessenger = nullptr;

namespace {
// The matchmaking screens' class, which belongs to the matchmaking front end.
bool IsMatchmakingScreen(const UIScreen* screen) {
  // Comparing the class name avoids any dependency on the matchmaking class itself.
  static const Symbol kMatchmaking("MatchmakingScreen");
  return screen && screen->ClassName() == kMatchmaking;
}

// Null for a missing argument, one that is not an object, or an object that is not a User; callers
// then raise nothing.
const User* FirstArgUser(DataArray* msg) {
  return msg && msg->Size() > 2 && msg->Type(2) == kDataObject ? dynamic_cast<const User*>(msg->GetObj(2)) : nullptr;
}
}  // namespace

PassiveMessenger::PassiveMessenger() { ThePassiveMessenger = this; }

PassiveMessenger::~PassiveMessenger() {
  // If another messenger has taken the global pointer since, it is left alone.
  if (ThePassiveMessenger == this) ThePassiveMessenger = nullptr;
}

// The panel is looked up by name on each call, so a message raised while there is none is dropped,
// not kept for later.
void PassiveMessenger::Queue(DataArray* msg) {
  auto* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<PassiveMessagesPanel>("passive_messages_panel", false)
                                    : nullptr;
  if (panel) panel->QueueMessage(msg);
}

void PassiveMessenger::TriggerAutoJoinFailedMsg(const char* playerName, bool instrument) {
  static const Symbol kInstrument("passive_message_auto_join_fail_instrument"),
      kGeneric("passive_message_auto_join_fail_generic");
  Queue(DataArrayPtr(DataNode(instrument ? kInstrument : kGeneric), DataNode(playerName)).Ptr());
}

void PassiveMessenger::TriggerNewRemoteUserMsg(const char* name) {
  static const Symbol kToken("passive_message_new_remote_user");
  Queue(DataArrayPtr(DataNode(kToken), DataNode(name)).Ptr());
}

void PassiveMessenger::TriggerRemoteUserLeftMsg(const char* name) {
  static const Symbol kToken("passive_message_remote_user_left");
  Queue(DataArrayPtr(DataNode(kToken), DataNode(name)).Ptr());
}

void PassiveMessenger::TriggerEarnedIconMsg(const char* profileName, const char* iconName) {
  static const Symbol kToken("passive_message_earned_icon");
  Queue(DataArrayPtr(DataNode(kToken), DataNode(profileName), DataNode(iconName)).Ptr());
}

void PassiveMessenger::TriggerVoiceChatDisabledMsg() {
  static const Symbol kToken("voice_chat_disabled");
  DataArrayPtr msg;
  msg->Insert(0, DataNode(kToken));
  Queue(msg.Ptr());
}

void PassiveMessenger::TriggerGameInviteReceivedMsg(const char* senderName) {
  static const Symbol kToken("passive_message_game_invite_received"), kContainer("string_container");
  // The notice is localized and joined with the sender here, then travels as one finished string,
  // the argument of a container token.
  String text = MakeString("%s %s", Localize(kToken, nullptr), senderName ? senderName : "");
  Queue(DataArrayPtr(DataNode(kContainer), DataNode(text.c_str())).Ptr());
}

void PassiveMessenger::TriggerAccomplishmentNotificationMsg(Symbol accomplishment) {
  static const Symbol kToken("passive_message_accomplishment_notification");
  Queue(DataArrayPtr(DataNode(kToken), DataNode(accomplishment)).Ptr());
}

// The user is the one the message is about, not the one reading it. During a game that user alone
// decides: one who is no BandUser, or is not sitting out, gives false and the later checks are not
// reached.
bool PassiveMessenger::ShouldDisplaySessionMessages(const User* user) {
  if (TheNetSession && TheNetSession->IsInGame()) {
    const auto* band = dynamic_cast<const BandUser*>(user);
    return band && band->IsSittingOutFromMissingPart();
  }
  // The transition screen is tested as well, so messages are already held back while a matchmaking
  // screen is on its way in.
  if (TheUI && (IsMatchmakingScreen(TheUI->CurrentScreen()) || IsMatchmakingScreen(TheUI->TransitionScreen()))) {
    return false;
  }
  static const Symbol kH2H("h2h");
  // Without a game mode there is no head-to-head to keep quiet for, so the answer is true.
  return !(TheGameMode && TheGameMode->InMode(kH2H));
}

void PassiveMessenger::ProcessNewRemoteUserMsg(DataArray* msg) {
  const User* user = FirstArgUser(msg);
  if (user && ShouldDisplaySessionMessages(user)) TriggerNewRemoteUserMsg(user->UserName().c_str());
}

void PassiveMessenger::ProcessRemoteUserLeftMsg(DataArray* msg) {
  const User* user = FirstArgUser(msg);
  if (user && ShouldDisplaySessionMessages(user)) TriggerRemoteUserLeftMsg(user->UserName().c_str());
}

void PassiveMessenger::Poll() {
  netkit::TextMessage invite;
  // The hook may be unset when there is no online layer. At most one invitation is taken per pass.
  if (TheShellNetServices.inviteReceived && TheShellNetServices.inviteReceived(invite)) {
    TriggerGameInviteReceivedMsg(invite.sender.c_str());
    // The offer does not depend on the notice: with a full queue the notice is dropped and the
    // invitation is still offered.
    shell::OfferInvitation(invite);
  }
}

DataNode PassiveMessenger::OnVoiceChatDisabled(DataArray*) {
  static const Symbol kOnlineRequired("online_play_required");
  // Losing voice chat is announced only in modes that require online play; without a game mode
  // nothing is raised.
  if (TheGameMode && TheGameMode->IntProperty(kOnlineRequired) != 0) TriggerVoiceChatDisabledMsg();
  return DataNode(0);
}

BEGIN_HANDLERS(PassiveMessenger)
  HANDLE(voice_chat_disabled, OnVoiceChatDisabled)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(PassiveMessenger)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
