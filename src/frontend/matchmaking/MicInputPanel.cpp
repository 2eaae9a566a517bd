// MicInputPanel: nothing of its own yet.
#include "frontend/matchmaking/MicInputPanel.h"

#include "script/ObjClass.h"

void MicInputPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

BEGIN_HANDLERS(MicInputPanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(MicInputPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
