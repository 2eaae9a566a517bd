// BinkClip: its messages and properties; the rest is the clip machinery's.
#include "audio/BinkClip.h"

#include "script/PropSync.h"

BEGIN_HANDLERS(BinkClip)
  HANDLE_SUPERCLASS(Clip)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// The preload flag takes effect at the next SetFile or load.
BEGIN_PROPSYNCS(BinkClip)
  SYNC_SUPERCLASS(Clip)
  SYNC_PROP(preload, mPreload)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
