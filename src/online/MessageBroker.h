// MessageBroker: the one duplicated object of a kit session that game messages ride on. A
// console sends a message by calling the broker's one remote method, "ProcessMessage", on the
// station of another console; the call runs there on the network thread, where the broker checks
// the ordering stamp of unreliable messages and queues the message; the main thread drains the
// queue once a frame and hands each message to the messenger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/netkit/NetKit.h"

class MessageBroker : public netkit::DuplicatedObject {
 public:
  // The class of the broker as the kit knows it, and its one method.
  static netkit::DOClass& Class();
  static uint16_t ProcessMessageID();

  MessageBroker();
  ~MessageBroker() override;

  // Registers the script function set_bandwidth_logging.
  static void Init();
  // A one-way call of ProcessMessage on the broker of that station: reliable ones carry stamp 0,
  // unreliable ones the next send stamp.
  static void Send(netkit::Kit& kit, uint32_t station, const char* buffer, int length, bool reliable, bool voice);
  // The method's body, on the network thread. The sender is the station the call came from
  // (the kit's connection), never a value the caller wrote. Stamped (unreliable) messages older
  // than the sender's newest are dropped; an empty buffer is dropped.
  void ProcessMessage(uint32_t sender, const uint8_t* buffer, size_t length, uint32_t stamp);
  // Main thread: every queued message, in arrival order, to NetMessenger::DispatchMsg.
  static void DispatchReceivedMessages();
  // Drops every further message of the station (those queued included); nothing without a broker.
  static void FlushClient(int station);
  // Nothing more is dispatched until the next broker.
  static void FlushMessages();

  static MessageBroker* Current();
  // The queued messages (tests).
  static size_t QueuedMessages();

  // The stamp rule: a stamp older than the last by less than this is stale.
  static constexpr uint32_t kStaleWindow = 5000000;

 private:
  bool Flushed(uint32_t station) const;

  std::vector<std::pair<uint32_t, uint32_t>> mClientStamps;  // network thread only
  std::vector<int> mFlushedClients;                           // main thread only
};

// The kit's well-known handle of the broker (its class id), set by the game's declarations.
extern uint32_t gMessageBroker;

// The factory of the session's well-known objects: the broker.
void CreateMessageBroker(netkit::Kit& kit);

// The game's class declarations, registered with the kit once.
class CorvaneGameDDLDeclarations : public netkit::DDLDeclarations {
 public:
  void Init() override;
};

extern CorvaneGameDDLDeclarations TheGameDeclarations;
