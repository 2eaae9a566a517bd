// HostOnline: logging in, the session built through the session manager, the matchmaker's host
// or join, and the band's places agreed with the other consoles.
#include "app/HostOnline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/HostSong.h"
#include "frontend/shell/OnlineConnect.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/NetSession.h"
#include "online/BandSessionMgr.h"
#include "online/Matchmaker.h"
#include "online/Net.h"
#include "online/NetworkEmulator.h"
#include "online/RVSession.h"
#include "online/Server.h"
#include "online/SkyhallGateway.h"
#include "platform/PlatformMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "sdk/vi/VIHost.h"
#include "util/MakeString.h"
#include "util/Option.h"

namespace {
enum class OnlineRole { kNone, kHost, kJoin };
enum class OnlineStep { kConnect, kLogIn, kSessionBuilt, kGathering, kGathered };

// How long the band may take to gather, from the start of the run; and then to be seated.
constexpr int kOnlineGatherSeconds = 180;
constexpr int kOnlineSeatSeconds = 60;

OnlineRole gOnlineRole = OnlineRole::kNone;
int gOnlinePlayers = 2;
OnlineStep gOnlineStep = OnlineStep::kConnect;
LocalBandUser* gOnlineUser = nullptr;
std::chrono::steady_clock::time_point gOnlineStarted;

void OnlineSay(const std::string& line) { TheDebug.Print(MakeString("host_online: %s\n", line.c_str())); }

void OnlineGiveUp(const char* why) {
  TheDebug.Notify(kNoticeSystem, "host_online: %s", why);
  TheDebug.Exit(1, true);
}

RVSession* OnlineSession() { return TheNet.GetSession(); }

// "-host_net_emulator LATENCY:JITTER:DROP": milliseconds and a percentage, both ways.
int gEmulated[3] = {-1, 0, 0};

// Tells of the session's players leaving and of this console becoming the host.
class OnlineWatcher : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(OnlineWatcher)
  DataNode OnLeft(DataArray* msg) {
    User* user = dynamic_cast<User*>(msg->GetObj(2));
    RVSession* s = OnlineSession();
    // The band's leader gone with its console, the console now hosting leads: its word ends the
    // game on every console.
    BandSessionMgr* mgr = TheNet.GetSessionMgr();
    BandUser* leader = mgr ? mgr->GetLeaderUser() : nullptr;
    if (mgr && s && s->IsHost() && (!leader || !s->HasUser(leader)) && s->GetLocalHost() && TheBandUserMgr) {
      mgr->SetLeaderUser(TheBandUserMgr->GetLocalBandUser(s->GetLocalHost()));
    }
    OnlineSay(MakeString("remote_user_left %s; %d players left, %s", user ? user->UserName().c_str() : "?",
                         s ? s->NumUsers() : 0, s && s->IsHost() ? "this console hosts" : "another console hosts"));
    return DataNode(kDataUnhandled, 0);
  }
  DataNode OnJoinResult(DataArray* msg) {
    const int result = msg->Size() > 2 ? msg->Int(2) : -1, custom = msg->Size() > 3 ? msg->Int(3) : -1;
    if (result != 0) OnlineSay(MakeString("a join was refused (%d, %d); the search goes on", result, custom));
    return DataNode(kDataUnhandled, 0);
  }
};
BEGIN_HANDLERS(OnlineWatcher)
  HANDLE(remote_user_left, OnLeft)
  HANDLE(join_result, OnJoinResult)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(OnlineWatcher)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

OnlineWatcher* gOnlineWatcher = nullptr;
// The option's text, read once at the program's start.
const char* gOnlineOption = nullptr;
// "-host_online_shot MS:PATH": the frame shown once the song has played MS.
float gShotMs = -1;
std::string gShotPath;
bool gOnlineSongStartTold = false;
// The song's start on the session's clock, the least of the passes measured from and to these song
// times.
constexpr float kSongStartFromMs = 2000, kSongStartToMs = 8000;
double gSongStartMs = -1;
}  // namespace

namespace {
enum class Connection { kUnderWay, kUp, kFailed };
// The run's attempt at the connection: made at its first step, freed once it is up or has
// failed, or with the run should it end first.
OnlineConnect* gConnect = nullptr;
void FreeConnect() {
  TheDebug.RemoveExitCallback(FreeConnect);
  delete gConnect;
  gConnect = nullptr;
}
// One pass of bringing the console's connection up and logging in, as the online menus do; a
// refused log-in leaves the gateway to try again, within the run's own time.
Connection ConnectStep() {
  if (!gConnect) {
    gConnect = new OnlineConnect;
    TheDebug.AddExitCallback(FreeConnect);
    gConnect->Start(OnlineConnect::kRefusalWaits);
  }
  const OnlineConnect::State state = gConnect->Poll();
  if (state == OnlineConnect::kUnderWay) return Connection::kUnderWay;
  FreeConnect();
  return state == OnlineConnect::kUp ? Connection::kUp : Connection::kFailed;
}
// A name alone with a song named: the song is played alone, online, with no menus to go online
// through, so the run brings the connection up itself while the song goes on.
bool gConnectAlone = false;
}  // namespace

void HostOnlineStart() {
  gOnlineOption = OptionStr("host_online", nullptr);
  const char* name = gOnlineOption;
  if (!name || std::strchr(name, ':') || !std::strcmp(name, "host") || !std::strcmp(name, "join")) return;
  // A name alone names the copy's player, the account it logs in with once going online from
  // the menus brings its connection up.
  ThePlatformMgr.SetUsername(name);
}

void HostOnlineInit(const char* song) {
  const char* text = gOnlineOption;
  if (!text) return;
  std::string t(text);
  const size_t colon = t.find(':');
  // A name alone: online from the menus, or a song named played alone online.
  if (colon == std::string::npos && t != "host" && t != "join") {
    gConnectAlone = song && *song;
    return;
  }
  const std::string role = t.substr(0, colon);
  gOnlineRole = role == "host" ? OnlineRole::kHost : role == "join" ? OnlineRole::kJoin : OnlineRole::kNone;
  std::string name;
  if (colon != std::string::npos) {
    char* end = nullptr;
    long n = std::strtol(t.c_str() + colon + 1, &end, 10);
    gOnlinePlayers = (end && (!*end || *end == ':') && n >= 2 && n <= 4) ? int(n) : 0;
    if (end && *end == ':') name = end + 1;
  }
  if (gOnlineRole == OnlineRole::kNone || gOnlinePlayers == 0) {
    TheDebug.Notify(kNoticeSystem, "host_online %s: expected host:N[:NAME] or join:N[:NAME], N from 2 to 4 players", text);
    gOnlineRole = OnlineRole::kNone;
    TheDebug.Exit(1, true);
    return;
  }
  gOnlineStarted = std::chrono::steady_clock::now();
  if (const char* e = OptionStr("host_net_emulator", nullptr)) {
    if (std::sscanf(e, "%d:%d:%d", &gEmulated[0], &gEmulated[1], &gEmulated[2]) != 3 || gEmulated[0] < 0 ||
        gEmulated[1] < 0 || gEmulated[2] < 0 || gEmulated[2] > 100) {
      TheDebug.Notify(kNoticeSystem, "host_net_emulator %s: expected LATENCY:JITTER:DROP (ms, ms, percent)", e);
      TheDebug.Exit(1, true);
      return;
    }
  }
  if (const char* shot = OptionStr("host_online_shot", nullptr)) {
    char* end = nullptr;
    gShotMs = std::strtof(shot, &end);
    if (!end || *end != ':' || !end[1] || !(gShotMs >= 0)) {
      TheDebug.Notify(kNoticeSystem, "host_online_shot %s: expected MS:PATH", shot);
      TheDebug.Exit(1, true);
      return;
    }
    gShotPath = end + 1;
  }
  // The console's name is the account the gateway logs in with: copies on one machine differ.
  if (name.empty()) name = MakeString("%s%d", role.c_str(), int(getpid()));
  ThePlatformMgr.SetUsername(name.c_str());
}

bool HostOnlineWanted() { return gOnlineRole != OnlineRole::kNone; }

void HostOnlinePoll() {
  if (!gConnectAlone) return;
  const Connection c = ConnectStep();
  if (c == Connection::kUnderWay) return;
  gConnectAlone = false;
  if (c == Connection::kFailed) {
    OnlineSay(MakeString("the console could not connect (error %d); the song is played offline",
                         ThePlatformMgr.LastNetResult()));
  }
}

bool HostOnlineBandGathered() {
  if (gOnlineStep == OnlineStep::kGathered) return true;
  if (std::chrono::steady_clock::now() - gOnlineStarted > std::chrono::seconds(kOnlineGatherSeconds)) {
    RVSession* s = OnlineSession();
    OnlineGiveUp(MakeString("the band did not gather within %d s (%d of %d players; login state %d, error %d)",
                            kOnlineGatherSeconds, s ? s->NumUsers() : 0, gOnlinePlayers, int(Skyhall.GetState()),
                            TheServer ? TheServer->GetLoginError() : 0));
    gOnlineRole = OnlineRole::kNone;
    return false;
  }
  BandSessionMgr* mgr = TheNet.GetSessionMgr();
  RVSession* session = OnlineSession();
  if (!mgr || !session || !TheBandUserMgr) return false;
  switch (gOnlineStep) {
    case OnlineStep::kConnect:
      // The console's connection and its log-in first, as the online menus bring them up.
      switch (ConnectStep()) {
        case Connection::kUp:
          gOnlineStep = OnlineStep::kLogIn;
          break;
        case Connection::kFailed:
          OnlineGiveUp(MakeString("the console could not connect (error %d)", ThePlatformMgr.LastNetResult()));
          gOnlineRole = OnlineRole::kNone;
          break;
        case Connection::kUnderWay:
          break;
      }
      return false;
    case OnlineStep::kLogIn: {
      if (!ServerConnected()) return false;
      const std::vector<LocalBandUser*>& users = TheBandUserMgr->GetLocalBandUsers();
      if (users.empty()) return false;
      gOnlineUser = users[0];
      if (NetworkEmulator* emulator = gEmulated[0] >= 0 ? TheNet.GetEmulator() : nullptr) {
        emulator->SetLatency(gEmulated[0], gEmulated[0]);
        emulator->SetJitter(gEmulated[1], gEmulated[1]);
        emulator->SetPacketDropProbability(gEmulated[2], gEmulated[2]);
        emulator->Enable();
      }
      gOnlineWatcher = new OnlineWatcher;
      session->AddSink(gOnlineWatcher, Symbol("remote_user_left"));
      session->AddSink(gOnlineWatcher, Symbol("join_result"));
      // The mode the song is played in: the matchmaker searches for sessions of it.
      if (TheGameMode) TheGameMode->SetMode(Symbol("quickplay"));
      mgr->AddLocalUser(gOnlineUser);
      gOnlineStep = OnlineStep::kSessionBuilt;
      return false;
    }
    case OnlineStep::kSessionBuilt: {
      if (!session->HasUser(gOnlineUser)) return false;
      Matchmaker* mm = mgr->GetMatchmakerObj();
      mm->UpdateMatchmakingSettings();
      if (gOnlineRole == OnlineRole::kHost) {
        // Others may join while the band gathers, as the matchmaking screen lets them.
        if (TheGameConfig) TheGameConfig->SetJoiningAllowed(true);
        mm->FindPlayers(true, false);
      } else {
        mm->FindPlayers(false, true);
      }
      OnlineSay(gOnlineRole == OnlineRole::kHost ? "hosting" : "searching");
      gOnlineStep = OnlineStep::kGathering;
      return false;
    }
    case OnlineStep::kGathering: {
      if (session->NumUsers() < gOnlinePlayers) return false;
      Matchmaker* mm = mgr->GetMatchmakerObj();
      if (mm->IsFinding()) mm->CancelFind();
      if (TheGameConfig) TheGameConfig->SetJoiningAllowed(false);
      // The host's first player leads the band: a console that joined follows it (not another
      // joiner's player, whose console's seating it would wait for in vain).
      if (gOnlineRole == OnlineRole::kJoin) {
        std::vector<User*> users;
        session->GetUserList(users);
        for (User* u : users) {
          BandUser* band = TheBandUserMgr->GetBandUser(u);
          if (band && !band->IsLocal() && band->GetMachineID() == int(session->HostStation())) {
            mgr->SetLeaderUser(band);
            break;
          }
        }
      }
      OnlineSay(MakeString("the band gathered: %d players, %s", session->NumUsers(),
                     session->IsHost() ? "this console hosts" : "this console joined"));
      gOnlineStep = OnlineStep::kGathered;
      return true;
    }
    case OnlineStep::kGathered:
      return true;
  }
  return false;
}

bool OnlineSeating::Poll() {
  if (!TheBandUserMgr || !TheNetSession || !TheSessionMgr) return false;
  BandUser* leader = TheSessionMgr->GetLeaderUser();
  if (!leader) return false;
  std::vector<BandUser*> members;
  TheBandUserMgr->GetBandUsersInSession(members);
  if (!leader->IsLocal()) {
    // This console's players have their parts: the leader's console may place them.
    for (BandUser* u : members) {
      if (u->IsLocal() && !u->IsReadyToLoad() && u->GetTrackType() < kTrackNone) u->SetReadyToLoad(true);
    }
    // Its players ready come after its seating on the same link: what is heard now is that
    // seating, never one sent while a player was still choosing.
    return leader->IsReadyToLoad() && EveryoneHasAPlace(members);
  }
  if (!mPlaced) {
    for (BandUser* u : members) {
      if (!u->IsLocal() && (!u->IsReadyToLoad() || u->GetTrackType() >= kTrackNone)) return false;
    }
    // Each player its instrument's place, the leader's own players first; then those whose place
    // an earlier player took, the first places free. What the other consoles chose for
    // themselves, or heard earlier, counts for nothing.
    std::stable_sort(members.begin(), members.end(),
                     [](const BandUser* a, const BandUser* b) { return a->IsLocal() && !b->IsLocal(); });
    TheBandUserMgr->ResetSlots();
    bool taken[BandUserMgr::kNumSlots] = {};
    for (bool orAnyFree : {false, true}) {
      for (BandUser* u : members) {
        if (u->GetSlot() >= 0) continue;
        const int slot = HostSongBandSlot(u->GetTrackSym(), taken, orAnyFree);
        if (slot >= 0) TheBandUserMgr->SetSlot(u->GetUserGuid(), slot);
      }
    }
    mPlaced = true;
    return false;
  }
  // Once the seating has gone out, this console's players say so.
  if (TheGameConfig && TheGameConfig->GetSyncDirty() != 0) return false;
  for (BandUser* u : members) {
    if (u->IsLocal() && !u->IsReadyToLoad()) u->SetReadyToLoad(true);
  }
  return EveryoneHasAPlace(members);
}

bool OnlineSeating::EveryoneHasAPlace(const std::vector<BandUser*>& members) {
  for (BandUser* u : members) {
    if (u->GetSlot() < 0) return false;
  }
  return TheBandUserMgr->GetNumParticipants() == int(members.size());
}

bool HostOnlineSeated() {
  static OnlineSeating sSeating;
  static const auto sStarted = std::chrono::steady_clock::now();
  if (sSeating.Poll()) return true;
  if (std::chrono::steady_clock::now() - sStarted > std::chrono::seconds(kOnlineSeatSeconds)) {
    OnlineGiveUp(MakeString("the band was not seated within %d s", kOnlineSeatSeconds));
    gOnlineRole = OnlineRole::kNone;
  }
  return false;
}

void HostOnlinePlaying(float songMs) {
  if (gShotMs >= 0 && songMs >= gShotMs) {
    gShotMs = -1;
    VIHostWriteScanout(gShotPath.c_str());
    OnlineSay(MakeString("the frame at song time %.0f ms is in %s", double(songMs), gShotPath.c_str()));
  }
  RVSession* s = OnlineSession();
  // Measured once the song is well under way, when its clock runs steadily: the session's time,
  // less the song's, is when the song's start fell on the session's clock. The song's clock is
  // read at the frame's start and the session's later, so each pass is late by what the frame
  // took before it (much, on a loaded machine): the least of a few seconds' passes is told.
  if (gOnlineSongStartTold || !s || songMs < kSongStartFromMs) return;
  const double start = double(s->SessionTime()) - double(songMs);
  if (gSongStartMs < 0 || start < gSongStartMs) gSongStartMs = start;
  if (songMs < kSongStartToMs) return;
  gOnlineSongStartTold = true;
  OnlineSay(MakeString("the song started at session time %.1f ms", gSongStartMs));
}
