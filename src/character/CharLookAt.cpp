// CharLookAt: the messages and properties of its parts.
#include "character/CharLookAt.h"

BEGIN_HANDLERS(CharLookAt)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLookAt)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
