// ObjectFuncs: none yet.
#include "script/ObjectFuncs.h"

void DataInitObjectFuncs() {}
