// CharIKScale: the messages and properties of its parts.
#include "character/CharIKScale.h"

BEGIN_HANDLERS(CharIKScale)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKScale)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
