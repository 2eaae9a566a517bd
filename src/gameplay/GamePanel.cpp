// GamePanel: loading, entering and polling the song, the intro and the start, pausing with its
// count-in, the de-jitter of the song clock, and the end of the game.
#include "gameplay/GamePanel.h"

#include <algorithm>
#include <list>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/BoundedWait.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "platform/AutoTimer.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "render/PostProc.h"
#include "render/Rnd.h"
#include "render_console/WiiRnd.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "songdata/SongDB.h"
#include "track/TrackPanel.h"
#include "ui/UIManager.h"

// Drives a song through the states in mState. Reset puts it at kNotStarted, the next Poll starts
// the intro, the clock passing kStartSeconds moves it to kPlaying, and the session's "game_ended"
// message makes it kGameOver. IsLoaded makes the Game once the venue is ready, and Poll runs
// nothing until that Game is ready and playable. SetPausedHelper and Poll share the mCountIn
// timer: the first starts or cancels it, the second ends it by unpausing the game. Ending is split
// too, since SetGameOver only asks the session and OnGameEnded changes the state.
GamePanel* TheGamePanel = nullptr;

namespace {
// Gives 0 when there is no game mode, the same answer as for a property the mode lacks, so callers
// need no test of their own.
int PanelModeProperty(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }
bool PanelInMode(const char* mode) { return TheGameMode && TheGameMode->InMode(Symbol(mode)); }

// The spin-up read's 128 bytes.
char gSpinUpBuffer[128];
}  // namespace

GamePanel::GamePanel() {
  TheGamePanel = this;
  SetName("game_panel", ObjectDir::sMainDir);
  mConfig.SetName("gamecfg", ObjectDir::sMainDir);
  if (TheNetSession) TheNetSession->AddSink(this);
}

GamePanel::~GamePanel() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  delete mGame;
  mGame = nullptr;
  delete mSpinUpFile;
  // Cleared only while it still points here, so destroying an old panel does not unregister a
  // newer one.
  if (TheGamePanel == this) TheGamePanel = nullptr;
}

void GamePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- Loading ------------------------------------------------------------------------------------

void GamePanel::Load() {
  static const Symbol kDisablePause("disable_pause_ms"), kPlayMode("game.play_mode");
  mReplay = false;
  mVenue.Reset();
  mLoadProfiler.Start();
  UIPanel::Load();
  const DataNode* disable = Property(kDisablePause, false);
  // A missing or non-numeric property gives 0, which lets CanPause allow a pause right up to the
  // end of the song.
  mDisablePauseMs = disable && (disable->Type() == kDataFloat || disable->Type() == kDataInt) ? disable->LiteralFloat() : 0;
  // 0 means co-op and 1 means head to head, where the first participant's track picks the play
  // mode. Other values leave the script variable as it was.
  int arrangement = PanelModeProperty("player_arrangement");
  if (arrangement == 0) {
    *DataVariable(kPlayMode) = DataNode(Symbol("coop"));
  } else if (arrangement == 1 && TheBandUserMgr) {
    std::list<BandUser*> users;
    TheBandUserMgr->ListParticipantConfigs(users);
    // Indexed directly by TrackType, so the order must follow that enum from kTrackDrum to
    // kTrackVocals. The range test below keeps kTrackNone and other values out of the table.
    static const char* const kH2H[] = {"h2h_drum", "h2h_bass", "h2h_guitar", "h2h_vocals"};
    TrackType t = users.empty() ? kTrackNone : users.front()->GetTrackType();
    if (t >= kTrackDrum && t <= kTrackVocals) *DataVariable(kPlayMode) = DataNode(Symbol(kH2H[t]));
  }
}

bool GamePanel::IsLoaded() {
  if (!UIPanel::IsLoaded()) return false;
  // The venue first: the song's show loads once the world panel's world has.
  MetaPerformer* set = MetaPerformer::Current();
  if (!mVenue.Ready(set ? set->Song() : Symbol(), TheGameMode && TheGameMode->LoadChars())) return false;
  // This runs on every poll, so the null test is what keeps one Game per load. A game put in place
  // by CreateGame is picked up here and waited for in the same way.
  if (!mGame) CreateGame();
  if (mGame->LoadFailed()) {
    if (!mLoadFailureTold) {
      mLoadFailureTold = true;
      TheDebug.Notify(kNoticeGame, "game panel: the song is not played");
    }
    // Answers true although nothing can be played, so the screen does not wait for ever; Poll
    // tests LoadFailed separately before it touches the game.
    return true;
  }
  return mGame->IsReady();
}

bool GamePanel::LoadFailed() const { return mGame && mGame->LoadFailed(); }

void GamePanel::CreateGame() {
  delete mGame;
  mGame = nullptr;
  // Cleared with each new game so that its own failure is reported once, even if the previous one
  // failed too.
  mLoadFailureTold = false;
  mGame = new Game;
}

void GamePanel::FinishLoad() { UIPanel::FinishLoad(); }

void GamePanel::Unload() {
  UIPanel::Unload();
  delete mGame;
  mGame = nullptr;
  // Calls the base class directly: the override would go through the count-in and the game, and
  // the game is already gone.
  UIPanel::SetPaused(false);
}

// ---- Entering and leaving -----------------------------------------------------------------------

void GamePanel::Enter() {
  TheTaskMgr.ClearTasks();
  HeldButtonPanel::Enter();
  mLoadProfiler.Stop();
  Reset();
  // Must follow Reset, which clears mCheatPaused and the count-in; either of them would make
  // SetPausedHelper return before it reached the game. With the state back at kNotStarted no new
  // count-in starts either.
  SetPaused(false);
  ThePlatformMgr.SetNotifyUILocation(kNotifyDuringPlay);
}

void GamePanel::Exit() {
  static const Symbol kGameEnd("game_end");
  Export(Message(kGameEnd), true);
  // With mMultiEvent set, tasks waiting on the three timelines live on past this exit.
  if (!mMultiEvent) {
    TheTaskMgr.ClearTimelineTasks(kTaskSeconds);
    TheTaskMgr.ClearTimelineTasks(kTaskBeats);
    TheTaskMgr.ClearTimelineTasks(kTaskTutorialSeconds);
  }
  HeldButtonPanel::Exit();
  // Load sets this back to false, so it reads true only when the panel is entered again without a
  // new load.
  mReplay = true;
  ThePlatformMgr.SetNotifyUILocation(kNotifyElsewhere);
}

void GamePanel::Reset() {
  static const Symbol kReset("reset");
  bool playable = mGame && !mGame->LoadFailed();
  if (playable) mGame->Reset();
  mState = kNotStarted;
  mResult = 0;
  mEnding = false;
  // Assigned directly rather than through SetExcitementLevel, so a reset sends no "excitement"
  // message; the first level other than 5 does.
  mExcitement = mLastExcitement = 5;
  mCountIn.Reset();
  mCheatPaused = false;
  // Sent once the panel's fields are back at their starting values and before the game restarts,
  // so a listener that asks for the state sees kNotStarted.
  Export(Message(kReset), true);
  if (playable) mGame->Restart(true);
  mTrackIntroPlaying = false;
}

void GamePanel::StartIntro() {
  static const Symbol kPickIntro("pick_intro"), kPlayIntro("play_intro");
  // Set before the messages go out, so that a script handling "pick_intro" or "play_intro" already
  // gets true from "in_intro".
  mState = kIntro;
  HandleType(Message(kPickIntro));
  // The song's events go to the panel's sinks (the venue's crowd hears them through its world).
  Export(Message(kPlayIntro), true);
  if (!mGame) return;
  if (mStartPaused) mGame->SetTimePaused(true);
  SetExcitementLevel(mGame->GetCrowdExcitement());
  mGame->StartIntro();
}

void GamePanel::StartGame() {
  static const Symbol kMusicStart("music_start");
  AutoTimer::SetCollectStats(true, false);
  if (mGame && mGame->HasIntro()) mGame->Start();
  mState = kPlaying;
  Export(Message(kMusicStart), true);
  const DataNode* test = DataVariable("vocal_test");
  if (test->Type() == kDataInt && test->LiteralInt() != 0) RunVocalTest();
}

void GamePanel::RunVocalTest() {
  // The loop below sets the clock itself, and Game::Poll must not overwrite it from the song.
  mDrivesClock = false;
  float length = TheSongDB ? TheSongDB->GetSongDurationMs() : 0;
  // Steps in 16 ms frames whatever the real time: a song of 180000 ms takes 11250 polls. Without a
  // song database the length is 0 and the program exits at once.
  for (float t = 0; mGame && t < length; t += 16) {
    TheTaskMgr.SetSeconds(t / 1000, false);
    mGame->Poll();
  }
  TheDebug.Exit(0, true);
}

// ---- The frame ----------------------------------------------------------------------------------

void GamePanel::Poll() {
  // Once this test and the next have passed, mGame is not null and its song is playable, which is
  // why the rest of the frame uses it untested.
  if (!IsLoaded()) return;
  if (LoadFailed()) return;
  mCountIn.Split();
  if (mCountIn.Running()) {
    // When the count-in is over, the game is unpaused and the timer reset, so the game is polled
    // again in this same frame.
    if (mCountIn.Ms() >= kCountInMs) {
      WaitForSpinUp();
      mGame->SetGamePaused(false, true, true);
      mCountIn.Reset();
    } else {
      // Called for its effect, not its answer: it starts the spin-up read and moves it along
      // during the count-in, leaving less to wait for at the end.
      IsSpunUp();
    }
  }
  HeldButtonPanel::Poll();
  if (mState == kNotStarted) StartIntro();
  if (TheGameMode && TheGameMode->CrowdReacts()) SetExcitementLevel(mGame->GetCrowdExcitement());
  if (!mCountIn.Running()) mGame->Poll();
  // The clock is negative before the song: at -0.03 s the intro goes on, at -0.02 s play starts.
  // Practice skips the wait and starts in the same frame as its intro.
  if (mState == kIntro && (TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) > kStartSeconds || PanelInMode("practice"))) {
    StartGame();
  }
  if (mTrackIntroPlaying && 1000 * TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) > mTrackIntroUntil) {
    mTrackIntroPlaying = false;
  }
}

bool GamePanel::CanPause() const {
  float length = TheSongDB ? TheSongDB->GetSongDurationMs() : 0;
  // With a song of 200000 ms and mDisablePauseMs at 5000, pausing is possible until just before
  // 195000 ms.
  return mGame && mGame->SongMs() < length - mDisablePauseMs;
}

// ---- Pausing ------------------------------------------------------------------------------------

void GamePanel::SetPaused(bool paused) { SetPausedHelper(paused, true); }

void GamePanel::SetPausedHelper(bool paused, bool pauseSfx) {
  if (!IsUp()) return;
  // A cheat pause can be lifted only by CheatPause, which clears the flag before it gets here.
  if (!paused && mCheatPaused) return;
  if (Paused() == paused) return;
  // The panel's flag changes at once even if the game's does not: during a count-in Paused() is
  // already false while the game is still paused.
  UIPanel::SetPaused(paused);
  // A change during the count-in can only be a new pause. The game has not been unpaused yet, so
  // dropping the count-in is all that is needed.
  if (mCountIn.Running()) {
    if (TrackPanel* track = GetTrackPanel()) track->ResetPauseCountIn();
    mCountIn.Reset();
    return;
  }
  // The count-in is for resuming play in a mode that asks for it, not for the intro or a running
  // track intro. The game is left paused here and Poll releases it.
  if (mCountInAllowed && mState == kPlaying && !paused && !TrackIntroPlaying() && PanelModeProperty("pause_count_in")) {
    if (TrackPanel* track = GetTrackPanel()) track->StartPauseCountIn();
    mCountIn.Restart();
    return;
  }
  if (!mGame || mGame->LoadFailed()) return;
  mGame->SetGamePaused(paused, mState >= kPlaying, pauseSfx);
  if (!paused) WaitForSpinUp();
}

void GamePanel::CheatPause(bool paused) {
  // Turned off around the call so that lifting a cheat pause takes effect at once instead of after
  // a count-in.
  mCountInAllowed = false;
  mCheatPaused = paused;
  SetPaused(paused);
  mCountInAllowed = true;
}

// One step of a poll: an asynchronous read is started to wake the drive, and the answer is false
// until it is done. Failing to open the file or start the read answers true, so callers never wait
// on a read that does not exist.
bool GamePanel::IsSpunUp() {
  if (!FileDiscSpunDown() && !mSpinUpFile) return true;
  if (!mSpinUpFile) {
    mSpinUpFile = NewFile("sfx/streams/credits.bik", kFileRead);
    if (!mSpinUpFile) {
      // Nothing to read the drive awake with: nothing to wait for either.
      if (!mSpinUpFileMissing) {
        // The count-in calls this every frame, so the flag limits the notice to one.
        mSpinUpFileMissing = true;
        TheDebug.Notify(kNoticeGame, "game panel: sfx/streams/credits.bik cannot be opened to spin the disc up");
      }
      return true;
    }
    // The read goes on after this function returns, so its buffer has static storage. The bytes
    // themselves are not used.
    if (!mSpinUpFile->ReadAsync(gSpinUpBuffer, sizeof(gSpinUpBuffer))) {
      delete mSpinUpFile;
      mSpinUpFile = nullptr;
      return true;
    }
  }
  int bytes = 0;
  if (!mSpinUpFile->ReadDone(bytes)) return false;
  delete mSpinUpFile;
  mSpinUpFile = nullptr;
  return true;
}

void GamePanel::WaitForSpinUp() {
  // If the limit runs out, the read stays in mSpinUpFile and a later IsSpunUp carries on with it.
  WaitBounded("the disc", kSpinUpLimitMs, [this] { return IsSpunUp(); }, [] {});
}

// ---- The end of the game ------------------------------------------------------------------------

void GamePanel::SetGameOver(bool won) {
  // mEnding covers the gap between asking the session and hearing back, when mState does not yet
  // say kGameOver.
  if (mState == kGameOver || mEnding || !TheGame) return;
  mEnding = true;
  AutoTimer::SetCollectStats(false, false);
  int result = TheGame->GetResult(won);
  bool h2hRemote = PanelInMode("h2h") && PanelModeProperty("local_network") == 0;
  if (TheNetSession) TheNetSession->EndGame(result, h2hRemote);
}

DataNode GamePanel::OnGameEnded(DataArray* msg) {
  static const Symbol kGameOverMsg("game_over");
  static const char* const kResults[] = {nullptr, "game_lost", "game_won", "game_won_band0", "game_won_band1",
                                         "game_won_tie", "game_won_finale"};
  // A message without a result counts as 0, which is a restart.
  int result = msg->Size() > 2 ? msg->Int(2) : 0;
  if (result == 0) {
    ThePlatformMgr.SetIsRestarting(true);
    DataArray* command = new DataArray(1);
    command->Node(0) = DataNode("game_restart");
    command->Execute();
    // The command array was made here, so this reference is given up once the script has run.
    command->Release();
    return DataNode(1);
  }
  // A host that hears the end twice (two performers ended the game on a console that is not the
  // host) ends it once.
  if (mState == kGameOver) return DataNode(1);
  // State and result are stored before the exports, so handlers asking "is_game_over" or "lost"
  // get the final answer.
  mState = kGameOver;
  mEnding = false;
  mResult = result;
  // The range test keeps the index inside the table and off its null entry 0. A result of 2 sends
  // "game_won" and then "game_over".
  if (result >= 1 && result <= 6) Export(Message(Symbol(kResults[result])), true);
  Export(Message(kGameOverMsg), true);
  return DataNode(1);
}

void GamePanel::SetExcitementLevel(int level) {
  static const Symbol kExcitement("excitement");
  if (level == mExcitement) return;
  // A change from 5 to 3 leaves 5 in mLastExcitement, so listeners can tell a rise from a fall.
  mLastExcitement = mExcitement;
  mExcitement = level;
  Export(Message(kExcitement, level), true);
}

void GamePanel::SetPlayingTrackIntroUntil(float ms) {
  // A running track intro can be lengthened but not cut short: with 4000 set, a call with 3000
  // keeps 4000. With none running, the old end is stale and is simply replaced.
  mTrackIntroUntil = mTrackIntroPlaying ? std::max(mTrackIntroUntil, ms) : ms;
  mTrackIntroPlaying = true;
}

bool GamePanel::TrackIntroPlaying() const {
  // Compares the clock as well, because Poll drops the flag only at the end of its frame.
  return mTrackIntroPlaying && 1000 * TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) < mTrackIntroUntil;
}

void GamePanel::ClearDrawGlitch() {
  // (Hiding the mode's game screen waits for screens.)
  RndPostProc::Reset();
  // Draws the UI with an empty world once for each buffered frame, so that no buffer still shows
  // an old picture.
  for (int i = 0; TheRnd && i < TheWiiRnd.FramesBuffered(); i++) {
    TheRnd->BeginDrawing();
    TheRnd->EndWorld();
    if (TheUI) TheUI->Draw();
    TheRnd->EndDrawing();
  }
}

void GamePanel::SendRestartGameNetMsg() {
  RestartGameMsg msg;
  SendNetMsgToAll(msg, kReliablePacket);
}

// ---- The song clock -----------------------------------------------------------------------------

void GamePanel::ResetJitter() {
  mJitterIndex = 0;
  // Starting at -2 means eleven raw clocks pass through unsmoothed before the count exceeds 8, and
  // the very first sample is left out of the average. mLastOutput needs no reset, as those calls
  // rewrite it.
  mJitterCount = -2;
  mAverageStep = 0;
}

float GamePanel::DeJitter(float ms) {
  float result = ms;
  if (mJitterCount > 8) {
    int last = (mJitterIndex + kJitterSamples - 1) % kJitterSamples;
    // Goes back mJitterCount samples from the newest; adding two ring lengths keeps the value
    // positive before the modulo. With last at 3 and a count of 30, (3 - 30 + 64) % 32 gives 5.
    int first = (last - mJitterCount + 2 * kJitterSamples) % kJitterSamples;
    float step = (mJitterSamples[last] - mJitterSamples[first]) / float(mJitterCount);
    if (mAverageStep == 0.0f) mAverageStep = step;
    // Moves a tenth of the way to the measured step: an average of 16 and a step of 18 give 16.2.
    // An average of 0 is first seeded with the step itself.
    mAverageStep += 0.1f * (step - mAverageStep);
    // Advances by the average step but stays within 16 ms of the raw clock. From 1000 with a step
    // of 16, a raw 1040 allows 1024 to 1056, so the result is 1024.
    result = std::clamp(mLastOutput + mAverageStep, ms - kJitterClampMs, ms + kJitterClampMs);
    // Comes after the clamp so that it wins: when the raw clock jumps back, the smoothed one
    // stands still rather than running backwards.
    result = std::max(result, mLastOutput);
  }
  // Stores the raw clock, not the result, so the smoothing does not feed on its own output.
  mJitterSamples[mJitterIndex] = ms;
  mJitterIndex = (mJitterIndex + 1) % kJitterSamples;
  if (mJitterCount < kJitterMaxCount) mJitterCount++;
  mLastOutput = result;
  return result;
}

// ---- Script messages and properties -------------------------------------------------------------

namespace {
DataNode StartLoadSong(GamePanel* panel, DataArray* msg) {
  MetaPerformer* set = MetaPerformer::Current();
  if (!set || !set->IsQuickplay()) {
    TheDebug.Notify(kNoticeGame, "game panel: start_load_song needs the quick-play performer");
    return DataNode(0);
  }
  // The set must hold the requested song before CreateGame runs, since the new game takes the
  // place of the old one straight away.
  set->ResetSongs();
  set->SelectSong(0, msg->Sym(2));
  panel->CreateGame();
  return DataNode(0);
}
}  // namespace

DataNode GamePanel::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kSetStartPaused("set_start_paused"), kLost("lost"), kInIntro("in_intro"),
      kIsGameOver("is_game_over"), kIsPlaying("is_playing"), kStartGame("start_game"), kStartLoadSong("start_load_song"),
      kStartSongNow("start_song_now"), kSendRestart("send_restart_game_net_msg"), kCanPause("can_pause"),
      kPausedExceptSound("set_paused_except_sound"), kCheatPause("cheat_pause"), kClearDrawGlitch("clear_draw_glitch"),
      kGameEnded("game_ended");
  if (_sym == kSetStartPaused) {
    mStartPaused = _msg->Int(2) != 0;
    return DataNode(0);
  }
  if (_sym == kLost) return DataNode(int(mState == kGameOver && mResult == 1));
  if (_sym == kInIntro) return DataNode(int(mState == kIntro));
  if (_sym == kIsGameOver) return DataNode(int(mState == kGameOver));
  if (_sym == kIsPlaying) return DataNode(int(mState == kPlaying));
  if (_sym == kStartGame) {
    StartGame();
    return DataNode(0);
  }
  if (_sym == kStartLoadSong) return StartLoadSong(this, _msg);
  if (_sym == kStartSongNow) {
    Reset();
    StartIntro();
    return DataNode(0);
  }
  if (_sym == kSendRestart) {
    SendRestartGameNetMsg();
    return DataNode(0);
  }
  if (_sym == kCanPause) return DataNode(int(CanPause()));
  if (_sym == kPausedExceptSound) {
    SetPausedHelper(_msg->Int(2) != 0, false);
    return DataNode(0);
  }
  if (_sym == kCheatPause) {
    CheatPause(_msg->Int(2) != 0);
    return DataNode(0);
  }
  if (_sym == kClearDrawGlitch) {
    ClearDrawGlitch();
    return DataNode(0);
  }
  if (_sym == kGameEnded) return OnGameEnded(_msg);
  // Messages not taken above go to the base panel, then the configuration, then the message
  // source, and the first real answer wins. Each is called without warning, so an unknown message
  // is reported once at most, at the end.
  DataNode r = HeldButtonPanel::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  r = mConfig.Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  r = MsgSource::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

// A write to "excitement" here sets the field alone and sends no message, unlike
// SetExcitementLevel. Names not found in the panel or its base fall through to the configuration.
BEGIN_PROPSYNCS(GamePanel)
  SYNC_PROP(multi_event, mMultiEvent)
  SYNC_PROP(excitement, mExcitement)
  SYNC_PROP(last_excitement, mLastExcitement)
  SYNC_PROP(replay, mReplay)
  SYNC_SUPERCLASS(HeldButtonPanel)
  if (mConfig.SyncProperty(_val, _prop, _i, _op)) return true;
END_PROPSYNCS
