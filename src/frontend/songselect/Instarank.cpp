// Instarank: it answers only its own messages.
#include "frontend/songselect/Instarank.h"

#include "script/PropSync.h"

DataNode Instarank::Handle(DataArray* _msg, bool _warn) { return DataNode(kDataUnhandled, 0); }

BEGIN_PROPSYNCS(Instarank)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
