// The game's results and head-to-head balancing over two bands of one test player each: the tie
// window, the result from each user's side, the bonus rows that keep the leading band within the
// maximum lead (undone and rebooked, either band's way), and the lead enforced on every band but
// one played on another console.
#include <gtest/gtest.h>

#include "gameplay/BandFixture.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Zora.h"
#include "script/Task.h"

namespace {
class GameResultsTest : public BandFixture {
 protected:
  GameResultsTest() {
    MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
    for (int beat = 0; beat < 40; beat++) g.Note(beat * 480, 60, 0, 96);
    TheGameMode->SetMode("h2h_tug_of_war");
  }
  // Band b of the seated user b (remote users are another console's).
  void MakeBands(bool secondRemote) {
    mLeft = Seat(0, kTrackGuitar);
    mRight = Seat(1, kTrackGuitar, secondRemote, secondRemote ? 0 : 1);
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
  BandPerformer* Band(int b) { return TheGame->GetBand(b)->MainPerformer(); }
  void Scores(int a, int b) {
    Band(0)->ForceScore(a);
    Band(1)->ForceScore(b);
  }

  BandUser* mLeft = nullptr;
  BandUser* mRight = nullptr;
};
}  // namespace

TEST_F(GameResultsTest, TwoBandsTieWithinTheWindowAndEachUserSeesItsOwnSide) {
  MakeBands(false);
  ASSERT_EQ(TheGame->TieWindow(), 10);
  struct Case {
    int a, b, result, left, right;
  } cases[] = {
      {1000, 1010, Game::kResultTie, Game::kResultTie, Game::kResultTie},
      {1000, 1011, Game::kResultBand1Won, Game::kResultLost, Game::kResultWon},
      {1500, 1000, Game::kResultBand0Won, Game::kResultWon, Game::kResultLost},
  };
  for (const Case& c : cases) {
    Scores(c.a, c.b);
    EXPECT_EQ(TheGame->GetResult(true), c.result) << c.a << " " << c.b;
    EXPECT_EQ(TheGame->GetResult(false), c.result);
    EXPECT_EQ(TheGame->GetResultForUser(mLeft), c.left);
    EXPECT_EQ(TheGame->GetResultForUser(mRight), c.right);
  }
  EXPECT_EQ(TheGame->GetBandFromUser(mRight), 1);
  EXPECT_EQ(TheGame->GetBandFromUser(nullptr), 0);
  // A mode without the tug of war keeps no tie window once the game polls.
  TheGameMode->SetMode("h2h");
  TheTaskMgr.Init();
  TheGame->Poll();
  TheTaskMgr.Terminate();
  EXPECT_EQ(TheGame->TieWindow(), 0);
}

TEST_F(GameResultsTest, ABonusRowKeepsTheLeaderWithinTheMaximumLeadAndIsUndoneWhenRebooked) {
  MakeBands(false);
  ASSERT_EQ(TheGame->MaxDelta(), 100);
  Scores(1000, 950);
  // 200 for band 0: capped at 950 + 100.
  TheGame->AddBonusPoints(mLeft, 200, 0);
  TheGame->AddBonusPoints(mRight, 0, 0);
  EXPECT_TRUE(TheGame->GetBonusRow(0).mPending);
  EXPECT_EQ(Band(0)->GetScore(), 1000);  // booked, not yet applied
  TheGame->ApplyBonusRows();
  EXPECT_EQ(Band(0)->GetScore(), 1050);
  EXPECT_EQ(TheGame->GetBonusRow(0).mApplied, 50);
  EXPECT_FALSE(TheGame->GetBonusRow(0).mPending);
  // 0 and 0 in the same row take the 50 back.
  TheGame->AddBonusPoints(mLeft, 0, 0);
  TheGame->ApplyBonusRows();
  EXPECT_EQ(Band(0)->GetScore(), 1000);
  EXPECT_EQ(TheGame->GetBonusRow(0).mApplied, 0);
  // A row for band 1 applies negatively, and its undo takes the points off band 1.
  TheGame->AddBonusPoints(mRight, 80, 1);
  TheGame->ApplyBonusRows();
  EXPECT_EQ(Band(1)->GetScore(), 1030);
  EXPECT_EQ(TheGame->GetBonusRow(1).mApplied, -80);
  TheGame->AddBonusPoints(mRight, 30, 1);
  TheGame->ApplyBonusRows();
  EXPECT_EQ(Band(1)->GetScore(), 980);
  EXPECT_EQ(TheGame->GetBonusRow(1).mApplied, -30);
}

TEST_F(GameResultsTest, TheLeadIsEnforcedOnEveryBandButAnotherConsoles) {
  MakeBands(true);
  Scores(1500, 1000);
  TheGame->EnforceMaxDelta();
  EXPECT_EQ(Band(0)->GetScore(), 1100);
  // The remote band's score is its console's: neither enforcing nor a row caps it.
  mPlayers[1]->UpdateScore(1500);
  Band(1)->ComputePoints();
  ASSERT_TRUE(Band(1)->IsNet());
  TheGame->EnforceMaxDelta();
  EXPECT_EQ(Band(1)->GetScore(), 1500);
  EXPECT_EQ(Band(0)->GetScore(), 1100);
}
