// LocalSessionMgr: the least session manager, until the band's own arrives: it keeps the band
// leader, and has no matchmaking to update.
#pragma once

#include "gameplay/NetSession.h"
#include "util/CvGuid.h"

class LocalSessionMgr : public SessionMgr {
 public:
  BandUser* GetLeaderUser() const override;
  void SetLeader(const UserGuid& guid) override { mLeader = guid; }
  void UpdateMatchmakingSettings() override {}
  void UpdateMatchmakingUI() override {}

 private:
  UserGuid mLeader;
};
