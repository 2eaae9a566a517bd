// CharCollide: the messages and properties of its parts.
#include "character/CharCollide.h"

BEGIN_HANDLERS(CharCollide)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharCollide)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
