// WiiEnumeration: the store's walk over the shop's titles, as far as the shop asks of it until
// the store is built: for each title code of the store, which of its contents are bought.
#pragma once

#include <map>
#include <string>

#include "platform/WiiCommerceMgr.h"
#include "script/Object.h"

class WiiEnumeration : public virtual Cvn::Object {
  OBJ_CLASS(WiiEnumeration)

 public:
  WiiEnumeration() {}

  // Starts again from the first of the store's titles.
  void Start();
  // Asks the shop about one title at a time, each after the last one's answer; true once every
  // title has answered (or could not be asked).
  bool Poll();

  // Title code -> content number -> bought.
  const std::map<std::string, WiiCommerceMgr::ContentMap>& Contents() const { return mContents; }

 private:
  DataNode OnOpComplete(DataArray* msg);

  int mNext = 1;
  bool mWaiting = false;
  std::map<std::string, WiiCommerceMgr::ContentMap> mContents;
};
