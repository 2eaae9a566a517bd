// MetaPanel: the front-end shell's services handed down; nothing to register until the front end
// is built.
#include "frontend/MetaPanel.h"

#include "frontend/FrontEndShell.h"
#include "util/ServiceLog.h"

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  FrontEndShellInit();
}
