// CharLipSync: the messages and properties of its parts.
#include "character/CharLipSync.h"

BEGIN_HANDLERS(CharLipSync)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLipSync)
END_PROPSYNCS
