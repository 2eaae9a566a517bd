// SaveScreen: the screen's messages are the UI screen's for now.
#include "frontend/SaveScreen.h"

#include "script/PropSync.h"

BEGIN_HANDLERS(SaveScreen)
  HANDLE_SUPERCLASS(UIScreen)
END_HANDLERS

BEGIN_PROPSYNCS(SaveScreen)
  SYNC_SUPERCLASS(UIScreen)
END_PROPSYNCS
