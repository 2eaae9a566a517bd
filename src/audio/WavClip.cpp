// WavClip: its messages and properties; the rest is the clip machinery's.
#include "audio/WavClip.h"

BEGIN_HANDLERS(WavClip)
  HANDLE_SUPERCLASS(Clip)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(WavClip)
  SYNC_SUPERCLASS(Clip)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
