// ServiceHost: the back end's side of the consoles' links, over ENet on UDP. It listens on one
// address, takes in at most so many links, and hands each event (a link up, a packet, a link
// gone) to its owner one at a time; links are named by numbers never reused in the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace netkit {

class ServiceHost {
 public:
  ServiceHost() {}
  ~ServiceHost();
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // Listens on the IPv4 address and port (0: one the system picks). False when it cannot.
  bool Open(const std::string& address, uint16_t port, size_t maxLinks);
  void Close();
  uint16_t GetPort() const { return mPort; }
  int GetSocket() const;

  struct Event {
    enum Kind { kNone, kLinkUp, kPacket, kLinkDown } kind = kNone;
    uint32_t link = 0;
    std::vector<uint8_t> data;
  };
  // Waits at most ms for the next event; false when there was none.
  bool Next(int ms, Event& out);
  bool Send(uint32_t link, const uint8_t* data, size_t length);
  // Sends what is queued without waiting for an event.
  void Flush();
  // Lets the link go at once (its console sees the link lost); no kLinkDown follows.
  void Drop(uint32_t link);
  size_t Links() const;

 private:
  _ENetPeer* Find(uint32_t link) const;
  _ENetHost* mHost = nullptr;
  uint16_t mPort = 0;
  uint32_t mNextLink = 1;
};

}  // namespace netkit
