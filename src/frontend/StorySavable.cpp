// StorySavable: the dirty flag and its script message.
#include "frontend/StorySavable.h"

void StorySavable::SetDirty(bool dirty, int mask) {
  if (mask & 1) mDirty = dirty;
}

void StorySavable::SaveLoadComplete(ProfileSaveState state) {
  if (state == 1) mDirty = false;
}

DataNode StorySavable::OnSetDirty(DataArray* msg) {
  SetDirty(msg->Int(2) != 0, msg->Int(3));
  return DataNode(0);
}

// The record's own Handle decides what else is answered; the object base is not asked here.
BEGIN_HANDLERS(StorySavable)
  HANDLE(set_dirty, OnSetDirty)
END_HANDLERS

BEGIN_PROPSYNCS(StorySavable)
END_PROPSYNCS
