// The band performer: the summed score, the score forced onto one player, the band's stars and
// hit fraction, its meter weighing the players' (the weakest most), and losing the song, with
// no-fail and with disconnected players.
#include <gtest/gtest.h>

#include "gameplay/BandFixture.h"
#include "script/Msg.h"
#include "support/NoticeCatcher.h"

namespace {

// A player of no instrument whose base points would count if it had one.
class NoTrackPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  int GetBaseMaxPoints() const override { return 5000; }
  int GetBaseBonusPoints() const override { return 700; }
};

class BandPerformerTest : public BandFixture {
 protected:
  BandPerformerTest() {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
    for (int beat = 0; beat < 40; beat++) {
      g.Note(beat * 480, 60, 0, 96);
      d.Note(beat * 480, 60, 0, 96);
    }
    Seat(0, kTrackGuitar);
    Seat(1, kTrackDrum);
    LoadSong({"42 end"});
    MakeBand();
    mPerformer = mBand->MainPerformer();
  }

  // The band's crowd from its players' meters, and whether that lost the song.
  bool PollWithCrowds(float a, float b) {
    mPlayers[0]->GetCrowd()->SetValue(a);
    mPlayers[1]->GetCrowd()->SetValue(b);
    mPerformer->Poll(1000, SongPos());
    return mPerformer->HasLost();
  }

  BandPerformer* mPerformer;
};

}  // namespace

TEST_F(BandPerformerTest, TheBandsScoreIsItsPlayersAndAForcedScoreLandsOnOne) {
  mPlayers[0]->AddPoints(1500, false, false, false);
  mPlayers[1]->AddPoints(700, false, false, false);
  EXPECT_EQ(mPerformer->GetScore(), 2200);
  mBand->SetAccumulatedScore(10000);
  EXPECT_EQ(mPerformer->GetAccumulatedScore(), 12200);
  mPerformer->ForceScore(1000);
  EXPECT_EQ(mPlayers[0]->GetScore(), 1000);
  EXPECT_EQ(mPlayers[1]->GetScore(), 0);
  EXPECT_EQ(mPerformer->GetScore(), 1000);
  EXPECT_FALSE(mPerformer->IsNet());
  EXPECT_EQ(mPerformer->GetStreakType(), Symbol("multi"));
}

TEST_F(BandPerformerTest, TheBandsStarsAreOfItsInstrumentsAndSummedBasePoints) {
  // 40 gems of 25 each: 1000 base points a player, so thresholds of 1000, 2000 and 4000.
  EXPECT_EQ(mPlayers[0]->GetBaseMaxPoints(), 1000);
  mPlayers[0]->AddPoints(1500, false, false, false);
  mPlayers[1]->AddPoints(1500, false, false, false);
  mPerformer->ComputePoints();
  EXPECT_FLOAT_EQ(mPerformer->GetNumStarsFloat(true), 2.5f);
  EXPECT_EQ(mPerformer->GetNumStars(), 2);
  mPerformer->GetNumStarsFloatStore(true);
  EXPECT_FLOAT_EQ(mPerformer->GetNumStarsFloatFast(true), 2.5f);
  EXPECT_EQ(mPerformer->GetScoreForStars(3), 4001);
  mBand->SetTotalStars(7.0f);
  EXPECT_FLOAT_EQ(mPerformer->GetTotalStars(), 9.5f);
  DataArray* msg = DataReadString("(band star_rating)");
  EXPECT_EQ(mPerformer->Handle(msg->Array(0), true).Sym(), Symbol("silver"));
  msg->Release();
  // A player of no instrument adds nothing to the points or the mask.
  BandUser* extra = Seat(2, kTrackNone);
  auto* none = new NoTrackPlayer(extra, mBand, -1);
  mBand->AddPlayer(none);
  int maxPoints, bonusPoints, mask;
  mPerformer->ComputeScoreData(maxPoints, bonusPoints, mask);
  EXPECT_EQ(maxPoints, 2000);
  EXPECT_EQ(bonusPoints, 0);
  EXPECT_EQ(mask, (1 << kTrackGuitar) | (1 << kTrackDrum));
}

// Asked for first, or in one call with the score (whose arguments run in the compiler's order),
// the stars are of the score as it stands.
TEST_F(BandPerformerTest, TheStarsAreOfTheScoreAsItStandsWhateverWasAskedBefore) {
  EXPECT_EQ(mPerformer->GetScore(), 0);
  mPlayers[0]->AddPoints(1500, false, false, false);
  mPlayers[1]->AddPoints(1500, false, false, false);
  EXPECT_EQ(mPerformer->GetNumStars(), 2);
  EXPECT_FLOAT_EQ(mPerformer->GetNumStarsFloat(true), 2.5f);
  mPlayers[1]->AddPoints(500, false, false, false);
  mPerformer->GetNumStarsFloatStore(true);
  EXPECT_FLOAT_EQ(mPerformer->GetNumStarsFloatFast(true), 2.75f);
}

TEST_F(BandPerformerTest, TheHitFractionIsEveryPlayersHitsOverTheirGems) {
  for (int i = 0; i < 20; i++) mPlayers[0]->Hit();
  for (int i = 0; i < 10; i++) mPlayers[1]->Hit();
  EXPECT_FLOAT_EQ(mPerformer->GetNotesHitFraction(), 30.0f / 80.0f);
  mPerformer->FinalizeStats();
  EXPECT_FLOAT_EQ(mPerformer->GetStats().mNotesHitFraction, 0.375f);
  // A band with nothing to hit has hit none of it.
  Zora empty(false, 1);
  EXPECT_FLOAT_EQ(empty.MainPerformer()->GetNotesHitFraction(), 0.0f);
  EXPECT_FLOAT_EQ(empty.MainPerformer()->WeightedCrowdLevel(), 0.0f);
}

TEST_F(BandPerformerTest, TheWeakestPlayerWeighsMostInTheBandsMeter) {
  mPlayers[0]->GetCrowd()->SetValue(0.9f);
  mPlayers[1]->GetCrowd()->SetValue(0.3f);
  // Sorted lowest first, weights 0.75 and 0.25.
  EXPECT_FLOAT_EQ(mPerformer->WeightedCrowdLevel(), 0.3f * 0.75f + 0.9f * 0.25f);
  mPlayers[0]->GetCrowd()->SetValue(0.2f);
  EXPECT_FLOAT_EQ(mPerformer->WeightedCrowdLevel(), 0.2f * 0.75f + 0.3f * 0.25f);
  // Every player failed: the band's meter is empty.
  mPlayers[0]->SetEnabledState(kPlayerFailed, mSeated[0]);
  EXPECT_GT(mPerformer->WeightedCrowdLevel(), 0.0f);
  mPlayers[1]->SetEnabledState(kPlayerFailed, mSeated[1]);
  EXPECT_FLOAT_EQ(mPerformer->WeightedCrowdLevel(), 0.0f);
  // A band of one takes its player's meter at the weight of one.
  Zora solo(false, 1);
  auto* alone = new TestPlayer(mSeated[0], &solo, 0);
  solo.AddPlayer(alone);
  alone->GetCrowd()->SetValue(0.6f);
  EXPECT_FLOAT_EQ(solo.MainPerformer()->WeightedCrowdLevel(), 0.6f);
  mSeated[0]->SetPlayer(mPlayers[0]);
}

TEST_F(BandPerformerTest, TheBandLosesBelowItsLoseLevelUnlessNoFailProtectsIt) {
  EXPECT_FALSE(PollWithCrowds(0.5f, 0.5f));
  EXPECT_TRUE(PollWithCrowds(0.1f, 0.1f));
  EXPECT_TRUE(mPlayers[0]->HasLost());
  EXPECT_TRUE(mPlayers[1]->HasLost());
  EXPECT_TRUE(mPanel->IsGameOver());
  EXPECT_FALSE(mPanel->GameWon());
}

TEST_F(BandPerformerTest, NoFailHoldsUntilAPlayerDisconnects) {
  mSet.mNoFail = true;
  EXPECT_FALSE(PollWithCrowds(0.1f, 0.1f));
  mPlayers[1]->EnterDisconnectedState();
  EXPECT_TRUE(mPerformer->AnyPlayerDisconnected());
  EXPECT_FALSE(mPerformer->AllPlayersDisconnected());
  EXPECT_TRUE(PollWithCrowds(0.1f, 0.1f));
}

TEST_F(BandPerformerTest, ABandWhollyDisconnectedLosesWhateverItsMeter) {
  mSet.mNoFail = true;
  mPlayers[0]->EnterDisconnectedState();
  mPlayers[1]->EnterDisconnectedState();
  EXPECT_TRUE(mPerformer->AllPlayersDisconnected());
  EXPECT_TRUE(PollWithCrowds(0.9f, 0.9f));
}

TEST_F(BandPerformerTest, TheBandsBonusAndItsMessages) {
  struct Case {
    const char* msg;
    int result;
  } cases[] = {{"(band multiplier)", 1}, {"(band num_active_players)", 2}, {"(band max_multiplier)", 1}};
  for (const Case& c : cases) {
    DataArray* msg = DataReadString(c.msg);
    EXPECT_EQ(mBand->Handle(msg->Array(0), true).Int(), c.result) << c.msg;
    msg->Release();
  }
  // Two deploying: x4 and the band's best; off, everything goes back to 1.
  mPlayers[0]->SetEnergy(1.0f);
  mPlayers[1]->SetEnergy(1.0f);
  ASSERT_TRUE(mPlayers[0]->DeployBandEnergyIfPossible());
  ASSERT_TRUE(mPlayers[1]->DeployBandEnergyIfPossible());
  EXPECT_EQ(mBand->EnergyMultiplier(), 4);
  EXPECT_EQ(mBand->EnergyCrowdBoost(), 1);
  EXPECT_FLOAT_EQ(mPlayers[0]->GetCrowdBoost(), 1.0f);
  mBand->SetMultiplierActive(false);
  EXPECT_EQ(mBand->GetBestBandMultiplier(), 1);
  EXPECT_EQ(mPlayers[0]->GetMultiplier(true), 1);
  EXPECT_FLOAT_EQ(mPlayers[0]->GetEnergy(), 0.0f);
}
