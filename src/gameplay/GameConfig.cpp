// GameConfig: the versus rule, the average difficulty, who may end the game, the script messages.
#include "gameplay/GameConfig.h"

#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayServices.h"
#include "script/DataArray.h"

GameConfig* TheGameConfig = nullptr;

bool GameConfig::IsMultiplayerVs() const {
  return mTrackConfigs.NumConfigs() >= 2 && TheGameMode && TheGameMode->IsH2H();
}

int GameConfig::GetAverageDifficulty() const {
  if (!TheBandUserMgr) return 0;
  std::vector<BandUser*> users;
  TheBandUserMgr->GetParticipatingBandUsers(users);
  if (users.empty()) return 0;
  int sum = 0;
  for (BandUser* u : users) sum += u->GetDifficulty();
  return sum / int(users.size());
}

bool GameConfig::CanEndGame() const {
  const GameplayServices& net = TheGameplayServices;
  if (!net.sessionInGame) return true;
  if (!net.sessionInGame()) return false;
  User* leader = net.sessionLeader ? net.sessionLeader() : nullptr;
  if (!leader) return true;
  if (net.sessionHasUser && !net.sessionHasUser(leader)) return false;
  return leader->IsLocal();
}

BEGIN_HANDLERS(GameConfig)
  HANDLE_ACTION(set_song_limit, SetSongLimitMs(_msg->Float(2) * 1000))
  HANDLE_EXPR(song_limit, mSongLimitMs / 1000)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameConfig)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
