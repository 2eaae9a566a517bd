// Game: the start-up of the game's configuration.
#include "gameplay/Game.h"

#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "songdata/SongDB.h"
#include "util/ServiceLog.h"

// ---- Start-up ------------------------------------------------------------------------------------

namespace {
PointsAnalyzer* NewAnalyzer(SongData* song) { return new MultiplayerAnalyzer(song); }
int GameModeProperty(Symbol name) { return TheGameMode ? TheGameMode->IntProperty(name) : 0; }
PlayerTrackConfigList* TrackConfigs() { return TheGameConfig ? TheGameConfig->GetTrackConfigs() : nullptr; }
bool IsMultiplayerVs() { return TheGameConfig && TheGameConfig->IsMultiplayerVs(); }
float SongLimitMs() { return TheGameConfig ? TheGameConfig->SongLimitMs() : FLT_MAX; }
}  // namespace

void GameInit() {
  static const Symbol kQuickplay("quickplay");
  ServiceLog("GameInit");
  REGISTER_OBJ_FACTORY(GameMode);
  REGISTER_OBJ_FACTORY(GameConfig);
  TheGameMode = new GameMode;
  TheGameMode->SetName("gamemode", ObjectDir::sMainDir);
  TheGameMode->SetMode(kQuickplay);
  TheGameConfig = new GameConfig;
  TheGameConfig->SetName("gamecfg", ObjectDir::sMainDir);
  TheSongDBServices.newAnalyzer = NewAnalyzer;
  TheSongDBServices.gameModeProperty = GameModeProperty;
  TheSongDBServices.trackConfigs = TrackConfigs;
  TheSongDBServices.isMultiplayerVs = IsMultiplayerVs;
  TheSongDBServices.songLimitMs = SongLimitMs;
  TheDebug.AddExitCallback(GameTerminate);
}

void GameTerminate() {
  TheSongDBServices = SongDBServices();
  delete TheGameConfig;
  TheGameConfig = nullptr;
  delete TheGameMode;
  TheGameMode = nullptr;
}
