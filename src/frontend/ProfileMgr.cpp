// ProfileMgr: the one manager.
#include "frontend/ProfileMgr.h"

ProfileMgr TheProfileMgr;
