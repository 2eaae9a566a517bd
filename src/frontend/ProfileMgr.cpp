// FrontEndProfileMgr: the one manager.
#include "frontend/ProfileMgr.h"

FrontEndProfileMgr TheFrontEndProfileMgr;
