// Game: loading, starting and playing one song; the start-up of the game's configuration.
#include "gameplay/Game.h"

#include "audio/Faders.h"
#include "audio/Stream.h"

#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "gameplay/Player.h"
#include "gameplay/SaytrMic.h"
#include "gameplay/SongMgr.h"
#include "gameplay/Zora.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/SongDB.h"
#include "util/ServiceLog.h"

Game* TheGame = nullptr;

namespace {
constexpr int kExpert = 3;
constexpr int kDifficulties = 4;

Symbol ControllerFor(Symbol instrument) {
  static const Symbol kDrum("drum"), kGuitar("guitar");
  return instrument == kDrum ? kDrum : kGuitar;
}
}  // namespace

Game::Game() { TheSongDB = new SongDB; }

Game::~Game() {
  for (Zora* band : mBands) delete band;
  for (BeatMatcher* m : mMatchers) delete m;
  delete mBeatMaster;
  for (Tally* t : mTallies) delete t;
  delete TheSongDB;
  TheSongDB = nullptr;
  if (mSong) mSong->Release();
  if (TheGame == this) TheGame = nullptr;
}

void Game::Load(DataArray* song, const std::vector<Symbol>& instruments, bool autoplay) {
  static const Symbol kBeatmatcher("beatmatcher"), kVocals("vocals");
  mSong = song;
  if (mSong) mSong->AddRef();
  PlayerTrackConfigList* configs = TheGameConfig->GetTrackConfigs();
  configs->Reset();
  int n = int(instruments.size());
  for (int i = 0; i < n; i++) {
    UserGuid user;
    user.Generate();
    mUsers.push_back(user);
    configs->AddConfig(user, -1, instruments[size_t(i)], kExpert, i, false);
    if (instruments[size_t(i)] == kVocals) configs->SetUseVocalHarmony(true);
  }
  SongDB* db = TheSongDB;
  db->PreLoad(configs);
  mBeatMaster = new BeatMaster(db->GetSongData(), n);
  for (int i = 0; i < n; i++) {
    auto* tally = new Tally;
    tally->mInstrument = instruments[size_t(i)];
    mTallies.push_back(tally);
    auto* m = new BeatMatcher(mUsers[size_t(i)], i, n, ControllerFor(tally->mInstrument), db->GetSongData(), song,
                              SystemConfig(kBeatmatcher), mBeatMaster->GetAudio());
    m->RegisterSink(*tally);
    mMatchers.push_back(m);
    mInFill.push_back(false);
  }
  mAutoplay = autoplay;
  mState = kLoading;
  mBeatMaster->Load(song, kDifficulties, configs, false, kSongDataNoValidate, nullptr);
}

void Game::Poll() {
  switch (mState) {
    case kLoading:
      mLoadPolls++;
      if (!mBeatMaster->IsLoaded()) return;
      if (mBeatMaster->LoadFailed()) {
        TheDebug.Notify(kNoticeBeatMatch, "%s: the song's data failed to load; it is not played",
                        TheSongDB->GetSongData()->SongName());
        mState = kFailed;
        return;
      }
      TheSongDB->PostLoad(mBeatMaster->GetMidiParserMgr()->GetEventsList());
      // Each player onto the track the configuration gave it, once the watchers exist.
      for (size_t i = 0; i < mMatchers.size(); i++) {
        const PlayerTrackConfig* cfg = TheGameConfig->GetTrackConfigs()->GetConfigByUserGuid(mUsers[i]);
        mTallies[i]->mTrack = cfg ? cfg->GetCurrentTrack() : 0;
        mMatchers[i]->SetTrack(mTallies[i]->mTrack);
        mMatchers[i]->SetAutoplay(mAutoplay);
        mMatchers[i]->SetCodaStartTick(TheSongDB->GetCodaStartTick());
      }
      mState = kStarting;
      [[fallthrough]];
    case kStarting:
      Start();
      return;
    case kPlaying:
      Play();
      return;
    default:
      return;
  }
}

void Game::Start() {
  MasterAudio* audio = mBeatMaster->GetAudio();
  if (audio->Fail()) {
    TheDebug.Notify(kNoticeBeatMatch, "%s: the song's audio failed; it is not played", TheSongDB->GetSongData()->SongName());
    mState = kFailed;
    return;
  }
  if (!audio->IsReady()) return;
  for (BeatMatcher* m : mMatchers) {
    if (!m->IsReady()) return;
  }
  mBeatMaster->Reset();
  audio->Play();
  for (BeatMatcher* m : mMatchers) m->Start();
  mState = kPlaying;
}

void Game::Play() {
  MasterAudio* audio = mBeatMaster->GetAudio();
  mSongMs = audio->GetTime();
  TheTaskMgr.SetSeconds(mSongMs / 1000, false);
  if (mSongMs >= 0) mBeatMaster->Poll(mSongMs);
  TheTaskMgr.SetSongPos(mBeatMaster->GetSongPos());
  FollowFills(false);
  for (BeatMatcher* m : mMatchers) m->Poll(mSongMs);
  FollowFills(true);
  if (AnyStemMuted()) mMutedPolls++;
  float end = TheSongDB->GetSongDurationMs();
  if ((end > 0 && mSongMs >= end) || audio->IsFinished()) mState = kFinished;
}

// The coda lets every player improvise over its fills; a drummer's stem makes way for the drums
// played while a fill lasts. A fill is entered before the players judge the frame and left after,
// so that its first and last gems both find it.
void Game::FollowFills(bool judged) {
  static const Symbol kDrum("drum");
  MasterAudio* audio = mBeatMaster->GetAudio();
  int tick = int(mBeatMaster->GetSongPos().GetTotalTick());
  if (!mInCoda && TheSongDB->IsInCoda(tick)) {
    mInCoda = true;
    for (BeatMatcher* m : mMatchers) m->EnterCoda();
  }
  for (size_t i = 0; i < mMatchers.size(); i++) {
    if (mTallies[i]->mInstrument != kDrum) continue;
    bool fill = mMatchers[i]->InFill(tick, true);
    if (fill == mInFill[i] || fill == judged) continue;
    mInFill[i] = fill;
    if (fill) {
      audio->FadeOutDrums(mTallies[i]->mTrack);
    } else {
      audio->RestoreDrums(mTallies[i]->mTrack);
    }
  }
}

bool Game::AnyStemMuted() const {
  static const Symbol kMute("mute");
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  for (int c = 0; stream && c < audio->NumChannels(); c++) {
    FaderGroup* faders = stream->ChannelFaders(c);
    Fader* mute = faders ? faders->FindLocal(kMute, false) : nullptr;
    if (mute && mute->mVal < 0) return true;
  }
  return false;
}

// ---- Bands and players ---------------------------------------------------------------------------

void Game::AddBand(Zora* band) { mBands.push_back(band); }

BandPerformer* Game::GetMainPerformer() const { return mBands.empty() ? nullptr : mBands[0]->MainPerformer(); }

void Game::PopulatePlayerLists() {
  mActivePlayers.clear();
  if (!TheBandUserMgr) return;
  std::vector<User*> users;
  TheBandUserMgr->GetUsers(users);
  for (User* u : users) {
    BandUser* band = dynamic_cast<BandUser*>(u);
    if (band && band->GetPlayer()) mActivePlayers.push_back(band->GetPlayer());
  }
}

Player* Game::GetPlayerFromTrack(int track) const {
  for (Player* p : mActivePlayers) {
    if (p->GetTrackNum() == track) return p;
  }
  return nullptr;
}

int Game::GetBandFromUser(const BandUser* user) const {
  Player* p = user ? user->GetPlayer() : nullptr;
  for (size_t b = 0; p && b < mBands.size(); b++) {
    if (mBands[b]->HasPlayer(p)) return int(b);
  }
  return 0;
}

void Game::AddBonusPoints(BandUser* user, int points, int row) {
  Player* p = user ? user->GetPlayer() : nullptr;
  // A tug of war books the bonus in its row; a bonus beyond the rows (a song with more solos and
  // tambourine sections than rows) is paid at once, still held to the maximum lead.
  if (TheGameMode && TheGameMode->MaxDelta() && row >= 0 && row < kNumBonusRows) {
    int band = GetBandFromUser(user);
    if (band > 1) return;
    mBonusRows[row].mPoints[band] = points;
    mBonusRows[row].mPending = true;
    return;
  }
  if (p) p->AddPoints(float(points), false, false, true);
}

// ---- Start-up ------------------------------------------------------------------------------------

namespace {
PointsAnalyzer* NewAnalyzer(SongData* song) { return new MultiplayerAnalyzer(song); }
int GameModeProperty(Symbol name) { return TheGameMode ? TheGameMode->IntProperty(name) : 0; }
PlayerTrackConfigList* TrackConfigs() { return TheGameConfig ? TheGameConfig->GetTrackConfigs() : nullptr; }
bool IsMultiplayerVs() { return TheGameConfig && TheGameConfig->IsMultiplayerVs(); }
float SongLimitMs() { return TheGameConfig ? TheGameConfig->SongLimitMs() : FLT_MAX; }
BeatMaster* GameBeatMaster() { return TheGame ? TheGame->GetBeatMaster() : nullptr; }
}  // namespace

void GameInit() {
  ServiceLog("GameInit");
  TheGameConfig = new GameConfig;
  TheGameConfig->SetName("gamecfg", ObjectDir::sMainDir);
  TheSongDBServices.newAnalyzer = NewAnalyzer;
  TheSongDBServices.gameModeProperty = GameModeProperty;
  TheSongDBServices.trackConfigs = TrackConfigs;
  TheSongDBServices.isMultiplayerVs = IsMultiplayerVs;
  TheSongDBServices.songLimitMs = SongLimitMs;
  TheSongDBServices.beatMaster = GameBeatMaster;
  TheDebug.AddExitCallback(GameTerminate);
}

void GameTerminate() {
  TheDebug.RemoveExitCallback(GameTerminate);
  TheSongMgr->Terminate();
  delete TheGame;
  TheGame = nullptr;
  // The microphone analyses the game's singers (or a screen) left behind.
  SaytrMic::Terminate();
  TheSongDBServices = SongDBServices();
  delete TheGameConfig;
  TheGameConfig = nullptr;
}
