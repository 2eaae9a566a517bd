// Two copies of the game, each in a process of its own with its own flash folder and port, and
// the back end on loopback. The leader goes online from the main menu; the other copy's
// matchmaker finds the leader's session and joins it by itself. Each console shows its own player
// ready and the other's as a remote player ready; the leader's start takes the continue lock, both
// consoles enter song selection in the frame their screen lock ends, and the other console's song
// list follows the leader's step down it.
//
// The same two copies, friends on the back end, again: the leader, in his session, opens the
// online options' friends list and invites the other copy's player, whose menus offer the
// invitation in a dialog; accepted, that console joins the leader's session and both matchmaking
// screens show both players. Once more with the invited player in a session of his own, which he
// leaves as he accepts.
//
// Each copy is this test program started again for the hidden test below, which runs the
// program there; marks in a folder both share tell each copy where the other stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/matchmaking/MatchmakingSlot.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "online/BandSessionMgr.h"
#include "online/Matchmaker.h"
#include "online/MatchmakingSettings.h"
#include "online/Net.h"
#include "online/NetMessenger.h"
#include "sdk/netkit/NetKit.h"
#include "online/RVSession.h"
#include "online/ScreenSync.h"
#include "online/Server.h"
#include "online/SessionData.h"
#include "online/SessionSearcher.h"
#include "online/SkyhallGateway.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "platform/PlatformMgr.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "ui/UILabel.h"
#include "support/BackendProcess.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"

extern char** environ;

// Named, as other tests of the same unit build hold names of their own like these.
namespace two_copies {
// The role of a copy and the folder both share: "leader:DIR" or "follower:DIR".
constexpr const char* kRoleVariable = "ZORA_TWO_CONSOLES";
// Set for the copies of the invitation's runs: "1", or "session" when the invited player is in a
// session of his own.
constexpr const char* kInviteVariable = "ZORA_TWO_CONSOLES_INVITE";
constexpr int kStillPasses = 60, kDrawnPasses = 20;
// A copy's walk, in seconds of the host's clock: far above it under the sanitizers on a loaded
// machine, below the alarm's.
constexpr int kMaxSeconds = 300;
bool PastTheBound(OSTime& start) {
  if (!start) start = OSGetTime();
  return OSGetTime() - start > OSMillisecondsToTicks(kMaxSeconds * 1000);
}

bool gLeader = false, gInvite = false, gInSession = false;
std::string gShared;
int gPad = -1;

std::vector<std::string>& Notes() {
  static auto* sNotes = new std::vector<std::string>;
  return *sNotes;
}
void Note(const std::string& line) { Notes().push_back(line); }

std::string Shared(const char* name) { return gShared + "/" + name; }
bool SharedMark(const char* name) { return std::filesystem::exists(Shared(name)); }
void SetSharedMark(const char* name) { std::ofstream(Shared(name)) << "1\n"; }

MatchmakingScreen* Matchmaking() {
  return ObjectDir::sMainDir->Find<MatchmakingScreen>("matchmaking_screen", false);
}

// Each slot's option, a remote player's marked.
std::string SlotOptions() {
  MatchmakingScreen* screen = Matchmaking();
  std::string out = "slots";
  for (MatchmakingSlot* s : screen ? screen->Slots() : std::vector<MatchmakingSlot*>()) {
    out += std::string(" ") + s->GetOption().Str() + (s->GetUser() && !s->IsLocal() ? "(remote)" : "");
  }
  return out;
}
// The help bar's items on screen, each its widget and its text's token.
std::string HelpBarShown() {
  std::string out = "help bar";
  HelpBarPanel* bar = HelpBarPanel::sInstance;
  for (const HelpBarWidget* w : bar ? bar->Widgets() : std::vector<HelpBarWidget*>()) {
    if (!w->Valid() || !w->Shown()) continue;
    const DataNode& text = w->CurrentText();
    out += std::string(" ") + w->Name().Str() + "=" + (text.Type() == kDataSymbol ? text.LiteralSym().Str() : "(text)");
  }
  return out;
}
int CountSlots(const char* option, bool remote) {
  MatchmakingScreen* screen = Matchmaking();
  int n = 0;
  for (MatchmakingSlot* s : screen ? screen->Slots() : std::vector<MatchmakingSlot*>()) {
    n += s->GetOption() == Symbol(option) && s->GetUser() && s->IsLocal() != remote;
  }
  return n;
}

std::string SongSeen() { return MenuScreenName() + " " + std::to_string(SongSelectCursor()); }

std::string CurrentEventName() { return TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : ""; }

// A label's text in a panel's scene ("" when it is not up).
std::string LabelText(const char* panel, const char* label) {
  auto* p = ObjectDir::sMainDir->Find<UIPanel>(panel, false);
  UILabel* l = p && p->LoadedDir() ? p->LoadedDir()->Find<UILabel>(label, false) : nullptr;
  return l ? l->Text().c_str() : "";
}

// A passive notice on screen, or leaving it; the pictures wait for it to go, as its time on screen
// runs on the host's clock.
bool NoticeShowing() {
  auto* panel = ObjectDir::sMainDir->Find<PassiveMessagesPanel>("passive_messages_panel", false);
  return panel && (panel->IsUp() || panel->Exiting() || !panel->Queue().empty());
}

// What a press changes besides the menus': the slots, the dialog up, the friends list's line and
// whether the matchmaker is finding.
std::string Shown() {
  if (!gInvite) return SlotOptions();
  auto* mgr = dynamic_cast<BandSessionMgr*>(TheSessionMgr);
  const bool finding = mgr && mgr->GetMatchmakerObj() && mgr->GetMatchmakerObj()->IsFinding();
  return SlotOptions() + " event " + CurrentEventName() + " friends " + LabelText("friends_panel", "warning.lbl") +
         (finding ? " finding" : "");
}

ScreenSync* Sync() { return dynamic_cast<ScreenSync*>(TheNetSync); }

// Where the copy's online side stands, for a copy that gave up.
std::string OnlineState() {
  auto* mgr = dynamic_cast<BandSessionMgr*>(TheSessionMgr);
  Matchmaker* mm = mgr ? mgr->GetMatchmakerObj() : nullptr;
  RVSession* session = TheNet.GetSession();
  SessionSearcher* searcher = TheNet.GetSearcher();
  SessionSettings* settings = CurrentSessionSettings();
  return "gateway " + std::to_string(Skyhall.GetState()) + ", server " +
         std::to_string(TheServer && TheServer->IsConnected()) + ", session " +
         (session ? (session->IsLocal() ? "local" : "online") + std::string(session->IsHost() ? " host" : "") : "none") +
         " state " + std::to_string(session ? session->GetState() : -1) + " users " +
         std::to_string(session ? session->NumUsers() : -1) + " gathering " +
         std::to_string(session && dynamic_cast<RVSessionData*>(session->GetSessionData())
                            ? dynamic_cast<RVSessionData*>(session->GetSessionData())->mGatheringID
                            : 0) +
         " kit " + std::to_string(TheNetMessenger.GetKit() && TheNetMessenger.GetKit()->InSession()) + " port " +
         std::to_string(TheNetMessenger.GetKit() ? TheNetMessenger.GetKit()->GetPort() : 0) +
         ", public " + std::to_string(settings && settings->GetPublic()) + ", searching " +
         std::to_string(searcher && searcher->IsSearching()) + " results " + std::to_string(searcher ? searcher->NumResults() : -1) + ", finding " + std::to_string(mm && mm->Finding()) +
         ", next search " + std::to_string(mm ? mm->NextSearchTime() : -1) + " at " + std::to_string(mm ? mm->TimerMs() : -1);
}

class ConsoleHands : public Task {
  OBJ_ABSTRACT_CLASS(ConsoleHands)
  void Poll(float) override {
    ++mPass;
    if (PastTheBound(mStart)) {
      Note("gave up at step " + std::to_string(mStep) + " on " + MenuScreenName() + ", " + SlotOptions() + "; " +
           OnlineState() + "; finding: " + LabelText("finding_panel", "presence.lbl"));
      TheDebug.Exit(2, true);
    }
    Watch();
    if (mHands.Busy() || mSongs.Busy(gPad, SongSeen())) {
      mStill = 0;
      return;
    }
    if (gInvite) {
      if (gLeader) Invite(); else BeInvited();
    } else if (gLeader) {
      Lead();
    } else {
      Follow();
    }
  }

  // What both copies note every pass: the pass the screen lock ended and the one song selection
  // came in.
  void Watch() {
    const bool locked = Sync() && Sync()->LockStep().InLock();
    if (mLocked && !locked) mLockEnded = mPass;
    mLocked = locked;
    const std::string on = MenuScreenName();
    if (on != mOn) {
      mOn = on;
      if (on == "song_select_screen") {
        Note(mLockEnded == mPass ? "song selection came in as the lock ended"
                                 : "song selection came in at pass " + std::to_string(mPass) + ", the lock ended at " +
                                       std::to_string(mLockEnded));
      }
    }
  }

  void Lead() {
    const std::string on = MenuScreenName();
    switch (mStep) {
      case 0:
        GoOnline(on);
        return;
      case 1:  // the leader's slot; confirm takes it should it still offer joining
        if (!Still(false)) return;
        Note("alone: " + SlotOptions());
        if (CountSlots("ready", false) == 0) mHands.Hold("a");
        mStep++;
        return;
      case 2: {  // ready, and the session open to the public: the other copy may look for it
        SessionSettings* settings = CurrentSessionSettings();
        if (CountSlots("ready", false) != 1 || !settings || !settings->GetPublic() || !Still(false)) return;
        Note("joined: " + SlotOptions());
        SetSharedMark("hosting");
        mStep++;
        return;
      }
      case 3:  // the other console's player ready beside him, as both consoles show
        if (CountSlots("ready", true) != 1 || !SharedMark("follower_ready") || !Still(true)) return;
        Note("together: " + SlotOptions());
        Note(HelpBarShown());
        Shot("two_consoles_leader");
        mHands.Hold("start");
        mStep++;
        return;
      case 4:  // song selection: one step down the list, which the other console's list follows
        if (on != "song_select_screen" || SongSelectCursor() < 0 || !Still(false)) return;
        mFrom = SongSelectCursor();
        mSongs.Hold(gPad, "dpdown", SongSeen());
        mStep++;
        return;
      case 5:
        if (!Still(false)) return;
        Note(SongSelectCursor() == mFrom + 1 ? "one step down the song list" : "the song list stands at " +
                                                                                 std::to_string(SongSelectCursor()));
        Finish("leader_done");
        return;
    }
  }

  void Follow() {
    const std::string on = MenuScreenName();
    switch (mStep) {
      case 0:  // to the main menu, and online once the leader's session is open
        if (on == "matchmaking_screen") {
          mStep++;
        } else if (on == "title_screen" || (on == "main_menu_screen" && SharedMark("hosting"))) {
          TellConnection(on);
          mHands.Choose("main_online");
        }
        return;
      case 1:  // in the leader's session: his player and this console's, each ready in a slot
        if (CountSlots("ready", true) != 1 || CountSlots("ready", false) != 1 || !Still(true)) return;
        Note("together: " + SlotOptions());
        Note(HelpBarShown());
        Shot("two_consoles_follower");
        SetSharedMark("follower_ready");
        mStep++;
        return;
      case 2:  // the leader's moves, then his leaving
        if (SharedMark("leader_done") && Still(false)) TheDebug.Exit(0, true);
        return;
    }
  }

  // The leader goes online, opens his session's online options and invites the other copy's
  // player from the friends list, then goes back to his session and waits for him.
  void Invite() {
    const std::string on = MenuScreenName();
    switch (mStep) {
      case 0:  // once the other player sits in his own session, when he has one
        if (on == "title_screen" || !gInSession || SharedMark("follower_online")) GoOnline(on);
        return;
      case 1:  // ready in his slot, the other console online too
        if (!Still(false)) return;
        if (CountSlots("ready", false) == 0) {
          mHands.Hold("a");
          return;
        }
        if (!SharedMark("follower_online") || !SharedMark("befriended")) return;
        Note("alone: " + SlotOptions());
        mStep++;
        return;
      case 2:  // the online options (the pad's "x"): the friends list
        if (on == "friends_screen") {
          mStep++;
          return;
        }
        if (on == "matchmaking_screen" && Still(false)) mHands.Hold("x");
        return;
      case 3: {  // the roster in, the other copy's player on its first row: confirm invites him
        auto* provider = ObjectDir::sMainDir->FindObject("friends_provider", false);
        const bool listed = provider && provider->Handle(Message(Symbol("get_friend_nickname"), 0), false).Str() ==
                                            std::string("Follower");
        if (!listed || !Still(false)) return;
        mHands.Hold("a");
        mStep++;
        return;
      }
      case 4:
        if (LabelText("friends_panel", "warning.lbl").empty() || !Still(false)) return;
        Note("friends: " + LabelText("friends_panel", "warning.lbl"));
        mHands.Hold("b");
        mStep++;
        return;
      case 5:  // back in his session, the invited player ready beside him
        if (on != "matchmaking_screen") return;
        SetSharedMark("leader_back");
        if (CountSlots("ready", true) != 1 || CountSlots("ready", false) != 1 || !SharedMark("follower_ready") ||
            !Still(true)) {
          return;
        }
        Note("together: " + SlotOptions());
        Shot("invite_leader");
        Finish("leader_done");
        return;
    }
  }

  // The other copy's player takes the menus; his console is connected to the online service (as
  // one brought online before). The invitation's dialog comes up; confirm joins the leader's band.
  void BeInvited() {
    const std::string on = MenuScreenName();
    if (gInSession && mStep < 2) {
      InASessionOfHisOwn(on);
      return;
    }
    switch (mStep) {
      case 0:
        if (on == "title_screen") {
          mHands.Hold("a");
        } else if (on == "main_menu_screen") {
          ThePlatformMgr.SetConnected(true);
          mStep++;
        }
        return;
      case 1:
        if (!TheServer || !TheServer->IsConnected() || !Still(false)) return;
        SetSharedMark("follower_online");
        mStep++;
        return;
      case 2:  // the invitation's notice, and its dialog over the main menu
        if (NoticeShowing() && mNotice.empty()) {
          mNotice = LabelText("passive_messages_panel", "message.lbl");
          if (!mNotice.empty()) Note("notice: " + mNotice);
        }
        if (CurrentEventName() != "game_invite" || NoticeShowing() || !Still(true)) return;
        Note("dialog on " + on + ": " + LabelText("event_dialog_panel", "title.lbl") + ": " +
             LabelText("event_dialog_panel", "message.lbl"));
        Shot(gInSession ? "invite_session_dialog" : "invite_dialog");
        mStep++;
        return;
      case 3:  // accepted once the leader is back in his session
        if (!SharedMark("leader_back") || !Still(false)) return;
        mHands.Hold("a");
        mStep++;
        return;
      case 4:  // the leader's band on the matchmaking screen, this console's player in it
        if (on != "matchmaking_screen" || CountSlots("ready", true) != 1 || CountSlots("ready", false) != 1 ||
            NoticeShowing() || !Still(true)) {
          return;
        }
        Note("together: " + SlotOptions());
        Shot("invite_follower");
        SetSharedMark("follower_ready");
        mStep++;
        return;
      case 5:
        if (SharedMark("leader_done") && Still(false)) TheDebug.Exit(0, true);
        return;
    }
  }

  // The invited player online first, ready in his own session, whose search he stops (the pad's
  // "y"): it is closed to the public, so neither copy's matchmaker joins the other's.
  void InASessionOfHisOwn(const std::string& on) {
    auto* mgr = dynamic_cast<BandSessionMgr*>(TheSessionMgr);
    Matchmaker* mm = mgr ? mgr->GetMatchmakerObj() : nullptr;
    SessionSettings* settings = CurrentSessionSettings();
    switch (mStep) {
      case 0:
        GoOnline(on);
        return;
      case 1:
        if (!Still(false)) return;
        if (CountSlots("ready", false) == 0) {
          mHands.Hold("a");
        } else if (mm && mm->IsFinding()) {
          mHands.Hold("y");
        } else if (mm && settings && !settings->GetPublic()) {
          Note("alone: " + SlotOptions());
          SetSharedMark("follower_online");
          mStep++;
        }
        return;
    }
  }

  // The main menu's "online", until the matchmaking screen is up.
  void GoOnline(const std::string& on) {
    if (on == "matchmaking_screen") {
      mStep++;
    } else if (on != "finding_screen") {
      TellConnection(on);
      mHands.Choose("main_online");
    }
  }
  void Finish(const char* mark) {
    SetSharedMark(mark);
    TheDebug.Exit(0, true);
  }

  // The console's connection as the player takes "online" on the main menu: going online brings
  // it up.
  void TellConnection(const std::string& on) {
    if (mToldConnection || on != "main_menu_screen") return;
    mToldConnection = true;
    Note(ThePlatformMgr.IsConnected() ? "connected before going online" : "offline before going online");
  }

  // At rest long enough; drawn through OpenGL in the passes before a picture.
  bool Still(bool picture, int passes = kStillPasses) {
    if (picture && mStill == passes - kDrawnPasses) GXHostSetExecutor(kGXHostGL);
    if (mStill++ < passes) return false;
    mStill = 0;
    return true;
  }
  void Shot(const char* name) {
    const std::string path = Shared(name) + std::string(".png");
    Note(std::string(name) + (VIHostWriteScanout(path.c_str()) ? " shot" : " not shot"));
    GXHostSetExecutor(kGXHostNull);
  }

 public:
  ConsoleHands() : mHands(gPad, HostVirtualPadButton, Shown) {}
  MenuHands mHands;
  // Song selection's presses, held until its cursor moves (the menus' hands see no song list).
  PadPresses mSongs;
  int mStep = 0, mPass = 0, mStill = 0, mLockEnded = -1, mFrom = -1;
  OSTime mStart = 0;
  bool mLocked = false, mToldConnection = false;
  std::string mOn, mNotice;
};
BEGIN_HANDLERS(ConsoleHands)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ConsoleHands)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// The session's word on joins: this console's own join, and another's join request it took or refused.
class JoinHeard : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    std::string t = "heard " + std::string(Cvn::MsgSelector(msg).Str());
    for (int i = 2; i < msg->Size(); i++) {
      if (msg->Type(i) == kDataInt) t += " " + std::to_string(msg->Int(i));
    }
    if (Notes().size() < 40) Note(t);
    return DataNode(1);
  }
};

void StartConsole() {
  static auto* sHeard = new JoinHeard;
  if (RVSession* s = TheNet.GetSession()) {
    s->AddSink(sHeard, Symbol("join_result"));
    s->AddSink(sHeard, Symbol("processed_join_request"));
  }
  gPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  TheTaskMgr.Start(new ConsoleHands, kTaskUISeconds, 0);
}

void WriteNotes() {
  if (MenuScreenName() == "song_select_screen") Note("song list at " + std::to_string(SongSelectCursor()));
  std::ofstream out(Shared(gLeader ? "leader.txt" : "follower.txt"));
  for (const std::string& line : Notes()) out << line << "\n";
}

// A UDP port free on loopback now, for a copy to be told.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(a);
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// A copy of the game: this program again, for the hidden test alone, its output in a log.
class Copy {
 public:
  Copy(const std::string& role, const std::string& shared, const char* invite) : mLog(shared + "/" + role + ".log") {
    setenv(kRoleVariable, (role + ":" + shared).c_str(), 1);
    if (invite) setenv(kInviteVariable, invite, 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* argv[] = {self.c_str(), "--gtest_filter=TwoConsoles.DISABLED_OneOfTheCopies",
                          "--gtest_also_run_disabled_tests", nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, mLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&mPid, self.c_str(), &fa, nullptr, const_cast<char**>(argv), environ) != 0) mPid = 0;
    posix_spawn_file_actions_destroy(&fa);
    unsetenv(kRoleVariable);
    unsetenv(kInviteVariable);
  }
  ~Copy() {
    if (mPid > 0 && !mDone) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  // True once it has ended; its status then.
  bool Ended() {
    if (mDone || mPid <= 0) return true;
    mDone = waitpid(mPid, &mStatus, WNOHANG) == mPid;
    return mDone;
  }
  int Status() const { return mDone && WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1; }
  std::string LogTail() const {
    std::ifstream in(mLog);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 6000 ? all.substr(all.size() - 6000) : all;
  }

 private:
  std::string mLog;
  pid_t mPid = 0;
  int mStatus = 0;
  bool mDone = false;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
}  // namespace two_copies

// A copy of the game, as the test below starts it (never run on its own).
TEST(TwoConsoles, DISABLED_OneOfTheCopies) {
  const char* role = std::getenv(two_copies::kRoleVariable);
  ASSERT_NE(role, nullptr);
  const std::string r = role;
  two_copies::gLeader = r.rfind("leader:", 0) == 0;
  const char* invite = std::getenv(two_copies::kInviteVariable);
  two_copies::gInvite = invite != nullptr;
  two_copies::gInSession = invite && std::string(invite) == "session";
  two_copies::gShared = r.substr(r.find(':') + 1);
  const std::string name = two_copies::gLeader ? "leader" : "follower";
  const std::string nand = two_copies::Shared((name + "_flash").c_str()), out = two_copies::Shared((name + "_out").c_str());
  const std::string port = std::getenv(two_copies::gLeader ? "ZORA_TWO_LEADER_PORT" : "ZORA_TWO_FOLLOWER_PORT");
  std::filesystem::create_directories(nand);
  std::filesystem::create_directories(out);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  AppRunDeadline();
  // The host's clock: the two copies' stations time their joins and silences on it, as the
  // back end does, so neither copy's waits run faster than the other's packets.
  OSSetManualClock(false);
  TheDebug.AddExitCallback(two_copies::WriteNotes);
  std::vector<const char*> args = {"zora",     "-host_headless", "-host_gfx",      "gl",
                                   "-host_audio", "pump",        "-host_nand",     nand.c_str(),
                                   "-host_out", out.c_str(),     "-host_online",   two_copies::gLeader ? "Leader" : "Follower",
                                   "-host_net_port", port.c_str()};
  App app(int(args.size()), const_cast<char**>(args.data()));
  two_copies::StartConsole();
  app.Run();
}

namespace two_copies {
// The back end's and the two copies' run, to the end of both: each copy's notes, and, for a run
// that fails, what they were and what the back end last held.
struct Run {
  std::vector<std::string> a, b;
  std::string seen, held, leaderLog, followerLog;
  int leaderStatus = -1, followerStatus = -1;
};
void RunTwoCopies(BackendProcess& backend, const TempDir& shared, const char* invite, Run& run) {
  setenv("ZORA_NET_PORT", std::to_string(backend.Port()).c_str(), 1);
  // Each copy its own port, as a player gives each its own.
  const int leaderPort = FreePort();
  int followerPort = FreePort();
  while (followerPort == leaderPort) followerPort = FreePort();
  setenv("ZORA_TWO_LEADER_PORT", std::to_string(leaderPort).c_str(), 1);
  setenv("ZORA_TWO_FOLLOWER_PORT", std::to_string(followerPort).c_str(), 1);
  Copy leader("leader", shared.Path(), invite), follower("follower", shared.Path(), invite);
  // Each copy ends by itself (its alarm at the latest); the bound here is the alarm's and more.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kAppRunDeadlineSeconds + 30);
  bool befriended = false;
  for (int tick = 0; !(leader.Ended() && follower.Ended()) && std::chrono::steady_clock::now() < end; tick++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (tick % 25 == 0) run.held = backend.Control("dump");
    // The two players, once each copy has made its own, are friends already.
    if (invite && !befriended) {
      const std::string dump = backend.Control("dump");
      if (dump.find("online Leader") != std::string::npos && dump.find("online Follower") != std::string::npos) {
        befriended = backend.Control("friends Leader Follower") == "ok";
        if (befriended) std::ofstream(shared.File("befriended")) << "1\n";
      }
    }
  }
  run.a = ReadLines(shared.File("leader.txt"));
  run.b = ReadLines(shared.File("follower.txt"));
  run.seen = "leader:\n";
  for (const std::string& l : run.a) run.seen += "  " + l + "\n";
  run.seen += "follower:\n";
  for (const std::string& l : run.b) run.seen += "  " + l + "\n";
  run.leaderStatus = leader.Status();
  run.followerStatus = follower.Status();
  run.leaderLog = leader.LogTail();
  run.followerLog = follower.LogTail();
}
}  // namespace two_copies

TEST(TwoConsoles, TheLeaderGoesOnlineTheOtherCopyJoinsAndBothGoOnToTheSongInStep) {
  BackendProcess backend("", 900);
  ASSERT_TRUE(backend.Running());
  TempDir shared;
  two_copies::Run run;
  two_copies::RunTwoCopies(backend, shared, nullptr, run);
  std::vector<std::string> &a = run.a, &b = run.b;
  const std::string &seen = run.seen, &held = run.held;
  ASSERT_EQ(run.leaderStatus, 0) << seen << held << run.leaderLog;
  ASSERT_EQ(run.followerStatus, 0) << seen << held << run.followerLog;
  // Where each song list stood as its copy left: the follower's where the leader's went.
  ASSERT_FALSE(a.empty() || b.empty()) << seen;
  EXPECT_EQ(a.back(), b.back()) << seen;
  EXPECT_EQ(a.back().rfind("song list at ", 0), 0u) << seen;
  a.pop_back();
  b.pop_back();
  EXPECT_EQ(a, (std::vector<std::string>{"offline before going online", "alone: slots ready no_instrument no_instrument no_instrument",
                                          "joined: slots ready no_instrument no_instrument no_instrument",
                                          "heard processed_join_request 1",
                                          "together: slots ready no_instrument no_instrument ready(remote)",
                                          "help bar cancel=helpbar_back option1=mm_hb_fmp_cancel option2=mm_hb_net_options",
                                          "two_consoles_leader shot", "song selection came in as the lock ended",
                                          "one step down the song list"}))
      << seen;
  EXPECT_EQ(b, (std::vector<std::string>{"offline before going online", "heard join_result 0 0",
                                          "together: slots ready(remote) no_instrument no_instrument ready",
                                          "help bar cancel=helpbar_back option2=mm_hb_net_options waiting=(text)",
                                          "two_consoles_follower shot", "song selection came in as the lock ended"}))
      << seen;
  for (const char* name : {"two_consoles_leader", "two_consoles_follower"}) {
    GXHostImage img = ReadAppShot(shared.File(std::string(name) + ".png"));
    ASSERT_EQ(img.width, 608) << name;
    // The background and the ready labels pulse with the host's clock, which the copies share
    // with nothing: a few levels apart, never a label's worth.
    EXPECT_TRUE(MatchesGolden(name, img, 16, 0.01));
  }
}

namespace two_copies {
// The invitation's run ("1", or "session" for an invited player in a session of his own): the
// invited console's notes before the notice, and the screen its dialog comes up on. Either way
// both consoles end in the leader's band, as the same pictures show.
void ExpectTheInvitationTaken(const char* invite, const std::vector<std::string>& before, const std::string& on,
                              const char* dialogShot) {
  BackendProcess backend("", 900);
  ASSERT_TRUE(backend.Running());
  TempDir shared;
  Run run;
  RunTwoCopies(backend, shared, invite, run);
  ASSERT_EQ(run.leaderStatus, 0) << run.seen << run.held << run.leaderLog;
  ASSERT_EQ(run.followerStatus, 0) << run.seen << run.held << run.followerLog;
  // Neither matchmaker joined the other's session: the leader's band gathers by the invitation.
  EXPECT_EQ(run.a, (std::vector<std::string>{"offline before going online",
                                              "alone: slots ready no_instrument no_instrument no_instrument",
                                              "friends: An invitation went to Follower.",
                                              "heard processed_join_request 1",
                                              "together: slots ready no_instrument no_instrument ready(remote)",
                                              "invite_leader shot"}))
      << run.seen;
  ASSERT_GE(run.b.size(), before.size() + 2) << run.seen;
  EXPECT_EQ(std::vector<std::string>(run.b.begin(), run.b.begin() + long(before.size())), before) << run.seen;
  run.b.erase(run.b.begin(), run.b.begin() + long(before.size()));
  // The notice, then the dialog naming the inviting friend, his friend code and the mode he plays.
  EXPECT_EQ(run.b[0], "notice: A game invitation came from Leader") << run.seen;
  EXPECT_EQ(run.b[1].rfind("dialog on " + on + ": Game Invitation: Leader (", 0), 0u) << run.seen;
  EXPECT_NE(run.b[1].find(") invites you to play with his band. Join the band?"), std::string::npos) << run.seen;
  run.b.erase(run.b.begin(), run.b.begin() + 2);
  EXPECT_EQ(run.b, (std::vector<std::string>{std::string(dialogShot) + " shot", "heard join_result 0 0",
                                              "together: slots ready(remote) no_instrument no_instrument ready",
                                              "invite_follower shot"}))
      << run.seen;
  for (const char* name : {"invite_leader", "invite_follower", dialogShot}) {
    GXHostImage img = ReadAppShot(shared.File(std::string(name) + ".png"));
    ASSERT_EQ(img.width, 608) << name;
    EXPECT_TRUE(MatchesGolden(name, img, 16, 0.01));
  }
}
}  // namespace two_copies

TEST(TwoConsoles, TheLeaderInvitesAFriendFromTheFriendsListWhoAcceptsAndJoinsHisBand) {
  two_copies::ExpectTheInvitationTaken("1", {}, "main_menu_screen", "invite_dialog");
}

// His own session left as he accepts; the dialog came up over its screen, where he sat alone.
TEST(TwoConsoles, AFriendInASessionOfHisOwnTakesTheInvitationLeavesItAndJoinsTheLeadersBand) {
  two_copies::ExpectTheInvitationTaken(
      "session", {"offline before going online", "alone: slots ready no_instrument no_instrument no_instrument"},
      "matchmaking_screen", "invite_session_dialog");
}

