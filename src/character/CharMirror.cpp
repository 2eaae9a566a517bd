// CharMirror: the messages and properties of its parts.
#include "character/CharMirror.h"

BEGIN_HANDLERS(CharMirror)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharMirror)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
