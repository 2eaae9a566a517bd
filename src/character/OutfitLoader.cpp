// OutfitLoader: the messages and properties.
#include "character/OutfitLoader.h"

BEGIN_HANDLERS(OutfitLoader)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(OutfitLoader)
END_PROPSYNCS
