// CharHair: the messages and properties of its parts.
#include "character/CharHair.h"

BEGIN_HANDLERS(CharHair)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharHair)
END_PROPSYNCS
