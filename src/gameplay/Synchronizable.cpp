// Synchronizable: the dirty mask, the delivery of received forms and the objects by tag.
#include "gameplay/Synchronizable.h"

#include <algorithm>
#include <cstring>

namespace {
std::vector<Synchronizable*>& Registry() {
  static std::vector<Synchronizable*> sAll;
  return sAll;
}
}  // namespace

Synchronizable::Synchronizable(const char* tag) : mTag(tag) { Registry().push_back(this); }

Synchronizable::~Synchronizable() {
  std::vector<Synchronizable*>& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Synchronizable::SetSyncDirty(unsigned int bits) {
  if (HasSyncPermission()) mDirty |= bits;
}

void Synchronizable::ReceiveSync(BinStream& s, unsigned int bits, int station) {
  int outer = mSender;
  mSender = station;
  OnSynchronizing(bits);
  SyncLoad(s, bits);
  OnSynchronized(bits);
  mSender = outer;
}

const std::vector<Synchronizable*>& Synchronizable::All() { return Registry(); }

Synchronizable* Synchronizable::Find(const char* tag) {
  for (Synchronizable* s : Registry()) {
    if (std::strcmp(s->mTag, tag) == 0) return s;
  }
  return nullptr;
}
