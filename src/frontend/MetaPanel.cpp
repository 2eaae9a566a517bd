// MetaPanel: nothing to register until the front end is built.
#include "frontend/MetaPanel.h"

#include "util/ServiceLog.h"

void MetaPanel::Init() { ServiceLog("MetaPanel::Init"); }
