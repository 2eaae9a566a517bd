// CharPosConstraint: the messages and properties of its parts.
#include "character/CharPosConstraint.h"

BEGIN_HANDLERS(CharPosConstraint)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharPosConstraint)
END_PROPSYNCS
