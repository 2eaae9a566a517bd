// NetBytes: a network message as the bytes it writes, in hex for tables of cases, and bytes read
// back into a message, telling whether it took them whole.
#pragma once

#include <cstdint>
#include <string>

#include "gameplay/NetMessage.h"
#include "util/MemStream.h"

inline std::string HexBytes(const char* bytes, int n) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; i++) {
    out += kDigits[uint8_t(bytes[i]) >> 4];
    out += kDigits[uint8_t(bytes[i]) & 15];
  }
  return out;
}

// What the message writes, in hex.
inline std::string SavedHex(const NetMessage& msg) {
  MemStream s(false);
  msg.Save(s);
  return HexBytes(s.Buffer(), s.BufferSize());
}

// Loads the bytes into the message; whether it read them all without failing or refusing them.
inline bool LoadsWhole(NetMessage& msg, const std::string& bytes) {
  MemStream s(false);
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  msg.Load(s);
  return !s.Fail() && !msg.Refused() && s.Eof();
}
