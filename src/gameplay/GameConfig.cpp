// GameConfig: the versus rule and the script messages.
#include "gameplay/GameConfig.h"

#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "script/DataArray.h"

GameConfig* TheGameConfig = nullptr;

bool GameConfig::IsMultiplayerVs() const {
  static const Symbol kVersus("versus");
  return mTrackConfigs.NumConfigs() >= 2 && TheGameMode && TheGameMode->IntProperty(kVersus) != 0;
}

bool GameConfig::IsOnlyInstrumentUsed(Symbol track) const {
  if (!TheBandUserMgr) return true;
  std::vector<BandUser*> users;
  TheBandUserMgr->GetParticipatingBandUsers(users);
  for (BandUser* u : users) {
    if (u->GetTrackSym() != track) return false;
  }
  return true;
}

BEGIN_HANDLERS(GameConfig)
  HANDLE_ACTION(set_song_limit, SetSongLimitMs(_msg->Float(2) * 1000))
  HANDLE_EXPR(song_limit, mSongLimitMs / 1000)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameConfig)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
