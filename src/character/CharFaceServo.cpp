// CharFaceServo: the messages and properties of its parts.
#include "character/CharFaceServo.h"

BEGIN_HANDLERS(CharFaceServo)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharFaceServo)
END_PROPSYNCS
