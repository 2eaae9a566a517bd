// UserDataMapImpl: linear search over a small fixed table.
#include "util/UserDataMap.h"

#include <cstddef>

// Holds user data in a table searched from the front, where a null guid marks an empty entry. Set
// never grows the table, so SetSize has to come first.
void UserDataMapImpl::SetSize(int n) { mData.assign(std::size_t(n > 0 ? n : 0), InternalData()); }

void UserDataMapImpl::Set(const UserGuid& g, void* data) {
  InternalData* empty = nullptr;
  for (InternalData& d : mData) {
    if (d.guid == g) {
      d.data = data;
      return;
    }
    // Only remembered for now: g may sit in a later entry, and filling this one at once would
    // store it twice.
    if (!empty && d.guid.IsNull()) empty = &d;
  }
  if (empty) {
    empty->guid = g;
    empty->data = data;
  }
}

void* UserDataMapImpl::Get(const UserGuid& g) const {
  for (const InternalData& d : mData) {
    if (d.guid == g) return d.data;
  }
  return nullptr;
}

const UserGuid& UserDataMapImpl::GetUserGuid(const void* data) const {
  for (const InternalData& d : mData) {
    if (d.data == data) return d.guid;
  }
  return gNullUserGuid;
}

void UserDataMapImpl::ClearMap() {
  for (InternalData& d : mData) d = InternalData();
}

// The swap gives up the storage, which clear() may keep.
void UserDataMapImpl::Destroy() { std::vector<InternalData>().swap(mData); }
