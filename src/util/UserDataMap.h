// UserDataMapImpl: a fixed-capacity table from user identifiers to caller data.
#pragma once

#include <vector>

#include "util/CvGuid.h"

class UserDataMapImpl {
 public:
  struct InternalData {
    UserGuid guid;
    void* data = nullptr;
  };

  // Discards the table and makes n empty entries.
  void SetSize(int n);
  int Size() const { return int(mData.size()); }
  // Replaces g's data, or takes the first empty entry; a full table drops the call.
  void Set(const UserGuid& g, void* data);
  void* Get(const UserGuid& g) const;
  // The guid of the first entry holding data; gNullUserGuid when none.
  const UserGuid& GetUserGuid(const void* data) const;
  // Every entry back to empty; the size stays.
  void ClearMap();
  void Destroy();

 private:
  std::vector<InternalData> mData;
};
