// Synchronizable: an object whose state the console holding its sync permission sends to the
// other consoles of the session, published under a tag that is the same on every console. The
// owner marks what changed with SetSyncDirty; once a frame the sync store (SyncStore.h) sends the
// marked parts to everyone and the whole of the rest to users that just joined; a form received
// from another console reaches the object through ReceiveSync.
#pragma once

#include <vector>

#include "util/CvGuid.h"
#include "util/String.h"

class BinStream;

class Synchronizable {
 public:
  // An empty tag leaves the object unpublished; any other publishes it at once.
  explicit Synchronizable(const char* tag);
  virtual ~Synchronizable();
  Synchronizable(const Synchronizable&) = delete;
  Synchronizable& operator=(const Synchronizable&) = delete;

  virtual void SyncSave(BinStream& s, unsigned int bits) const = 0;
  // A form from another console: peer input, to be checked before anything is taken.
  virtual void SyncLoad(BinStream& s, unsigned int bits) = 0;
  // This console is in charge of the object and may send its state.
  virtual bool HasSyncPermission() const = 0;
  // On the sending console, once the parts went out to every console.
  virtual void OnSynchronizing(unsigned int bits) {}
  // On a receiving console, after SyncLoad.
  virtual void OnSynchronized(unsigned int bits) {}

  // The object must not be published already.
  void Publish(const char* tag);
  void Unpublish();
  // ORs the bits into the dirty mask, when this console has sync permission.
  void SetSyncDirty(unsigned int bits);
  // The user is sent the whole state at the next frame (duplicates are kept).
  void AddDirtyUser(const UserGuid& guid);
  // The frame's step: the users that joined get what is not about to go to everyone, then the
  // marked parts go to every other console; the mask is cleared either way.
  void SynchronizeIfDirty();

  const char* GetUniqueTag() const { return mTag.c_str(); }
  unsigned int GetSyncDirty() const { return mDirty; }
  void ClearSyncDirty() { mDirty = 0; }
  size_t NumDirtyUsers() const { return mDirtyUsers.size(); }

  // The store's delivery of a form sent by the console of that station: SyncLoad (which may ask
  // SyncSender who sent it), then OnSynchronized.
  void ReceiveSync(BinStream& s, unsigned int bits, int station);
  // The station whose form is being read; -1 outside ReceiveSync.
  int SyncSender() const { return mSender; }

  // The published objects, in publication order (the sync store's list); the first of a tag,
  // or null.
  static const std::vector<Synchronizable*>& All();
  static Synchronizable* Find(const char* tag);

 private:
  friend class SyncStore;
  unsigned int mDirty = 0;
  std::vector<UserGuid> mDirtyUsers;
  String mTag;
  int mSender = -1;
};
