// KitPacket: the session kit's own packets between stations, inside the transport's packets.
// Little-endian throughout; one byte of kind, then the kind's fields. Reading bounds every count
// and length against the bytes that arrived before anything is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netkit {

enum KitPacketKind : uint8_t {
  kPacketHello = 1,       // joiner to master: asks for a station id
  kPacketWelcome = 2,     // master to joiner: its id, the master's, the session time, the stations
  kPacketPeerHello = 3,   // joiner to another station: the id the master gave it
  kPacketPeerAck = 4,     // that station's answer
  kPacketNewStation = 5,  // master to the stations: a joiner is coming, from this address
  kPacketLeave = 6,       // a station leaves the session
  kPacketClockReq = 7,    // a station asks the master for the session time
  kPacketClockReply = 8,
  kPacketCall = 9,        // a one-way remote call on a duplicated object
};

// A station as the master lists it: its id and where it listens (IPv4 in host order).
struct StationAddress {
  uint32_t id = 0;
  uint32_t host = 0;
  uint16_t port = 0;
};

// The most stations a session holds.
inline constexpr int kMaxStations = 16;
// The largest packet a station sends or takes in: a call with 64 KiB of arguments and its header.
// The transport refuses a longer one before it sets memory aside for it.
inline constexpr size_t kMaxPacketBytes = 64 * 1024 + 64;
// A call's header: its kind, class and method.
inline constexpr size_t kCallHeaderBytes = 7;

struct KitPacket {
  KitPacketKind kind = kPacketHello;
  uint32_t id = 0;      // Welcome: the joiner's; PeerHello, PeerAck, NewStation: the station's
  uint32_t master = 0;  // Welcome: the master's
  uint64_t t0 = 0;      // ClockReq, ClockReply: the asker's time (µs)
  uint64_t t1 = 0;      // Welcome, ClockReply: the session time (µs)
  std::vector<StationAddress> stations;  // Welcome: every station; NewStation: the joiner
  // Call: the object's class, the method, and the arguments, which point into the read bytes.
  uint32_t classId = 0;
  uint16_t methodId = 0;
  const uint8_t* args = nullptr;
  size_t argsLength = 0;
};

// False, with why set, for bytes that are not a whole packet of a known kind.
bool ReadKitPacket(const uint8_t* data, size_t length, KitPacket& out, const char*& why);
// The packet's bytes; a Call's arguments are copied after its header.
std::vector<uint8_t> WriteKitPacket(const KitPacket& packet);

// Little-endian reading and writing of the kit's values, bounded by the bytes given.
class KitReader {
 public:
  KitReader(const uint8_t* data, size_t length) : mData(data), mLength(length) {}
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool U64(uint64_t& v);
  bool Bool(bool& v);
  // The service protocols' string: a u16 length counting the closing zero byte, the bytes and
  // the zero; a length of 0 is the absent string (read as empty). At most max bytes before the
  // zero, and no zero inside.
  bool String(std::string& v, size_t max);
  // A u32 count of elements, at most max.
  bool Count(uint32_t& n, uint32_t max);
  // A u32 length (at most max), then the bytes, pointed to in place.
  bool Bytes(const uint8_t*& bytes, size_t& length, size_t max);
  size_t Left() const { return mLength - mPos; }
  const uint8_t* Here() const { return mData + mPos; }

 private:
  bool Take(size_t n, const uint8_t*& at);
  const uint8_t* mData;
  size_t mLength;
  size_t mPos = 0;
};

class KitWriter {
 public:
  void U8(uint8_t v) { mOut.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void Bool(bool v) { U8(v ? 1 : 0); }
  // The string as the service protocols carry it (see KitReader::String); texts longer than a
  // u16 length can count are cut.
  void String(const std::string& v);
  void NullString() { U16(0); }
  void Bytes(const uint8_t* bytes, size_t length);  // u32 length, then the bytes
  void Raw(const uint8_t* bytes, size_t length) { mOut.insert(mOut.end(), bytes, bytes + length); }
  std::vector<uint8_t>& Out() { return mOut; }
  const std::vector<uint8_t>& Data() const { return mOut; }

 private:
  std::vector<uint8_t> mOut;
};

}  // namespace netkit
