// PassiveMessenger: what the rest of the game calls to raise a passive message (a notice shown
// for a while without taking input): a remote player joined or left, an icon or an accomplishment
// earned, an automatic join failed, a game invitation arrived, voice chat is off. Each raiser
// builds the message's token-format array and queues it on the panel "passive_messages_panel"
// of the main directory; without that panel nothing is raised. The panel makes the one messenger,
// ThePassiveMessenger, and destroys it.
#pragma once

#include "script/Object.h"

class User;

class PassiveMessenger : public virtual Cvn::Object {
  OBJ_CLASS(PassiveMessenger)

 public:
  PassiveMessenger();
  ~PassiveMessenger() override;

  void TriggerAutoJoinFailedMsg(const char* playerName, bool instrument);
  void TriggerNewRemoteUserMsg(const char* name);
  void TriggerRemoteUserLeftMsg(const char* name);
  void TriggerEarnedIconMsg(const char* profileName, const char* iconName);
  void TriggerVoiceChatDisabledMsg();
  void TriggerGameInviteReceivedMsg(const char* senderName);
  void TriggerAccomplishmentNotificationMsg(Symbol accomplishment);

  // The session's "new_remote_user" and "remote_user_left", the user in the first argument.
  void ProcessNewRemoteUserMsg(DataArray* msg);
  void ProcessRemoteUserLeftMsg(DataArray* msg);
  // Not during a game (but for a player sitting out for a missing part), on a matchmaking screen
  // or in a head-to-head mode.
  static bool ShouldDisplaySessionMessages(const User* user);
  // A newly received game invitation raises its notice.
  void Poll();

 private:
  void Queue(DataArray* msg);
  DataNode OnVoiceChatDisabled(DataArray* msg);
};

extern PassiveMessenger* ThePassiveMessenger;
