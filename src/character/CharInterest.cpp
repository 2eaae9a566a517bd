// CharInterest: the messages and properties of its parts.
#include "character/CharInterest.h"

BEGIN_HANDLERS(CharInterest)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharInterest)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
