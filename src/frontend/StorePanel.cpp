// StorePanel: the shop's connection for the life of the panel.
#include "frontend/StorePanel.h"

#include "platform/WiiCommerceMgr.h"

StorePanel::~StorePanel() { Unload(); }

bool StorePanel::IsLoaded() {
  if (!mOpening && !mOpen) {
    mOpening = true;
    mResult = -1;
    if (!TheWiiCommerceMgr.InitCommerce(this)) mResult = 0;
    mOpen = true;
  }
  return mResult != -1;
}

void StorePanel::Unload() {
  if (!mOpen) return;
  TheWiiCommerceMgr.DestroyCommerce();
  mOpen = mOpening = false;
}

DataNode StorePanel::OnOpComplete(DataArray* msg) {
  mResult = msg->Int(2);
  return DataNode(0);
}

BEGIN_HANDLERS(StorePanel)
  HANDLE(platform_mgr_op_complete, OnOpComplete)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StorePanel)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
