// CharSleeve: the messages and properties of its parts.
#include "character/CharSleeve.h"

BEGIN_HANDLERS(CharSleeve)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharSleeve)
END_PROPSYNCS
