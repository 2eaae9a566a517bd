// GamePanel: the panel of the in-game screen, which owns the song being played (TheGamePanel, one
// for the whole run). Loading it makes the Game and waits until it is ready; entering it resets
// and restarts the game; every frame it polls the game, runs the intro and the start of the song,
// keeps the pause count-in and smooths the song clock (DeJitter). The end of the game comes back
// from the network session and goes out to the screens as "game_won", "game_lost" ... and
// "game_over". It holds the session's game configuration ("gamecfg") and the scoring rules, which
// live as long as it does, and answers their messages and properties through itself.
#pragma once

#include "gameplay/GameConfig.h"
#include "gameplay/GameVenue.h"
#include "gameplay/Scoring.h"
#include "platform/Profiler.h"
#include "platform/Timer.h"
#include "script/Msg.h"
#include "ui/HeldButtonPanel.h"

class File;
class Game;

class GamePanel : public HeldButtonPanel, public MsgSource {
  OBJ_CLASS(GamePanel)
  enum GameState { kNotStarted = 0, kIntro = 1, kPlaying = 2, kGameOver = 3 };
  // A pause count-in lasts this long before play goes on.
  static constexpr float kCountInMs = 3000;
  // The clock has passed this (in seconds) when the intro gives way to the song.
  static constexpr float kStartSeconds = -0.025f;
  // De-jitter: the ring of raw clocks, and how far the smoothed clock may stray from the raw one.
  static constexpr int kJitterSamples = 32;
  static constexpr int kJitterMaxCount = 30;
  static constexpr float kJitterClampMs = 16;
  // Unpausing waits at most this long for the disc to spin up again.
  static constexpr float kSpinUpLimitMs = 10000;

  // Named "game_panel" in the main directory, where the in-game screen lists it.
  GamePanel();
  ~GamePanel() override;

  // ---- UIPanel ----
  // The type from "objects" "GamePanel" "types".
  void SetType(Symbol type) override;
  using Cvn::Object::Load;
  void Load() override;
  // The panel, then the venue (the world, the song's show, the characters), then the game: made
  // once, then ready. A game whose song cannot be played counts as loaded: it is reported and
  // never started; a venue that cannot be shown leaves the song to the HUD alone.
  bool IsLoaded() override;
  void FinishLoad() override;
  void Unload() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void SetPaused(bool paused) override;

  Game* GetGame() const { return mGame; }
  // The game of the song being loaded could not be loaded.
  bool LoadFailed() const;
  void CreateGame();
  void Reset();
  void StartIntro();
  void StartGame();
  // Plays the whole song as fast as it can through the game's frames, then leaves the program.
  void RunVocalTest();
  bool CanPause() const;
  void SetPausedHelper(bool paused, bool pauseSfx);
  void CheatPause(bool paused);
  // The end of the game, asked for once: a later call, or one while the end is on its way from
  // the session, changes nothing.
  void SetGameOver(bool won);
  // "game_ended" from the session (result in argument 1): a restart hands over to "game_restart";
  // any other result ends the game once, exporting its result's message and "game_over".
  DataNode OnGameEnded(DataArray* msg);
  void SetExcitementLevel(int level);
  void SetPlayingTrackIntroUntil(float ms);
  bool TrackIntroPlaying() const;
  void ClearDrawGlitch();
  void SendRestartGameNetMsg();
  // The disc has spun up again after a pause.
  bool IsSpunUp();

  // ---- The song clock ----
  void ResetJitter();
  float DeJitter(float ms);
  // Game::Poll sets the task manager's song clock from the song (not during the vocal test, nor
  // while a panel beside the game runs the clock on real time).
  bool DrivesClock() const { return mDrivesClock; }
  void SetDrivesClock(bool drives) { mDrivesClock = drives; }

  GameState GetGameState() const { return mState; }
  bool IsGameOver() const { return mState == kGameOver; }
  int GetResult() const { return mResult; }
  // The result was a win of some kind.
  bool GameWon() const { return mResult >= 2; }
  int GetExcitement() const { return mExcitement; }
  bool CountInRunning() const { return mCountIn.Running(); }
  bool IsCheatPaused() const { return mCheatPaused; }
  GameConfig& Config() { return mConfig; }
  const GameVenue& Venue() const { return mVenue; }
  Scoring& GetScoring() { return mScoring; }

 private:
  // Waits for the disc, at most kSpinUpLimitMs.
  void WaitForSpinUp();

  Game* mGame = nullptr;
  bool mStartPaused = false;
  GameState mState = kNotStarted;
  bool mMultiEvent = false;
  int mResult = 0;
  GameConfig mConfig;
  Scoring mScoring;
  Profiler mLoadProfiler{"game_panel_load", 1};
  int mExcitement = 5;
  int mLastExcitement = 5;
  bool mReplay = false;
  float mDisablePauseMs = 0;
  float mJitterSamples[kJitterSamples] = {};
  int mJitterIndex = 0;
  int mJitterCount = -2;
  float mAverageStep = 0;
  float mLastOutput = 0;
  bool mDrivesClock = true;
  Timer mCountIn;
  bool mCountInAllowed = true;
  bool mCheatPaused = false;
  bool mTrackIntroPlaying = false;
  float mTrackIntroUntil = 0;
  // Asked of the session and not back yet.
  bool mEnding = false;
  // The spin-up read in progress.
  File* mSpinUpFile = nullptr;
  bool mSpinUpFileMissing = false;
  bool mLoadFailureTold = false;
  // The song's show in the venue, loaded with the song.
  GameVenue mVenue;
};

extern GamePanel* TheGamePanel;
