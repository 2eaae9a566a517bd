// CharForeTwist: the messages and properties of its parts.
#include "character/CharForeTwist.h"

BEGIN_HANDLERS(CharForeTwist)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharForeTwist)
END_PROPSYNCS
