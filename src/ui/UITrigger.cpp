// UITrigger: an event trigger's messages and properties so far.
#include "ui/UITrigger.h"

BEGIN_HANDLERS(UITrigger)
  HANDLE_SUPERCLASS(EventTrigger)
END_HANDLERS

BEGIN_PROPSYNCS(UITrigger)
  SYNC_SUPERCLASS(EventTrigger)
END_PROPSYNCS
