// CharIKHand: the messages and properties of its parts.
#include "character/CharIKHand.h"

BEGIN_HANDLERS(CharIKHand)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKHand)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
