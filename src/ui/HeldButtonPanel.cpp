// HeldButtonPanel: nothing of its own yet.
#include "ui/HeldButtonPanel.h"

BEGIN_HANDLERS(HeldButtonPanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(HeldButtonPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
