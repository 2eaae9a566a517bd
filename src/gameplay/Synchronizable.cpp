// Synchronizable: publication, the dirty mask and users, and the frame's sends.
#include "gameplay/Synchronizable.h"

#include <algorithm>

#include "gameplay/NetSession.h"
#include "gameplay/SyncStore.h"
#include "platform/User.h"
#include "platform/UserMgr.h"

namespace {

// Never freed: objects of static duration unpublish themselves as the program ends.
std::vector<Synchronizable*>& PublishedObjects() {
  // Created at first use, so objects of static duration can publish themselves whatever order
  // their constructors run in.
  static auto* sPublished = new std::vector<Synchronizable*>;
  return *sPublished;
}

}  // namespace

Synchronizable::Synchronizable(const char* tag) {
  if (tag && *tag) Publish(tag);
}

Synchronizable::~Synchronizable() {
  // The tag doubles as the published flag: Unpublish empties it, so an empty tag means there is
  // nothing to take off the list.
  if (!mTag.empty()) Unpublish();
}

void Synchronizable::Publish(const char* tag) {
  mTag = tag;
  PublishedObjects().push_back(this);
}

void Synchronizable::Unpublish() {
  std::vector<Synchronizable*>& all = PublishedObjects();
  auto it = std::find(all.begin(), all.end(), this);
  if (it != all.end()) all.erase(it);
  mTag = "";
}

void Synchronizable::SetSyncDirty(unsigned int bits) {
  if (HasSyncPermission()) mDirty |= bits;
}

void Synchronizable::AddDirtyUser(const UserGuid& guid) { mDirtyUsers.push_back(guid); }

void Synchronizable::SynchronizeIfDirty() {
  // A newcomer gets what is not about to go to everyone below.
  while (!mDirtyUsers.empty()) {
    UserGuid guid = mDirtyUsers.back();
    // Removed before the checks, so a user who has left is dropped, not tried again each frame.
    mDirtyUsers.pop_back();
    User* user = TheUserMgr ? TheUserMgr->GetUser(guid, false) : nullptr;
    // With mDirty 0x5 the newcomer gets mask 0xFFFFFFFA here and the remaining 0x5 with everyone
    // below. With every bit dirty nothing is left to send separately.
    if (HasSyncPermission() && user && TheNetSession && TheNetSession->HasUser(user) && ~mDirty != 0) {
      SyncObjMsg msg(mTag, ~mDirty, this);
      TheNetSession->SendMsg(user, msg, kReliablePacket);
    }
  }
  if (mDirty == 0) return;
  unsigned int bits = mDirty;
  if (HasSyncPermission()) {
    SyncObjMsg msg(mTag, bits, this);
    if (TheNetSession) TheNetSession->SendMsgToAll(msg, kReliablePacket);
    OnSynchronizing(bits);
  }
  // Cleared without permission too, so marks made while this console was in charge are not sent if
  // it takes charge again later.
  mDirty = 0;
}

void Synchronizable::ReceiveSync(BinStream& s, unsigned int bits, int station) {
  // The former sender is put back instead of -1, so a delivery made from inside SyncLoad or
  // OnSynchronized leaves the outer one's SyncSender right.
  int outer = mSender;
  mSender = station;
  SyncLoad(s, bits);
  OnSynchronized(bits);
  mSender = outer;
}

const std::vector<Synchronizable*>& Synchronizable::All() { return PublishedObjects(); }

Synchronizable* Synchronizable::Find(const char* tag) {
  for (Synchronizable* s : PublishedObjects()) {
    if (s->mTag == tag) return s;
  }
  return nullptr;
}
