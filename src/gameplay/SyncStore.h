// SyncStore: the published synchronised objects of this console and the three messages that
// carry their state between the consoles of a session:
//   SyncObjMsg (code 0): one object's parts: its tag (int32 length and bytes), the mask (u32),
//     the length of the data (u32) and exactly what SyncSave wrote under that mask;
//   SyncUserMsg (code 1): a user's guid: every object this console is in charge of goes whole to
//     that user at the next frame;
//   SyncAllMsg (code 2): no fields: every such object goes whole to everyone at the next frame.
// The store does not own the objects; its list is the published objects of Synchronizable, in
// publication order. Main thread only: what arrived is dispatched at the start of the network
// root's poll, before the store's poll in the same frame.
#pragma once

#include <vector>

#include "gameplay/NetMessage.h"
#include "util/CvGuid.h"
#include "util/String.h"

class Synchronizable;
class User;

class SyncStore {
 public:
  // The longest tag and object form taken from another console.
  static constexpr uint32_t kMaxTagBytes = 64;
  static constexpr uint32_t kMaxDataBytes = 32 * 1024;

  // Sets TheSyncStore and registers the three messages (codes 0, 1 and 2).
  SyncStore();
  ~SyncStore();
  SyncStore(const SyncStore&) = delete;
  SyncStore& operator=(const SyncStore&) = delete;

  // SynchronizeIfDirty on every published object in order, including those published meanwhile.
  void Poll();
  // Appends the object under the tag; does not check for a duplicate tag.
  void AddSyncObj(Synchronizable* obj, const String& tag);
  // The first object of the tag leaves the list; a missing tag is only reported.
  void RemoveSyncObj(const String& tag);
  // The first object of the tag, or null (reported).
  Synchronizable* GetSyncObj(const String& tag) const;
  // The user joins the dirty users of every object this console is in charge of.
  void SyncUser(const User* user);
  // Every object this console is in charge of is marked wholly dirty.
  void SyncAllUsers();
};

extern SyncStore* TheSyncStore;

class SyncObjMsg : public NetMessage {
  NET_MESSAGE(SyncObjMsg)
  SyncObjMsg() {}
  // The object's SyncSave under the mask, written at once.
  SyncObjMsg(const String& tag, unsigned int mask, const Synchronizable* obj);
  void Save(BinStream& s) const override;
  // A tag or a form past its bound, or a length past the bytes that came, refuses the message.
  void Load(BinStream& s) override;
  // Loads the form into this console's object of the tag; an unknown tag is ignored.
  void Dispatch() override;
  void Print(TextStream& s) const override;

  const String& GetTag() const { return mTag; }
  unsigned int GetMask() const { return mMask; }
  const std::vector<char>& GetData() const { return mData; }

 private:
  String mTag;
  unsigned int mMask = 0;
  std::vector<char> mData;
};

class SyncUserMsg : public NetMessage {
  NET_MESSAGE(SyncUserMsg)
  SyncUserMsg() {}
  explicit SyncUserMsg(const User* user);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  UserGuid mGuid;
};

class SyncAllMsg : public NetMessage {
  NET_MESSAGE(SyncAllMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  void Dispatch() override;
};
