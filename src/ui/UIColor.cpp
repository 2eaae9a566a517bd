// UIColor: the script interface of the least form.
#include "ui/UIColor.h"

BEGIN_HANDLERS(UIColor)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(UIColor)
  SYNC_PROP(color, mColor)
END_PROPSYNCS
