// NetSession and SessionMgr: what gameplay asks of the network session and of the session
// manager above it. The online layer implements both and installs them when the network root
// starts (TheNet.Init); gameplay sees only these interfaces. While none is installed the
// answers are those of a console without a session: nobody is a member, nothing is in game,
// there is no leader.
#pragma once

#include "gameplay/NetMessage.h"
#include "script/Msg.h"
#include "util/CvGuid.h"

#include <vector>

class BandUser;
class LocalBandUser;
class NetMessage;
class User;

// The session exports "game_ended" (the result code in argument 1), "sync_start_game",
// "new_remote_user", "remote_user_left", "processed_join_request" and "session_busy" to its sinks.
class NetSession : public MsgSource {
 public:
  // In-game: the state a session holds from its synchronised start to the end of the game.
  static constexpr int kStateInGame = 12;

  // The user is a member of the session; false while no session is active.
  virtual bool HasUser(const User* user) const = 0;
  // Queues the user's synchronised data for the other consoles; the session writes it with the
  // user's SyncSave under the mask accumulated until then.
  virtual void UpdateUserData(User* user, unsigned int mask) = 0;
  virtual bool IsInGame() const = 0;
  // No network session, or one this console hosts whose members are all local.
  virtual bool IsLocal() const = 0;
  // On the host: the synchronised start, which "sync_start_game" ends on every console.
  virtual void StartGame() = 0;
  // On the host the game ends everywhere with "game_ended"; elsewhere the host is asked to.
  virtual void EndGame(int result, bool flag) = 0;
  virtual void SetInvitesAllowed(bool allowed) = 0;
  // What the front end asks of a session besides: there is none at all (nothing to leave, no
  // peer to hear from); it is busy (joining or leaving) and holds the menus' input back; leaving
  // it. A session that says nothing of these is one that exists, idle.
  virtual bool IsDisabled() const { return false; }
  virtual bool IsBusy() const { return false; }
  virtual void Disconnect() {}
  // This console hosts the session (a console on its own hosts its own).
  virtual bool IsHost() const { return IsLocal(); }
  // The host's advertisement follows its settings; the public flag was set.
  virtual void UpdateSettings() {}
  virtual void OnSetPublic() {}
  // The players the session can still seat.
  virtual int NumOpenSlots() const { return 0; }
  // The ends of the session's jobs: the network session made, registered with the back end (or
  // not), connected to the host's (or not).
  virtual void OnCreateSessionJobComplete() {}
  // A session message from another console, for the session to act on.
  virtual void HandleSessionMsg(NetMessage* msg) {}
  virtual void OnRegisterSessionJobComplete(bool success) {}
  virtual void OnConnectSessionJobComplete(bool success) {}
  // The message to the console of that user, or to every other console of the session.
  virtual void SendMsg(const User* to, NetMessage& msg, PacketType type) = 0;
  virtual void SendMsgToAll(NetMessage& msg, PacketType type) = 0;
};

// To every other console of the session; nothing without one.
void SendNetMsgToAll(NetMessage& msg, PacketType type);
// To the console of that user; nothing without a session or a user.
void SendNetMsg(const User* to, NetMessage& msg, PacketType type);

extern NetSession* TheNetSession;

class SessionMgr {
 public:
  virtual ~SessionMgr() {}
  // The band leader, null when there is none.
  virtual BandUser* GetLeaderUser() const = 0;
  // The null guid clears the leader.
  virtual void SetLeader(const UserGuid& guid) = 0;
  // The matchmaker's search settings follow the mode and the seating; its screens refresh.
  virtual void UpdateMatchmakingSettings() = 0;
  virtual void UpdateMatchmakingUI() = 0;

  // What the front end asks besides (the band's session manager answers them all; a manager
  // without a session has nobody to add, and leads by the guid alone).
  // A local player into the session, which the first one creates; out of it again, the session
  // rebuilt around another local player when the host's player leaves.
  virtual void AddLocalUser(LocalBandUser* user) {}
  virtual void RemoveLocalUser(LocalBandUser* user) {}
  virtual void UpdateBandLeader() {}
  bool HasLeaderUser() const { return GetLeaderUser() != nullptr; }
  void ClearLeader() { SetLeader(UserGuid()); }
  virtual void SetLeaderUser(BandUser* user);
  virtual bool IsPreservingSession() const { return false; }
  // The pads the session-finding panel offers for joining one by one.
  virtual void SetPossibleAutoJoinPads(const std::vector<int>& pads) {}
  virtual bool HasPossibleAutoJoinPads() const { return false; }
  virtual void GetPossibleAutoJoinPads(std::vector<int>& pads) const { pads.clear(); }
  virtual void ClearPossibleAutoJoinPads() {}
  // The matchmaker ("matchmaker"), as script sends it messages; null without one.
  virtual Cvn::Object* GetMatchmaker() const { return nullptr; }
};

extern SessionMgr* TheSessionMgr;

// The band leader exists and is a user of this console.
bool IsLeaderLocal();
// The leader exists, is a member of the session and is local: the console that seats joiners
// and passes the joining rule on.
bool IsLeaderLocalMember();
