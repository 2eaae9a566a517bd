// FxSend: no messages or properties of its own yet.
#include "audio/FxSend.h"

BEGIN_HANDLERS(FxSend)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(FxSend)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
