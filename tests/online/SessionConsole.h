// SessionConsole: one console of the two-process session tests (the test's own, and the
// net_session_peer it starts): the configuration against the test's back end, the game's data of
// an online band, a synchronised object of the tests' own, a log of what the session and the
// searcher export (with the session clock at that poll and at the poll before), and the login.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Synchronizable.h"
#include "online/Net.h"
#include "online/NetGameData.h"
#include "online/RVSession.h"
#include "online/Server.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "util/BinStream.h"

inline std::string SessionConsoleConfig(int backendPort) {
  return "(net (messenger (udp_port 0) (signature 77))"
         " (emulator (bandwidth -1 -1) (jitter 0 0) (latency 0 0) (dropprob 0 0))"
         " (session (join_wait_time 5000) (game_start_delay 1000) (connection_timeout 2000)"
         " (max_connection_silence 250))"
         " (server (address \"127.0.0.1\") (port " +
         std::to_string(backendPort) +
         ") (login_timeout 5000) (access_key \"\") (guest_password \"\"))"
         " (session_mgr (searching_interval 500)) (remote_commands))"
         " (story (default_difficulty 0))";
}

// The mode both consoles play, by its matchmaking number.
inline constexpr int kSessionTestMode = 3;

// An online band of up to four, whose host takes anyone.
class OnlineGameData : public NetGameData {
 public:
  int GetNumPlayersAllowed() const override { return 4; }
};

// One value in charge of the host; what arrived is kept.
class TestSync : public Synchronizable {
 public:
  TestSync() : Synchronizable("testsync") {}
  void SyncSave(BinStream& s, unsigned int) const override { s << int32_t(mValue); }
  void SyncLoad(BinStream& s, unsigned int) override {
    int32_t v = 0;
    s >> v;
    if (!s.Fail()) mValue = v;
  }
  bool HasSyncPermission() const override { return TheNetSession && TheNetSession->IsHost(); }
  void OnSynchronized(unsigned int) override { mReceived++; }
  int mValue = 0;
  int mReceived = 0;
};

// What was exported to it: "name int...", with the session clock of the poll it came in (at) and
// of the poll before (prev), and whether the session knew a start time before this poll (known).
class SessionEvents : public Cvn::Object {
 public:
  struct Event {
    std::string text;
    uint64_t at, prev;
    bool known;
  };
  DataNode Handle(DataArray* msg, bool) override {
    std::string text = Cvn::MsgSelector(msg).Str();
    for (int i = 2; i < msg->Size(); i++) {
      if (msg->Type(i) == kDataInt) text += " " + std::to_string(msg->Int(i));
    }
    mEvents.push_back(Event{text, Now(), mPrevPoll, mKnownBefore});
    if (mEcho) {
      std::printf("event %s at=%llu prev=%llu known=%d\n", text.c_str(), (unsigned long long)Now(),
                  (unsigned long long)mPrevPoll, mKnownBefore ? 1 : 0);
    }
    std::fflush(stdout);
    return DataNode(1);
  }
  static uint64_t Now() { return TheNet.GetSession() ? TheNet.GetSession()->SessionTime() : 0; }
  // One frame of the network root, the clock noted first.
  void Poll() {
    mPrevPoll = mThisPoll;
    mThisPoll = Now();
    mKnownBefore = TheNet.GetSession() && TheNet.GetSession()->GetStartTime() != 0;
    TheNet.Poll();
  }
  const Event* Find(const std::string& text) const {
    for (const Event& e : mEvents) {
      if (e.text == text) return &e;
    }
    return nullptr;
  }
  // Polls until the event was exported, within a bound of real time.
  const Event* Await(const std::string& text, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Find(text) && std::chrono::steady_clock::now() < end) {
      Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Find(text);
  }
  std::vector<Event> mEvents;
  bool mEcho = false;

 private:
  uint64_t mPrevPoll = 0, mThisPoll = 0;
  bool mKnownBefore = false;
};

// Logs in under the name; the events hear the server's status.
inline bool SessionConsoleLogIn(const char* name, SessionEvents& events) {
  ThePlatformMgr.SetUsername(name);
  ThePlatformMgr.SetConnected(false);
  TheServer->AddSink(&events);
  TheServer->Handle(Message(Symbol("login")), true);
  bool in = events.Await("server_status_changed 1") != nullptr;
  TheServer->RemoveSink(&events);
  return in && TheServer->IsConnected();
}
