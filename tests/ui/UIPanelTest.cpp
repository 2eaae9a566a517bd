// The least panel's life: a load asked for is over at once, finishing it leaves the panel loaded
// and waiting, entering puts it up until it is left, unloading forgets everything.
#include <gtest/gtest.h>

#include "ui/HeldButtonPanel.h"
#include "ui/UIPanel.h"

TEST(UIPanel, LoadsAtOnceIsUpBetweenEnterAndExitAndUnloadsToNothing) {
  HeldButtonPanel panel;
  EXPECT_FALSE(panel.IsLoaded());
  panel.Load();
  EXPECT_TRUE(panel.IsLoaded());
  EXPECT_EQ(panel.GetState(), PlatformPanel::kUnloaded);
  panel.FinishLoad();
  EXPECT_EQ(panel.GetState(), PlatformPanel::kUnentered);
  EXPECT_FALSE(panel.IsUp());
  panel.Enter();
  EXPECT_TRUE(panel.IsUp());
  panel.SetPaused(true);
  EXPECT_TRUE(panel.Paused());
  panel.Exit();
  EXPECT_EQ(panel.GetState(), PlatformPanel::kUnentered);
  panel.Exit();
  EXPECT_EQ(panel.GetState(), PlatformPanel::kUnentered);
  panel.Unload();
  EXPECT_FALSE(panel.IsLoaded());
  EXPECT_EQ(panel.GetState(), PlatformPanel::kUnloaded);
  // Entering a panel never loaded loads it first.
  panel.Enter();
  EXPECT_TRUE(panel.IsUp());
  EXPECT_EQ(panel.ClassName(), Symbol("HeldButtonPanel"));
}
