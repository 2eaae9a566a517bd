// GameplayWorld: what the players of a game ask of the layers above gameplay, for tests and
// benchmarks: the configuration given (installed first, after the gameplay macros), the user
// manager, a session in game with no leader, a set list whose rules tests choose, the game mode
// (quickplay), and the game panel (loaded, as the in-game screen's is while a song plays) with the
// game configuration and scoring it holds. What it replaced is put back at its end.
#pragma once

#include <memory>
#include <string>

#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/Scoring.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/TestPlayer.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"

class GameplayWorld {
 public:
  explicit GameplayWorld(const std::string& config) : mConfig((std::string(kBandMacros) + config).c_str()) {
    DataArray* macros = DataReadString(kBandMacros);
    if (macros) macros->Release();
    mSaved = {TheBandUserMgr, TheGameMode, TheNetSession, TheSessionMgr, MetaPerformer::Current()};
    TheBandUserMgr = &mUsers;
    mSession.mInGame = true;
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    MetaPerformer::SetCurrent(&mSet);
    mMode = std::make_unique<GameMode>();
    TheGameMode = mMode.get();
    TheGameMode->SetMode("quickplay");
    GameInit();
    mPanel = std::make_unique<GamePanel>();
    // Loaded as a screen would have it, without the game it would make.
    mPanel->FinishLoad();
  }
  ~GameplayWorld() {
    delete TheGame;
    TheGame = nullptr;
    mPanel.reset();
    GameTerminate();
    mMode.reset();
    TheBandUserMgr = mSaved.users;
    TheGameMode = mSaved.mode;
    TheNetSession = mSaved.session;
    TheSessionMgr = mSaved.sessionMgr;
    MetaPerformer::SetCurrent(mSaved.set);
  }
  GameplayWorld(const GameplayWorld&) = delete;
  GameplayWorld& operator=(const GameplayWorld&) = delete;

  ScopedConfig mConfig;
  struct {
    BandUserMgr* users;
    GameMode* mode;
    NetSession* session;
    SessionMgr* sessionMgr;
    MetaPerformer* set;
  } mSaved;
  SessionDouble mSession;
  SessionMgrDouble mSessionMgr;
  PerformerDouble mSet;
  BandUserMgr mUsers;
  std::unique_ptr<GameMode> mMode;
  std::unique_ptr<GamePanel> mPanel;
};
