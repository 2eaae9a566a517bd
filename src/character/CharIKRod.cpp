// CharIKRod: the messages and properties of its parts.
#include "character/CharIKRod.h"

BEGIN_HANDLERS(CharIKRod)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKRod)
END_PROPSYNCS
