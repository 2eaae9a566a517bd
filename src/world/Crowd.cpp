// WorldCrowd: its messages and properties are its roles' alone.
#include "world/Crowd.h"

#include "script/PropSync.h"

BEGIN_HANDLERS(WorldCrowd)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(WorldCrowd)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
