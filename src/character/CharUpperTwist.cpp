// CharUpperTwist: the messages and properties of its parts.
#include "character/CharUpperTwist.h"

BEGIN_HANDLERS(CharUpperTwist)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharUpperTwist)
END_PROPSYNCS
