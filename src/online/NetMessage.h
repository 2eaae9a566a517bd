// NetMessage, NetMessageFactory and NetMessenger, least forms: what one console tells another is
// a message that writes itself to a stream, reads itself back and acts on the receiving console.
// A message's one-byte code is its class's place in the factory's registration order, so every
// console must register the same classes in the same order at start-up. Until consoles can
// reach one another nothing is sent; a received message is built, read and dispatched by the
// messenger, which names its sender (the station of the connection it came by, never a field of
// its payload) for the dispatch to check.
#pragma once

#include <vector>

#include "util/String.h"

class BinStream;
class TextStream;

class NetMessage {
 public:
  virtual ~NetMessage() {}
  virtual void Save(BinStream& s) const = 0;
  // A peer's bytes: a short or damaged body leaves the stream failed, which the messenger checks
  // before it dispatches.
  virtual void Load(BinStream& s) = 0;
  virtual void Dispatch() = 0;
  virtual bool VoiceData() const { return false; }
  virtual void Print(TextStream& s) const;
  // The factory's code of the class's name; 0 for a class never registered.
  virtual unsigned char ByteCode() const = 0;
  virtual const char* Name() const = 0;
};

class NetMessageFactory {
 public:
  typedef NetMessage* Creator();

  // Appends the class: its code is the number registered before it.
  void RegisterNetMessage(const String& name, Creator* creator);
  // The code of the first class of that name; 0 when none is.
  unsigned char GetNetMessageByteCode(const String& name) const;
  // A new empty message of the code's class; null for a code nobody registered.
  NetMessage* CreateNetMessage(unsigned char code) const;
  int NumMessages() const { return int(mEntries.size()); }
  const String& Name(int code) const { return mEntries[size_t(code)].name; }

 private:
  struct Entry {
    String name;
    Creator* creator;
  };
  std::vector<Entry> mEntries;
};

extern NetMessageFactory TheNetMessageFactory;

class NetMessenger {
 public:
  // Builds, reads and dispatches one received message of the station: a code nobody registered,
  // or a body that does not read whole, is dropped with a notice.
  void DispatchMsg(unsigned int sender, unsigned char code, BinStream& body);
  // The station of the message being dispatched; -1 outside a dispatch.
  int GetLastSender() const { return mLastSender; }

 private:
  int mLastSender = -1;
};

extern NetMessenger TheNetMessenger;
