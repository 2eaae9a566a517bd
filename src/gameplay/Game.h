// Game: the running song, the object "beatmatch" (TheGame, at most one). The game panel makes it
// for each song played. It owns the song's gameplay data (TheSongDB), the song clock with the
// song's audio and the bands, and every frame turns the song audio's position into the task
// manager's song clock (smoothed by the panel's de-jitter), then polls the clock and every band.
// It starts, pauses, jumps and restarts the song, waiting for the song audio after each; it
// computes the song's result, keeps head-to-head scores within the tug of war's distance, and
// carries the set's scores from song to song.
//
// Sources: Game.cpp (construction, loading, the frame, pausing, the waits), GameResults.cpp
// (results, the bonus rows, persistent data, the shuttle, script messages).
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/Player.h"
#include "math/SongPos.h"
#include "platform/Timer.h"
#include "script/Object.h"
#include "songdata/BeatMasterSink.h"

class BandPerformer;
class BandUser;
class BeatMaster;
class Fader;
class MasterAudio;
class SongDB;
class Zora;

// What one song of a set hands the next (the meta performer holds it between songs).
struct PersistentGameData {
  static constexpr int kMaxPlayers = 4;
  int32_t mAccumulatedScore = 0;
  float mTotalStars = 0;
  int32_t mLongestStreak = 0;
  PersistentPlayerData mPlayers[kMaxPlayers];
};

class Game : public BeatMasterSink, public virtual Cvn::Object {
  OBJ_CLASS_NAME(Game)
  // Head to head, the bonus points booked for each band in one bonus slot, and the difference
  // added to a band's score for it (positive for band 0).
  struct BonusRow {
    int mPoints[2] = {0, 0};
    int mApplied = 0;
    bool mPending = false;
  };
  static constexpr int kNumBonusRows = 10;
  enum LoadState { kLoadSong = 0, kLoadData = 1, kLoadReady = 2 };
  // The operation waiting for the song audio.
  enum WaitState { kWaitNone = 0, kWaitStart = 1, kWaitJump = 2, kWaitRestart = 3, kWaitRestartStart = 4 };
  enum Result {
    kResultRestart = 0,
    kResultLost = 1,
    kResultWon = 2,
    kResultBand0Won = 3,
    kResultBand1Won = 4,
    kResultTie = 5,
    kResultWonFinale = 6,
  };
  // A blocking wait for the song audio (drum-trainer modes, the shuttle) gives up after this.
  static constexpr float kWaitLimitMs = 10000;

  // The session for the song MetaPerformer::Current() names: the song database, the song clock
  // for the participants, the tracks assigned, the bands and their players, then the song's load.
  Game();
  // A game of bands the caller makes and adds (AddBand) over a song it reads into the song
  // database itself: nothing else is made and nothing loads (tests and tools).
  struct BandsByHand {};
  explicit Game(BandsByHand);
  ~Game() override;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // BeatMasterSink: the game hears nothing of the clock.
  void Beat(int, int) override {}
  void UpdateSongPos(const SongPos&) override {}
  void ActivePlayersChanged(float, int) override {}
  void HandleSubmix(int, const char*) override {}

  // ---- Loading and readiness ----
  // Advances the load: the song data, then the players wired to it, then the song audio. A song
  // that cannot be loaded counts as loaded (LoadFailed says so), so that nothing waits on it.
  bool IsLoaded();
  // Loaded, and every active player ready.
  bool IsReady();
  // The song's chart, audio or players failed: it is never started.
  bool LoadFailed() const { return mLoadFailed; }
  LoadState GetLoadState() const { return mLoadState; }

  // ---- The frame ----
  void Poll();
  // The first active player's time of the song audio; without one, the song audio's own.
  float GetSongMs() const;
  float GetSongToTaskMgrMs() const;
  // The song time used by the last poll (the gem players' input handling reads it).
  float SongMs() const { return mLastPolledMs; }
  const SongPos& GetSongPos() const { return mSongPos; }
  void SetRealtime(bool on);
  void SetTimeOffset();
  void SetIntroRealTime(float seconds);
  bool HasIntro() const { return mHasIntro; }
  bool IsRealtime() const { return mRealtime; }

  // ---- Start, pause, jump, restart ----
  void Start();
  void PostWaitStart();
  void StartIntro();
  void Reset();
  void SetPaused(bool paused, bool audio);
  void SetTimePaused(bool paused);
  void SetGamePaused(bool paused, bool audio, bool pauseSfx);
  bool IsPaused() const { return mPaused; }
  bool IsTimePaused() const { return mTimePaused; }
  void Jump(float ms, bool jumpClock);
  void PostWaitJump();
  void Restart(bool resetClock);
  void PostWaitRestart();
  void ResetAudio();
  // Finishes a pending operation once the song audio is ready; false while it waits.
  bool HandleWait();
  // Polls the audio engine until the song audio has failed or is ready, at most kWaitLimitMs.
  void WaitUntilReady();
  bool IsWaiting();
  bool UseSyncedWait() const;
  WaitState GetWaitState() const { return mWaitState; }
  bool RestartedOnce() const { return mRestartedOnce; }

  // ---- The song audio's settings ----
  void SetMusicVolume(float db);
  void SetBackgroundVolume(float db);
  void SetForegroundVolume(float db);
  void SetVocalCueVolume(float db);
  void SetStereo(bool stereo);
  void AddMusicFader(Fader* fader);
  void SetMusicSpeed(float speed);
  float MusicSpeed() const { return mMusicSpeed; }

  // ---- Players and bands ----
  const std::vector<Player*>& GetActivePlayers() const { return mActivePlayers; }
  // Null when there is no such player.
  Player* GetActivePlayer(int i) const { return i >= 0 && i < NumActivePlayers() ? mActivePlayers[size_t(i)] : nullptr; }
  int NumActivePlayers() const { return int(mActivePlayers.size()); }
  bool IsActiveUser(const BandUser* user) const;
  // The first active player on the track, or null.
  Player* GetPlayerFromTrack(int track) const;
  Zora* GetBand(int i) const { return mBands[size_t(i)]; }
  int NumBands() const { return int(mBands.size()); }
  // Band 0's band performer; null without bands.
  BandPerformer* GetMainPerformer() const;
  int GetCrowdExcitement() const;
  // The song time is not frozen, the clock is not real time, and scripts have not barred input.
  bool AllowInput() const { return !mTimePaused && !mRealtime && !mNeverAllowInput; }
  // Every band user's player, in the user manager's order.
  void PopulatePlayerLists();
  // A band made by the caller (BandsByHand), owned by the game from now on.
  void AddBand(Zora* band);
  BeatMaster* GetBeatMaster() const { return mBeatMaster; }
  MasterAudio* GetAudio() const;

  // ---- Results and score balancing ----
  int GetResult(bool won);
  int GetResultForUser(const BandUser* user);
  // A bonus of the user's player: booked in its row in a tug of war, else added to its score.
  void AddBonusPoints(BandUser* user, int points, int row);
  // The pending rows applied, each within the maximum lead.
  void ApplyBonusRows();
  void EnforceMaxDelta();
  // The band whose players include the user's; 0 when none does.
  int GetBandFromUser(const BandUser* user) const;
  const BonusRow& GetBonusRow(int i) const { return mBonusRows[size_t(i)]; }
  int MaxDelta() const { return mMaxDelta; }
  int TieWindow() const { return mTieWindow; }
  void SavePersistentGameData(PersistentGameData& data) const;
  void LoadPersistentGameData(const PersistentGameData& data, bool restartedOnce);
  Symbol GetSectionAtMs(float ms) const;
  void AdjustForVocalPhrases(float& startMs, float& endMs) const;
  static void SetKickAutoplay(bool on);
  const Shuttle& GetShuttle() const { return mShuttle; }
  void SetShuttle(bool active);

 private:
  void LoadSong();
  // Apart from the saved form's PostLoad.
  using Cvn::Object::PostLoad;
  void PostLoad();
  // The load cannot go on: told once, and the game counts as loaded.
  void FailLoad(const char* why);
  void SetTieWindowAndDelta();
  DataNode OnSetShuttle(DataArray* msg);
  DataNode OnForeachActivePlayer(DataArray* msg);
  DataNode OnAdjustForVocalPhrases(DataArray* msg);
  DataNode OnMsPerBeat(DataArray* msg);

  SongPos mSongPos;
  SongDB* mSongDB;
  BeatMaster* mBeatMaster = nullptr;
  std::vector<Player*> mActivePlayers;
  bool mPaused = true;
  bool mTimePaused = false;
  bool mRealtime = false;
  bool mRestartedOnce = false;
  float mRealtimeOffset = 0;
  Timer mRealtimeTimer;
  bool mHasIntro = false;
  float mLastPolledMs = 0;
  float mMusicSpeed = 1.0f;
  int mMaxDelta = 0;
  int mTieWindow = 0;
  bool mNeverAllowInput = false;
  LoadState mLoadState = kLoadSong;
  std::vector<Zora*> mBands;
  BonusRow mBonusRows[kNumBonusRows];
  Shuttle mShuttle;
  float mJumpMs = 0;
  WaitState mWaitState = kWaitNone;
  bool mLoadFailed = false;
  bool mLoading = false;  // the song's load was started
};

extern Game* TheGame;

// Registers the game's panel classes and hands the song database what it asks of gameplay; the
// exit runs GameTerminate.
void GameInit();
// Ends the song library and the singers' microphone analysis, and the game panel with them.
void GameTerminate();
// The song being played, if any, ends as leaving the game screen ends it (the panel unloads its
// game): before the band users or the audio engine go at the program's exit.
void GameEndRunningSong();
