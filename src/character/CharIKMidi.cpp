// CharIKMidi: the messages and properties of its parts.
#include "character/CharIKMidi.h"

BEGIN_HANDLERS(CharIKMidi)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKMidi)
END_PROPSYNCS
