// CharNeckTwist: the messages and properties of its parts.
#include "character/CharNeckTwist.h"

BEGIN_HANDLERS(CharNeckTwist)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharNeckTwist)
END_PROPSYNCS
