// The shipped configuration of hit detection: every controller type a player can use has a kind,
// a controller made from its settings without a fault, and a watcher; the tilt filter and the
// watcher's tuning read as they stand.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/Joypad.h"
#include "platform/System.h"
#include "platform/User.h"
#include "script/DataRead.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/MercurySwitchFilter.h"
#include "songdata/TrackWatcherImpl.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {
std::string Source(const char* file) {
  std::ifstream in(std::string(ZORA_SOURCE_DIR "/data/config/") + file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BeatMatchConfigTest : public testing::Test {
 protected:
  void SetUp() override { JoypadInitCommon(SystemConfig("joypad")); }
  void TearDown() override { JoypadTerminateCommon(); }

  ScopedConfig mConfig{(Source("joypad.dta") + Source("tqgame.dta")).c_str()};
};
}  // namespace

TEST_F(BeatMatchConfigTest, EveryControllerTypeCanPlay) {
  // The kinds the joypad layer tells apart by type.
  struct {
    const char* type;
    int kind;
    const char* controller;
    Symbol watcher;
  } cases[] = {{"remote", 18, "JoypadGuitarController", "guitar"},
               {"guitar", 22, "GuitarController", "guitar"},
               {"quorvin_guitar", 25, "GuitarController", "guitar"},
               {"drum", 23, "JoypadController", "joypad"}};
  LocalUser user;
  AssociateUserAndPad(&user, 0);
  for (auto& c : cases) {
    JoypadData& pad = *JoypadGetPadData(0);
    pad.mConnected = true;
    pad.mType = c.kind;
    pad.mSticks[1][0] = -1;  // a guitar's whammy at rest
    ASSERT_EQ(JoypadControllerTypePadNum(0), Symbol(c.type));
    NoticeCatcher notices;
    BeatMatchControllerSink sink;
    std::unique_ptr<BeatMatchController> made(
        NewController(&user, SystemConfig("beatmatcher", "controller", c.type), &sink, false, false));
    ASSERT_NE(made, nullptr) << c.type;
    EXPECT_EQ(made->ClassName(), Symbol(c.controller));
    EXPECT_EQ(made->SlotToButton(0), JoypadButton(c.kind == 23 ? kPadL1 : kPadFaceBottom)) << c.type;
    EXPECT_EQ(ControllerTypeToTrackWatcherType(Symbol(c.type)), c.watcher);
    EXPECT_EQ(made->GetWhammyBar(), 0);
    EXPECT_EQ(notices.Count(), 0) << c.type << ": " << notices.Last();
  }
}

TEST_F(BeatMatchConfigTest, TheTiltFilterAndTheWatchersTuning) {
  DataArray* filter = SystemConfig("beatmatcher", "mercury_switch_filter");
  ASSERT_NE(filter, nullptr);
  NoticeCatcher notices;
  std::unique_ptr<MercurySwitchFilter> f(NewMercurySwitchFilter(filter->Array(1)));
  ASSERT_NE(f, nullptr);
  // A guitar held up turns the switch on within a few frames, and off soon after it comes down.
  EXPECT_FALSE(f->Poll(17, 1));
  EXPECT_TRUE(f->Poll(34, 1));
  EXPECT_TRUE(f->Poll(51, 0));
  EXPECT_FALSE(f->Poll(68, 0));
  DataArray* watcher = SystemConfig("beatmatcher", "watcher");
  ASSERT_NE(watcher, nullptr);
  float slop = 0;
  EXPECT_TRUE(watcher->FindData(Symbol("slop"), slop, false));
  EXPECT_EQ(slop, 100);
  EXPECT_EQ(notices.Count(), 0);
}
