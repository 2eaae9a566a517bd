// WiiCommerceMgr: the shop manager, so far only its shop connection, whose opening starts the
// console's HTTP library and whose closing ends it; downloads need it open.
#pragma once

namespace Cvn {
class Object;
}

class WiiCommerceMgr {
 public:
  // Opens the shop connection; true when it is open.
  bool InitCommerce(Cvn::Object* callback);
  void DestroyCommerce();
  bool ShopConnectionOpen() const { return mOpen; }

 private:
  bool mOpen = false;
};

extern WiiCommerceMgr TheWiiCommerceMgr;
