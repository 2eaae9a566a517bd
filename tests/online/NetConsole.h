// NetConsole: what the online tests and the benchmark's consoles share: the configuration of
// the network root, and a delegator of players' gameplay messages that keeps what arrives and
// answers what asks for an answer.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gameplay/GameplayNetMsgs.h"
#include "online/Net.h"
#include "online/NetMessenger.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Object.h"

// Every key the network root reads; the commands other consoles may run are the tests' own.
inline constexpr const char* kNetTestConfig =
    "(net (messenger (udp_port 0) (signature 77))"
    " (emulator (bandwidth -1 -1) (jitter 0 0) (latency 0 0) (dropprob 0 0))"
    " (session (join_wait_time 5000) (game_start_delay 500) (connection_timeout 3000) (max_connection_silence 500))"
    " (session_mgr (searching_interval 5000))"
    " (remote_commands net_note net_test_flush net_echo))"
    " (story (default_difficulty 0))";

// Opcodes of the tests' gameplay messages: the first two ask for the message back (reliable,
// unreliable), the next two are the answers, the last asks the other console to leave.
enum NetTestOp { kAskReliable = 1, kAskUnreliable = 2, kAnswerReliable = 3, kAnswerUnreliable = 4, kBye = 9 };

struct NetTestSeen {
  int opcode;
  int args[3];
  unsigned sender;
};

// The object "net_gameplay_delegator": keeps (incoming_msg opcode user a b c) with the station
// it came from, and answers the asking opcodes to that station with the same arguments.
class NetTestDelegator : public Cvn::Object {
 public:
  NetTestDelegator() { SetName("net_gameplay_delegator", ObjectDir::sMainDir); }
  ~NetTestDelegator() override { SetName(nullptr, nullptr); }
  DataNode Handle(DataArray* msg, bool) override {
    NetTestSeen seen{msg->Int(2), {msg->Int(4), msg->Int(5), msg->Int(6)}, TheNetMessenger.GetLastSender()};
    mSeen.push_back(seen);
    if (seen.opcode == kAskReliable || seen.opcode == kAskUnreliable) {
      bool reliable = seen.opcode == kAskReliable;
      PlayerGameplayMsg answer(nullptr, reliable ? kAnswerReliable : kAnswerUnreliable, seen.args[0], seen.args[1],
                               seen.args[2]);
      TheNetMessenger.DeliverMsg(seen.sender, answer, reliable ? kReliablePacket : kUnreliablePacket);
    }
    if (seen.opcode == kBye) mBye = true;
    return DataNode(0);
  }
  std::vector<NetTestSeen> mSeen;
  bool mBye = false;
};

// Polls as the frames would until done says so, within a generous bound of real time.
template <class Done>
bool NetPollUntil(Done done, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    TheNet.Poll();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
