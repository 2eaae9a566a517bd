// NetMessage: a game message between the consoles of an online session: it writes its fields to
// a big-endian stream, reads them back on the receiving console and acts there. The messenger
// (src/online) frames it as one byte of code and then the bytes of Save; the code is the
// message class's place in the one ordered table of codes that every console shares,
// TheNetMessageFactory. Gameplay and the front end derive their messages from it and register
// them; the online layer sends and dispatches them.
#pragma once

#include <cstdint>
#include <vector>

#include "util/String.h"

class BinStream;
class TextStream;

// How a message is carried: 0 unreliable (it may be lost, and one older than the newest from its
// sender is dropped); any other value reliable and in order.
typedef int PacketType;
inline constexpr PacketType kUnreliablePacket = 0;
inline constexpr PacketType kReliablePacket = 1;

class NetMessage {
 public:
  virtual ~NetMessage() {}
  virtual void Save(BinStream& s) const = 0;
  // Reads what Save wrote. A count or length past its bound refuses the message (Refuse); a
  // stream that runs short fails, which refuses it too.
  virtual void Load(BinStream& s) = 0;
  // Acts on the receiving console; the message lives only for its dispatch.
  virtual void Dispatch() = 0;
  virtual bool VoiceData() const { return false; }
  virtual void Print(TextStream&) const {}
  virtual unsigned char ByteCode() const = 0;
  virtual const char* Name() const = 0;

  // Why Load refused the message, null when it did not.
  const char* Refused() const { return mRefused; }
  // The station of the console it came from, which the messenger sets before Dispatch, so that a
  // message is checked against the peer that sent it; -1 for one made here.
  int Sender() const { return mSender; }
  void SetSender(int station) { mSender = station; }

 protected:
  void Refuse(const char* why) {
    if (!mRefused) mRefused = why;
  }

 private:
  const char* mRefused = nullptr;
  int mSender = -1;
};

// A 32-bit length, then that many bytes, for at most max bytes; false when the length is over
// max or the stream ends first. Memory grows only as the bytes arrive.
bool ReadNetBytes(BinStream& s, std::vector<char>& out, uint32_t max);
// The same for a string's text (no terminator on the wire).
bool ReadNetString(BinStream& s, String& out, uint32_t max);

// The codes of the game's messages: the table of every message class of the protocol, in the
// order the start-up registers them, where a class's place is its code. The table is fixed, so
// a class that is not registered yet holds its place by name and no code ever shifts; a
// registration fills the place of its name, and a second registration of a name (or one outside
// the table) is appended after the table.
class NetMessageFactory {
 public:
  typedef NetMessage* (*Creator)();
  static constexpr int kNumCodes = 48;
  // The protocol's message classes, by code.
  static const char* const kCodeNames[kNumCodes];

  NetMessageFactory() = default;

  void RegisterNetMessage(const String& name, Creator creator);
  // The first entry of that name (case-sensitive); 0 for a name the table lacks.
  unsigned char GetNetMessageByteCode(const String& name) const;
  unsigned char GetNetMessageByteCode(const char* name) const;
  // A new message of the class at that code, owned by the caller; null for a code past the
  // entries or one whose class is not registered yet.
  NetMessage* CreateNetMessage(unsigned char code) const;
  // The entries: the table, then those appended.
  int NumEntries() const { return kNumCodes + int(mExtra.size()); }
  const char* EntryName(int code) const;
  bool IsRegistered(int code) const;
  // Empties every place again (tests).
  void Clear();

 private:
  struct Extra {
    String name;
    Creator creator;
  };
  Creator mCreators[kNumCodes] = {};
  std::vector<Extra> mExtra;
};

extern NetMessageFactory TheNetMessageFactory;

// Declares the pattern every message class follows: its creator, its registration under its
// class name, and its code from the factory.
#define NET_MESSAGE(cls)                                                                                  \
 public:                                                                                                  \
  static NetMessage* NewNetMessage() { return new cls; }                                                  \
  static void Register() { TheNetMessageFactory.RegisterNetMessage(#cls, &cls::NewNetMessage); }          \
  static unsigned char StaticByteCode() { return TheNetMessageFactory.GetNetMessageByteCode(#cls); }      \
  unsigned char ByteCode() const override { return StaticByteCode(); }                                    \
  const char* Name() const override { return #cls; }
