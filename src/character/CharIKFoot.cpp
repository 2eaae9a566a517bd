// CharIKFoot: the messages and properties of its parts.
#include "character/CharIKFoot.h"

BEGIN_HANDLERS(CharIKFoot)
  HANDLE_SUPERCLASS(CharIKHand)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKFoot)
  SYNC_SUPERCLASS(CharIKHand)
END_PROPSYNCS
