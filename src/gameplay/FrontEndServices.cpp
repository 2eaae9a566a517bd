// FrontEndServices: the table and the profile manager the front end hands down.
#include "gameplay/FrontEndServices.h"

#include "gameplay/ProfileMgr.h"

FrontEndServices TheFrontEndServices;
ProfileMgr* TheProfileMgr = nullptr;
