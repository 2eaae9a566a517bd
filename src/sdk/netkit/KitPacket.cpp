// KitPacket: reading and writing the kit's packets.
#include "sdk/netkit/KitPacket.h"

#include <algorithm>
#include <cstring>

namespace netkit {

// Compares n with what is left rather than adding it to mPos, so a huge n cannot wrap past the
// check. mPos never exceeds mLength, so the subtraction cannot underflow. A refused read moves
// nothing.
bool KitReader::Take(size_t n, const uint8_t*& at) {
  if (n > mLength - mPos) return false;
  at = mData + mPos;
  mPos += n;
  return true;
}

bool KitReader::U8(uint8_t& v) {
  const uint8_t* p;
  if (!Take(1, p)) return false;
  v = p[0];
  return true;
}

bool KitReader::U16(uint16_t& v) {
  const uint8_t* p;
  if (!Take(2, p)) return false;
  v = uint16_t(p[0] | p[1] << 8);
  return true;
}

bool KitReader::U32(uint32_t& v) {
  const uint8_t* p;
  if (!Take(4, p)) return false;
  // Each byte is widened first: a plain p[3] << 24 would shift an int into its sign bit.
  v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return true;
}

// The low half comes first. With 4 to 7 bytes left it is consumed before the high half fails, so v
// stays unset but the position has moved.
bool KitReader::U64(uint64_t& v) {
  uint32_t lo, hi;
  if (!U32(lo) || !U32(hi)) return false;
  v = uint64_t(hi) << 32 | lo;
  return true;
}

bool KitReader::Bytes(const uint8_t*& bytes, size_t& length, size_t max) {
  uint32_t n;
  if (!U32(n) || n > max) return false;
  if (!Take(n, bytes)) return false;
  length = n;
  return true;
}

bool KitReader::Bool(bool& v) {
  uint8_t b;
  if (!U8(b)) return false;
  v = b != 0;
  return true;
}

bool KitReader::String(std::string& v, size_t max) {
  uint16_t n;
  if (!U16(n)) return false;
  // Cleared once the length is read, so a string refused below leaves v empty rather than holding
  // its old text.
  v.clear();
  if (n == 0) return true;
  const uint8_t* at;
  // n is at least 1 here, so n - 1, the text without its closing zero, cannot wrap. "abc" arrives
  // as 04 00 61 62 63 00: n is 4 and three characters are kept.
  if (size_t(n) - 1 > max || !Take(n, at) || at[n - 1] != 0) return false;
  if (std::memchr(at, 0, n - 1)) return false;
  v.assign(reinterpret_cast<const char*>(at), n - 1);
  return true;
}

// A count over max is still stored in n, so n may be used only after true.
bool KitReader::Count(uint32_t& n, uint32_t max) { return U32(n) && n <= max; }

void KitWriter::String(const std::string& v) {
  // At 0xFFFE characters the stored length is 0xFFFF, the most a u16 holds; one more would wrap to
  // 0, which reads back as the absent string.
  size_t n = std::min<size_t>(v.size(), 0xFFFE);
  U16(uint16_t(n + 1));
  Raw(reinterpret_cast<const uint8_t*>(v.data()), n);
  U8(0);
}

void KitWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

void KitWriter::U32(uint32_t v) {
  U16(uint16_t(v));
  U16(uint16_t(v >> 16));
}

void KitWriter::U64(uint64_t v) {
  U32(uint32_t(v));
  U32(uint32_t(v >> 32));
}

void KitWriter::Bytes(const uint8_t* bytes, size_t length) {
  U32(uint32_t(length));
  Raw(bytes, length);
}

namespace {

bool ReadStations(KitReader& r, KitPacket& out, int max) {
  uint8_t count;
  // The count is checked before the resize, so a packet cannot make the list grow past max.
  if (!r.U8(count) || count > max) return false;
  out.stations.resize(count);
  for (StationAddress& s : out.stations) {
    if (!r.U32(s.id) || !r.U32(s.host) || !r.U16(s.port)) return false;
  }
  return true;
}

}  // namespace

bool ReadKitPacket(const uint8_t* data, size_t length, KitPacket& out, const char*& why) {
  KitReader r(data, length);
  uint8_t kind;
  // Clears fields left from an earlier packet, as each kind fills only its own.
  out = KitPacket();
  why = "it is cut short";
  if (!r.U8(kind)) return false;
  out.kind = KitPacketKind(kind);
  bool ok = false;
  switch (kind) {
    case kPacketHello:
    case kPacketLeave:
      ok = true;
      break;
    case kPacketWelcome:
      ok = r.U32(out.id) && r.U32(out.master) && r.U64(out.t1) && ReadStations(r, out, kMaxStations);
      break;
    case kPacketPeerHello:
    case kPacketPeerAck:
      ok = r.U32(out.id);
      break;
    case kPacketNewStation:
      ok = ReadStations(r, out, 1) && out.stations.size() == 1;
      break;
    case kPacketClockReq:
      ok = r.U64(out.t0);
      break;
    case kPacketClockReply:
      ok = r.U64(out.t0) && r.U64(out.t1);
      break;
    case kPacketCall:
      ok = r.U32(out.classId) && r.U16(out.methodId);
      if (ok) {
        // The arguments carry no length of their own: they are whatever follows the header. They
        // are not copied, so data must outlive out. Returning here skips the leftover check below.
        out.args = r.Here();
        out.argsLength = r.Left();
        return true;
      }
      break;
    default:
      why = "its kind is unknown";
      return false;
  }
  if (ok && r.Left() != 0) {
    why = "it runs on past its fields";
    return false;
  }
  return ok;
}

// Field order in each case must match ReadKitPacket, since nothing in the bytes labels a field.
std::vector<uint8_t> WriteKitPacket(const KitPacket& p) {
  KitWriter w;
  w.U8(p.kind);
  auto stations = [&] {
    w.U8(uint8_t(p.stations.size()));
    for (const StationAddress& s : p.stations) {
      w.U32(s.id);
      w.U32(s.host);
      w.U16(s.port);
    }
  };
  switch (p.kind) {
    case kPacketHello:
    case kPacketLeave:
      break;
    case kPacketWelcome:
      w.U32(p.id);
      w.U32(p.master);
      w.U64(p.t1);
      stations();
      break;
    case kPacketPeerHello:
    case kPacketPeerAck:
      w.U32(p.id);
      break;
    case kPacketNewStation:
      stations();
      break;
    case kPacketClockReq:
      w.U64(p.t0);
      break;
    case kPacketClockReply:
      w.U64(p.t0);
      w.U64(p.t1);
      break;
    case kPacketCall:
      w.U32(p.classId);
      w.U16(p.methodId);
      if (p.argsLength) w.Raw(p.args, p.argsLength);
      break;
  }
  // Out() gives a reference, so without the move the whole buffer would be copied.
  return std::move(w.Out());
}

}  // namespace netkit
