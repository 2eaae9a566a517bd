// LeaderboardsMgr: its script plumbing.
#include "online/LeaderboardsMgr.h"

BEGIN_HANDLERS(LeaderboardsMgr)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(LeaderboardsMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
