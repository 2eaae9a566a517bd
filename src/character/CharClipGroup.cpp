// CharClipGroup: the messages and properties of the object part.
#include "character/CharClipGroup.h"

BEGIN_HANDLERS(CharClipGroup)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharClipGroup)
END_PROPSYNCS
