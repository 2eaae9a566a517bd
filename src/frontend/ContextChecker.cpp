// ContextChecker: nothing to register until the front end is built.
#include "frontend/ContextChecker.h"

#include "util/ServiceLog.h"

void ContextCheckerInit() { ServiceLog("ContextCheckerInit"); }
