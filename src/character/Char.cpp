// Char: nothing to register until character animation is built.
#include "character/Char.h"

#include "util/ServiceLog.h"

void CharInit() { ServiceLog("CharInit"); }
