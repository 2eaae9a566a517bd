// CharEyeDartRuleset: the messages and properties of its parts.
#include "character/CharEyeDartRuleset.h"

BEGIN_HANDLERS(CharEyeDartRuleset)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharEyeDartRuleset)
END_PROPSYNCS
