// Synchronizable: an object whose state the console holding its sync permission sends to the
// other consoles of the session. The owner marks what changed with SetSyncDirty; the session's
// sync store (online layer) finds the objects by their tags, writes the dirty ones with SyncSave
// and hands a received form to ReceiveSync, which SyncLoad reads.
#pragma once

#include <vector>

class BinStream;

class Synchronizable {
 public:
  explicit Synchronizable(const char* tag);
  virtual ~Synchronizable();
  Synchronizable(const Synchronizable&) = delete;
  Synchronizable& operator=(const Synchronizable&) = delete;

  virtual void SyncSave(BinStream& s, unsigned int bits) const = 0;
  // A form from another console: peer input, to be checked before anything is taken.
  virtual void SyncLoad(BinStream& s, unsigned int bits) = 0;
  // This console may send the object's state.
  virtual bool HasSyncPermission() const = 0;
  virtual void OnSynchronizing(unsigned int bits) {}
  virtual void OnSynchronized(unsigned int bits) {}

  // ORs the bits into the dirty mask, when this console has sync permission.
  void SetSyncDirty(unsigned int bits);
  unsigned int GetSyncDirty() const { return mDirty; }
  void ClearSyncDirty() { mDirty = 0; }
  const char* GetSyncTag() const { return mTag; }

  // The store's delivery of a form sent by the console of that station: OnSynchronizing,
  // SyncLoad (which may ask SyncSender who sent it), OnSynchronized.
  void ReceiveSync(BinStream& s, unsigned int bits, int station);
  // The station whose form is being read; -1 outside ReceiveSync.
  int SyncSender() const { return mSender; }

  // Every object alive, in construction order; the one of a tag, or null.
  static const std::vector<Synchronizable*>& All();
  static Synchronizable* Find(const char* tag);

 private:
  const char* mTag;
  unsigned int mDirty = 0;
  int mSender = -1;
};
