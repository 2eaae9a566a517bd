// SyncStore: the published objects, the frame's sends and the three messages.
#include "gameplay/SyncStore.h"

#include <cstdio>

#include "gameplay/NetSession.h"
#include "gameplay/Synchronizable.h"
#include "platform/Debug.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "util/BinStream.h"
#include "util/MemStream.h"
#include "util/TextStream.h"

// Keeps the state of published objects the same on the consoles of a session. The store has no
// list of its own: it works on the one Synchronizable keeps, and TheSyncStore is how two of the
// messages reach it. Poll sends what is marked; an arriving SyncObjMsg finds its object by tag and
// hands it the bytes through ReceiveSync. SyncUserMsg and SyncAllMsg send nothing themselves: they
// only mark objects, and the data leaves at the next Poll.
SyncStore* TheSyncStore = nullptr;

namespace {

User* FindUser(const UserGuid& guid) { return TheUserMgr ? TheUserMgr->GetUser(guid, false) : nullptr; }

}  // namespace

// ---- SyncStore ----------------------------------------------------------------------------------

SyncStore::SyncStore() {
  TheSyncStore = this;
  // The first message stands for all three: they are registered together here and the destructor
  // takes none back, so a second store skips the block.
  if (!TheNetMessageFactory.IsRegistered(SyncObjMsg::StaticByteCode())) {
    SyncObjMsg::Register();
    SyncUserMsg::Register();
    SyncAllMsg::Register();
  }
}

SyncStore::~SyncStore() {
  // A newer store may have taken the global over; destroying the older one must not clear it.
  if (TheSyncStore == this) TheSyncStore = nullptr;
}

void SyncStore::Poll() {
  const std::vector<Synchronizable*>& all = Synchronizable::All();
  // Walked by index with the size read anew, since OnSynchronizing may publish another object, and
  // the growing vector would invalidate iterators.
  for (size_t i = 0; i < all.size(); i++) all[i]->SynchronizeIfDirty();
}

void SyncStore::AddSyncObj(Synchronizable* obj, const String& tag) {
  if (obj) obj->Publish(tag.c_str());
}

void SyncStore::RemoveSyncObj(const String& tag) {
  Synchronizable* obj = Synchronizable::Find(tag.c_str());
  if (!obj) {
    TheDebug.Notify(kNoticeNet, "Cannot find obj %s to remove from sync obj store", tag.c_str());
    return;
  }
  obj->Unpublish();
}

Synchronizable* SyncStore::GetSyncObj(const String& tag) const {
  Synchronizable* obj = Synchronizable::Find(tag.c_str());
  if (!obj) TheDebug.Notify(kNoticeNet, "Sync Obj %s is not in our store", tag.c_str());
  return obj;
}

void SyncStore::SyncUser(const User* user) {
  // SyncUserMsg::Dispatch passes null when its guid names no user here.
  if (!user) return;
  for (Synchronizable* s : Synchronizable::All()) {
    // The guid is kept, not the pointer: the user may be gone by the next Poll, which looks it up
    // again.
    if (s->HasSyncPermission()) s->AddDirtyUser(user->GetUserGuid());
  }
}

void SyncStore::SyncAllUsers() {
  for (Synchronizable* s : Synchronizable::All()) {
    // With every bit set ~mDirty is 0, so users waiting in the dirty list get no separate copy on
    // top of the one for everyone.
    if (s->HasSyncPermission()) s->SetSyncDirty(0xFFFFFFFFu);
  }
}

// ---- The messages -------------------------------------------------------------------------------

SyncObjMsg::SyncObjMsg(const String& tag, unsigned int mask, const Synchronizable* obj) : mTag(tag), mMask(mask) {
  MemStream s(false);
  // A null object leaves the data empty; Save then writes a length of 0 and no bytes.
  if (obj) obj->SyncSave(s, mask);
  mData.assign(s.Buffer(), s.Buffer() + s.BufferSize());
}

void SyncObjMsg::Save(BinStream& s) const {
  s << mTag << uint32_t(mMask) << uint32_t(mData.size());
  if (!mData.empty()) s.Write(mData.data(), int(mData.size()));
}

void SyncObjMsg::Load(BinStream& s) {
  if (!ReadNetString(s, mTag, SyncStore::kMaxTagBytes) && !s.Fail()) return Refuse("its tag is too long");
  uint32_t mask = 0;
  // Read through a uint32_t because Save writes the mask as one, whatever the width of unsigned
  // int.
  s >> mask;
  mMask = mask;
  if (!ReadNetBytes(s, mData, SyncStore::kMaxDataBytes) && !s.Fail()) Refuse("its object form is too long");
}

void SyncObjMsg::Dispatch() {
  Synchronizable* obj = Synchronizable::Find(mTag.c_str());
  if (!obj) return;
  if (obj->HasSyncPermission()) {
    TheDebug.Notify(kNoticeNet, "Obj %s has sync permission on multiple machines!", mTag.c_str());
  }
  MemStream s(false);
  if (!mData.empty()) s.Write(mData.data(), int(mData.size()));
  // Writing leaves the position at the end; without the seek SyncLoad would start past the last
  // byte.
  s.Seek(0, BinStream::kSeekBegin);
  obj->ReceiveSync(s, mMask, Sender());
}

void SyncObjMsg::Print(TextStream& s) const {
  char text[128];
  std::snprintf(text, sizeof(text), "SyncObj tag = %s, dirtyMask = %x\n", mTag.c_str(), mMask);
  s << text;
}

SyncUserMsg::SyncUserMsg(const User* user) {
  if (user) mGuid = user->GetUserGuid();
}

void SyncUserMsg::Save(BinStream& s) const { s << mGuid; }

void SyncUserMsg::Load(BinStream& s) { s >> mGuid; }

void SyncUserMsg::Dispatch() {
  if (TheSyncStore) TheSyncStore->SyncUser(FindUser(mGuid));
}

void SyncAllMsg::Dispatch() {
  if (TheSyncStore) TheSyncStore->SyncAllUsers();
}
