// StoreSort: its messages come with the store.
#include "frontend/store/StoreSort.h"

#include "script/PropSync.h"

BEGIN_HANDLERS(StoreSort)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoreSort)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
