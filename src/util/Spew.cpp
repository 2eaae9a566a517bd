// Spew: nothing to start or stop.
#include "util/Spew.h"

void SpewInit() {}
void SpewTerminate() {}
