// Whole songs through the game panel as the in-game screen plays them: four automatic players
// (guitar, bass, drums and a second guitarist on a copy of the guitar track) seated in a session
// in game, the song from the library on a disc of its own, the console synth on the pump output
// and the simulated clock. The panel loads the game, enters, and polls it to "game_over"; on the
// way the tests pause with the count-in, jump, and restart, and songs that cannot be loaded are
// reported and never started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioWriter.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/ExportLog.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/PumpedConsole.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/Zora.h"
#include "midi/MidiWriter.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatch.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "support/GameSongConfig.h"
#include "support/NoticeCatcher.h"
#include "support/BinkFrames.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 40;  // 20 s at 120 beats a minute
constexpr float kFrameMs = PumpedConsole::kFrameMs;

// The events track's parser, which gives the song its sections and end, and starts the big ending
// at the coda as the shipped one does.
const char* kEventsParserType =
    "(MidiParser (types (events (track_name EVENTS) (text {$this add_message $mp.data}) (message_self 1)"
    "  (coda {beatmatch foreach_active_player $p {$p enter_coda}}))))";
const char* kEventsParser = "{new MidiParser events_parser events}";

const char* kRules =
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define DIFF_SYMBOLS (easy medium hard expert)\n"
    "(joypad (controller_mapping (none drum)) (instrument_mapping (none 3)))"
    // The two relays the band sends expecting an answer; the big ending's points are added up.
    "(player (handlers (send_blow_coda 0)"
    "  (send_hit_last_coda_gem ($points) {set $coda_points {+ $coda_points $points}})))"
    "(song_mgr (alt_dir \"songs\"))";

// The song, and the same song with its sixth channel sung.
const char* kSongs =
    "(g (song_id 7) (name \"G\")"
    " (song (name \"songs/g/g\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4))))"
    "  (pans (-0.5 0.5 0 0 0 0)) (vols (0 0 0 0 0 0)) (cores (-1 -1 -1 -1 -1 -1)))"
    " (rank (band 1) (guitar 1) (bass 1) (drum 1)) (version 1))"
    "(gv (song_id 8) (name \"GV\")"
    " (song (name \"songs/g/g\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5)))"
    "  (pans (-0.5 0.5 0 0 0 0)) (vols (0 0 0 0 0 0)) (cores (-1 -1 -1 -1 -1 -1)))"
    " (rank (band 1) (guitar 1) (bass 1) (drum 1) (vocals 1)) (version 1))";

struct ChartShape {
  bool beats = true;
  bool sustains = false;
  bool coda = false;
  // The ending's fill on guitar and bass too, over all five lanes, as well as on the drums.
  bool codaFills = false;
};

// Eighths and chords on guitar (a sustain every other bar when asked), quarters on bass, kick,
// snare and hi-hat on drums (with a fill into the coda when there is one); sections and the end
// on the events track.
std::vector<uint8_t> Chart(const ChartShape& shape) {
  MidiFileWriter w(kTick);
  MidiTrackWriter& tempo = w.AddTrack("g");
  tempo.Tempo(0, 500000);
  if (shape.beats) {
    MidiTrackWriter& b = w.AddTrack("BEAT");
    for (int i = 0; i < kBeats; i++) b.Note(i * kTick, 60, 0, i % 4 ? 13 : 12);
  }
  MidiTrackWriter& g = w.AddTrack("PART GUITAR");
  MidiTrackWriter& bass = w.AddTrack("PART BASS");
  MidiTrackWriter& d = w.AddTrack("PART DRUMS");
  for (int beat = 4; beat < kBeats - 4; beat++) {
    int tick = beat * kTick;
    g.Note(tick, shape.sustains && beat % 8 == 4 ? 720 : 60, 0, 96 + beat % 5);
    if (beat % 4 == 0) g.Note(tick, 60, 0, 96 + (beat + 2) % 5);
    if (!shape.sustains || beat % 8 != 4) g.Note(tick + kTick / 2, 60, 0, 96 + (beat + 1) % 5);
    bass.Note(tick, 60, 0, 96 + beat % 3);
    d.Note(tick, 60, 0, beat % 2 ? 97 : 96);
    d.Note(tick + kTick / 2, 60, 0, 98);
  }
  if (shape.coda) d.Note(28 * kTick, 4 * kTick, 0, 120);
  for (int lane = 0; shape.codaFills && lane < 5; lane++) {
    g.Note(28 * kTick, 4 * kTick, 0, 120 + lane);
    bass.Note(28 * kTick, 4 * kTick, 0, 120 + lane);
  }
  MidiTrackWriter& e = w.AddTrack("EVENTS");
  e.Text(0, 1, "[section intro]");
  e.Text(8 * kTick, 1, "[section verse]");
  e.Text(24 * kTick, 1, "[section outro]");
  if (shape.coda) e.Text(28 * kTick, 1, "[coda]");
  e.Text(38 * kTick, 1, "[end]");
  return w.Bytes();
}

std::string Stream(int channels) {
  std::vector<std::vector<int16_t>> stems;
  for (int c = 0; c < channels; c++) {
    std::vector<int16_t> s(32000 * 21);
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(6000 * std::sin(2 * M_PI * (220.0 + 55 * c) * double(i) / 32000));
    stems.push_back(std::move(s));
  }
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(BinkAudioWrite(stems, BinkAudioOptions(), file, error)) << error;
  return std::string(file.begin(), file.end());
}

class GameTest : public testing::Test {
 protected:
  GameTest() {
    BeatMatchInit();
    mSaved = {TheBandUserMgr, TheNetSession, TheSessionMgr, MetaPerformer::Current()};
    TheBandUserMgr = &mUsers;
    TheNetSession = &mSession;
    TheSessionMgr = &mSessionMgr;
    mSession.mInGame = true;
    mSet.mSong = Symbol("g");
    mSet.mParts = {Symbol("guitar"), Symbol("bass"), Symbol("drum")};
    MetaPerformer::SetCurrent(&mSet);
    GameModeInit();
    TheGameMode->SetMode("quickplay");
    GameInit();
    TheSongMgr->Init();
    DataArray* songs = DataReadString(kSongs, kDataReadDataOnly);
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mPanel = new GamePanel;
    mPanel->AddSink(&mExports);
    // Guitar, bass, drums and a second guitarist, in the slots in that order.
    const TrackType tracks[] = {kTrackGuitar, kTrackBass, kTrackDrum, kTrackGuitar};
    for (int i = 0; i < 4; i++) {
      BandUser* u = mUsers.GetLocalBandUsers()[size_t(i)];
      u->SetTrackType(tracks[i]);
      u->SetDifficulty(kDifficultyExpert);
      u->SetAutoplay(true);
      mUsers.SetSlot(u->GetUserGuid(), i);
      mSession.mMembers.insert(u);
    }
  }
  ~GameTest() override {
    delete mPanel;
    GameTerminate();
    GameModeTerminate();
    TheBandUserMgr = mSaved.users;
    TheNetSession = mSaved.session;
    TheSessionMgr = mSaved.sessionMgr;
    MetaPerformer::SetCurrent(mSaved.set);
  }

  // damage, when given, breaks the stream file.
  void WriteSong(const ChartShape& shape, int channels = 6, void (*damage)(std::string& stream) = nullptr) {
    std::vector<uint8_t> c = Chart(shape);
    mDisc.Write("songs/g/g.mid", std::string(c.begin(), c.end()));
    std::string stream = Stream(channels);
    if (damage) damage(stream);
    mDisc.Write("songs/g/g.bik", stream);
  }

  // The clock and the mix move on a frame (the mix kept in mMix while mKeepMix); the loads and the
  // synth are polled.
  void Tick() {
    float mix[2 * AI_HOST_RATE / 60];
    PumpedConsole::Frame(mKeepMix ? mix : nullptr);
    if (mKeepMix) mMix.insert(mMix.end(), mix, mix + 2 * AI_HOST_RATE / 60);
  }
  // A frame of play: the panel's poll.
  void Frame() {
    Tick();
    mPanel->Poll();
  }

  // The panel loaded as the screen loads it, then entered; the frames the load took.
  int LoadAndEnter() {
    // The session goes in game again after a song that ended.
    mSession.StartGame();
    mPanel->Load();
    int frames = 0;
    while (!mPanel->IsLoaded() && frames < 600) {
      Tick();
      frames++;
    }
    EXPECT_TRUE(mPanel->IsLoaded());
    if (mPanel->LoadFailed()) return frames;
    mPanel->FinishLoad();
    mPanel->Enter();
    return frames;
  }

  // Frames until the game is over, at most a minute of them; the frames played.
  int PlayToEnd() {
    int frames = 0;
    while (!mPanel->IsGameOver() && frames < 3600) {
      Frame();
      frames++;
    }
    return frames;
  }

  // Frames to the game's end, the guitarist in the first seat letting each gem that miss names
  // go by (autoplay off while it is the next to play). True when the guitarist failed on the way.
  bool PlayMissing(bool (*miss)(int gem)) {
    Player* p = G()->GetActivePlayer(0);
    const std::vector<GameGem>& gems = TheSongDB->GetGems(p->GetTrackNum());
    bool failed = false;
    for (int frames = 0; !mPanel->IsGameOver() && frames < 3600; frames++) {
      // A gem has gone by 100 ms after its time.
      size_t next = 0;
      while (next < gems.size() && gems[next].GetMs() + 110 <= G()->SongMs()) next++;
      bool on = next >= gems.size() || !miss(int(next));
      if (p->Handle(Message(Symbol("auto_play")), true).Int() != int(on)) {
        p->Handle(Message(Symbol("set_auto_play"), int(on)), true);
      }
      Frame();
      failed = failed || p->GetEnabledState() == kPlayerFailed;
    }
    return failed;
  }

  Game* G() const { return mPanel->GetGame(); }
  // The gems a player has to play: not the coda fill's, which are nobody's.
  static int Gems(Player* p, float fromMs = -1) {
    int n = 0;
    for (const GameGem& g : TheSongDB->GetGems(p->GetTrackNum())) n += g.PlayableBy(p->GetSlot()) && g.GetMs() >= fromMs;
    return n;
  }

  ScopedConfig mConfig{
      (GameSongConfig(kEventsParserType, kEventsParser) + ShippedScoringConfig() + kRules).c_str()};
  PumpedConsole mConsole;
  TempDisc mDisc;
  struct {
    BandUserMgr* users;
    NetSession* session;
    SessionMgr* sessionMgr;
    MetaPerformer* set;
  } mSaved;
  BandUserMgr mUsers;
  SessionDouble mSession;
  SessionMgrDouble mSessionMgr;
  PerformerDouble mSet;
  GamePanel* mPanel;
  ExportLog mExports;
  bool mKeepMix = false;
  std::vector<float> mMix;
};
}  // namespace

TEST_F(GameTest, FourAutomaticPlayersPlayTheWholeSongToGameOverForThePerfectScore) {
  WriteSong(ChartShape());
  EXPECT_GE(LoadAndEnter(), 1);
  ASSERT_FALSE(mPanel->LoadFailed());
  ASSERT_EQ(G()->NumBands(), 1);
  ASSERT_EQ(G()->NumActivePlayers(), 4);
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
  EXPECT_EQ(mExports.Count("game_won"), 1);
  EXPECT_EQ(mExports.Count("game_over"), 1);
  EXPECT_EQ(mExports.Count("reset"), 1);
  EXPECT_EQ(mSession.mEndings, 1);
  // The song ran to its end by its own audio's clock.
  EXPECT_GT(G()->SongMs(), TheSongDB->GetSongDurationMs());
  EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), 19000);
  int perfect = 0;
  for (Player* p : G()->GetActivePlayers()) {
    SCOPED_TRACE(p->GetPlayerName().c_str());
    EXPECT_NE(dynamic_cast<GemPlayer*>(p), nullptr);
    EXPECT_GT(Gems(p), 30);
    EXPECT_EQ(p->GetStats().mHitCount, Gems(p));
    EXPECT_EQ(p->GetLongestStreak(), Gems(p));
    // Without sustains every head is paid at the multiplier of its place in the streak.
    EXPECT_EQ(p->GetScore(), p->GetBaseMaxStreakPoints());
    EXPECT_GT(p->GetNumStars(), 0);
    perfect += p->GetBaseMaxStreakPoints();
  }
  EXPECT_EQ(G()->GetMainPerformer()->GetScore(), perfect);
  EXPECT_GT(G()->GetMainPerformer()->GetNumStars(), 0);
  // The second guitarist plays a copy of the guitar track.
  int first = G()->GetActivePlayer(0)->GetTrackNum(), second = G()->GetActivePlayer(3)->GetTrackNum();
  EXPECT_EQ(std::min(first, second), 0);
  EXPECT_EQ(std::max(first, second), 3);
  // The song's sections from its events track.
  EXPECT_EQ(G()->GetSectionAtMs(5000), Symbol("verse"));
  EXPECT_EQ(G()->GetSectionAtMs(60000), Symbol("outro"));
}

TEST_F(GameTest, WithSustainsTheScoreStaysWithinTheHeldNotesRounding) {
  WriteSong(ChartShape{true, true, false});
  LoadAndEnter();
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
  for (Player* p : G()->GetActivePlayers()) {
    SCOPED_TRACE(p->GetPlayerName().c_str());
    EXPECT_EQ(p->GetStats().mHitCount, Gems(p));
    // A sustain pays frame by frame at the multiplier then in force, its tail rounded per slot,
    // where the count pays its whole tail at once: each sustain may differ by a few points.
    int sustains = p->GetTrackType() == kTrackGuitar ? 4 : 0;
    EXPECT_NEAR(p->GetScore(), p->GetBaseMaxStreakPoints(), 4 * 4 * sustains);
    if (sustains) { EXPECT_GT(p->GetScore(), p->GetBaseMaxStreakPoints() - 4 * 12 * 3); }
  }
}

TEST_F(GameTest, TheBandWinsTheBigEndingAndEveryPlayerIsPaidItsMashing) {
  *DataVariable("coda_points") = DataNode(0);
  WriteSong(ChartShape{true, false, true});
  LoadAndEnter();
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
  EXPECT_EQ(TheSongDB->GetCodaStartTick(), 28 * kTick);
  EXPECT_EQ(G()->GetBand(0)->GetCodaState(), Zora::kCodaWon);
  EXPECT_TRUE(G()->GetBand(0)->IsCodaSettled());
  int players = 0;
  for (Player* p : G()->GetActivePlayers()) {
    EXPECT_TRUE(p->InCoda());
    players += p->GetScore();
  }
  // The drummer's freestyle over the closing fill earned mashing points, paid to it at the win.
  int coda = DataVariable("coda_points")->Int();
  EXPECT_GT(coda, 0);
  EXPECT_EQ(mExports.Count("coda_success"), 1);  // passed on by the panel to the screens
  EXPECT_EQ(G()->GetMainPerformer()->GetScore(), players);
  EXPECT_GT(players, coda);
}

TEST_F(GameTest, APauseFreezesTheSongAndItsUnpauseCountsInThreeSeconds) {
  WriteSong(ChartShape());
  LoadAndEnter();
  for (int i = 0; i < 300; i++) Frame();
  ASSERT_EQ(mPanel->GetGameState(), GamePanel::kPlaying);
  mPanel->SetPaused(true);
  EXPECT_TRUE(G()->IsPaused());
  EXPECT_EQ(mExports.Count("world_pause"), 1);
  float pausedAt = G()->SongMs();
  int hits = G()->GetActivePlayer(0)->GetStats().mHitCount;
  for (int i = 0; i < 120; i++) Frame();
  // The de-jittered clock may run on by its clamp at the most.
  EXPECT_LE(G()->SongMs(), pausedAt + GamePanel::kJitterClampMs + 1);
  EXPECT_LE(G()->GetActivePlayer(0)->GetStats().mHitCount, hits + 1);
  mPanel->SetPaused(false);
  EXPECT_TRUE(mPanel->CountInRunning());
  EXPECT_TRUE(G()->IsPaused());
  float countInAt = G()->SongMs();
  int counting = 0;
  while (mPanel->CountInRunning() && counting < 600) {
    Frame();
    counting++;
  }
  // Three seconds of frames with the game standing still, then play goes on.
  EXPECT_NEAR(counting * kFrameMs, GamePanel::kCountInMs, 2 * kFrameMs);
  EXPECT_FALSE(G()->IsPaused());
  EXPECT_EQ(mExports.Count("world_unpause"), 1);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_GT(G()->SongMs(), countInAt + 300);
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  for (Player* p : G()->GetActivePlayers()) EXPECT_EQ(p->GetStats().mHitCount, Gems(p)) << p->GetTrackNum();
}

TEST_F(GameTest, PausingDuringTheCountInCancelsItAndTheGameStaysPaused) {
  WriteSong(ChartShape());
  LoadAndEnter();
  for (int i = 0; i < 120; i++) Frame();
  mPanel->SetPaused(true);
  mPanel->SetPaused(false);
  for (int i = 0; i < 60; i++) Frame();
  ASSERT_TRUE(mPanel->CountInRunning());
  mPanel->SetPaused(true);
  EXPECT_FALSE(mPanel->CountInRunning());
  for (int i = 0; i < 240; i++) Frame();
  EXPECT_TRUE(G()->IsPaused());
  // A cheat pause holds against ordinary unpausing.
  mPanel->CheatPause(true);
  mPanel->SetPaused(false);
  EXPECT_TRUE(mPanel->Paused());
  mPanel->CheatPause(false);
  EXPECT_FALSE(mPanel->Paused());
  EXPECT_FALSE(mPanel->CountInRunning());
  EXPECT_FALSE(G()->IsPaused());
}

TEST_F(GameTest, AJumpWaitsForTheAudioThenPlaysOnFromThere) {
  WriteSong(ChartShape());
  LoadAndEnter();
  for (int i = 0; i < 240; i++) Frame();
  const float kJumpMs = 12100;
  G()->Jump(kJumpMs, true);
  EXPECT_EQ(G()->GetWaitState(), Game::kWaitJump);
  EXPECT_TRUE(G()->IsWaiting());
  // Every band starts over at the jump.
  EXPECT_EQ(G()->GetMainPerformer()->GetScore(), 0);
  int waited = 0;
  while (G()->GetWaitState() != Game::kWaitNone && waited < 600) {
    float before = G()->SongMs();
    Frame();
    if (G()->GetWaitState() != Game::kWaitNone) { EXPECT_EQ(G()->SongMs(), before); }
    waited++;
  }
  EXPECT_EQ(G()->GetWaitState(), Game::kWaitNone);
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_NEAR(G()->SongMs(), kJumpMs + 20 * kFrameMs, 100);
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
  for (Player* p : G()->GetActivePlayers()) EXPECT_EQ(p->GetStats().mHitCount, Gems(p, kJumpMs)) << p->GetTrackNum();
}

TEST_F(GameTest, ASecondRestartKeepsTheBandsCarriedScoreButDoesNotReloadThePlayers) {
  PersistentGameData carried;
  carried.mAccumulatedScore = 5000;
  carried.mTotalStars = 3;
  carried.mLongestStreak = 300;
  for (PersistentPlayerData& p : carried.mPlayers) {
    p.mEnergy = 0.5f;
    p.mStreak = 12;
  }
  mSet.mFirstSong = false;
  mSet.mPersistent = &carried;
  WriteSong(ChartShape());
  LoadAndEnter();
  Frame();
  // The first restart (entering the panel) takes the set's data, players and band.
  EXPECT_TRUE(G()->RestartedOnce());
  for (Player* p : G()->GetActivePlayers()) {
    EXPECT_FLOAT_EQ(p->GetEnergy(), 0.5f);
    EXPECT_EQ(p->GetCurrentStreak(), 12);
  }
  EXPECT_EQ(G()->GetBand(0)->GetAccumulatedScore(), 5000);
  EXPECT_EQ(G()->GetBand(0)->GetLongestStreak(), 300);
  for (int restart = 0; restart < 2; restart++) {
    SCOPED_TRACE(restart);
    for (int i = 0; i < 120; i++) Frame();
    mPanel->Handle(Message(Symbol("start_song_now")), true);
    EXPECT_EQ(G()->GetWaitState(), Game::kWaitRestart);
    for (int i = 0; i < 300 && G()->GetWaitState() != Game::kWaitNone; i++) Frame();
    EXPECT_EQ(G()->GetWaitState(), Game::kWaitNone);
    // The players start the song afresh; the band still carries the set's score.
    for (Player* p : G()->GetActivePlayers()) {
      EXPECT_FLOAT_EQ(p->GetEnergy(), 0.0f);
      EXPECT_LT(p->GetCurrentStreak(), 12);
    }
    EXPECT_EQ(G()->GetBand(0)->GetAccumulatedScore(), 5000);
    EXPECT_GE(G()->GetMainPerformer()->GetAccumulatedScore(), 5000);
  }
  EXPECT_EQ(mExports.Count("reset"), 3);
  // The game's end hands the set its data back.
  PlayToEnd();
  int band = G()->GetMainPerformer()->GetAccumulatedScore();
  mPanel->Unload();
  EXPECT_EQ(carried.mAccumulatedScore, band);
  EXPECT_GT(carried.mPlayers[0].mStreak, 12);
}

TEST_F(GameTest, HeadToHeadEachPlayerIsABandOfItsOwnAndEqualPlayTies) {
  TheGameMode->SetMode("h2h");
  // Two guitarists; the others leave their seats.
  for (int i = 2; i < 4; i++) mUsers.SetSlot(mUsers.GetLocalBandUsers()[size_t(i)]->GetUserGuid(), -1);
  BandUser* second = mUsers.GetLocalBandUsers()[1];
  second->SetTrackType(kTrackGuitar);
  WriteSong(ChartShape());
  LoadAndEnter();
  ASSERT_EQ(G()->NumBands(), 2);
  for (int b = 0; b < 2; b++) {
    ASSERT_EQ(G()->GetBand(b)->NumActivePlayers(), 1);
    EXPECT_EQ(G()->GetBand(b)->GetActivePlayer(0)->GetUser(), mUsers.GetLocalBandUsers()[size_t(b)]);
  }
  EXPECT_TRUE(G()->GetAudio()->HeadToHead());
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(G()->GetBand(0)->MainPerformer()->GetScore(), G()->GetBand(1)->MainPerformer()->GetScore());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultTie);
  EXPECT_EQ(mExports.Count("game_won_tie"), 1);
  EXPECT_EQ(mExports.Count("game_over"), 1);
  EXPECT_EQ(G()->GetResultForUser(second), Game::kResultTie);
}

TEST_F(GameTest, ASingerGetsAVocalPlayerWithASingerForEachPartOfTheTrackList) {
  // (The chart has no vocal part: the player sings nothing, and the game still ends.)
  mSet.mSong = Symbol("gv");
  mSet.mParts.insert(Symbol("vocals"));
  mUsers.GetLocalBandUsers()[3]->SetTrackType(kTrackVocals);
  WriteSong(ChartShape());
  LoadAndEnter();
  ASSERT_FALSE(mPanel->LoadFailed());
  auto* singer = dynamic_cast<VocalPlayer*>(mUsers.GetLocalBandUsers()[3]->GetPlayer());
  ASSERT_NE(singer, nullptr);
  EXPECT_EQ(singer->NumSingers(), 3);
  EXPECT_EQ(singer->GetTrackNum(), 3);
  PlayToEnd();
  EXPECT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
}

TEST_F(GameTest, ASongThatCannotBeLoadedIsReportedAndNeverStarted) {
  struct Case {
    const char* what;
    ChartShape shape;
    int channels;
    const char* song;
    const char* notice;
  } cases[] = {
      {"no beats", ChartShape{false, false, false}, 6, "g", "\"g\" cannot be played: its chart or its audio failed to load"},
      {"short stream", ChartShape(), 4, "g", "\"g\" cannot be played: its audio failed"},
      {"unknown song", ChartShape(), 6, "nosuch", "\"nosuch\" cannot be played: the song library has no such song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeCatcher notices;
    mSet.mSong = Symbol(c.song);
    WriteSong(c.shape, c.channels);
    LoadAndEnter();
    EXPECT_TRUE(mPanel->LoadFailed());
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_TRUE(notices.Saw("game panel: the song is not played"));
    // Polling it does nothing: no intro, no audio, no players started.
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_EQ(mPanel->GetGameState(), GamePanel::kNotStarted);
    EXPECT_FALSE(G()->GetAudio() && G()->GetAudio()->IsPlaying());
    for (Player* p : G()->GetActivePlayers()) EXPECT_EQ(p->GetStats().mHitCount, 0);
    mPanel->Unload();
  }
}

// The stream damaged in the ninth second (frame 241 of 30 a second starts 8.75 s in): the song's
// sound stops there, the game ends there through its own end of the song, and no gem after it is
// anybody's hit.
TEST_F(GameTest, AStreamThatFailsMidSongFallsSilentThereAndTheSongEndsWithNothingCreditedAfter) {
  struct Case {
    const char* what;
    void (*damage)(std::string& stream);
  } cases[] = {
      {"a packet claiming 2^31 samples",
       [](std::string& f) { BinkFileSet32(f, BinkFileFrame(f, 241) + 4, 0x80000000u); }},
      {"a packet of no bytes", [](std::string& f) { BinkFileSet32(f, BinkFileFrame(f, 241), 0); }},
      {"an odd packet size", [](std::string& f) { BinkFileSet32(f, BinkFileFrame(f, 241), 1001); }},
      {"garbage in place of the frame",
       [](std::string& f) {
         size_t at = BinkFileFrame(f, 241);
         for (size_t i = at; i < at + 400; i++) f[i] = char(0xA5 ^ (i * 7));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSong(ChartShape(), 6, c.damage);
    NoticeCatcher notices;
    LoadAndEnter();
    ASSERT_FALSE(mPanel->LoadFailed());
    mMix.clear();
    mKeepMix = true;
    // The stream's clock at the start of each frame's share of the mix.
    std::vector<float> clock;
    int frames = 0;
    for (; !mPanel->IsGameOver() && frames < 3600; frames++) {
      clock.push_back(G()->GetAudio()->GetTime());
      Frame();
    }
    mKeepMix = false;
    ASSERT_TRUE(mPanel->IsGameOver());
    float failed = G()->GetAudio()->FailedAtMs();
    EXPECT_NEAR(failed, 8750, 100);
    EXPECT_TRUE(notices.Saw("the song's audio stream fails at")) << notices.Last();
    // Ended within a second of the damage, the game's own way.
    EXPECT_LT(G()->SongMs(), failed + 1000);
    EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), failed);
    // Cut short, the song was not played through: nobody won it.
    EXPECT_EQ(mPanel->GetResult(), Game::kResultLost);

    // Sound up to the damage, silence from it on.
    const size_t perFrame = AI_HOST_RATE / 60;
    float before = 0, after = 0;
    for (size_t f = 0; f < clock.size(); f++) {
      for (size_t i = 0; i < perFrame; i++) {
        float t = clock[f] + 1000.0f * float(i) / AI_HOST_RATE;
        float v = std::fabs(mMix[2 * (f * perFrame + i)]);
        if (t > failed - 1000 && t < failed - 30) before = std::max(before, v);
        if (t > failed + 30) after = std::max(after, v);
      }
    }
    EXPECT_GT(before, 0.1f);
    EXPECT_LT(after, 1e-4f);

    // Every gem before the damage was hit, none after it.
    for (Player* p : G()->GetActivePlayers()) {
      SCOPED_TRACE(p->GetUser()->GetTrackSym().Str());
      int early = 0, late = 0;
      for (int i = 0; i < TheSongDB->GetTotalGems(p->GetTrackNum()); i++) {
        const GameGem& g = TheSongDB->GetGem(p->GetTrackNum(), i);
        if (!g.PlayableBy(p->GetSlot())) continue;
        int hit = p->Handle(Message(Symbol("get_gem_result"), i), true).Int();
        if (g.GetMs() < failed - 50) early += hit == 0;
        if (g.GetMs() >= failed) late += hit;
      }
      EXPECT_EQ(early, 0);
      EXPECT_EQ(late, 0);
      EXPECT_LT(p->GetStats().mHitCount, Gems(p));
      EXPECT_GT(p->GetStats().mHitCount, 0);
    }
    mPanel->Unload();
  }
}

// An automatic guitarist swinging up to 150 ms off, past the 100 ms window (in a set that fails
// nobody, so that every gem stays the guitarist's): each gem is either hit or passed, never both,
// and a swing outside the window is a miss.
TEST_F(GameTest, AnAutomaticPlayersErrorNeverHitsAGemAlreadyPassed) {
  mSet.mNoFail = true;
  WriteSong(ChartShape());
  LoadAndEnter();
  Player* guitar = G()->GetActivePlayer(0);
  ExportLog log;
  guitar->AddSink(&log);
  guitar->Handle(Message(Symbol("set_auto_play_error"), 150), true);
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  std::set<int> passed;
  for (const std::string& l : log.mLines) {
    if (l.rfind("pass ", 0) == 0) passed.insert(std::atoi(l.c_str() + 5));
  }
  int hits = 0, both = 0;
  for (int i = 0; i < TheSongDB->GetTotalGems(guitar->GetTrackNum()); i++) {
    int hit = guitar->Handle(Message(Symbol("get_gem_result"), i), true).Int();
    hits += hit;
    both += hit && passed.count(i);
  }
  EXPECT_EQ(both, 0);
  EXPECT_EQ(hits + int(passed.size()), Gems(guitar));
  EXPECT_EQ(guitar->GetStats().mHitCount, hits);
  EXPECT_GT(hits, 0);
  EXPECT_GT(passed.size(), 0u);
  EXPECT_GT(log.Count("miss"), 0);
  EXPECT_LE(guitar->GetLongestStreak(), hits);
}

// The jukebox plays the song in the front end's background: its seated players are neither
// judged nor failed.
TEST_F(GameTest, InTheJukeboxNobodyIsJudgedAndNobodyFails) {
  TheGameMode->SetMode("jukebox");
  WriteSong(ChartShape());
  LoadAndEnter();
  std::vector<ExportLog> logs(size_t(G()->NumActivePlayers()));
  for (int i = 0; i < G()->NumActivePlayers(); i++) G()->GetActivePlayer(i)->AddSink(&logs[size_t(i)]);
  PlayToEnd();
  ASSERT_TRUE(mPanel->IsGameOver());
  for (int i = 0; i < G()->NumActivePlayers(); i++) {
    Player* p = G()->GetActivePlayer(i);
    SCOPED_TRACE(p->GetUser()->GetTrackSym().Str());
    EXPECT_EQ(p->GetEnabledState(), kPlayerEnabled);
    EXPECT_EQ(p->GetStats().mHitCount, 0);
    EXPECT_EQ(logs[size_t(i)].Count("pass"), 0);
    EXPECT_EQ(logs[size_t(i)].Count("miss"), 0);
    EXPECT_EQ(logs[size_t(i)].Count("disable_player"), 0);
  }
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
}

// The shipped crowd meter at expert, from its starting level: three misses in a row early in the
// song cost the streak, never the song; missing every third gem does.
TEST_F(GameTest, ThreeEarlyMissesNeverFailAnExpertGuitaristAndMissingEveryThirdGemDoes) {
  struct Case {
    const char* what;
    bool (*miss)(int gem);
    bool fails;
  } cases[] = {
      {"the first three gems", [](int gem) { return gem < 3; }, false},
      {"every third gem", [](int gem) { return gem % 3 == 2; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSong(ChartShape());
    LoadAndEnter();
    ASSERT_EQ(G()->GetActivePlayer(0)->GetTrackType(), kTrackGuitar);
    EXPECT_EQ(PlayMissing(c.miss), c.fails);
    ASSERT_TRUE(mPanel->IsGameOver());
    Player* p = G()->GetActivePlayer(0);
    EXPECT_EQ(p->GetTimesFailed() > 0, c.fails);
    if (!c.fails) { EXPECT_EQ(p->GetStats().mHitCount, Gems(p) - 3); }
    mPanel->Unload();
  }
}

// A perfect player of every instrument reaches the analyzer's maximum: the gems before the big
// ending at their multipliers (those after it go to the ending, not the score), and the freestyle
// mashed on every lane it has, as a perfect player mashes it, worth five times its length at the
// point rate on every instrument. (The song is too short for the top stars; the demo's players
// reach them, HostSongTest.)
TEST_F(GameTest, APerfectPlayerOfEveryInstrumentReachesTheAnalyzersMaximum) {
  for (bool fills : {false, true}) {
    SCOPED_TRACE(fills ? "the ending's fill on every part" : "the ending's fill on the drums alone");
    WriteSong(ChartShape{true, false, true, fills});
    LoadAndEnter();
    PlayToEnd();
    ASSERT_TRUE(mPanel->IsGameOver());
    ASSERT_EQ(G()->GetBand(0)->GetCodaState(), Zora::kCodaWon);
    for (Player* p : G()->GetActivePlayers()) {
      SCOPED_TRACE(p->GetUser()->GetTrackSym().Str());
      int before = 0;
      for (const GameGem& g : TheSongDB->GetGems(p->GetTrackNum())) {
        before += g.PlayableBy(p->GetSlot()) && g.GetTick() < TheSongDB->GetCodaStartTick();
      }
      EXPECT_EQ(p->GetStats().mHitCount, before);
      int coda = p->GetBaseBonusPoints();  // the chart has no solo
      EXPECT_GE(p->GetScore(), p->GetBaseMaxStreakPoints() + coda);
      if (coda > 0) { EXPECT_GE(p->GetScore(), p->GetBaseMaxStreakPoints() + 5 * coda * 9 / 10); }
      EXPECT_EQ(coda > 0, fills || p->GetTrackType() == kTrackDrum);
    }
    mPanel->Unload();
  }
}
