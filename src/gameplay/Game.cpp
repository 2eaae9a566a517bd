// Game: construction and loading, readiness, the song clock and the frame, pausing, real-time
// mode, the waits for the song audio, and start, jump and restart; the start-up of the game.
#include "gameplay/Game.h"

#include <algorithm>
#include <cfloat>

#include "audio/Faders.h"
#include "audio/Mic.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/BoundedWait.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/FadePanel.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/SyncGameStartPanel.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "gameplay/NetSession.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SaytrMic.h"
#include "gameplay/SongMgr.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "songdata/BeatMaster.h"
#include "songdata/MasterAudio.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/SongDB.h"
#include "track/TrackPanel.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"

// Carries one song from load to teardown and keeps the game's clock in step with its audio. The
// constructor builds song database, beat master, bands and players and starts the load, which
// repeated IsLoaded calls carry on. Poll then derives the song time, hands it to the task manager
// and polls the beat master and bands with it. Start, Jump and Restart need ready audio: they
// block for it or leave a wait state, which HandleWait, run first in Poll, finishes through a
// PostWait method. The start-up functions at the end give the song database callbacks into
// gameplay.
Game* TheGame = nullptr;

namespace {
// The clock flag and the de-jitter are the game panel's; without a panel the raw clock is used.
bool PanelDrivesClock() { return !TheGamePanel || TheGamePanel->DrivesClock(); }
float DeJitter(float ms) { return TheGamePanel ? TheGamePanel->DeJitter(ms) : ms; }
// Needed wherever the song position leaps (Reset, Jump, Restart), so that the smoothing does not
// carry times from before the leap into those after it.
void ResetJitter() {
  if (TheGamePanel) TheGamePanel->ResetJitter();
}
bool InMode(const char* mode) { return TheGameMode && TheGameMode->InMode(Symbol(mode)); }
// Without a game mode the answer is 0, which the callers here read as a property that is off.
int ModeProperty(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }
bool DrumTrainer() { return TheGameMode && TheGameMode->IsDrumTrainer(); }
}  // namespace

// ---- Construction -------------------------------------------------------------------------------

Game::Game(BandsByHand) : mSongDB(new SongDB) {
  TheSongDB = mSongDB;
  TheGame = this;
  SetName("beatmatch", ObjectDir::sMainDir);
  SetTieWindowAndDelta();
}

// The delegated constructor runs first, so the song database and both globals already exist when
// the beat master takes the song data.
Game::Game() : Game(BandsByHand()) {
  int participants = TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0;
  mBeatMaster = new BeatMaster(mSongDB->GetSongData(), participants);
  mBeatMaster->RegisterSink(*this);
  MasterAudio* audio = mBeatMaster->GetAudio();
  audio->SetLevels(nullptr);
  float music = TheProfileMgr ? TheProfileMgr->GetMusicVolumeDb() : 0.0f;
  audio->SetBackgroundVolume(music);
  audio->SetForegroundVolume(music);
  audio->SetStereo(!(TheProfileMgr && TheProfileMgr->GetMono()));
  if (TheGameConfig) TheGameConfig->AssignTracks();
  // The synth test sits in the loop condition, so without an audio engine the loop ends at once.
  for (int i = 0; TheSynth && i < TheSynth->GetNumMics(); i++) {
    if (Mic* mic = TheSynth->GetMic(i)) {
      mic->Stop();
      mic->Start();
    }
  }
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  // A band arrangement is one band without a user of its own; otherwise there is one band per
  // participant, so two participants give bands 0 and 1, scored head to head.
  if (ModeProperty("is_band_arrangement")) {
    mBands.push_back(new Zora(false, 0, nullptr, mBeatMaster));
    audio->SetHeadToHead(false);
  } else {
    for (size_t i = 0; i < users.size(); i++) mBands.push_back(new Zora(true, int(i), users[i], mBeatMaster));
    audio->SetHeadToHead(true);
  }
  // Must follow the making of the bands, because it collects the players found on the users at
  // this moment.
  PopulatePlayerLists();
  // The tug of war's distances were read for the seats as they stood; after AssignTracks.
  SetTieWindowAndDelta();
  // A player whose user the session does not know starts out disconnected; without a session that
  // is all of them.
  for (Player* p : mActivePlayers) {
    if (!TheNetSession || !TheNetSession->HasUser(p->GetUser())) p->EnterDisconnectedState();
  }
  if (!ModeProperty("is_band_arrangement") && !users.empty() && users[0]->GetPlayer()) {
    mBeatMaster->SetActivePlayerTrack(users[0]->GetPlayer()->GetTrackNum());
  }
  // Comes last, since the load uses the track configurations and the beat master set up above. A
  // failure here does not throw; it shows through LoadFailed.
  LoadSong();
}

Game::~Game() {
  MetaPerformer* set = MetaPerformer::Current();
  // The scores are saved first, while the bands and players that hold them still exist.
  if (PersistentGameData* data = set ? set->GetPersistentGameData() : nullptr) SavePersistentGameData(*data);
  if (TheGameConfig) {
    TheGameConfig->ChangeRandomSeed();
    TheGameConfig->RestoreOriginalUserSlots();
  }
  // The globals are cleared just when they still point at this game's objects, so that another
  // game which has since taken them over keeps them.
  if (TheGame == this) TheGame = nullptr;
  if (TheSongDB == mSongDB) TheSongDB = nullptr;
  // The players go with their bands, before the song clock their beat matchers listen to.
  for (Zora* band : mBands) delete band;
  // The beat master was built on the database's song data, so it goes before the database.
  delete mBeatMaster;
  delete mSongDB;
  if (TheSynth) TheSynth->RequirePushToTalk(false, -1);
}

void Game::SetTieWindowAndDelta() {
  static const Symbol kScoring("scoring"), kTugOfWar("tug_of_war"), kMaxDelta("max_delta"),
      kTieWindow("tie_window");
  DataArray* tug = RequiredArray(SystemConfig(kScoring), kTugOfWar, "scoring");
  // Reads one difficulty's value from a tug_of_war list. A list of a key and four values has size
  // 5: difficulty 3 reads element 4, while difficulty 4 fails the bound, is reported and gives 0.
  auto element = [&](Symbol key, int difficulty) {
    DataArray* list = tug ? tug->FindArray(key, false) : nullptr;
    // The list's values follow its key: difficulty d is element d + 1.
    if (!list || difficulty + 1 >= list->Size()) {
      TheDebug.Notify(kNoticeGame, "scoring tug_of_war %s has no value for difficulty %d%s", key.Str(), difficulty,
                      DataWhere(list ? list : tug));
      return 0;
    }
    return list->Int(difficulty + 1);
  };
  // The lead limit goes by the highest difficulty in play, the tie window by the average; without
  // a configuration both use difficulty 0.
  mMaxDelta = element(kMaxDelta, TheGameConfig ? TheGameConfig->GetMaxDifficulty() : 0);
  mTieWindow = element(kTieWindow, TheGameConfig ? TheGameConfig->GetAverageDifficulty() : 0);
}

// Later failures keep the flag set but print nothing, so the log names the first cause.
void Game::FailLoad(const char* why) {
  if (!mLoadFailed) {
    const char* song = MetaPerformer::Current() ? MetaPerformer::Current()->Song().Str() : "";
    TheDebug.Notify(kNoticeGame, "the song \"%s\" cannot be played: %s", song, why);
  }
  mLoadFailed = true;
}

void Game::LoadSong() {
  static const Symbol kSfxLevel("sfx_level");
  MetaPerformer* set = MetaPerformer::Current();
  Symbol song = set ? set->Song() : Symbol();
  const DataArray* audioData = TheSongMgr ? TheSongMgr->SongAudioData(song) : nullptr;
  // Returning before mLoading is set strands nobody: IsLoaded tests the failure flag first.
  if (!audioData) {
    FailLoad("the song library has no such song");
    return;
  }
  PlayerTrackConfigList* configs = TheGameConfig ? TheGameConfig->GetTrackConfigs() : nullptr;
  mSongDB->PreLoad(configs);
  SongDataValidate validate = TheSongMgr->IsOnDisc(song) ? kSongDataValidatePath : kSongDataNoValidate;
  MasterAudio* audio = mBeatMaster->GetAudio();
  audio->AddFaders(ModeProperty("uses_master_faders") != 0);
  if (Fader* fade = TheSynth ? TheSynth->Find<Fader>("per_song_sfx_level.fade") : nullptr) {
    float level = 0.0f;
    // The level is optional. It starts at 0 so that a song without one sets the fader to 0 and
    // does not inherit the last song's level.
    audioData->FindData(kSfxLevel, level, false);
    fade->SetVal(level);
  }
  audio->SetPracticeMode(InMode("practice"));
  // The library keeps the song's block unchanged while the game plays it.
  mBeatMaster->Load(const_cast<DataArray*>(audioData), 4, configs, false, validate, nullptr);
  mLoading = true;
}

// ---- Loading and readiness ----------------------------------------------------------------------

bool Game::IsLoaded() {
  // A failed load answers true here so that loops waiting on the game end; callers tell it apart
  // with LoadFailed.
  if (mLoadFailed) return true;
  if (mLoadState == kLoadReady) return true;
  // A game built by hand has no beat master and so stays unloaded by this test.
  if (!mBeatMaster || !mLoading) return false;
  if (!mBeatMaster->IsLoaded()) return false;
  // This step runs once, when the beat master has finished. The state then moves on, so the
  // players are not wired again while later calls wait for the audio.
  if (mLoadState == kLoadSong) {
    if (mBeatMaster->LoadFailed()) {
      FailLoad("its chart or its audio failed to load");
      return true;
    }
    mSongDB->PostLoad(mBeatMaster->GetMidiParserMgr()->GetEventsList());
    PostLoad();
    // Wiring the players can itself fail the load, when a part has no track.
    if (mLoadFailed) return true;
    mLoadState = kLoadData;
  }
  MasterAudio* audio = mBeatMaster->GetAudio();
  if (audio->Fail()) {
    FailLoad("its audio failed");
    return true;
  }
  if (!audio->IsReady()) {
    // The audio engine is polled here so that the song audio can go on getting ready between
    // calls.
    if (TheSynth) TheSynth->Poll();
    return false;
  }
  mLoadState = kLoadReady;
  // Runs once per load, as the ready state returns early from then on.
  if (TheProfileMgr) TheProfileMgr->PushAllOptions();
  return true;
}

void Game::PostLoad() {
  // The first pass wires the players and gathers the latest coda end, the second hands it out.
  // With ends at ticks 9600 and 9840, every player that needs a coda end gets the time of tick
  // 9840.
  float codaEndTick = -1;
  for (Player* p : mActivePlayers) {
    int track = TheGameConfig ? TheGameConfig->GetTrackNum(p->GetUserGuid()) : p->GetTrackNum();
    if (track < 0 || track >= mSongDB->GetNumTracks()) {
      // One part without a track fails the whole song, so the remaining players are not wired.
      FailLoad(MakeString("%s's part has no track in the song", p->GetUser() ? p->GetUser()->UserName() : "a player"));
      return;
    }
    p->SetTrack(track);
    p->PostLoad();
    if (p->NeedsToCorrectBasePoints()) {
      mSongDB->CorrectBasePoints(p->GetUserGuid(), p->GetBaseMaxPoints(), p->GetBaseMaxStreakPoints(),
                                 p->GetBaseBonusPoints());
    }
    SongDB::Extent extent;
    if (p->GetCodaFreestyleExtents(extent)) codaEndTick = std::max(codaEndTick, float(extent.mEnd));
  }
  // A tick still at -1 means that no player has a coda; the song's full length then serves as its
  // end, as it does without a tempo map.
  float codaEndMs = codaEndTick >= 0 && TheTempoMap ? TickToMs(codaEndTick) : mSongDB->GetSongDurationMs();
  for (Player* p : mActivePlayers) {
    if (p->NeedsToSetCodaEnd()) p->SetCodaEndMs(codaEndMs);
  }
  const DataNode* print = DataVariable("print_base_points");
  if (print->Type() == kDataInt && print->LiteralInt() != 0) {
    TheDebug.Print(MakeString("total base points: %d\n", mSongDB->TotalBasePoints()));
  }
  if (!TheSynth) return;
  // Push-to-talk is cleared first, then required for the first local vocalist alone; the loop
  // stops there.
  TheSynth->RequirePushToTalk(false, -1);
  std::vector<LocalBandUser*> locals;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalBandUsersInSession(locals);
  for (LocalBandUser* u : locals) {
    if (u->GetTrackType() != kTrackVocals) continue;
    TheSynth->RequirePushToTalk(true, u->GetPadNum());
    break;
  }
}

bool Game::IsReady() {
  // This call also advances the load, so asking for readiness is enough to move it along.
  if (!IsLoaded()) return false;
  for (Player* p : mActivePlayers) {
    if (!p->IsReady()) return false;
  }
  return true;
}

// ---- The clock and the frame --------------------------------------------------------------------

MasterAudio* Game::GetAudio() const { return mBeatMaster ? mBeatMaster->GetAudio() : nullptr; }

float Game::GetSongMs() const {
  if (!mActivePlayers.empty()) return mActivePlayers[0]->GetSongMs();
  MasterAudio* audio = GetAudio();
  return audio ? audio->GetTime() : 0.0f;
}

float Game::GetSongToTaskMgrMs() const {
  int speedClass = 0;
  if (InMode("practice")) {
    float inv = TheFrontEndServices.practiceInvSpeed ? TheFrontEndServices.practiceInvSpeed() : 1.0f;
    // The front end gives an inverse speed: 1.25 means a speed of 0.8, which falls in the range
    // above 0.75 up to 0.85 and selects class 4. Speeds outside the three ranges keep class 0, and
    // an inverse of 0 counts as full speed.
    float speed = inv != 0 ? 1.0f / inv : 1.0f;
    if (speed > 0.85f && speed <= 0.95f) speedClass = 3;
    else if (speed > 0.75f && speed <= 0.85f) speedClass = 4;
    else if (speed > 0.65f && speed <= 0.75f) speedClass = 5;
  }
  return TheProfileMgr ? TheProfileMgr->GetSongToTaskMgrMs(speedClass) : 0.0f;
}

void Game::Poll() {
  // While an operation waits for audio the whole frame is skipped, so neither the clock nor the
  // bands move.
  if (!HandleWait()) return;
  mRealtimeTimer.Split();
  float ms = 0;
  if (PanelDrivesClock()) {
    // In real time the position comes from the timer plus an offset, not from the audio, so the
    // clock can run while the song is silent.
    float raw = mRealtime ? mRealtimeOffset + mRealtimeTimer.Ms() : GetSongMs();
    raw += GetSongToTaskMgrMs();
    ms = DeJitter(raw);
    TheTaskMgr.SetSeconds(ms / 1000, false);
  }
  if ((!mPaused && !mRealtime && IsReady()) || DrumTrainer()) {
    // The time is read back from the task manager, so it is valid even when the panel does not
    // drive the clock and the block above was skipped.
    ms = 1000 * TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
    mSongPos = mSongDB->GetSongData()->CalcSongPos(ms);
    TheTaskMgr.SetSongPos(mSongPos);
  }
  // Before the song's start, as in an intro, the time is negative: the bands stay still and just
  // the MIDI parsers are polled.
  if (ms >= 0) {
    if (mBeatMaster) mBeatMaster->Poll(ms);
    // A stream that failed while it played ends the song where its sound stops, through the
    // game's own end of the song.
    if (MasterAudio* audio = GetAudio(); audio && audio->FailedAtMs() >= 0) mSongDB->EndSongBy(audio->FailedAtMs());
    for (Zora* band : mBands) band->Poll(ms, mSongPos);
    if (TheGameMode && TheGameMode->MaxDelta()) {
      ApplyBonusRows();
      EnforceMaxDelta();
    } else {
      // In a mode without a maximum lead the tie window closes too.
      mTieWindow = 0;
    }
  } else if (mBeatMaster) {
    mBeatMaster->GetMidiParserMgr()->Poll();
  }
  mLastPolledMs = ms;
}

void Game::SetRealtime(bool on) {
  // The drum trainer stays in real time whatever the caller asks, and its players are not told.
  if (InMode("drum_trainer")) {
    on = true;
  } else {
    for (Player* p : mActivePlayers) p->SetRealtime(on);
  }
  mRealtime = on;
  if (on) SetTimeOffset();
}

void Game::SetTimeOffset() {
  mRealtimeTimer.Split();
  float lag = TheProfileMgr ? TheProfileMgr->GetSongToTaskMgrMs(0) : 0.0f;
  // Chosen so that the clock carries on without a jump. With the video time at 5000 ms, the timer
  // at 1200 and a lag of 50, the offset is 3750; Poll then adds 1200 and 50 and arrives at 5000
  // again.
  mRealtimeOffset = 1000 * TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) - mRealtimeTimer.Ms() - lag;
}

void Game::SetIntroRealTime(float seconds) {
  // Must come before SetRealtime, which derives its offset from the task manager's time. A start
  // of -3 seconds counts up to the song's beginning and marks an intro.
  TheTaskMgr.SetSeconds(seconds, true);
  mHasIntro = seconds < 0;
  SetRealtime(true);
}

// ---- Pausing ------------------------------------------------------------------------------------

void Game::SetPaused(bool paused, bool audio) {
  static const Symbol kWorldPause("world_pause"), kWorldUnpause("world_unpause");
  if (!paused) TheTaskMgr.SetAVOffset(GetSongToTaskMgrMs() / 1000);
  for (Player* p : mActivePlayers) p->SetPaused(paused);
  // Without the audio flag the players and the panels still hear of the pause, but the song audio
  // and mPaused stay as they are.
  if (audio) {
    MasterAudio* song = GetAudio();
    if (paused) {
      if (song) song->SetPaused(true);
    } else if (song && !(TheGamePanel && TheGamePanel->GetGameState() == GamePanel::kGameOver) && song->IsReady()) {
      // Resuming is withheld after game over and while the audio is not ready; mPaused is cleared
      // all the same.
      song->SetPaused(false);
    }
    mPaused = paused;
  }
  if (TheGamePanel) TheGamePanel->Export(Message(paused ? kWorldPause : kWorldUnpause), true);
}

void Game::SetTimePaused(bool paused) {
  mTimePaused = paused;
  SetPaused(paused, true);
  // The offset is taken anew so that real time resumes from the clock's present value and leaves
  // out the time spent paused.
  if (!paused && mRealtime) SetTimeOffset();
}

void Game::SetGamePaused(bool paused, bool audio, bool pauseSfx) {
  // A pause without pauseSfx leaves the sound effects running, but an unpause resumes them
  // whatever pauseSfx says.
  if (TheSynth && !(paused && !pauseSfx)) TheSynth->PauseAllSfx(paused);
  SetPaused(paused, audio);
  if (paused) TheTaskMgr.SetSeconds(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), false);
  else if (mRealtime) SetTimeOffset();
}

// ---- Start, jump, restart -----------------------------------------------------------------------

void Game::Start() {
  mHasIntro = false;
  if (UseSyncedWait()) {
    WaitUntilReady();
    PostWaitStart();
  } else {
    // A start asked for during a pending restart must not replace it, so the two merge into one
    // state; a pending jump is replaced.
    mWaitState = mWaitState == kWaitRestart ? kWaitRestartStart : kWaitStart;
  }
}

void Game::PostWaitStart() {
  MasterAudio* audio = GetAudio();
  // With failed audio nothing is played and no player starts, yet the game still leaves pause and
  // real time below.
  if (audio && !audio->Fail()) {
    audio->Play();
    if (TheGameMode && TheGameMode->HasTrack()) {
      for (Player* p : mActivePlayers) p->Start();
    }
  }
  mPaused = false;
  SetRealtime(false);
}

void Game::StartIntro() {
  for (Player* p : mActivePlayers) p->StartIntro();
}

void Game::Reset() {
  TheTaskMgr.SetAVOffset(GetSongToTaskMgrMs() / 1000);
  TheTaskMgr.SetSeconds(0, true);
  mRealtime = false;
  mRealtimeOffset = 0;
  mTimePaused = false;
  mSongPos = SongPos();
  for (BonusRow& row : mBonusRows) row = BonusRow();
  mRealtimeTimer.Restart();
  mHasIntro = false;
  ResetJitter();
}

void Game::Jump(float ms, bool jumpClock) {
  // Without jumpClock the beat master keeps its place, while bands and players are still moved.
  if (jumpClock && mBeatMaster) mBeatMaster->Jump(ms);
  for (Zora* band : mBands) band->Restart();
  for (Player* p : mActivePlayers) p->Jump(ms, jumpClock);
  mJumpMs = ms;
  if (UseSyncedWait()) {
    WaitUntilReady();
    PostWaitJump();
  } else {
    mWaitState = kWaitJump;
  }
}

void Game::PostWaitJump() {
  ResetJitter();
  if (mRealtime) {
    mRealtimeTimer.Restart();
    // Makes offset plus timer equal the jump target at this instant: after a jump to 30000 ms,
    // real time goes on from 30000.
    mRealtimeOffset = mJumpMs - mRealtimeTimer.Ms();
  }
  // During an intro the song is not started here; that is left to Start, which clears the flag.
  if (!mHasIntro) PostWaitStart();
}

void Game::Restart(bool resetClock) {
  ResetJitter();
  if (resetClock && mBeatMaster) mBeatMaster->Reset();
  if (UseSyncedWait()) {
    WaitUntilReady();
    PostWaitRestart();
  } else {
    mWaitState = kWaitRestart;
  }
}

void Game::PostWaitRestart() {
  for (Zora* band : mBands) band->Restart();
  MetaPerformer* set = MetaPerformer::Current();
  // Outside a set or on its first song the scores begin at 0; later songs take up what the
  // previous one handed on.
  if (!set || set->IsFirstSong()) {
    for (Zora* band : mBands) band->SetAccumulatedScore(0);
  } else if (PersistentGameData* data = set->GetPersistentGameData()) {
    // The flag still holds its old value here, so the first restart passes false and later ones
    // true.
    LoadPersistentGameData(*data, mRestartedOnce);
  }
  SetMusicSpeed(1.0f);
  mRestartedOnce = true;
  if (!mHasIntro) PostWaitStart();
}

void Game::ResetAudio() {
  // Drops a pending start, jump or restart, which would otherwise be finished on the reset audio.
  mWaitState = kWaitNone;
  if (mBeatMaster) mBeatMaster->ResetAudio();
}

// ---- Waiting for the song audio -----------------------------------------------------------------

bool Game::UseSyncedWait() const { return DrumTrainer(); }

void Game::WaitUntilReady() {
  MasterAudio* audio = GetAudio();
  if (!audio) return;
  // Returns on ready audio, on failed audio or at the time limit alike, so the caller carries on
  // in each case.
  WaitBounded("the song audio", kWaitLimitMs, [&] { return audio->Fail() || audio->IsReady(); },
              [] {
                if (TheSynth) TheSynth->Poll();
              });
}

bool Game::HandleWait() {
  if (UseSyncedWait() || mWaitState == kWaitNone) return true;
  MasterAudio* audio = GetAudio();
  // Failed audio will not become ready, so the frame goes on instead of waiting; the pending state
  // is kept.
  if (!audio || audio->Fail()) return true;
  if (!audio->IsReady()) {
    if (TheSynth) TheSynth->Poll();
    return false;
  }
  WaitState state = mWaitState;
  mWaitState = kWaitNone;
  switch (state) {
    case kWaitJump:
      PostWaitJump();
      break;
    case kWaitStart:
      PostWaitStart();
      break;
    case kWaitRestart:
      PostWaitRestart();
      break;
    case kWaitRestartStart:
      PostWaitRestart();
      PostWaitStart();
      break;
    default:
      break;
  }
  return true;
}

bool Game::IsWaiting() {
  MasterAudio* audio = GetAudio();
  if (UseSyncedWait() || !audio || audio->Fail()) return false;
  if (mWaitState != kWaitNone) return true;
  if (audio->IsReady()) return false;
  // Audio that is not ready because it has played to its end does not count as waiting.
  return !audio->IsFinished();
}

// ---- The song audio's settings ------------------------------------------------------------------

void Game::SetMusicVolume(float db) {
  if (MasterAudio* a = GetAudio()) a->SetMasterVolume(db);
}
void Game::SetBackgroundVolume(float db) {
  if (MasterAudio* a = GetAudio()) a->SetBackgroundVolume(db);
}
void Game::SetForegroundVolume(float db) {
  if (MasterAudio* a = GetAudio()) a->SetForegroundVolume(db);
}
void Game::SetVocalCueVolume(float db) {
  if (MasterAudio* a = GetAudio()) a->SetVocalCueFader(db);
}
void Game::SetStereo(bool stereo) {
  if (MasterAudio* a = GetAudio()) a->SetStereo(stereo);
}
void Game::AddMusicFader(Fader* fader) {
  MasterAudio* a = GetAudio();
  Stream* stream = a ? a->GetStream() : nullptr;
  // The fader joins the current stream, so it has to be added again once another stream replaces
  // that one.
  if (stream && fader) stream->Faders().Add(fader);
}

void Game::SetMusicSpeed(float speed) {
  mMusicSpeed = speed;
  for (Player* p : mActivePlayers) p->SetMusicSpeed(speed);
}

// ---- Bands and players ---------------------------------------------------------------------------

void Game::AddBand(Zora* band) { mBands.push_back(band); }

BandPerformer* Game::GetMainPerformer() const { return mBands.empty() ? nullptr : mBands[0]->MainPerformer(); }

int Game::GetCrowdExcitement() const {
  BandPerformer* main = GetMainPerformer();
  return main && main->GetCrowd() ? main->GetCrowd()->GetExcitement() : 0;
}

void Game::PopulatePlayerLists() {
  mActivePlayers.clear();
  if (!TheBandUserMgr) return;
  // Users without a player are passed over, so an index in this list need not match the user's
  // index.
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    if (u->GetPlayer()) mActivePlayers.push_back(u->GetPlayer());
  }
}

bool Game::IsActiveUser(const BandUser* user) const {
  for (Player* p : mActivePlayers) {
    // A null user matches nobody, not even a player that has no user.
    if (user && p->GetUser() == user) return true;
  }
  return false;
}

Player* Game::GetPlayerFromTrack(int track) const {
  for (Player* p : mActivePlayers) {
    if (p->GetTrackNum() == track) return p;
  }
  return nullptr;
}

// ---- Start-up ------------------------------------------------------------------------------------

namespace {
PointsAnalyzer* NewAnalyzer(SongData* song) { return new MultiplayerAnalyzer(song); }
int GameModeProperty(Symbol name) { return TheGameMode ? TheGameMode->IntProperty(name) : 0; }
PlayerTrackConfigList* TrackConfigs() { return TheGameConfig ? TheGameConfig->GetTrackConfigs() : nullptr; }
bool IsMultiplayerVs() { return TheGameConfig && TheGameConfig->IsMultiplayerVs(); }
float SongLimitMs() { return TheGameConfig ? TheGameConfig->SongLimitMs() : FLT_MAX; }
// Looks the game up at the time of the call, so the callback can be installed before any game
// exists and gives null between songs.
BeatMaster* GameBeatMaster() { return TheGame ? TheGame->GetBeatMaster() : nullptr; }
}  // namespace

void GameInit() {
  ServiceLog("GameInit");
  REGISTER_OBJ_FACTORY(FadePanel);
  REGISTER_OBJ_FACTORY(GamePanel);
  REGISTER_OBJ_FACTORY(TrackPanel);
  REGISTER_OBJ_FACTORY(SyncGameStartPanel);
  GameplayNetMsgsInit();
  TheSongDBServices.newAnalyzer = NewAnalyzer;
  TheSongDBServices.gameModeProperty = GameModeProperty;
  TheSongDBServices.trackConfigs = TrackConfigs;
  TheSongDBServices.isMultiplayerVs = IsMultiplayerVs;
  TheSongDBServices.songLimitMs = SongLimitMs;
  TheSongDBServices.beatMaster = GameBeatMaster;
  TheDebug.AddExitCallback(GameTerminate);
}

void GameEndRunningSong() {
  if (TheGamePanel && TheGamePanel->GetGame()) TheGamePanel->Unload();
  // Covers a game that no panel holds. If the panel has already deleted it, the destructor has
  // cleared TheGame and this does nothing.
  delete TheGame;
}

void GameTerminate() {
  // Taken off the exit list first, so that a direct call is not followed by a second run at exit.
  TheDebug.RemoveExitCallback(GameTerminate);
  TheSongMgr->Terminate();
  // The panel takes its game (and the game its song) with it, then the configuration.
  delete TheGamePanel;
  delete TheGame;
  // The microphone analyses the game's singers (or a screen) left behind.
  SaytrMic::Terminate();
  // Last, because the games deleted above may still call these services while they go.
  TheSongDBServices = SongDBServices();
}
