// net_hostile_peer: a console of the session tests that breaks the protocol, in a process of its
// own. It logs in to the test's back end, finds the tests' public session and joins it, then
// sends to every other console of the session: a message of a code no class has, messages cut
// short and running past their fields, a gameplay message for a player of another console, and
// session messages that only the host sends or that answer nothing asked. It says "sent" and
// stays in the session until "quit" or the seconds it is given.
//   net_hostile_peer BACKEND_PORT NAME SECONDS
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gameplay/BandUserMgr.h"
#include "gameplay/GameplayNetMsgs.h"
#include "math/Rand.h"
#include "online/BandSessionMgr.h"
#include "online/MatchmakingSettings.h"
#include "online/MessageBroker.h"
#include "online/NetMessenger.h"
#include "online/SessionConsole.h"
#include "online/SessionMsgs.h"
#include "online/SessionSearcher.h"
#include "sdk/nand/NAND.h"
#include "sdk/netkit/NetKit.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "util/MemStream.h"

namespace {

// A message's code and body, as the messenger would frame it, cut or lengthened.
void SendRaw(unsigned station, unsigned char code, const NetMessage* msg, int cut, int extra) {
  MemStream s(false);
  s << uint8_t(code);
  if (msg) msg->Save(s);
  std::string bytes(s.Buffer(), size_t(s.BufferSize()));
  if (cut > 0) bytes.resize(bytes.size() > size_t(cut) ? bytes.size() - size_t(cut) : 1);
  bytes.append(size_t(extra), '\x5a');
  MessageBroker::Send(*TheNetMessenger.GetKit(), station, bytes.data(), int(bytes.size()), true, false);
}

bool QuitAsked() {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char buf[64];
  ssize_t n = read(0, buf, sizeof(buf));
  return n <= 0 || std::string(buf, size_t(n)).find("quit") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "net_hostile_peer BACKEND_PORT NAME SECONDS\n");
    return 2;
  }
  TestEnvInit();
  TempDir flash;
  NANDSetRoot(flash.Path().c_str());
  ScopedConfig config(SessionConsoleConfig(std::atoi(argv[1])).c_str());
  SeedRand(int(getpid()));
  BandUserMgrInit();
  TheNet.Init();
  BandSessionMgr::Init();
  GameplayNetMsgsInit();
  OnlineGameData data;
  TheNet.SetGameData(&data);
  SessionEvents events;
  if (!SessionConsoleLogIn(argv[2], events)) {
    std::printf("failed login\n");
    return 1;
  }
  RVSession* session = TheNet.GetSession();
  session->AddSink(&events);
  TheNet.GetSearcher()->AddSink(&events);
  LocalBandUser* me = TheBandUserMgr->GetLocalBandUsers()[0];
  session->Reset(me, true);
  if (!events.Await("session_ready 1")) {
    std::printf("failed session\n");
    return 1;
  }
  session->GetSettings().SetMode(Symbol("band"), kSessionTestMode);
  NetSearchResult* found = nullptr;
  for (int tries = 0; tries < 50 && !found; tries++) {
    events.mEvents.clear();
    TheNet.GetSearcher()->StartSearching(me, SearchSettings(kSessionTestMode, false, 0));
    if (!events.Await("search_finished")) break;
    found = TheNet.GetSearcher()->GetNextResult();
  }
  if (!found) {
    std::printf("failed search\n");
    return 1;
  }
  events.mEvents.clear();
  session->Join(found);
  if (!events.Await("join_result 0 0")) {
    std::printf("failed join\n");
    return 1;
  }
  // Every other console's players, once the host has introduced them.
  std::vector<User*> others;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  const int wanted = argc > 4 ? std::atoi(argv[4]) : 2;
  while (session->NumUsers() < wanted && std::chrono::steady_clock::now() < end) events.Poll();
  std::vector<User*> users;
  session->GetUserList(users);
  for (User* u : users) {
    if (!u->IsLocal()) others.push_back(u);
  }
  int unused = -1;
  for (int code = 255; code > 0 && unused < 0; code--) {
    if (!TheNetMessageFactory.EntryName(code)) unused = code;
  }
  const unsigned host = session->HostStation();
  for (User* u : others) {
    const unsigned station = unsigned(u->GetMachineID());
    // Garbage: a code no class has, a body cut short, a body that runs on.
    SendRaw(station, (unsigned char)unused, nullptr, 0, 12);
    PlayerGameplayMsg mine(me, 1, 7, 8, 9);
    SendRaw(station, mine.ByteCode(), &mine, 5, 0);
    EndGameMsg over(0, false);
    SendRaw(station, over.ByteCode(), &over, 0, 3);
    // For a player this console does not own: that console's own.
    PlayerGameplayMsg theirs(u, 1, 7, 8, 9);
    SendRaw(station, theirs.ByteCode(), &theirs, 0, 0);
    // Out of its state: the host's word from a console that does not host, and answers to
    // nothing asked.
    JoinResponseMsg answer(0, 0);
    SendRaw(station, answer.ByteCode(), &answer, 0, 0);
    if (station == host) {
      NewUserMsg introduced(u);
      SendRaw(station, introduced.ByteCode(), &introduced, 0, 0);
    } else {
      StartGameOnTimeMsg start(1);
      SendRaw(station, start.ByteCode(), &start, 0, 0);
    }
  }
  std::printf("sent %d\n", int(others.size()));
  std::fflush(stdout);
  while (std::chrono::steady_clock::now() < end && !QuitAsked()) {
    events.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TheNet.GetSearcher()->RemoveSink(&events);
  session->RemoveSink(&events);
  TheNet.SetGameData(nullptr);
  TheNet.Terminate();
  BandUserMgrTerminate();
  return 0;
}
