// The band track's solo read-outs, the coda, the end of the game and the beat pulse.
#include "BandTrackTestUtil.h"
#include "render/TransAnim.h"
#include "script/DataRead.h"
#include "util/Locale.h"

namespace {

// Builds the band track scene with a feedback directory of solo labels, triggers and a growth
// animation, then calls the track as a game would and reads back what changed. Effects show up in
// two ways: as label texts, frames and showing flags on the objects, and as trigger names in the
// shared log. Tests clear that log just before the step they measure, so exact comparisons hold
// only that step's entries.
class BandTrackSolo : public BandTrackTest {
 protected:
  BandTrackSolo() {
    DataArray* texts = DataReadString("(me_percent_format \"%d percent\") (solo_great \"Great Solo!\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
    MakeScene();
    mFeedback = Make<BandTrackTestDir>("feedback", mGem);
    Triggers(mFeedback, {"reset.trig", "solo_start.trig", "solo_end.trig"});
    mPercent = Make<BandLabel>("solo_percent.lbl", mFeedback);
    mRating = Make<BandLabel>("solo_rating.lbl", mFeedback);
    mScore = Make<BandLabel>("score.lbl", mFeedback);
    mGrowth = Make<RndTransAnim>("percent_growth.tnm", mFeedback);
    Triggers(mGem, {"guitar_solo_start.trig", "guitar_solo_stop.trig"});
    mGem->SetProperty(Symbol("player_feedback"), DataNode(static_cast<Cvn::Object*>(mFeedback)));
    gBandTrackLog.clear();
  }
  // The locale is a global, so the texts built here must be dropped before another test runs.
  ~BandTrackSolo() override { TheLocale.Terminate(); }

  BandTrackTestDir* mFeedback;
  BandLabel* mPercent;
  BandLabel* mRating;
  BandLabel* mScore;
  RndTransAnim* mGrowth;
};

TEST_F(BandTrackSolo, TheSoloShowsItsPercentageAndResult) {
  mGem->SoloStart();
  // Log entries hold the bare trigger name, so the comparison fixes their order: the feedback is
  // reset before it starts, and the track's own trigger comes last.
  EXPECT_EQ(gBandTrackLog, (std::vector<std::string>{"reset.trig", "solo_start.trig", "guitar_solo_start.trig"}));
  EXPECT_STREQ(mPercent->Text().c_str(), "0 percent");
  struct Case {
    int percent;
    float frame;
  } cases[] = {{35, 3.5f}, {100, 10.0f}};
  for (const Case& c : cases) {
    mGem->SoloHit(c.percent);
    EXPECT_STREQ(mPercent->Text().c_str(), MakeString("%d percent", c.percent));
    // The growth frame is a tenth of the percentage: 35 gives 3.5 and 100 gives 10.
    EXPECT_FLOAT_EQ(mGrowth->GetFrame(), c.frame);
  }
  gBandTrackLog.clear();
  mGem->SoloEnd(12345, Symbol("solo_great"));
  EXPECT_STREQ(mRating->Text().c_str(), "Great Solo!");
  EXPECT_STREQ(mScore->Text().c_str(), "12,345");
  EXPECT_EQ(gBandTrackLog, (std::vector<std::string>{"solo_end.trig", "guitar_solo_stop.trig"}));
}

TEST_F(BandTrackSolo, PerformanceModeShowsNoSolo) {
  mGem->SetPerformanceMode(true);
  EXPECT_TRUE(mGem->PerformanceMode());
  mGem->SoloStart();
  mGem->SoloHit(50);
  mGem->SoloEnd(100, Symbol("solo_great"));
  EXPECT_TRUE(gBandTrackLog.empty());
  EXPECT_TRUE(mPercent->Text().empty());
}

TEST_F(BandTrackSolo, TheCodaHidesTheMetersAndItsSuccessGoesToThePanel) {
  Make<RndDir>("spm", mGem);
  mGem->SetProperty(Symbol("star_power_meter"), DataNode(mGem->FindObject("spm", false)));
  // The reset brings the streak meter into view, so that the later hidden state can only come from
  // the coda.
  mGem->Reset();
  EXPECT_TRUE(mMeter->Showing());
  gBandTrackLog.clear();
  mGem->EnterCoda();
  EXPECT_EQ(Count("enter_coda.trig"), 1);
  EXPECT_FALSE(mMeter->Showing());
  EXPECT_FALSE(mGem->StarPowerMeter()->Showing());
  mGem->CodaFail(false);
  EXPECT_EQ(Count("spotlight_fail.trig"), 1);
  mGem->CodaSuccess();
  EXPECT_EQ(Count("bre_success.trig"), 1);
}

TEST_F(BandTrackSolo, TheEndOfTheGameRetractsAndCancelsAPendingFailure) {
  SetNow(3);
  mGem->DisablePlayer(0);
  gBandTrackLog.clear();
  mGem->GameWon();
  EXPECT_EQ(Count("retract.trig"), 1);
  EXPECT_EQ(mGem->PendingFailedTask(), nullptr);
  // Two seconds pass after the failure was scheduled, and the failed display still gets no
  // message.
  PollAt(5.0f);
  EXPECT_TRUE(Logged("failed:failed").empty());
  // Message form.
  Message over("game_over");
  EXPECT_EQ(mGem->Handle(over, true).Int(), 0);
  // The message retracts again although the direct call already did, hence two entries.
  EXPECT_EQ(Count("retract.trig"), 2);
}

TEST_F(BandTrackSolo, ThePulseLoopsTheBeatGroup) {
  RndGroup* beat = Make<RndGroup>("beat_anims.grp", mGem);
  // The group was made after the scene, so the track is synced again before the pulse; syncing
  // alone starts nothing.
  mGem->SyncObjects();
  EXPECT_FALSE(beat->IsAnimating());
  mGem->StartPulseAnims(0.5f);
  EXPECT_TRUE(beat->IsAnimating());
}

}  // namespace
