// What the front-end shell asks of online play, which sits above it: the network UI synchroniser
// (TheNetSync, made at NetSync::Init through the maker the online layer hands down) and the rest
// as a table of functions (the lock-step manager's messages, the online service's login, leaving
// the server, the microphone panels' readers, the invitations). The network root installs them
// when it starts (TheNet.Init), before the UI starts. A shell without them (or its own tests) is a
// console without a network: no synchroniser, every screen change allowed, nothing announced,
// no login to lose.
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "script/Object.h"
#include "util/String.h"

class LocalBandUser;
class MsgSource;
class Profile;
namespace netkit {
struct TextMessage;
}  // namespace netkit
namespace shell {
class OnlineResults;
}  // namespace shell
class UIPanel;
class UIScreen;

// The synchroniser, as the shell and the input manager call it. While consoles share a session,
// the band leader's console chooses the screens and the others follow.
class NetSync : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(NetSync)

 public:
  enum Transition { kGotoScreen, kPushScreen, kPopScreen };

  // Makes TheNetSync, which names itself "net_sync" and registers its network messages; nothing
  // without a maker.
  static void Init();
  static void Terminate();

  virtual void Poll() = 0;
  // The UI messages and its own script messages, as the band UI passes them on: the messages
  // every object answers are left to the UI manager.
  virtual DataNode HandleUIMsg(DataArray* msg) = 0;
  // No transition of its own under way, the UI event manager allows the screen, and while
  // synchronised only the console of the band leader changes screens.
  virtual bool IsTransitionAllowed(UIScreen* screen) const = 0;
  // Tells the other consoles of a change the shell has just started (from the leader's console,
  // while synchronised; otherwise nothing is sent). The message is built for the kind here.
  virtual void SendStartTransition(Transition kind, UIScreen* screen, bool force, bool back) = 0;
  // The consoles are agreeing on a screen change: the UI manager holds its transition.
  virtual bool IsBlockingTransition() const = 0;
  // A panel that is up holds the event back.
  virtual bool IsBlockingEvent(Symbol event) const = 0;
  virtual bool IsEnabled() const = 0;
  // The net UI state of the first local band user in the session; 0 when there is none.
  virtual int GetUIState() const = 0;
  virtual void Disable() = 0;
  // Leaves synchronised play and the session, then goes to the screen.
  virtual void DisableAndGoto(UIScreen* screen) = 0;
};

extern NetSync* TheNetSync;

struct ShellNetServices {
  NetSync* (*makeNetSync)() = nullptr;
  // Registers the lock-step manager's network messages.
  void (*lockStepInit)() = nullptr;
  // Registers the session manager's kick message.
  void (*sessionMgrInit)() = nullptr;
  // The online service requires a login in the game mode; none: no.
  bool (*isLoginMandatory)() = nullptr;
  void (*forceLogout)() = nullptr;
  // The console's online server is logging in (the store's shop session waits for it); none: no.
  bool (*isServerLoggingIn)() = nullptr;
  // The console's online server logs out.
  void (*serverLogout)() = nullptr;
  // Frees the microphone panels' shared readers.
  void (*micInputTerminate)() = nullptr;
  // The network root's invitations service, which exports "invite_accepted"; none: null.
  MsgSource* (*invitations)() = nullptr;
  // The invitations service's report of a newly received game invitation, cleared by the asking;
  // true with the invitation (its fields checked, its sender a friend). None: no invitation ever
  // arrives.
  bool (*inviteReceived)(netkit::TextMessage& invite) = nullptr;
  // The network-busy panel's height follows the help bar's.
  void (*setNetworkBusyHeightFrame)(UIPanel* panel, int frame) = nullptr;
  // The online service's leaderboards. A results object for a call's reply (the caller owns
  // it); a song's mini leaderboard asked for the profiles (several at once, one, or none), the
  // reply a "sky_hall_op_complete_msg" to the caller (cancelled by cancelOutstandingCalls). None:
  // no results object, so no request is made.
  shell::OnlineResults* (*newOnlineResults)() = nullptr;
  void (*getMiniLeaderboard)(std::vector<Profile*>& profiles, Symbol song, ScoreType type, int board, int count,
                             shell::OnlineResults* results, Cvn::Object* caller) = nullptr;
  // The console's online server is connected, and the player id it gives a pad (0: none).
  bool (*isServerConnected)() = nullptr;
  unsigned (*serverPlayerID)(int pad) = nullptr;
  // The online service's gateway, for the profiles' uploads: each call ends in a
  // "sky_hall_op_complete_msg" to the receiver. None: every call fails at once (SkyhallSubmitScore
  // and the rest below).
  void (*submitPlayerScore)(Symbol song, ScoreType type, int difficulty, int score, int totalScore, int pad,
                            int numPlayers, Cvn::Object* receiver) = nullptr;
  // A song's result with an instant-rank request; the reply's text, once the call's
  // "sky_hall_op_complete_msg" reached the receiver, from rankedScoreReply. None: no request.
  void (*submitRankedScore)(Symbol song, ScoreType type, int difficulty, int score, int totalScore,
                            const std::vector<int>& pads, int numPlayers, bool amongFriends,
                            Cvn::Object* receiver) = nullptr;
  const char* (*rankedScoreReply)() = nullptr;
  void (*updatePlayerHardCoreStatus)(Profile* profile, int id, int status, Cvn::Object* receiver) = nullptr;
  // No completion follows for the receiver's pending calls.
  void (*cancelOutstandingCalls)(Cvn::Object* receiver) = nullptr;
  // The gateway is logged in to the online service; none: no.
  bool (*isSkyhallConnected)() = nullptr;
  // The message board of pad 0's messages into out (the service keeps them), then
  // "invitations_op_complete" to the caller; a message's deletion from the board. None: no
  // message ever comes, nothing is deleted.
  void (*enumerateMessages)(std::vector<netkit::TextMessage*>& out, Cvn::Object* caller) = nullptr;
  void (*deleteMessage)(unsigned id) = nullptr;
  // Asks the band leader's console to run the script array (song selection's move on and back);
  // none: nothing is sent.
  void (*sendScriptToLeader)(DataArray* script) = nullptr;

  // The matchmaking screens' view of the matchmaker and the session manager. None: a console on
  // its own, never finding; an add ends at once in "add_local_user_result_msg" 1 to the caller.
  bool (*isFinding)() = nullptr;
  void (*findPlayers)(bool hostOnly, bool neverHost) = nullptr;
  void (*cancelFind)() = nullptr;
  void (*updateMatchmakingSettings)() = nullptr;
  void (*addLocalUser)(LocalBandUser* user, Cvn::Object* caller) = nullptr;
  void (*removeLocalUser)(LocalBandUser* user) = nullptr;
  void (*updateBandLeader)() = nullptr;
  // The session manager keeps the session while it rebuilds it around another player.
  bool (*isPreservingSession)() = nullptr;
  // The pads the session-finding panel left to join by themselves once the matchmaking screen is
  // up, and the emptying of that list.
  std::vector<int>* (*possibleAutoJoinPads)() = nullptr;
  void (*clearSession)() = nullptr;
  // Joins the session of the last accepted invitation, as the session searcher found it; the
  // outcome is the session's "join_result". None: nothing to join.
  void (*joinInvite)() = nullptr;
  // A lock of every console of the session, named in the main directory, its owner hearing
  // "lock_step_start", "releasing_lock_step" and "lock_step_complete". None: this console alone
  // agrees at once.
  Cvn::Object* (*newLockStepMgr)(const char* name, Cvn::Object* owner) = nullptr;
  void (*startLock)(Cvn::Object* lock) = nullptr;
  void (*respondToLock)(Cvn::Object* lock, bool agree) = nullptr;
};

extern ShellNetServices TheShellNetServices;

// The gateway's calls through the table, failing at once (success 0, code 0, the id) without it.
void SkyhallSubmitScore(Symbol song, ScoreType type, int difficulty, int score, int totalScore, int pad,
                        int numPlayers, Cvn::Object* receiver);
void SkyhallUpdateHardCoreStatus(Profile* profile, int id, int status, Cvn::Object* receiver);
void SkyhallCancelCalls(Cvn::Object* receiver);
bool SkyhallConnected();
