// Players driven by scripted events: score broadcasts and their throttle, multipliers and their
// caps, band energy (deploying, draining, saving), failing, being saved and returning, the spans of
// failure, disconnection, bonus rows, and the relayed messages a peer must not misuse.
#include <gtest/gtest.h>

#include "gameplay/BandFixture.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "script/Msg.h"
#include "support/NoticeCatcher.h"

namespace {

class PlayerTest : public BandFixture {
 protected:
  PlayerTest() {
    // Guitar and drums: a gem on every beat to beat 40, and one phrase both play over beats 8 to 12.
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
    for (int beat = 0; beat < 40; beat++) {
      g.Note(beat * 480, 60, 0, 96);
      d.Note(beat * 480, 60, 0, 96);
    }
    g.Note(8 * 480, 4 * 480, 0, 116);
    d.Note(8 * 480, 4 * 480, 0, 116);
    mGuitarist = Seat(0, kTrackGuitar);
    mDrummer = Seat(1, kTrackDrum);
    LoadSong({"42 end"});
    MakeBand();
    mGuitar = mPlayers[0];
    mDrums = mPlayers[1];
  }

  DataNode Send(Player* p, const char* text) {
    DataArray* read = DataReadString(text);
    DataNode r = p->Handle(read->Array(0), true);
    read->Release();
    return r;
  }

  BandUser* mGuitarist;
  BandUser* mDrummer;
  TestPlayer* mGuitar;
  TestPlayer* mDrums;
};

}  // namespace

TEST_F(PlayerTest, TheBandIsMadeOfItsUsersPlayers) {
  EXPECT_EQ(mBand->NumActivePlayers(), 2);
  EXPECT_EQ(mGuitarist->GetPlayer(), mGuitar);
  EXPECT_EQ(TheGame->NumActivePlayers(), 2);
  EXPECT_EQ(TheGame->GetPlayerFromTrack(1), mDrums);
  EXPECT_EQ(TheGame->GetBandFromUser(mDrummer), 0);
  EXPECT_EQ(mGuitar->GetTrackType(), kTrackGuitar);
  EXPECT_EQ(mBand->GetInstrumentBitfield(), (1 << kTrackGuitar) | (1 << kTrackDrum));
  // The band's lose level on every player's meter.
  EXPECT_FLOAT_EQ(mGuitar->GetCrowd()->GetLoseLevel(), 0.25f);
  EXPECT_FLOAT_EQ(mGuitar->GetParams().mReturnMs, 2000.0f);
  EXPECT_FLOAT_EQ(mGuitar->GetParams().mDrainPerBeat, 0.25f);
  EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), 21000.0f);
  EXPECT_EQ(TheSongDB->GetSpotlightPhraseInfo(), (std::vector<int>{3}));
}

TEST_F(PlayerTest, ScoreBroadcastsAreThrottled) {
  mGuitar->PollAt(1000);
  mGuitar->AddPoints(20, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 1);  // 20 points at once
  mGuitar->AddPoints(19, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 1);  // 19 waits
  mGuitar->PollAt(1249);
  mGuitar->AddPoints(0, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 1);
  mGuitar->PollAt(1250);
  mGuitar->AddPoints(0, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 2);  // 250 ms on
  mGuitar->ForceScore(30);
  mGuitar->AddPoints(0, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 3);  // a drop at once
  mGuitar->AddPoints(-50, false, false, false);
  EXPECT_EQ(mGuitar->GetScore(), 30);  // negative points add nothing
  // A strum of several gems sends once, after.
  mGuitar->mSendScore = false;
  mGuitar->AddPoints(100, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 3);
  mGuitar->mSendScore = true;
  mGuitar->AddPoints(0, false, false, false);
  EXPECT_EQ(Sent("send_update_score"), 4);
}

TEST_F(PlayerTest, IndividualMultipliersStopAtTheInstrumentsCap) {
  struct Case {
    int streak;
    int mult;
  } cases[] = {{0, 1}, {9, 1}, {10, 2}, {29, 3}, {30, 4}, {80, 4}};
  for (const Case& c : cases) {
    mGuitar->SetStreak(c.streak);
    EXPECT_EQ(mGuitar->GetIndividualMultiplier(), c.mult) << c.streak;
    EXPECT_EQ(mGuitar->GetMultiplier(true), c.mult) << c.streak;
    EXPECT_EQ(mGuitar->GetMultiplier(false), 1) << c.streak;
  }
  // The default cap is 2; a bass list goes on to 6.
  mGuitar->GetBehavior().SetMaxMultiplier(2);
  EXPECT_EQ(mGuitar->GetIndividualMultiplier(), 2);
  mGuitar->GetBehavior().SetMaxMultiplier(6);
  mGuitar->GetBehavior().SetStreakType("bass");
  mGuitar->SetStreak(50);
  EXPECT_EQ(mGuitar->GetIndividualMultiplier(), 6);
  // Points at the multiplier: 25 × 6.
  mGuitar->AddPoints(25, true, true, false);
  EXPECT_EQ(mGuitar->GetScore(), 150);
  // While the band deploys its multiplier comes on top; switched off, everything is 1.
  mGuitar->SetEnergy(1.0f);
  ASSERT_TRUE(mGuitar->DeployBandEnergyIfPossible());
  EXPECT_EQ(mBand->EnergyMultiplier(), 2);
  EXPECT_EQ(mGuitar->GetMultiplier(true), 12);
  EXPECT_EQ(mDrums->GetMultiplier(false), 2);
  mDrums->SetMultiplierActive(false);
  EXPECT_EQ(mDrums->GetMultiplier(true), 1);
  EXPECT_EQ(mDrums->GetIndividualMultiplier(), 1);
}

TEST_F(PlayerTest, EnergyDeploysAtTheThresholdAndDrainsOverTheDeployBeats) {
  mGuitar->PollAt(1000);
  mGuitar->SetEnergy(0.49f);
  EXPECT_FALSE(mGuitar->CanDeployStarPower());
  EXPECT_FALSE(mGuitar->DeployBandEnergyIfPossible());
  EXPECT_TRUE(mGuitar->GetStats().mFailedDeploy);
  EXPECT_FALSE(mGuitar->IsDeployingBandEnergy());
  mGuitar->SetEnergy(0.5f);
  EXPECT_TRUE(mGuitar->CanDeployStarPower());
  EXPECT_TRUE(mGuitar->DeployBandEnergyIfPossible());
  EXPECT_TRUE(mGuitar->IsDeployingBandEnergy());
  EXPECT_EQ(Sent("send_deploy"), 1);
  EXPECT_EQ(Sent("last_saved"), 0);
  EXPECT_EQ(mGuitar->GetStats().mDeployCount, 1);
  EXPECT_EQ(mGuitar->GetDeployCount(), 1);
  EXPECT_EQ(mBand->GetPlayersDeploying(), 1);
  EXPECT_EQ(mBand->EnergyMultiplier(), 2);
  EXPECT_EQ(mBand->EnergyCrowdBoost(), 1);
  // A second deploy while deployed: nobody to save, refused.
  EXPECT_FALSE(mGuitar->DeployBandEnergyIfPossible());
  // A quarter a beat: half the meter is two beats.
  PollBand(1500);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.25f);
  EXPECT_TRUE(mGuitar->IsDeployingBandEnergy());
  PollBand(2000);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.0f);
  EXPECT_FALSE(mGuitar->IsDeployingBandEnergy());
  EXPECT_EQ(mBand->EnergyMultiplier(), 1);
  EXPECT_EQ(mBand->GetBestBandMultiplier(), 2);
  // Measured while someone deploys: to the last poll before the meter ran out.
  EXPECT_FLOAT_EQ(mBand->GetLongestBonusMs(), 500.0f);
}

TEST_F(PlayerTest, EnergyRisesAlwaysBroadcastFallsAtMostEveryTenthOfASecond) {
  mGuitar->PollAt(1000);
  int base = Sent("send_update_energy");
  mGuitar->AddEnergy(0.3f);
  mGuitar->AddEnergy(0.3f);
  EXPECT_EQ(Sent("send_update_energy"), base + 2);
  mGuitar->PollAt(1150);
  mGuitar->SubtractEnergy(0.1f);
  mGuitar->SubtractEnergy(0.1f);
  EXPECT_EQ(Sent("send_update_energy"), base + 3);
  mGuitar->SubtractEnergy(1.0f);  // down to 0
  EXPECT_EQ(Sent("send_update_energy"), base + 4);
  mGuitar->AddEnergy(0.95f);
  mGuitar->AddEnergy(0.1f);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 1.0f);
  // A net player's energy is its console's, never broadcast from here.
  mGuitar->SetEnergyFromNet(0.7f, false);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.7f);
  EXPECT_EQ(Sent("send_update_energy"), base + 6);
}

TEST_F(PlayerTest, AFailedPlayerIsSavedAndReturnsAfterTheReturnTime) {
  mGuitar->PollAt(3000);
  mDrums->PollAt(3000);
  mDrums->SetEnergy(0.6f);
  EXPECT_FLOAT_EQ(mDrums->GetEnergy(), 0.6f);
  mDrums->SetEnabledState(kPlayerFailed, mDrummer);
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerFailed);
  EXPECT_EQ(mDrums->GetTimesFailed(), 1);
  EXPECT_FLOAT_EQ(mDrums->GetEnergy(), 0.0f);
  EXPECT_EQ(Sent("send_enabled_state"), 1);
  EXPECT_EQ(Sent("last_state"), 1);
  ASSERT_EQ(mDrums->GetDisabledSpans().size(), 1u);
  EXPECT_EQ(mDrums->GetDisabledSpans()[0].mStartTick, 2880);
  EXPECT_EQ(mDrums->GetDisabledSpans()[0].mEndTick, -1);
  EXPECT_TRUE(mDrums->Saveable());
  EXPECT_TRUE(mBand->AnyoneSaveable());
  // The failed player's meter sinks: 0.1 a second for the one other player (the poll goes by
  // the time of the poll before).
  mDrums->PollAt(4000);
  mDrums->PollAt(4000);
  EXPECT_NEAR(mDrums->GetCrowd()->GetDisplayValue(), -0.1f, 1e-5f);

  // The guitarist's deploy goes on the save: it costs the save energy and deploys nothing.
  mGuitar->PollAt(4000);
  mGuitar->SetEnergy(0.75f);
  ASSERT_TRUE(mGuitar->DeployBandEnergyIfPossible());
  EXPECT_EQ(Sent("last_saved"), 1);
  EXPECT_FALSE(mGuitar->IsDeployingBandEnergy());
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.5f);
  EXPECT_EQ(mGuitar->GetPendingSaves(), 1);
  EXPECT_EQ(mGuitar->GetStats().mSavedCount, 1);
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerSaved);
  EXPECT_EQ(Sent("last_saver_slot"), 0);
  EXPECT_EQ(Sent("save_player"), 1);
  EXPECT_FLOAT_EQ(mDrums->GetEnableTime(), 6000.0f);
  EXPECT_FLOAT_EQ(mDrums->GetCrowd()->GetDisplayValue(), 0.5f);
  EXPECT_FALSE(mDrums->Saveable());
  // Back once the return time has passed; the span closes there.
  mDrums->PollAt(5999);
  mDrums->PollAt(6000);
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerSaved);
  mDrums->PollAt(6001);
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
  EXPECT_EQ(mDrums->GetDisabledSpans()[0].mEndTick, 5760);
  // The span stays failed in the past, and nothing before or after it.
  struct At {
    float ms;
    EnabledState state;
  } at[] = {{2999, kPlayerEnabled}, {3000, kPlayerFailed}, {5999, kPlayerFailed}, {6000, kPlayerEnabled}};
  for (const At& a : at) EXPECT_EQ(mDrums->GetEnabledStateAt(a.ms), a.state) << a.ms;
}

TEST_F(PlayerTest, TheThirdFailureIsFinal) {
  for (int failure = 1; failure <= 3; failure++) {
    float ms = 1000.0f * float(failure * 4);
    mDrums->PollAt(ms);
    mDrums->SetEnabledState(kPlayerFailed, mDrummer);
    EXPECT_EQ(mDrums->GetTimesFailed(), failure);
    EXPECT_EQ(mDrums->Saveable(), failure < 3) << failure;
    if (failure < 3) {
      mDrums->Save(mGuitarist);
      mDrums->PollAt(ms + 2500);
      mDrums->PollAt(ms + 2600);
      EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
    }
  }
  EXPECT_FALSE(mBand->AnyoneSaveable());
  EXPECT_EQ(mBand->DeployBandEnergy(mGuitarist), 0);
  EXPECT_EQ(mDrums->GetDisabledSpans().size(), 3u);
  // The coda brings everyone back.
  mDrums->EnterCoda();
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
  EXPECT_FLOAT_EQ(mDrums->GetCrowd()->GetDisplayValue(), 0.5f);  // the save level
}

TEST_F(PlayerTest, ACrowdBelowItsLoseLevelFailsAPlayerUnlessProtected) {
  // Past the free ride.
  PollBand(1000);
  PollBand(1000);
  mGuitar->GetCrowd()->SetValue(0.1f);
  mDrummer->SetDifficulty(kDifficultyEasy);
  mDrums->GetCrowd()->SetValue(0.1f);
  mGuitar->CheckCrowdFailure();
  mDrums->CheckCrowdFailure();
  EXPECT_EQ(mGuitar->GetEnabledState(), kPlayerFailed);
  // On the easiest difficulty the meter bottoms out at 0 and the player stays.
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
  EXPECT_FLOAT_EQ(mDrums->GetCrowd()->GetDisplayValue(), 0.0f);
  // No-fail protects the others too.
  mSet.mNoFail = true;
  mDrummer->SetDifficulty(kDifficultyExpert);
  mDrums->GetCrowd()->SetValue(0.1f);
  mDrums->CheckCrowdFailure();
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
}

TEST_F(PlayerTest, ASaveThatFoundNoFailedPlayerIsRefunded) {
  // The drummer plays on another console: a save this console's guitarist made arrives when the
  // drummer is no longer failed, and the answer gives the save energy back.
  mGuitar->PollAt(1000);
  mGuitar->SetEnergy(1.0f);
  mDrums->SetEnabledState(kPlayerFailed, mDrummer);
  ASSERT_TRUE(mGuitar->DeployBandEnergyIfPossible());
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.75f);
  mGuitar->RemoteAlreadySaved();
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 1.0f);
  EXPECT_EQ(mGuitar->GetPendingSaves(), 0);
  EXPECT_EQ(mGuitar->GetSavedTotal(), 0);
  // An answer to no save is refused.
  NoticeCatcher notices;
  mGuitar->RemoteAlreadySaved();
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 1.0f);
}

TEST_F(PlayerTest, ARestartClearsTheSongButKeepsADisconnectedPlayerDisconnected) {
  mGuitar->PollAt(1000);
  mGuitar->SetEnergy(0.8f);
  mGuitar->AddPoints(500, false, false, false);
  mGuitar->BuildStreak();
  mDrums->EnterDisconnectedState();
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerDisconnected);
  mBand->Restart();
  EXPECT_EQ(mGuitar->GetScore(), 0);
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.0f);
  EXPECT_EQ(mGuitar->GetCurrentStreak(), 0);
  EXPECT_EQ(mGuitar->GetNumRestarts(), 1);
  EXPECT_TRUE(mGuitar->GetStats().mFinalized);
  EXPECT_EQ(mGuitar->GetEnabledState(), kPlayerEnabled);
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerDisconnected);
  EXPECT_TRUE(mDrums->DisconnectedAtStart());
  EXPECT_TRUE(mDrums->IsAutoplay());
  EXPECT_TRUE(mDrums->GetDisabledSpans().empty());
  EXPECT_FLOAT_EQ(mDrums->GetCrowd()->GetDisplayValue(), 0.0f);
  // Its meter no longer sinks.
  mDrums->PollAt(3000);
  EXPECT_FLOAT_EQ(mDrums->GetCrowd()->GetDisplayValue(), 0.0f);
}

TEST_F(PlayerTest, RelayedMessagesWithNumbersOutOfRangeAreRefused) {
  struct Case {
    const char* msg;
  } refused[] = {
      {"(p remote_enabled_state 4 0 0)"},   {"(p remote_enabled_state -1 0 0)"},
      {"(p remote_enabled_state 1 0 4)"},   {"(p remote_enabled_state 1 0 -2)"},
      {"(p remote_hit_last_unison_gem 1 0)"}, {"(p remote_hit_last_unison_gem -1 0)"},
      {"(p remote_hit_last_unison_gem 0 2)"}, {"(p remote_fail_unison_phrase 5000000 0)"},
      {"(p remote_fail_unison_phrase 0 40)"}, {"(p remote_deploy 4)"},
      {"(p remote_deploy -1)"},
  };
  for (const Case& c : refused) {
    NoticeCatcher notices;
    Send(mDrums, c.msg);
    EXPECT_EQ(notices.Count(), 1) << c.msg;
    EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled) << c.msg;
    EXPECT_FALSE(mDrums->IsDeployingBandEnergy()) << c.msg;
    EXPECT_EQ(mBand->GetCapturer()->GetPhraseState(0).mState, 0) << c.msg;
  }
  EXPECT_EQ(mBand->GetCapturer()->NumPhraseStates(), 51);
  // In range they are applied: a failure with no saver, a completed phrase, a deploy.
  NoticeCatcher notices;
  mDrums->PollAt(1000);
  Send(mDrums, "(p remote_enabled_state 1 480 -1)");
  EXPECT_EQ(mDrums->GetEnabledState(), kPlayerFailed);
  Send(mGuitar, "(p remote_hit_last_unison_gem 0 0)");
  EXPECT_FLOAT_EQ(mGuitar->GetEnergy(), 0.25f);  // the spotlight phrase's energy
  Send(mGuitar, "(p remote_fail_unison_phrase 0 1)");
  EXPECT_EQ(mBand->GetCapturer()->GetPhraseState(0).mState, 2);
  EXPECT_TRUE(mBand->GetCapturer()->DidTrackFail(0, 1));
  Send(mDrums, "(p remote_update_energy 5.0 0)");
  EXPECT_FLOAT_EQ(mDrums->GetEnergy(), 1.0f);  // held to the meter
  Send(mGuitar, "(p remote_deploy 0)");
  EXPECT_TRUE(mGuitar->IsDeployingBandEnergy());
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
}

TEST_F(PlayerTest, ALeavingUsersPlayerIsDisconnected) {
  {
    TestPlayer watcher(mDrummer, mBand, 1);
    mSession.Handle(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(mGuitarist)), false);
    EXPECT_EQ(watcher.GetEnabledState(), kPlayerEnabled);
    EXPECT_EQ(mDrums->GetEnabledState(), kPlayerEnabled);
    mSession.Handle(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(mDrummer)), false);
    EXPECT_EQ(watcher.GetEnabledState(), kPlayerDisconnected);
    EXPECT_EQ(mDrums->GetEnabledState(), kPlayerDisconnected);
  }
  // The player's subscription went with it.
  mSession.Handle(Message(Symbol("remote_user_left"), static_cast<Cvn::Object*>(mDrummer)), false);
  mDrummer->SetPlayer(mDrums);
}

TEST_F(PlayerTest, TheLeadersConsoleTakesOverAPlayerWhoseConsoleLeft) {
  BandUser* remote = Seat(2, kTrackGuitar, true, 0);
  struct Case {
    bool leader, member;
    bool takenOver;
  } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    mSessionMgr.mLeader = c.leader ? mGuitarist->GetUserGuid() : UserGuid();
    mSession.mMembers.clear();
    if (c.member) mSession.mMembers.insert(mGuitarist);
    TestPlayer net(remote, mBand, 0);
    ASSERT_TRUE(net.IsNet());
    net.EnterDisconnectedState();
    EXPECT_EQ(net.IsNet(), !c.takenOver) << c.leader << c.member;
    // A player left to its console only hears its state from there.
    EXPECT_EQ(net.GetEnabledState(), c.takenOver ? kPlayerDisconnected : kPlayerEnabled) << c.leader << c.member;
  }
  remote->SetPlayer(nullptr);
}

TEST_F(PlayerTest, PerformersFinishWithTheSongAndLoseOnce) {
  mGuitar->PollAt(20999);
  EXPECT_EQ(mGuitar->GetPercentComplete(), 99);
  EXPECT_FALSE(mGuitar->HasFinishedSong());
  mGuitar->PollAt(21001);
  EXPECT_TRUE(mGuitar->HasReachedEnd());
  EXPECT_TRUE(mGuitar->HasFinishedSong());
  EXPECT_EQ(Sent("send_finished_song"), 1);
  EXPECT_EQ(mGuitar->GetPercentComplete(), 100);
  // The game ends once every active player has finished.
  EXPECT_FALSE(mPanel->IsGameOver());
  mDrums->PollAt(21001);
  EXPECT_TRUE(mPanel->IsGameOver());
  EXPECT_TRUE(mPanel->GameWon());
  EXPECT_FALSE(mDrums->LoseGame());  // over already

  // Another song (the session in game again): a loss keeps the progress where it happened, and is
  // not lost twice.
  mBand->Restart();
  mSession.mInGame = true;
  GamePanel panel;
  mGuitar->PollAt(5000);
  EXPECT_TRUE(mGuitar->LoseGame());
  EXPECT_FALSE(mGuitar->LoseGame());
  EXPECT_FALSE(panel.GameWon());
  mGuitar->PollAt(9000);
  EXPECT_FLOAT_EQ(mGuitar->ProgressMs(), 5000.0f);
  EXPECT_EQ(mGuitar->GetPercentComplete(), 23);
}

TEST_F(PlayerTest, WithoutEndWithSongTheEndFinishesNobody) {
  TheGameMode->SetMode("practice");
  mGuitar->PollAt(30000);
  EXPECT_FALSE(mGuitar->HasFinishedSong());
  // "win" with no stars finishes without forcing a score; with stars every player is forced.
  Send(mGuitar, "(p win 0)");
  EXPECT_TRUE(mGuitar->HasFinishedSong());
  EXPECT_EQ(mGuitar->GetScore(), 0);
  Send(mGuitar, "(p win 2)");
  // Base points 40 × 25 = 1000: two stars from 1000.0, so 1001.
  EXPECT_EQ(mGuitar->GetScore(), 1001);
  EXPECT_EQ(mDrums->GetScore(), 1001);
}

TEST_F(PlayerTest, ANetPerformersStreakAndScoreComeFromItsConsole) {
  BandUser* remote = Seat(2, kTrackGuitar, true, 0);
  TestPlayer net(remote, mBand, 0);
  EXPECT_TRUE(net.IsNet());
  net.BuildStreak();
  EXPECT_EQ(net.GetCurrentStreak(), 0);
  net.AddPoints(100, false, false, false);
  EXPECT_EQ(net.GetScore(), 0);
  Send(&net, "(p remote_streak 7)");
  Send(&net, "(p remote_update_score 1234)");
  EXPECT_EQ(net.GetCurrentStreak(), 7);
  EXPECT_EQ(net.GetScore(), 1234);
  // A save of a net player waits for its console's answer.
  net.SetEnabledState(kPlayerSaved, mGuitarist);
  EXPECT_TRUE(net.IsRemoteSavePending());
  EXPECT_EQ(net.GetEnabledState(), kPlayerEnabled);
  remote->SetPlayer(nullptr);
}

TEST_F(PlayerTest, AStrangersScoreIsNotTakenFromALocalPerformer) {
  mGuitar->AddPoints(300, false, false, false);
  Send(mGuitar, "(p remote_update_score 9)");
  EXPECT_EQ(mGuitar->GetScore(), 300);
}

namespace {
class TugOfWarTest : public BandFixture {
 protected:
  TugOfWarTest() {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    for (int beat = 0; beat < 40; beat++) g.Note(beat * 480, 60, 0, 96);
    TheGameMode->SetMode("h2h_tug_of_war");
    mLeft = Seat(0, kTrackGuitar);
    mRight = Seat(1, kTrackGuitar);
    LoadSong({"42 end"}, "(guitar)");
    for (int b = 0; b < 2; b++) {
      Zora* band = new Zora(true, b);
      auto* p = new TestPlayer(mSeated[size_t(b)], band, 0);
      band->AddPlayer(p);
      mPlayers.push_back(p);
      TheGame->AddBand(band);
    }
    TheGame->PopulatePlayerLists();
  }
  BandUser* mLeft;
  BandUser* mRight;
};
TEST_F(PlayerTest, APlayersEventsAndStatisticsGoToTheOtherConsolesAsGameMessages) {
  // To every other console, carried as the script asked (0: unreliable).
  Send(mGuitar, "(p send_net_gameplay_msg 300 0 7 8 9)");
  ASSERT_EQ(mSession.mSent.size(), 1u);
  EXPECT_EQ(mSession.mSent[0].to, nullptr);
  EXPECT_EQ(mSession.mSent[0].type, kUnreliablePacket);
  PlayerGameplayMsg event = SessionDouble::Read<PlayerGameplayMsg>(mSession.mSent[0]);
  EXPECT_EQ(event.mUser, mGuitarist->GetUserGuid());
  EXPECT_EQ(event.mOpcode, 300 & 255);
  EXPECT_EQ(event.mArgs[2], 9);
  // To the console of one user.
  DataArray* toPlayer = new DataArray(8);
  toPlayer->Node(1) = Symbol("send_net_gameplay_msg_to_player");
  toPlayer->Node(2) = DataNode(static_cast<Cvn::Object*>(mDrummer));
  for (int i = 3; i < 8; i++) toPlayer->Node(i) = i;
  mGuitar->Handle(toPlayer, true);
  toPlayer->Release();
  ASSERT_EQ(mSession.mSent.size(), 2u);
  EXPECT_EQ(mSession.mSent[1].to, mDrummer);
  EXPECT_EQ(mSession.mSent[1].type, 4);
  EXPECT_EQ(SessionDouble::Read<PlayerGameplayMsg>(mSession.mSent[1]).mArgs[0], 5);
  // The end-of-song statistics, reliably to all.
  DataArray* stats = new DataArray(3);
  stats->Node(1) = Symbol("send_remote_stats");
  stats->Node(2) = DataNode(static_cast<Cvn::Object*>(mGuitarist));
  mGuitar->Handle(stats, true);
  stats->Release();
  ASSERT_EQ(mSession.mSent.size(), 3u);
  EXPECT_EQ(mSession.mSent[2].name, "PlayerStatsMsg");
  EXPECT_EQ(mSession.mSent[2].type, kReliablePacket);
  EXPECT_EQ(SessionDouble::Read<PlayerStatsMsg>(mSession.mSent[2]).mUser, mGuitarist->GetUserGuid());
}

}  // namespace

TEST_F(TugOfWarTest, TheEleventhBonusIsPaidAtOnceNotWrittenPastTheRows) {
  ASSERT_TRUE(TheGameMode->MaxDelta());
  EXPECT_EQ(TheGame->GetBandFromUser(mRight), 1);
  for (int award = 0; award < 11; award++) mPlayers[0]->AddBonusPoints(100);
  mPlayers[1]->AddBonusPoints(40);
  for (int row = 0; row < Game::kNumBonusRows; row++) {
    EXPECT_TRUE(TheGame->GetBonusRow(row).mPending);
    EXPECT_EQ(TheGame->GetBonusRow(row).mPoints[0], 100) << row;
  }
  EXPECT_EQ(TheGame->GetBonusRow(0).mPoints[1], 40);
  EXPECT_EQ(mPlayers[0]->GetBonusCount(), 11);
  // Booked bonuses wait for the balancing; the eleventh has no row and is paid.
  EXPECT_EQ(mPlayers[0]->GetScore(), 100);
  EXPECT_EQ(mPlayers[1]->GetScore(), 0);
}

TEST(VocalBasePoints, ANegativeCorrectionCountsAsNone) {
  PlayerTrackConfigList players(1);
  UserGuid singer(4, 0, 0, 0);
  players.AddConfig(singer, 0, Symbol("vocals"), 3, 0, false);
  SongData song;
  MultiplayerAnalyzer analyzer(&song);
  analyzer.Configure(&players);
  analyzer.CorrectBasePoints(singer, -50, 100 * (4 * 1 - 6), -1);
  EXPECT_EQ(analyzer.GetMaxPoints(singer), 0);
  EXPECT_EQ(analyzer.GetMaxStreakPoints(singer), 0);
  EXPECT_EQ(analyzer.GetBonusPoints(singer), 0);
}
