// CharCuff: the messages and properties of its parts.
#include "character/CharCuff.h"

BEGIN_HANDLERS(CharCuff)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharCuff)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
