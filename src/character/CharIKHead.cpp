// CharIKHead: the messages and properties of its parts.
#include "character/CharIKHead.h"

BEGIN_HANDLERS(CharIKHead)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKHead)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
