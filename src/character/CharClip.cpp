// CharClip: the messages and properties of the object part.
#include "character/CharClip.h"

BEGIN_HANDLERS(CharClip)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharClip)
END_PROPSYNCS
