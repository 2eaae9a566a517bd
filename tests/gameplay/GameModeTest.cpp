// The game mode: inheritance through parents and defaults, the cached flags, the order of the
// exit and enter handlers, its messages, and a broken "modes" tree refused with a notice.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gameplay/GameMode.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"

namespace {

// Every cached property in defaults, and a family: band <- h2h <- duel <- duel_ranked.
const char* kModes =
    "(modes"
    "  (defaults (enable_star_power 1) (separate_parts 0) (is_band_arrangement 1) (can_lose 1) (max_delta 0)"
    "    (crowd_reacts 1) (is_solo 0) (disable_guitar_fx 0) (has_track 1) (enable_streak 1)"
    "    (dont_show_gems_in_fills 1) (load_chars 1) (show_stars 1) (has_song_sections 0) (enable_whammy 1)"
    "    (end_with_song 1) (online_play_required 0) (allow_surge_phrases 1))"
    "  (init (load_chars 0))"
    "  (band"
    "    (enter {set $seq {+ {* $seq 10} 2}})"
    "    (exit {set $seq {+ {* $seq 10} 1}}))"
    "  (h2h (is_band_arrangement 0) (can_lose 0) (max_delta 3)"
    "    (enter {set $seq {+ {* $seq 10} 4}})"
    "    (exit {set $seq {+ {* $seq 10} 3}}))"
    "  (duel (parent_mode h2h) (separate_parts 1) (can_lose 1))"
    "  (duel_ranked (parent_mode duel) (online_play_required 1) (max_delta 7))"
    "  (practice (can_lose 0))"
    "  (drum_trainer (parent_mode practice))"
    "  (lonely (parent_mode nowhere))"
    "  (circle_a (parent_mode circle_b))"
    "  (circle_b (parent_mode circle_a)))";

// Each handler in kModes multiplies $seq by ten and adds its own digit, so the digits read left to
// right give the order in which the handlers ran. 21, for example, is band's enter (2) followed by
// band's exit (1).
int Seq() { return DataVariable("seq")->Int(); }

// The reader wraps the parsed text in an outer array, and the message is that array's first
// element. It gets its own reference before the outer array is released, which would otherwise
// take the message with it. The caller must release the result.
DataArray* ModeMsg(const char* text) {
  DataArray* read = DataReadString(text);
  DataArray* first = read->Array(0);
  first->AddRef();
  read->Release();
  return first;
}

class GameModeTest : public testing::Test {
 protected:
  // mConfig is already in place when this body runs, which GameMode needs because its constructor
  // looks up the modes and enters init. $seq is zeroed first so that no digits from an earlier
  // test remain.
  GameModeTest() {
    *DataVariable("seq") = DataNode(0);
    mMode = std::make_unique<GameMode>();
  }
  // Entering a mode writes its online_play_required into the global platform manager, which
  // outlives the fixture. Without this reset, a test ending in duel_ranked would leave the flag on
  // for the next one.
  ~GameModeTest() override { ThePlatformMgr.SetOnlinePlayRequired(false); }
  // Declared before mMode so that it is destroyed after it: the mode tree stays installed for the
  // whole life of the GameMode.
  ScopedConfig mConfig{kModes};
  std::unique_ptr<GameMode> mMode;
};

}  // namespace

TEST_F(GameModeTest, StartsInInitAndAnswersItsMessages) {
  DataArray* get = ModeMsg("(gamemode get_mode)");
  EXPECT_EQ(mMode->Handle(get, true).Sym(), Symbol("init"));
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("gamemode", false), mMode.get());
  DataArray* set = ModeMsg("(gamemode set_mode duel)");
  EXPECT_EQ(mMode->Handle(set, true).Int(), 0);
  EXPECT_EQ(mMode->Handle(get, true).Sym(), Symbol("duel"));
  // The current mode is duel, whose parent is h2h, so in_mode answers 1 for the ancestor too.
  DataArray* in = ModeMsg("(gamemode in_mode h2h)");
  EXPECT_EQ(mMode->Handle(in, true).Int(), 1);
  for (DataArray* m : {get, set, in}) m->Release();
}

TEST_F(GameModeTest, AncestorsAndDefaultsFillWhatAModeLeavesOut) {
  mMode->SetMode("duel_ranked");
  // Two levels below h2h, and not below the unrelated practice.
  EXPECT_TRUE(mMode->InMode("duel_ranked"));
  EXPECT_TRUE(mMode->InMode("duel"));
  EXPECT_TRUE(mMode->InMode("h2h"));
  EXPECT_FALSE(mMode->InMode("practice"));
  EXPECT_FALSE(mMode->InMode("band"));
  EXPECT_TRUE(mMode->IsH2H());
  EXPECT_FALSE(mMode->IsPractice());
  struct Case {
    const char* property;
    int value;
  } cases[] = {
      {"max_delta", 7},            // its own, over the grandparent's 3
      {"can_lose", 1},             // the parent's, over the grandparent's 0
      {"separate_parts", 1},       // the parent's
      {"is_band_arrangement", 0},  // the grandparent's
      {"enable_whammy", 1},        // nobody's: the default
  };
  for (const Case& c : cases) EXPECT_EQ(mMode->IntProperty(Symbol(c.property)), c.value) << c.property;
  // The cached flags have to agree with the merged properties checked above, since both come from
  // the same lookup through duel, h2h and the defaults.
  EXPECT_EQ(mMode->MaxDelta(), 7);
  EXPECT_TRUE(mMode->CanLose());
  EXPECT_TRUE(mMode->SeparateParts());
  EXPECT_FALSE(mMode->IsBandArrangement());
  EXPECT_TRUE(mMode->EnableWhammy());
  EXPECT_TRUE(ThePlatformMgr.IsOnlinePlayRequired());
  // A mode's handlers come with it: entering the child of h2h ran h2h's "enter".
  EXPECT_EQ(Seq(), 4);
  mMode->SetMode("drum_trainer");
  EXPECT_TRUE(mMode->IsDrumTrainer());
  EXPECT_TRUE(mMode->IsPractice());
  EXPECT_FALSE(mMode->IsH2H());
  // Neither drum_trainer nor practice sets online_play_required, so the default 0 applies and must
  // clear what duel_ranked had switched on.
  EXPECT_FALSE(ThePlatformMgr.IsOnlinePlayRequired());
}

TEST_F(GameModeTest, TheOldModeExitsBeforeTheNewOneEnters) {
  mMode->SetMode("band");
  EXPECT_EQ(Seq(), 2);
  mMode->SetMode("h2h");
  // Starting from 2, band's exit gives 2 * 10 + 1 = 21, then h2h's enter gives 21 * 10 + 4 = 214.
  // Entering first would have given 241.
  EXPECT_EQ(Seq(), 214);
  // The same mode again runs neither handler.
  mMode->SetMode("h2h");
  EXPECT_EQ(Seq(), 214);
  mMode->SetMode("band");
  // h2h's exit makes 2143 and band's enter 21432. Had the repeated h2h run its handlers, two more
  // digits would stand in between.
  EXPECT_EQ(Seq(), 21432);
}

namespace {
// Records, as "mode_changed" arrives, what the mode answers then.
class ModeWatcher : public virtual Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("mode_changed")) {
      mCalls++;
      mPropertyThen = TheGameMode->IntProperty(Symbol("can_lose"));
      mCachedThen = TheGameMode->CanLose();
      return DataNode(0);
    }
    return DataNode(kDataUnhandled, 0);
  }
  int mCalls = 0;
  // The starting values are the opposite of what the test expects or out of range, so a watcher
  // that was not called cannot pass by accident.
  int mPropertyThen = -1;
  bool mCachedThen = false;
};
}  // namespace

TEST_F(GameModeTest, SinksHearOfTheChangeBeforeTheFlagsAreCached) {
  // ModeWatcher reads through the global TheGameMode, so the global must point at the fixture's
  // mode while the message is delivered. The old pointer is put back at the end.
  GameMode* saved = TheGameMode;
  TheGameMode = mMode.get();
  mMode->SetMode("band");
  ModeWatcher watcher;
  // Added after band was entered, so the change to practice is the single one it counts.
  mMode->AddSink(&watcher);
  mMode->SetMode("practice");
  EXPECT_EQ(watcher.mCalls, 1);
  EXPECT_EQ(watcher.mPropertyThen, 0);  // the new mode's property
  EXPECT_TRUE(watcher.mCachedThen);     // the old mode's flag
  EXPECT_FALSE(mMode->CanLose());
  // The watcher is a local and dies before the fixture's mode does, so it is unhooked while both
  // still exist.
  mMode->RemoveSink(&watcher);
  TheGameMode = saved;
}

TEST_F(GameModeTest, ABrokenModeIsRefusedAndTheCurrentOneStays) {
  mMode->SetMode("band");
  struct Case {
    const char* mode;
    const char* notice;
  } cases[] = {
      {"nowhere", "game: the mode nowhere is missing from the modes (<unnamed>, line 1)"},
      {"lonely", "game: the parent nowhere of the mode lonely is missing from the modes (<unnamed>, line 1)"},
      {"circle_a", "game: the parents of the mode circle_a go round in a circle"},
  };
  for (const Case& c : cases) {
    // A fresh catcher for each case keeps the count at one notice per refused mode.
    NoticeCatcher notices;
    mMode->SetMode(c.mode);
    EXPECT_EQ(notices.Count(), 1) << c.mode;
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(mMode->Mode(), Symbol("band"));
    // Nothing ran: the band's exit would have added a 1.
    EXPECT_EQ(Seq(), 2);
  }
}

TEST(GameModeConfig, APropertyMissingAfterTheMergeIsNamedWithItsFile) {
  const char* text =
      "(modes\n"
      "  (defaults (enable_star_power 1))\n"
      "  (init))\n";
  // Reading from a named buffer gives the tree a file and line numbers, which the notice quotes:
  // init stands on the third line of the text.
  DataArray* tree = DataReadBuffer(text, int(std::strlen(text)), "config/modes.dta");
  ScopedConfig config(tree);
  // The test drops its own reference here, yet the GameMode below still reads the tree, so the
  // ScopedConfig has to keep it alive by itself.
  tree->Release();
  NoticeCatcher notices;
  GameMode mode;
  EXPECT_EQ(mode.Mode(), Symbol("init"));
  EXPECT_TRUE(mode.EnableStarPower());
  // Every other cached property is missing: one notice each.
  EXPECT_EQ(notices.Count(), 16);
  EXPECT_TRUE(notices.Saw(
      "game: the mode init has no property can_lose, nor do its parents or the defaults (config/modes.dta, line 3)"));
  // There is no fixture here to restore the global platform flag, so the test does it.
  ThePlatformMgr.SetOnlinePlayRequired(false);
}

TEST(GameModeConfig, WithoutDefaultsOrModesNothingIsSet) {
  {
    // init exists here, but without defaults to merge it with, the mode stays null. The inner
    // scope removes this configuration before the next one is installed.
    ScopedConfig config("(modes (init))");
    NoticeCatcher notices;
    GameMode mode;
    EXPECT_TRUE(mode.Mode().Null());
    EXPECT_TRUE(notices.Saw("the mode defaults is missing from the modes"));
  }
  ScopedConfig none("(other)");
  NoticeCatcher notices;
  GameMode mode;
  EXPECT_TRUE(mode.Mode().Null());
  EXPECT_TRUE(notices.Saw("the required key (modes) is missing from the configuration"));
}

TEST(GameModeConfig, EveryShippedModeHasEveryProperty) {
  ScopedConfig config(ShippedModesConfig().c_str());
  NoticeCatcher notices;
  GameMode mode;
  const char* modes[] = {"quickplay", "h2h",          "h2h_duel", "h2h_tug_of_war", "practice",
                         "drum_trainer", "tutorial", "story",    "jukebox",        "init"};
  // The constructor already leaves the mode at init, and setting the same mode again does nothing,
  // so init comes last in the list to be entered as a real change.
  for (const char* m : modes) {
    mode.SetMode(m);
    EXPECT_EQ(mode.Mode(), Symbol(m));
  }
  // A property that neither a mode, its parents nor the defaults supply raises a notice, so a
  // count of zero covers the whole list.
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  mode.SetMode("h2h_tug_of_war");
  EXPECT_TRUE(mode.IsH2H());
  EXPECT_NE(mode.MaxDelta(), 0);
  mode.SetMode("tutorial");
  EXPECT_TRUE(mode.IsTutorial());
  EXPECT_TRUE(mode.IsPractice());
}
