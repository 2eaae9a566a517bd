// CharGuitarString: the messages and properties of its parts.
#include "character/CharGuitarString.h"

BEGIN_HANDLERS(CharGuitarString)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharGuitarString)
END_PROPSYNCS
