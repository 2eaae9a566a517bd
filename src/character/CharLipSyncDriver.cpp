// CharLipSyncDriver: the messages and properties of its parts.
#include "character/CharLipSyncDriver.h"

BEGIN_HANDLERS(CharLipSyncDriver)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLipSyncDriver)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
