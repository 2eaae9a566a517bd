// LocalSessionMgr: the leader among the band's users.
#include "online/LocalSessionMgr.h"

#include "gameplay/BandUserMgr.h"

BandUser* LocalSessionMgr::GetLeaderUser() const {
  return TheBandUserMgr && !mLeader.IsNull() ? TheBandUserMgr->GetBandUser(mLeader, false) : nullptr;
}
