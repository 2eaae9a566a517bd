// RndLight: its messages and properties are the transform's.
#include "render/Lit.h"

BEGIN_HANDLERS(RndLight)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndLight)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
