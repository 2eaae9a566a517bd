// HiResScreen: the one instance, made before start-up.
#include "render/HiResScreen.h"

HiResScreen TheHiResScreen;
