// ServiceHost: the back end's links.
#include "sdk/netkit/ServiceHost.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include "sdk/netkit/KitPacket.h"
#include "sdk/netkit/NetKit.h"

namespace netkit {

namespace {
// The link number lives in the peer's data pointer.
uint32_t LinkOf(const ENetPeer* peer) { return uint32_t(reinterpret_cast<uintptr_t>(peer->data)); }
}  // namespace

ServiceHost::~ServiceHost() { Close(); }

bool ServiceHost::Open(const std::string& address, uint16_t port, size_t maxLinks) {
  Close();
  InitTransport();
  in_addr a;
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
  ENetAddress at;
  at.host = a.s_addr;
  at.port = port;
  mHost = enet_host_create(&at, maxLinks, 1, 0, 0);
  if (!mHost) return false;
  // A console may send no more than one call's worth at once, nor keep more waiting.
  mHost->maximumPacketSize = kMaxPacketBytes;
  mHost->maximumWaitingData = 8 * kMaxPacketBytes;
  mPort = mHost->address.port;
  return true;
}

void ServiceHost::Close() {
  if (mHost) enet_host_destroy(mHost);
  mHost = nullptr;
  mPort = 0;
}

int ServiceHost::GetSocket() const { return mHost ? int(mHost->socket) : -1; }

bool ServiceHost::Next(int ms, Event& out) {
  out = Event();
  if (!mHost) return false;
  ENetEvent e;
  int got = enet_host_service(mHost, &e, ms > 0 ? uint32_t(ms) : 0);
  if (got <= 0) return false;
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      e.peer->data = reinterpret_cast<void*>(uintptr_t(mNextLink++));
      // A console gone silent for ten seconds is gone.
      enet_peer_timeout(e.peer, 0, 10000, 10000);
      out.kind = Event::kLinkUp;
      out.link = LinkOf(e.peer);
      return true;
    case ENET_EVENT_TYPE_RECEIVE:
      out.kind = Event::kPacket;
      out.link = LinkOf(e.peer);
      out.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
      enet_packet_destroy(e.packet);
      return true;
    case ENET_EVENT_TYPE_DISCONNECT:
      out.kind = Event::kLinkDown;
      out.link = LinkOf(e.peer);
      e.peer->data = nullptr;
      return out.link != 0;
    default:
      return false;
  }
}

ENetPeer* ServiceHost::Find(uint32_t link) const {
  if (!mHost || link == 0) return nullptr;
  for (size_t i = 0; i < mHost->peerCount; i++) {
    ENetPeer* p = &mHost->peers[i];
    if (p->state == ENET_PEER_STATE_CONNECTED && LinkOf(p) == link) return p;
  }
  return nullptr;
}

bool ServiceHost::Send(uint32_t link, const uint8_t* data, size_t length) {
  ENetPeer* peer = Find(link);
  if (!peer || length > kMaxPacketBytes) return false;
  ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  if (enet_peer_send(peer, 0, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void ServiceHost::Flush() {
  if (mHost) enet_host_flush(mHost);
}

void ServiceHost::Drop(uint32_t link) {
  if (ENetPeer* peer = Find(link)) {
    // At once, with no event of its own: the owner forgets the link as it drops it.
    peer->data = nullptr;
    enet_peer_disconnect_now(peer, 0);
  }
}

size_t ServiceHost::Links() const {
  size_t n = 0;
  if (!mHost) return 0;
  for (size_t i = 0; i < mHost->peerCount; i++) n += mHost->peers[i].state == ENET_PEER_STATE_CONNECTED;
  return n;
}

}  // namespace netkit
