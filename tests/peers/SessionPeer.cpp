// net_session_peer: the hosting console of the two-process session tests, in a process of its
// own. It logs in to the test's back end, hosts a public session of the tests' mode, says
// "ready", prints what its session exports ("event NAME INTS at=CLOCK prev=CLOCK") and follows
// the lines it is sent: "sync N" (the tests' synchronised value), "start" (the synchronised
// start), "matchmake" (the matchmaker advertises the session and opens it), "lead" (its player
// leads the band), "kick" (the band leader's console kicks the first remote player), "quit". It
// ends by itself after the seconds it is given. With "ui" it also runs the front end's UI manager
// over three screens: "sync" turns the synchroniser on, "goto SCREEN" changes screens, and it
// prints "entered SCREEN frame=F lockend=L" when a screen enters (L: the frame its lock ended).
//   net_session_peer BACKEND_PORT NAME SECONDS [ui]
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gameplay/BandUserMgr.h"
#include "math/Rand.h"
#include "online/BandSessionMgr.h"
#include "online/Matchmaker.h"
#include "online/SessionConsole.h"
#include "online/UIConsole.h"
#include "sdk/nand/NAND.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"

namespace {

// A line from standard input, when one is there.
bool ReadCommand(std::string& buffer, std::string& line) {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    char buf[256];
    ssize_t n = read(0, buf, sizeof(buf));
    if (n <= 0) {
      line = "quit";
      return true;
    }
    buffer.append(buf, size_t(n));
  }
  size_t nl = buffer.find('\n');
  if (nl == std::string::npos) return false;
  line = buffer.substr(0, nl);
  buffer.erase(0, nl + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "net_session_peer BACKEND_PORT NAME SECONDS\n");
    return 2;
  }
  TestEnvInit();
  TempDir flash;
  NANDSetRoot(flash.Path().c_str());
  bool withUI = argc > 4 && std::string(argv[4]) == "ui";
  std::string configText = SessionConsoleConfig(std::atoi(argv[1]));
  if (withUI) configText = kUIConsoleConfig + configText;
  ScopedConfig config(configText.c_str());
  // Its users' guids differ from the test's, as two consoles' do.
  SeedRand(int(getpid()));
  BandUserMgrInit();
  TheNet.Init();
  // The kick's code, as the test's console registers it.
  BandSessionMgr::Init();
  OnlineGameData data;
  TheNet.SetGameData(&data);
  TestSync sync;
  SessionEvents events;
  std::unique_ptr<UIConsole> ui;
  if (withUI) ui = std::make_unique<UIConsole>();
  if (!SessionConsoleLogIn(argv[2], events)) {
    std::printf("failed login\n");
    return 1;
  }
  events.mEcho = true;
  RVSession* session = TheNet.GetSession();
  session->AddSink(&events);
  session->Reset(TheBandUserMgr->GetLocalBandUsers()[0], true);
  if (!events.Await("session_ready 1")) {
    std::printf("failed session\n");
    return 1;
  }
  session->GetSettings().SetMode(Symbol("band"), kSessionTestMode);
  session->GetSettings().SetPublic(true);
  std::printf("ready\n");
  std::fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  std::string buffer, line;
  bool quit = false;
  int entered = -1;
  while (!quit && std::chrono::steady_clock::now() < end) {
    if (ui) {
      ui->Frame(events);
      if (ui->mEnteredFrame != entered) {
        entered = ui->mEnteredFrame;
        std::printf("entered %s frame=%d lockend=%d\n", ui->Current(), entered, ui->mLockEndFrame);
        std::fflush(stdout);
      }
    } else {
      events.Poll();
    }
    while (ReadCommand(buffer, line)) {
      if (line == "quit") {
        quit = true;
      } else if (line == "start") {
        session->StartGame();
        std::printf("start_time %llu\n", (unsigned long long)session->GetStartTime());
      } else if (line == "matchmake") {
        Matchmaker* mm = TheNet.GetSessionMgr()->GetMatchmakerObj();
        mm->UpdateMatchmakingSettings();
        mm->FindPlayers(true, false);
        std::printf("matchmaking %d\n", mm->IsFinding() ? 1 : 0);
      } else if (ui && line == "sync") {
        ui->Sync().Enable();
        std::printf("synchronised %d\n", ui->Sync().IsEnabled() ? 1 : 0);
      } else if (ui && line.rfind("goto ", 0) == 0) {
        ui->mUI.GotoScreen(ui->Screen(line.substr(5)), false, false);
        std::printf("going %d\n", ui->Sync().LockStep().InLock() ? 1 : 0);
      } else if (line == "lead") {
        TheSessionMgr->SetLeaderUser(TheBandUserMgr->GetLocalBandUsers()[0]);
        std::printf("leading\n");
      } else if (line == "kick") {
        RemotePlayersProvider& remote = TheNet.GetSessionMgr()->RemotePlayers();
        remote.Refresh();
        remote.KickPlayer(0);
        std::printf("kicked %d\n", remote.NumData());
      } else if (line.rfind("sync ", 0) == 0) {
        sync.mValue = std::atoi(line.c_str() + 5);
        sync.SetSyncDirty(1);
      }
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ui.reset();
  session->RemoveSink(&events);
  TheNet.SetGameData(nullptr);
  TheNet.Terminate();
  BandUserMgrTerminate();
  return quit ? 0 : 3;
}
