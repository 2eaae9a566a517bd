// The game panel and the fade panel on their own: the de-jitter of the song clock, the end of the
// game heard once however often it is asked for and delivered, a restart handed to the script
// object, the play mode the panel sets from the mode's arrangement, the spin-up after a pause,
// the bounded waits; the fade panel's opacity, rectangle and master volume.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/BoundedWait.h"
#include "gameplay/ExportLog.h"
#include "gameplay/FadePanel.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/SessionDoubles.h"
#include "gameplay/TestPlayer.h"
#include "platform/BlockMgr.h"
#include "platform/PlatformMgr.h"
#include "render/NullRnd.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"

namespace {
void AdvanceMs(double ms) { OSAdvanceClock(OSTime(ms * double(OS_TIMER_CLOCK) / 1000.0)); }

class GamePanelTest : public testing::Test {
 protected:
  GamePanelTest() {
    OSSetManualClock(true);
    mSaved = {TheBandUserMgr, TheNetSession, MetaPerformer::Current()};
    TheBandUserMgr = &mUsers;
    TheNetSession = &mSession;
    mSession.mInGame = true;
    MetaPerformer::SetCurrent(&mSet);
    GameModeInit();
    TheGameMode->SetMode("quickplay");
    GameInit();
    mPanel = new GamePanel;
    mPanel->AddSink(&mExports);
  }
  ~GamePanelTest() override {
    delete TheGame;
    delete mPanel;
    GameTerminate();
    GameModeTerminate();
    TheBandUserMgr = mSaved.users;
    TheNetSession = mSaved.session;
    MetaPerformer::SetCurrent(mSaved.set);
    OSSetManualClock(false);
  }

  ScopedConfig mConfig{(std::string(kBandMacros) + ShippedModesConfig() + ShippedScoringConfig()).c_str()};
  struct {
    BandUserMgr* users;
    NetSession* session;
    MetaPerformer* set;
  } mSaved;
  BandUserMgr mUsers;
  SessionDouble mSession;
  PerformerDouble mSet;
  GamePanel* mPanel;
  ExportLog mExports;
};

// The object the scripts name "game_restart": counts the commands it is sent.
class RestartObject : public virtual Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool) override {
    mHeard++;
    return DataNode(0);
  }
  int mHeard = 0;
};
}  // namespace

TEST_F(GamePanelTest, TheDeJitterPassesElevenFramesThenFollowsTheStepWithinSixteenMsNeverBackwards) {
  // A clock that steps 16.7 ms a frame with up to 7 ms of jitter, then jumps back 40 ms.
  std::vector<float> raw;
  for (int i = 0; i < 80; i++) raw.push_back(i * 16.7f + (i % 3 == 0 ? 7.0f : i % 3 == 1 ? -6.0f : 0.0f));
  for (int i = 80; i < 90; i++) raw.push_back(raw[79] - 40 + (i - 80) * 16.7f);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    mPanel->ResetJitter();
    float last = -1e9f;
    float offset = round * 5000.0f;  // the ring's old values are not read after a reset
    for (size_t i = 0; i < raw.size(); i++) {
      float in = raw[i] + offset;
      float out = mPanel->DeJitter(in);
      if (i < 11) {
        EXPECT_EQ(out, in) << i;
      } else if (i < 80) {
        EXPECT_LE(std::fabs(out - in), GamePanel::kJitterClampMs) << i;
        EXPECT_GE(out, last) << i;
      } else {
        // The raw clock went back further than the clamp: the output holds until it catches up.
        EXPECT_GE(out, last) << i;
        if (in + GamePanel::kJitterClampMs < last) { EXPECT_EQ(out, last) << i; }
      }
      last = out;
    }
  }
}

TEST_F(GamePanelTest, TheGameEndsOnceThoughBothPerformersAskAndTheHostDeliversTwice) {
  TheGame = new Game(Game::BandsByHand());
  mPanel->FinishLoad();
  mPanel->Enter();
  // A console that is not the host: the end goes to the host and comes back later.
  mSession.mDeferEnds = true;
  mPanel->SetGameOver(true);  // the last player
  mPanel->SetGameOver(true);  // the band performer
  EXPECT_EQ(mSession.mEndings, 1);
  EXPECT_FALSE(mPanel->IsGameOver());
  // A host that heard it twice ends the game twice; this console exports it once.
  mSession.DeliverEnds();
  mSession.DeliverEnd(Game::kResultWon);
  EXPECT_TRUE(mPanel->IsGameOver());
  EXPECT_EQ(mPanel->GetResult(), Game::kResultWon);
  EXPECT_EQ(mExports.Count("game_won"), 1);
  EXPECT_EQ(mExports.Count("game_over"), 1);
  mPanel->SetGameOver(false);
  EXPECT_EQ(mSession.mEndings, 1);
  EXPECT_EQ(mPanel->Handle(Message(Symbol("lost")), true).Int(), 0);
  EXPECT_EQ(mPanel->Handle(Message(Symbol("is_game_over")), true).Int(), 1);

  // Each result its message, and only another start lets the game end again.
  const char* const kResults[] = {"", "game_lost", "game_won", "game_won_band0", "game_won_band1", "game_won_tie",
                                  "game_won_finale"};
  for (int result = 1; result <= 6; result++) {
    mPanel->Reset();
    EXPECT_EQ(mPanel->GetGameState(), GamePanel::kNotStarted);
    mSession.DeliverEnd(result);
    EXPECT_EQ(mExports.Count(kResults[result]), result == 2 ? 2 : 1) << result;
  }
  EXPECT_EQ(mExports.Count("game_over"), 7);
}

TEST_F(GamePanelTest, ARestartEndHandsOverToTheGameRestartObjectAndKeepsTheState) {
  RestartObject restart;
  restart.SetName("game_restart", ObjectDir::sMainDir);
  mPanel->FinishLoad();
  mPanel->Enter();
  ThePlatformMgr.SetIsRestarting(false);
  EXPECT_EQ(mPanel->Handle(Message(Symbol("game_ended"), 0), true).Int(), 1);
  EXPECT_EQ(restart.mHeard, 1);
  EXPECT_TRUE(ThePlatformMgr.IsRestarting());
  EXPECT_EQ(mPanel->GetGameState(), GamePanel::kNotStarted);
  EXPECT_EQ(mExports.Count("game_over"), 0);
  ThePlatformMgr.SetIsRestarting(false);
}

TEST_F(GamePanelTest, LoadingSetsThePlayModeFromTheModesArrangement) {
  BandUser* drummer = mUsers.GetLocalBandUsers()[0];
  drummer->SetTrackType(kTrackDrum);
  mUsers.SetSlot(drummer->GetUserGuid(), 0);
  struct Case {
    const char* mode;
    const char* playMode;
  } cases[] = {{"quickplay", "coop"}, {"h2h", "h2h_drum"}, {"practice", "h2h_drum"}};  // practice leaves it
  for (const Case& c : cases) {
    TheGameMode->SetMode(c.mode);
    mPanel->Load();
    EXPECT_EQ(DataVariable("game.play_mode")->Sym(), Symbol(c.playMode)) << c.mode;
    mPanel->Unload();
  }
}

TEST_F(GamePanelTest, AfterAPauseTheDiscIsReadAwakeAndAMissingSpinUpFileIsNoWait) {
  // The drive spins down after two minutes without a read.
  TheBlockMgr.MarkDiscRead();
  AdvanceMs(121000);
  ASSERT_TRUE(FileDiscSpunDown());
  {
    NoticeCatcher notices;
    EXPECT_TRUE(mPanel->IsSpunUp());
    EXPECT_TRUE(notices.Saw("sfx/streams/credits.bik cannot be opened to spin the disc up"));
  }
  TempDisc disc;
  disc.Write("sfx/streams/credits.bik", std::string(4096, 'x'));
  GamePanel second;
  // The drive's thread serves the read while the panel polls.
  bool done = false;
  for (int polls = 0; !done && polls < 50000000; polls++) done = second.IsSpunUp();
  EXPECT_TRUE(done);
}

TEST(BoundedWait, AWaitThatNeverEndsGivesUpWithANoticeAfterItsLimit) {
  OSSetManualClock(true);
  NoticeCatcher notices;
  int polls = 0;
  EXPECT_FALSE(WaitBounded("the test's stream", 250, [] { return false; }, [&] { polls++; }));
  // A millisecond's rest between polls.
  EXPECT_NEAR(polls, 250, 2);
  EXPECT_TRUE(notices.Saw("game: the test's stream is not ready after 250 ms; the game goes on without it"));
  int tries = 0;
  EXPECT_TRUE(WaitBounded("x", 250, [&] { return ++tries == 3; }, [] {}));
  EXPECT_EQ(notices.CountOf("is not ready"), 1);
  OSSetManualClock(false);
}

namespace {
class FadePanelTest : public testing::Test {
 protected:
  // A screen whose size the test changes.
  class ResizingRnd : public NullRnd {
   public:
    void Resize(int w, int h) { SetScreenSize(w, h); }
  };

  FadePanelTest() {
    OSSetManualClock(true);
    RndOverlay::Init();
    mSynth.Init();
    mSavedSynth = TheSynth;
    TheSynth = &mSynth;
    mSavedRnd = TheRnd;
    TheRnd = &mRnd;
    mSynth.SetMasterVolume(-6);
  }
  ~FadePanelTest() override {
    TheRnd = mSavedRnd;
    TheSynth = mSavedSynth;
    mSynth.Terminate();
    RndOverlay::Terminate();
    OSSetManualClock(false);
  }
  // Time passes and the faders move.
  void Pass(double ms) {
    AdvanceMs(ms);
    FaderTask::PollAll();
  }
  float Master() { return mSynth.GetMasterVolume(); }
  void StartFade(const char* args) {
    DataArray* msg = DataReadString(("(panel start_fade " + std::string(args) + ")").c_str());
    mPanel.Handle(msg->Array(0), true);
    msg->Release();
  }

  ScopedConfig mConfig{"(synth (mics 0) (mute 0))"};
  Synth mSynth;
  Synth* mSavedSynth;
  ResizingRnd mRnd;
  Rnd* mSavedRnd;
  FadePanel mPanel;
};
}  // namespace

TEST_F(FadePanelTest, AFadeOutCoversTheScreenAndLowersTheMasterVolumeUntilUnloaded) {
  mPanel.Enter();
  mPanel.Poll();
  mPanel.Draw();
  EXPECT_TRUE(mRnd.Current().rects.empty());  // not fading: nothing drawn
  StartFade("1000 (color 1 0.5 0)");
  EXPECT_FLOAT_EQ(mPanel.SavedMasterVolume(), -6);
  const float kOpacities[] = {0.0f, 0.5f, 1.0f, 1.0f};
  for (int i = 0; i < 4; i++) {
    mPanel.Poll();
    EXPECT_NEAR(mPanel.Opacity(), kOpacities[i], 1e-3) << i;
    mPanel.Draw();
    ASSERT_EQ(mRnd.Current().rects.size(), size_t(i + 1));
    const NullRnd::Rect& r = mRnd.Current().rects.back();
    EXPECT_EQ(r.rect, Cvn::Rect(0, 0, 640, 480));
    EXPECT_EQ(Cvn::Color(r.color.r, r.color.g, r.color.b), Cvn::Color(1, 0.5f, 0));
    EXPECT_NEAR(r.color.a, kOpacities[i], 1e-3);
    EXPECT_EQ(r.mat, nullptr);
    // The screen changing size later changes nothing of the covered rectangle.
    mRnd.Resize(800, 600);
    Pass(500);
  }
  EXPECT_FLOAT_EQ(Master(), FadePanel::kSilenceDb);
  mPanel.Unload();
  EXPECT_FLOAT_EQ(Master(), -6);
}

TEST_F(FadePanelTest, AFadeInUncoversTheScreenAndBringsTheSoundBackToItsLevel) {
  mPanel.Enter();
  StartFade("400 (fade_out 0)");
  EXPECT_FLOAT_EQ(Master(), FadePanel::kSilenceDb);
  mPanel.Poll();
  EXPECT_FLOAT_EQ(mPanel.Opacity(), 1.0f);
  Pass(200);
  mPanel.Poll();
  EXPECT_NEAR(mPanel.Opacity(), 0.5f, 1e-3);
  EXPECT_GT(Master(), FadePanel::kSilenceDb);
  Pass(300);
  mPanel.Poll();
  EXPECT_FLOAT_EQ(mPanel.Opacity(), 0.0f);
  EXPECT_FLOAT_EQ(Master(), -6);
  // A fade of no length is over at its first poll; without the synth the volume stays.
  StartFade("0 (fade_out 0) (fade_synth 0)");
  mPanel.Poll();
  EXPECT_FLOAT_EQ(mPanel.Opacity(), 0.0f);
  StartFade("0 (fade_synth 0)");
  mPanel.Poll();
  EXPECT_FLOAT_EQ(mPanel.Opacity(), 1.0f);
  Pass(10);
  EXPECT_FLOAT_EQ(Master(), -6);
  // Entering again: no fade, fade-out mode.
  mPanel.Enter();
  mPanel.Poll();
  EXPECT_FALSE(mPanel.Fading());
  EXPECT_FLOAT_EQ(mPanel.Opacity(), 0.0f);
}

TEST(GameInit, RegistersTheGamePanelAndTheFadePanelByClassName) {
  ScopedConfig config((std::string(kBandMacros) + ShippedScoringConfig()).c_str());
  GameInit();
  Cvn::Object* fade = Cvn::Object::NewObject(Symbol("FadePanel"));
  EXPECT_NE(dynamic_cast<FadePanel*>(fade), nullptr);
  delete fade;
  Cvn::Object* game = Cvn::Object::NewObject(Symbol("GamePanel"));
  EXPECT_EQ(TheGamePanel, dynamic_cast<GamePanel*>(game));
  EXPECT_NE(TheGamePanel, nullptr);
  GameTerminate();
  EXPECT_EQ(TheGamePanel, nullptr);
}
