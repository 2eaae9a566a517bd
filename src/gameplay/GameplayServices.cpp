// GameplayServices: the table the upper layers fill.
#include "gameplay/GameplayServices.h"

GameplayServices TheGameplayServices;
