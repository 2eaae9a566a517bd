// RndWind: its messages and properties are the object's.
#include "render/Wind.h"

BEGIN_HANDLERS(RndWind)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndWind)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
