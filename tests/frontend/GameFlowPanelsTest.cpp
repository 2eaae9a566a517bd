// The small panels beside the game: the game-time panel runs the song clock on real time and the
// beat at the last frame's rate while the game does not drive them (a frame of no time gives no
// rate, not a division by nothing), and holds loading down while it is loaded; the next-song
// panel holds its screen for its minimum time.
#include "ShellFixture.h"

#include <cmath>

#include "frontend/shell/GameFlowPanels.h"
#include "gameplay/GamePanel.h"
#include "support/NoticeCatcher.h"

namespace {

void AdvanceMs(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }

TEST_F(ShellTest, TheGameTimePanelRunsTheClocksOnRealTimeWhileTheGameDoesNot) {
  GamePanel game;
  GameTimePanel time;
  struct Case {
    float seconds0, beat0, seconds1, beat1;  // the two frames before Enter
    float rate;
  };
  const Case cases[] = {
      {10.0f, 20.0f, 10.5f, 21.0f, 2.0f},
      // A frame of no time: no rate, the beat stands still.
      {4.0f, 8.0f, 4.0f, 8.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    TheTaskMgr.SetSecondsAndBeat(c.seconds0, c.beat0, true);
    TheTaskMgr.SetSecondsAndBeat(c.seconds1, c.beat1, false);
    time.Enter();
    EXPECT_FALSE(game.DrivesClock());
    EXPECT_EQ(time.BeatRate(), c.rate);
    float seconds = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), beat = TheTaskMgr.Beat();
    for (int frame = 0; frame < 4; frame++) {
      AdvanceMs(250);
      time.Poll();
      EXPECT_NEAR(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), seconds + 0.25f, 0.002f);
      EXPECT_NEAR(TheTaskMgr.Beat(), beat + 0.25f * c.rate, 0.002f);
      EXPECT_TRUE(std::isfinite(TheTaskMgr.Beat()));
      seconds = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
      beat = TheTaskMgr.Beat();
    }
    // Exiting leaves the clock to the panel until it unloads.
    time.Exit();
    EXPECT_FALSE(game.DrivesClock());
  }
  // The game drives the clock again: the panel leaves both clocks alone.
  game.SetDrivesClock(true);
  const float seconds = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), beat = TheTaskMgr.Beat();
  AdvanceMs(500);
  time.Poll();
  EXPECT_EQ(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), seconds);
  EXPECT_EQ(TheTaskMgr.Beat(), beat);
}

TEST_F(ShellTest, TheGameTimePanelHoldsLoadingDownFromItsLoadToItsUnload) {
  GamePanel game;
  GameTimePanel time;
  time.Load();
  EXPECT_EQ(TheLoadMgr.Period(), GameTimePanel::kLoadingPeriodMs);
  time.Enter();
  time.Exit();
  game.SetDrivesClock(false);
  time.Unload();
  EXPECT_EQ(TheLoadMgr.Period(), GameTimePanel::kNormalPeriodMs);
  EXPECT_TRUE(game.DrivesClock());
}

TEST_F(ShellTest, TheNextSongPanelHoldsItsScreenForItsMinimumTime) {
  NextSongPanel next;
  DataArrayPtr def(DataReadString("(next (min_time 2.0))"));
  def->Release();
  next.SetTypeDef(def->Array(0));
  TheTaskMgr.SetUISeconds(10.0f, false);
  next.Enter();
  struct Case {
    float t;
    bool exiting;
  };
  for (const Case& c : {Case{10.5f, true}, Case{11.999f, true}, Case{12.0f, false}, Case{15.0f, false}}) {
    TheTaskMgr.SetUISeconds(c.t, false);
    EXPECT_EQ(next.Exiting(), c.exiting) << c.t;
  }
  // Each entry counts afresh.
  next.Enter();
  EXPECT_TRUE(next.Exiting());
  next.Exit();
  // A type without min_time is told, and holds the panel for no time.
  NoticeCatcher notices;
  DataArrayPtr bare(DataReadString("(bare)"));
  bare->Release();
  next.SetTypeDef(bare->Array(0));
  EXPECT_TRUE(notices.Saw("min_time"));
  next.Enter();
  EXPECT_FALSE(next.Exiting());
}

}  // namespace
