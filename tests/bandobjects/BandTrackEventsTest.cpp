// The HUD's reactions to gameplay: a scene built in code whose triggers and receivers log, on
// the song clock the test drives.
#include "BandTrackTestUtil.h"

namespace {

using BandTrackEvents = BandTrackTest;

// The top multiplier always counts, and below it five is enough: with a maximum of 6, a multiplier
// of 4 gives no super streak but 5 does, while with a maximum of 4 it takes 4.
TEST_F(BandTrackEvents, SuperStreakStartsAtTheTopMultiplierOrFromFive) {
  struct Case {
    int max;
    int multiplier;
    bool super;
  } cases[] = {{4, 2, false}, {4, 3, false}, {4, 4, true}, {6, 4, false}, {6, 5, true}, {6, 6, true}};
  MakeScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.max << ", multiplier " << c.multiplier);
    // The cases share one scene, so the previous multiplier and glow are dropped before the
    // maximum changes. The log is cleared only after that, which keeps the triggers of this
    // clean-up out of the counts.
    mGem->Reset();
    mGem->BreakStreak(false);
    mGem->SetMaxMultiplier(c.max);
    gBandTrackLog.clear();
    mGem->SetStreak(10, c.multiplier, 10, false);
    EXPECT_EQ(mMeter->Multiplier(), c.multiplier);
    EXPECT_EQ(mGem->InSuperStreak(), c.super);
    EXPECT_EQ(Count("show_blue.trig"), c.super ? 1 : 0);
    // Already on: no second glow.
    mGem->SetStreak(11, c.multiplier, 10, false);
    EXPECT_EQ(Count("show_blue.trig"), c.super ? 1 : 0);
  }
}

TEST_F(BandTrackEvents, ABrokenStreakUnderABandMultiplierShowsTheSurgeBreak) {
  MakeScene();
  mGem->CombineStreakMultipliers(true);
  // The fake track's value has to be set before Deploy, which is what brings it to the meter.
  mTrack.mBandMultiplier = 2;
  mGem->Deploy();
  EXPECT_EQ(mMeter->BandMultiplier(), 2);
  mGem->SetStreak(30, 3, 10, false);
  // With the multipliers combined, the meter shows the streak's 3 times the band's 2.
  EXPECT_EQ(mMeter->GetMultiplierToShow(), 6);
  gBandTrackLog.clear();
  mGem->BreakStreak(false);
  EXPECT_EQ(Count("break_surge.trig"), 1);
  EXPECT_EQ(Count("end_streak.trig"), 0);
  EXPECT_EQ(mMeter->Multiplier(), 1);
  EXPECT_FALSE(mGem->InSuperStreak());

  // Without the band's multiplier the streak just ends.
  mTrack.mBandMultiplier = 1;
  // StopDeploy comes after the band's value has gone back to 1, so the meter is no longer
  // multiplied when the same streak of 30 is broken again.
  mGem->StopDeploy();
  mGem->SetStreak(30, 3, 10, false);
  gBandTrackLog.clear();
  mGem->BreakStreak(false);
  EXPECT_EQ(Count("end_streak.trig"), 1);
  EXPECT_EQ(Count("break_surge.trig"), 0);
}

TEST_F(BandTrackEvents, MultipliersOutsideTheMeterChangeNothing) {
  MakeScene();
  EXPECT_FALSE(mGem->SetMultiplier(0));
  EXPECT_FALSE(mGem->SetMultiplier(-2));
  // The maximum has not been raised here, so 5 is refused; the super streak test reaches 5 and 6
  // only after setting the maximum to 6.
  EXPECT_FALSE(mGem->SetMultiplier(5));
  EXPECT_EQ(mMeter->Multiplier(), 1);
  EXPECT_TRUE(mGem->SetMultiplier(3));
  EXPECT_EQ(Count("new_streak.trig"), 1);
  gBandTrackLog.clear();
  // Back to 1: no new-streak effect, the multiplier is hidden.
  EXPECT_TRUE(mGem->SetMultiplier(1));
  // The whole log is compared, so any other trigger fired on the way back to 1 would fail the
  // test.
  EXPECT_EQ(gBandTrackLog, std::vector<std::string>{"hide_multiplier.trig"});
}

TEST_F(BandTrackEvents, AFailedPlayerIsToldOneSongSecondLater) {
  MakeScene();
  // The disable happens at 10, which makes the failure message due at 11.
  SetNow(10);
  mGem->DisablePlayer(2);
  EXPECT_TRUE(mGem->Disabled());
  EXPECT_EQ(Count("bfb_failed.trig"), 1);
  EXPECT_EQ(Count("panel:disable guitar"), 1);
  EXPECT_EQ(Count("track:gems_enabled -1"), 1);
  PollAt(10.5f);
  PollAt(10.99f);
  EXPECT_TRUE(Logged("failed:").empty());
  // The due time itself counts: nothing has been sent at 10.99, and the poll at exactly 11.0 sends
  // it.
  PollAt(11.0f);
  // The 2 given to DisablePlayer travels with the delayed task and comes out in the message.
  EXPECT_EQ(Logged("failed:"), std::vector<std::string>{"failed:failed 2"});
  EXPECT_EQ(Logged("intro:icon_show").size(), 1u);
  // A later poll adds nothing, because the task runs once.
  PollAt(12.0f);
  EXPECT_EQ(Logged("failed:").size(), 1u);
}

TEST_F(BandTrackEvents, SavingWithinTheSecondCancelsTheFailure) {
  MakeScene();
  SetNow(10);
  mGem->DisablePlayer(0);
  PollAt(10.4f);
  mGem->SavePlayer();
  EXPECT_EQ(Count("bfb_saved.trig"), 1);
  // The receiver that would have been told of the failure is told of the save instead, and without
  // waiting for a poll.
  EXPECT_EQ(Logged("failed:"), std::vector<std::string>{"failed:saved"});
  EXPECT_EQ(Count("panel:enable guitar"), 1);
  EXPECT_EQ(Count("track:gems_enabled_by_player"), 1);
  // Saved, but disabled until re-enabled.
  EXPECT_TRUE(mGem->Disabled());
  // Both polls are at or past the original due time of 11, so a task that outlived SavePlayer
  // would show here.
  PollAt(11.0f);
  PollAt(12.0f);
  EXPECT_EQ(Logged("failed:failed").size(), 0u);
  // Being saved and being enabled are separate steps: only this call lifts the disabled state and
  // fires the reset trigger.
  mGem->EnablePlayer();
  EXPECT_FALSE(mGem->Disabled());
  EXPECT_EQ(Count("bfb_reset.trig"), 1);
}

// The first disable at 10 would be due at 11.0 and the second at 10.6 is due at 11.6. Silence up
// to 11.5 shows that the first task is gone, and the single message carries the second call's 4,
// not the first call's 1.
TEST_F(BandTrackEvents, ADisableReplacedWithinTheSecondFailsOnce) {
  MakeScene();
  SetNow(10);
  mGem->DisablePlayer(1);
  PollAt(10.3f);
  mGem->EnablePlayer();
  PollAt(10.6f);
  mGem->DisablePlayer(4);
  PollAt(11.0f);
  PollAt(11.5f);
  EXPECT_TRUE(Logged("failed:failed").empty());
  PollAt(11.6f);
  PollAt(13.0f);
  EXPECT_EQ(Logged("failed:failed"), std::vector<std::string>{"failed:failed 4"});
}

TEST_F(BandTrackEvents, DisablingADisabledPlayerDoesNothingUnlessFailedAtStart) {
  MakeScene();
  mGem->DisablePlayer(0);
  gBandTrackLog.clear();
  mGem->DisablePlayer(0);
  EXPECT_TRUE(gBandTrackLog.empty());
  // This flag lets the call through although the player is still disabled from before.
  mTrack.mFailedAtStart = true;
  mGem->DisablePlayer(0);
  EXPECT_EQ(Count("bfb_failed.trig"), 1);
}

TEST_F(BandTrackEvents, ADisconnectedPlayerSeesDisconnectedAtOnce) {
  MakeScene();
  SetNow(5);
  mGem->DisablePlayer(0);
  // The player is already disabled, so it is the lost connection that lets the second call take
  // effect.
  mTrack.mDisconnected = true;
  gBandTrackLog.clear();
  mGem->DisablePlayer(0);
  // The clock has not moved since the disable, so this message owes nothing to the one-second
  // task.
  PollAt(5.0f);
  EXPECT_EQ(Logged("failed:disconnected").size(), 1u);
  // The one-second task of the second disable carries the disconnection.
  PollAt(6.0f);
  // The log was not cleared in between, so the count of two is the immediate message plus the
  // delayed one. The first disable was also due at 6, yet it leaves no plain failure message.
  EXPECT_EQ(Logged("failed:disconnected").size(), 2u);
  EXPECT_TRUE(Logged("failed:failed").empty());
}

TEST_F(BandTrackEvents, TheFailedTaskGoesWithItsTrack) {
  MakeScene();
  SetNow(1);
  mGem->DisablePlayer(0);
  // The task has to exist before the track is deleted, or the empty log at the end would prove
  // nothing.
  EXPECT_NE(mGem->PendingFailedTask(), nullptr);
  // The track goes with its panel, so mGem must not be used from here on. The poll at 3 is past
  // the due time of 2 and would run a task left behind.
  delete mPanel;
  mOwned.clear();
  PollAt(3.0f);
  EXPECT_TRUE(Logged("failed:").empty());
}

TEST_F(BandTrackEvents, PopupsAreShownOnceAndResetHidesThem) {
  MakeScene();
  mGem->PopupHelp(Symbol("deploy"), true);
  mGem->PopupHelp(Symbol("deploy"), true);
  // Two identical calls give one message; its 1 means shown, and the 0 after ResetPopup means
  // hidden.
  EXPECT_EQ(Logged("popup:help"), std::vector<std::string>{"popup:help deploy 1 guitar"});
  gBandTrackLog.clear();
  mGem->ResetPopup();
  // ResetPopup takes no name, so the track has to remember which popup is up in order to hide it.
  EXPECT_EQ(Logged("popup:help"), std::vector<std::string>{"popup:help deploy 0 guitar"});
  EXPECT_EQ(Count("reset.trig"), 1);
  EXPECT_TRUE(mGem->CurrentPopup().Null());
  // A disabled player gets no help.
  mTrack.mPlayerDisabled = true;
  gBandTrackLog.clear();
  // No popup is current after the reset, so the silence comes from the disabled player and not
  // from the rule against showing one twice.
  mGem->PopupHelp(Symbol("deploy"), true);
  EXPECT_TRUE(Logged("popup:help").empty());
}

TEST_F(BandTrackEvents, TheIntroCardPlaysTheRemoteIntroForNetPlayers) {
  MakeScene();
  mGem->PlayIntro();
  EXPECT_EQ(Logged("intro:intro"), std::vector<std::string>{"intro:intro"});
  EXPECT_TRUE(mGem->IntroPlayed());
  // Retracting clears the played flag, which readies the track for the next PlayIntro.
  mGem->Retract(false);
  EXPECT_FALSE(mGem->IntroPlayed());
  EXPECT_EQ(Count("retract.trig"), 1);
  gBandTrackLog.clear();
  mTrack.mNet = true;
  mGem->PlayIntro();
  EXPECT_EQ(Logged("intro:intro"), std::vector<std::string>{"intro:intro_remote"});
  gBandTrackLog.clear();
  mTrack.mMode = Symbol("practice");
  // Practice sends no card message, yet the intro still counts as played.
  mGem->PlayIntro();
  EXPECT_TRUE(Logged("intro:intro").empty());
  EXPECT_TRUE(mGem->IntroPlayed());
}

TEST_F(BandTrackEvents, ScriptMessagesReachTheBandTrack) {
  MakeScene();
  // The message carries the streak, the multiplier and a third number, without the final flag that
  // the direct SetStreak calls pass. The multiplier of 4 is the scene's maximum, so the super
  // streak starts too.
  Message streak("set_streak", 40, 4, 10);
  mGem->Handle(streak, true);
  EXPECT_EQ(mMeter->Multiplier(), 4);
  EXPECT_TRUE(mGem->InSuperStreak());
  Message broken("streak_broken");
  mGem->Handle(broken, true);
  EXPECT_EQ(mMeter->Multiplier(), 1);
  Message difficulty("get_player_difficulty");
  EXPECT_EQ(mGem->Handle(difficulty, true).Int(), 3);
  Message net("has_net_player");
  EXPECT_EQ(mGem->Handle(net, true).Int(), 0);
  EXPECT_EQ(mGem->Property(Symbol("instrument"), true)->Sym(), Symbol("guitar"));
  // The script's property and the C++ getter must reach the same value.
  mGem->SetProperty(Symbol("simulated_net"), DataNode(1));
  EXPECT_TRUE(mGem->SimulatedNet());
}

}  // namespace

namespace {

using BandTrackCrowd = BandTrackTest;

// Each step: the rating's state, then what fired (warning triggers only) and the flag after.
TEST_F(BandTrackCrowd, TheCrowdWarningFollowsTheRules) {
  struct Step {
    CrowdMeterState state;
    const char* fired;
    bool warning;
  };
  struct Case {
    const char* name;
    int difficulty;
    const char* mode;
    bool noFail;
    // In the expert case only the first warning fires its trigger. The failed and no-change states
    // leave the flag up silently, and normal fires the off trigger once. The easy case never
    // raises the flag, so its normal state has nothing to turn off.
    std::vector<Step> steps;
  } cases[] = {
      {"expert",
       3,
       "",
       false,
       {{kCrowdMeterWarning, "indv_player_warning.trig", true},
        {kCrowdMeterWarning, "", true},
        {kCrowdMeterFailed, "", true},
        {kCrowdMeterNoChange, "", true},
        {kCrowdMeterNormal, "indv_player_warning_off.trig", false}}},
      {"easy", 0, "", false, {{kCrowdMeterWarning, "", false}, {kCrowdMeterNormal, "", false}}},
      {"easy in the tutorial", 0, "tutorial", false, {{kCrowdMeterWarning, "indv_player_warning.trig", true}}},
      {"no fail", 2, "", true, {{kCrowdMeterWarning, "", false}}},
  };
  // The crowd meter is found through the game mode, so one is made before the first scene and
  // serves all the cases.
  MakeGameMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeScene();
    mTrack.mDifficulty = c.difficulty;
    mTrack.mMode = Symbol(c.mode);
    mTrack.mNoFail = c.noFail;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(int(s.state));
      gBandTrackLog.clear();
      mGem->SetCrowdRating(0.25f, s.state);
      EXPECT_EQ(Logged("indv_player_warning"), s.fired[0] ? std::vector<std::string>{s.fired} : std::vector<std::string>{});
      EXPECT_EQ(mGem->CrowdWarning(), s.warning);
      // The value reaches the meter even where the warning itself is held back, as for easy and no
      // fail.
      EXPECT_FLOAT_EQ(mCrowd->Val(kInstGuitar), 0.25f);
    }
    // Each case builds its own scene, so this one is taken down before the next MakeScene.
    delete mPanel;
    mOwned.clear();
  }
}

TEST_F(BandTrackCrowd, TheIconShowsTheStateButNotForValueOnly) {
  MakeGameMode();
  MakeScene();
  mGem->SetCrowdRating(0.5f, kCrowdMeterFailed);
  // The value moves from 0.5 to 0.6, but no second icon trigger fires.
  mGem->SetCrowdRating(0.6f, kCrowdMeterNoChange);
  EXPECT_EQ(Logged("state_"), std::vector<std::string>{"state_failed.trig"});
  EXPECT_FLOAT_EQ(mCrowd->Val(kInstGuitar), 0.6f);
  // A disabled meter takes nothing.
  mCrowd->Disable();
  mGem->SetCrowdRating(0.9f, kCrowdMeterNormal);
  EXPECT_FLOAT_EQ(mCrowd->Val(kInstGuitar), 0.6f);
}

TEST_F(BandTrackCrowd, TheGameModeIsFoundOnceItExistsAndFollowedWhenReplaced) {
  MakeScene();
  EXPECT_EQ(mGem->GetCrowdMeter(), nullptr);
  MakeGameMode();
  // The scene was built before the game mode, so the lookup has to be tried again after it has
  // come back empty.
  EXPECT_EQ(mGem->GetCrowdMeter(), mCrowd);
  // A mode that does not update the crowd meter.
  delete mGameMode;
  // The replacement has the same name but lacks the property, so the meter is withheld until the
  // property is set below. A remembered object or a remembered answer would fail one of these
  // checks.
  mGameMode = new Cvn::Object;
  mGameMode->SetName("gamemode", ObjectDir::sMainDir);
  EXPECT_EQ(mGem->GetCrowdMeter(), nullptr);
  mGameMode->SetProperty(Symbol("update_crowd_meter"), DataNode(1));
  EXPECT_EQ(mGem->GetCrowdMeter(), mCrowd);
}

TEST_F(BandTrackCrowd, SurgeLightsTheMetersAndTheBandMultiplier) {
  MakeGameMode();
  MakeScene();
  mTrack.mBandMultiplier = 4;
  gBandTrackLog.clear();
  mGem->Deploy();
  EXPECT_EQ(Count("star_deploy.trig"), 1);
  EXPECT_TRUE(mCrowd->Deploying());
  EXPECT_EQ(mMeter->BandMultiplier(), 4);
  // The value drops before StopDeploy, which passes the new 1 on to the meter.
  mTrack.mBandMultiplier = 1;
  mGem->StopDeploy();
  EXPECT_EQ(Count("star_deploy_stop.trig"), 1);
  EXPECT_FALSE(mCrowd->Deploying());
  EXPECT_EQ(mMeter->BandMultiplier(), 1);
}

}  // namespace
