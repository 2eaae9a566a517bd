// LocalSessionMgr: the name the session manager had before the band's own; it is that manager.
#pragma once

#include "online/BandSessionMgr.h"

using LocalSessionMgr = BandSessionMgr;
