// CharWalk: the messages and properties of its parts.
#include "character/CharWalk.h"

BEGIN_HANDLERS(CharWalk)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharWalk)
END_PROPSYNCS
