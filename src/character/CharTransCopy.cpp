// CharTransCopy: the messages and properties of its parts.
#include "character/CharTransCopy.h"

BEGIN_HANDLERS(CharTransCopy)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharTransCopy)
END_PROPSYNCS
