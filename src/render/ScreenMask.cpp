// RndScreenMask: its messages and properties are the object's.
#include "render/ScreenMask.h"

BEGIN_HANDLERS(RndScreenMask)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndScreenMask)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
