// NetMessenger: the one sender and dispatcher of game messages. A message goes out as one byte
// of its code and the bytes of its Save, through the message broker of the kit session to the
// console of one station; what arrives is built from its code, loaded and dispatched on the main
// thread.
#pragma once

#include <cstdint>
#include <memory>

#include "gameplay/NetMessage.h"

class MemStream;
namespace netkit {
class Kit;
}

class NetMessenger {
 public:
  NetMessenger();
  ~NetMessenger();

  // Reads "net" "messenger" (udp_port, signature), opens this console's station of the kit with
  // them, gives the kit the broker as the session's well-known object and starts the broker.
  void Init();
  // Closes the station (a session it is in is left first).
  void Terminate();

  // To the console of that station; nothing when the station is not in the session. A message
  // whose class holds no place in the table of codes is not sent, with a notice.
  void DeliverMsg(const unsigned& station, const NetMessage& msg, PacketType type);
  // Builds, loads and dispatches one message that arrived from the station. One the factory
  // cannot make, or whose body does not load to its end, is refused with a notice.
  void DispatchMsg(const unsigned& sender, unsigned char code, MemStream& body);
  // Dispatches what arrived since the last poll and reports what the kit refused meanwhile.
  void Poll();
  void FlushMessages();
  void FlushClientMessages(unsigned station);

  // The station whose message is being dispatched.
  unsigned GetLastSender() const { return mLastSender; }
  uint16_t GetUdpPort() const { return mUdpPort; }
  uint32_t GetSignature() const { return mSignature; }
  // The signature this build's stations present: the configured one and the table of codes.
  uint32_t GetBuildSignature() const;
  // This console's station, null before Init.
  netkit::Kit* GetKit() const { return mKit.get(); }

 private:
  unsigned mLastSender = 0;
  uint16_t mUdpPort = 0;
  uint32_t mSignature = 0;
  std::unique_ptr<netkit::Kit> mKit;
};

extern NetMessenger TheNetMessenger;
