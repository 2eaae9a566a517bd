// MoviePanel: the disc-error flag it polls.
#include "frontend/MoviePanel.h"

bool gNetworkDiscError = false;
