// StorePanel: the music store's panel, as far as the shop asks of it until the store is built:
// loading it opens the shop's connection, unloading closes it.
#pragma once

#include "script/Object.h"

class StorePanel : public virtual Cvn::Object {
  OBJ_CLASS(StorePanel)

 public:
  StorePanel() {}
  ~StorePanel() override;

  // The first call opens the connection; loaded once the shop has answered. A connection that
  // cannot start, or that fails, leaves the panel loaded without the shop.
  bool IsLoaded();
  void Unload();

  bool Connected() const { return mResult == 1; }
  // How the connection ended: -1 while it runs, else the shop's completion code.
  int ConnectResult() const { return mResult; }

 private:
  DataNode OnOpComplete(DataArray* msg);

  bool mOpening = false;
  bool mOpen = false;
  int mResult = -1;
};
