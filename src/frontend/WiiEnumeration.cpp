// WiiEnumeration: one QueryOffers per title code, with the enumeration as the callback.
#include "frontend/WiiEnumeration.h"

#include "platform/System.h"

void WiiEnumeration::Start() {
  mNext = 1;
  mWaiting = false;
  mContents.clear();
}

bool WiiEnumeration::Poll() {
  if (mWaiting) return false;
  DataArray* titles = SystemConfig("store", "titles");
  while (titles && mNext < titles->Size()) {
    const char* code = titles->Str(mNext++);
    if (TheWiiCommerceMgr.QueryOffers(code, &mContents[code], this)) {
      mWaiting = true;
      return false;
    }
  }
  return true;
}

DataNode WiiEnumeration::OnOpComplete(DataArray*) {
  mWaiting = false;
  return DataNode(0);
}

BEGIN_HANDLERS(WiiEnumeration)
  HANDLE(platform_mgr_op_complete, OnOpComplete)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(WiiEnumeration)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
