// GameplayOptions: its script plumbing.
#include "gameplay/GameplayOptions.h"

BEGIN_HANDLERS(GameplayOptions)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameplayOptions)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
