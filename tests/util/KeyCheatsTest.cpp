// Key cheats: sequences entered with their gaps, what breaks and what does not break them, the
// configured cheats that are refused, the log, the UI's notice and the keyboard switch.
#include <gtest/gtest.h>

#include "platform/JoypadTestUtil.h"
#include "platform/Keyboard.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ScriptRun.h"
#include "util/KeyCheats.h"

namespace {
const char* kCheats = R"(
(disable_cheats 0)
(cheats_buffer 2)
(long_cheats
   ((12 12 14 14) {set $cheat_a {+ $cheat_a 1}})
   ((12 12 14 15) {set $cheat_b {+ $cheat_b 1}})
   ((6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6) {set $cheat_c 1})
   ((6 24) {set $cheat_d 1})
   (() {set $cheat_e 1})
   ((2 5 2 5 2 5 2 5 2 5 2 5 2 5 2 5) {set $cheat_long {+ $cheat_long 1}}))
)";

// The object "ui": the cheat notices it is sent.
class UiProbe : public Cvn::Object {
  OBJ_CLASS(UiProbe)
  std::vector<std::string> mSeen;
};

DataNode UiProbe::Handle(DataArray* msg, bool) {
  mSeen.push_back(std::string(Cvn::MsgSelector(msg).Str()) + " " + Shape(msg->Node(2)) + " " + Shape(msg->Node(3)));
  return DataNode(0);
}
bool UiProbe::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return Cvn::Object::SyncProperty(v, p, i, op);
}

int Var(const char* name) { return DataVariable(name)->Type() == kDataInt ? DataVariable(name)->LiteralInt() : 0; }

class KeyCheatsTest : public testing::Test {
 protected:
  void SetUp() override {
    OSSetManualClock(true);
    for (const char* v : {"cheat_a", "cheat_b", "cheat_c", "cheat_d", "cheat_e", "cheat_long", "cheat_pad"}) {
      *DataVariable(v) = DataNode(0);
    }
    SetTheUserMgr(&mUsers);
    for (int p = 0; p < 4; p++) JoypadGetPadData(p)->mType = kJoypadWiiCore;
    mConfig = std::make_unique<ScopedConfig>(ReadConfig(kCheats).Ptr());
    CheatsInit();
    ASSERT_NE(TheCheatsManager(), nullptr);
  }
  void TearDown() override {
    CheatsTerminate();
    mConfig.reset();
    for (int p = 0; p < 4; p++) JoypadGetPadData(p)->mType = kJoypadNone;
    ResetAllUsersPads();
    TheUserMgr = nullptr;
    OSSetManualClock(false);
  }

  // Presses each button on the pad, waiting the gap (ms) before each.
  void Enter(int pad, std::initializer_list<int> buttons, int gapMs = 300) {
    for (int b : buttons) {
      OSAdvanceClock(OSMillisecondsToTicks(gapMs));
      ButtonDownMsg m(JoypadGetUserFromPadNum(pad), JoypadButton(b), 0, pad);
      EXPECT_EQ(TheCheatsManager()->Handle(m, false), DataNode(0));
    }
  }

  TestUserMgr mUsers;
  std::unique_ptr<ScopedConfig> mConfig;
};
}  // namespace

// First, before any test of this program has started the cheats and registered the function.
TEST(KeyCheatsDisabled, WithCheatsDisabledThereIsNoManagerAndNoFunction) {
  ScopedConfig config(ReadConfig("(disable_cheats 1) (long_cheats ((12) {set $cheat_a 1}))").Ptr());
  CheatsInit();
  EXPECT_EQ(TheCheatsManager(), nullptr);
  EXPECT_EQ(DataFindFunc("set_key_cheats_enabled"), nullptr);
  CheatsTerminate();
}

TEST_F(KeyCheatsTest, ALongCheatWithTheRightGapsRunsItsCommandAndOneOverTheLimitDoesNot) {
  const std::initializer_list<int> sequence = {2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5};
  Enter(1, sequence, 1999);
  EXPECT_EQ(Var("cheat_long"), 1);
  EXPECT_EQ(Var("cheat_pad"), 1);
  // One pause of 2.1 s in the middle: the sequence starts over and does not complete.
  Enter(1, {2, 5, 2, 5, 2, 5, 2, 5}, 500);
  Enter(1, {2}, 2100);
  Enter(1, {5, 2, 5, 2, 5, 2, 5}, 500);
  EXPECT_EQ(Var("cheat_long"), 1);
  // Entered briskly on another pad it runs again.
  Enter(3, sequence, 100);
  EXPECT_EQ(Var("cheat_long"), 2);
  EXPECT_EQ(Var("cheat_pad"), 3);
}

TEST_F(KeyCheatsTest, TheStickClicksNeitherAdvanceNorBreakASequence) {
  Enter(0, {12, kPadL3, 12, kPadR3, 14, 14});
  EXPECT_EQ(Var("cheat_a"), 1);
}

TEST_F(KeyCheatsTest, AWrongButtonStartsTheSequenceOverWithTheNextPress) {
  // The wrong button is the sequence's first: it is not taken as its start.
  Enter(0, {12, 12, 12, 14, 14});
  EXPECT_EQ(Var("cheat_a"), 0);
  Enter(0, {12, 12, 14, 14});
  EXPECT_EQ(Var("cheat_a"), 1);
}

TEST_F(KeyCheatsTest, CompletingOneCheatResetsAnotherThatSharesItsStart) {
  Enter(0, {12, 12, 14, 14, 15});
  EXPECT_EQ(Var("cheat_a"), 1);
  EXPECT_EQ(Var("cheat_b"), 0);
  Enter(0, {12, 12, 14, 15});
  EXPECT_EQ(Var("cheat_b"), 1);
}

TEST_F(KeyCheatsTest, InvalidCheatsAreLeftOut) {
  ASSERT_EQ(TheCheatsManager()->LongCheats().size(), 3u);
  Enter(0, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
  Enter(0, {6, 24});
  EXPECT_EQ(Var("cheat_c") + Var("cheat_d") + Var("cheat_e"), 0);
}

TEST_F(KeyCheatsTest, ARemotesSelectCountsAsL1AndAUsbDrumsR2IsIgnored) {
  const std::initializer_list<int> withSelect = {8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5};
  Enter(2, withSelect);
  EXPECT_EQ(Var("cheat_long"), 1);
  JoypadGetPadData(2)->mType = kJoypadWiiGuitar;  // not a remote: select is select
  Enter(2, withSelect);
  EXPECT_EQ(Var("cheat_long"), 1);
  JoypadGetPadData(2)->mType = kJoypadUsbKind3;
  Enter(2, {12, 12, kPadR2, 14, 14});
  EXPECT_EQ(Var("cheat_a"), 1);
}

TEST_F(KeyCheatsTest, ARunCheatIsLoggedBoundedAndToldToTheUi) {
  UiProbe ui;
  ui.SetName("ui", ObjectDir::sMainDir);
  Enter(0, {12, 12, 14, 14});
  ASSERT_EQ(ui.mSeen.size(), 1u);
  EXPECT_EQ(ui.mSeen[0], "cheat_invoked 0 (<func> $cheat_a {<func> $cheat_a 1})");
  Enter(1, {12, 12, 14, 15});
  Enter(2, {12, 12, 14, 14});
  // The log keeps the last "cheats_buffer" cheats.
  const std::list<CheatLog>& log = TheCheatsManager()->GetLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.front().mPadNum, 1);
  EXPECT_EQ(log.back().mPadNum, 2);
  EXPECT_FALSE(log.back().mQuick);
  EXPECT_EQ(ui.mSeen.size(), 3u);
  // Without the object "ui" the cheat still runs.
  ui.SetName(nullptr, nullptr);
  Enter(0, {12, 12, 14, 14});
  EXPECT_EQ(Var("cheat_a"), 3);
}

TEST_F(KeyCheatsTest, KeyboardKeysReachTheManagerWhileKeyCheatsAreOn) {
  const auto& sinks = KeyboardSource().Sinks();
  EXPECT_TRUE(std::any_of(sinks.begin(), sinks.end(),
                          [](const MsgSource::Sink& s) { return s.obj == TheCheatsManager(); }));
  KeyboardKeyMsg key(405, false, false, false);
  EXPECT_EQ(TheCheatsManager()->Handle(key, false), DataNode(0));
  RunText("{set_key_cheats_enabled 0}");
  EXPECT_FALSE(KeyCheatsEnabled());
  EXPECT_EQ(TheCheatsManager()->Handle(key, false).Type(), kDataUnhandled);
  RunText("{set_key_cheats_enabled 5}");
  EXPECT_EQ(TheCheatsManager()->Handle(key, false), DataNode(0));
  // Other messages are not the manager's.
  JoypadConnectionMsg connect(nullptr, true, 18);
  EXPECT_EQ(TheCheatsManager()->Handle(connect, false).Type(), kDataUnhandled);
  // A press from a pad without a user changes nothing.
  ButtonDownMsg orphan(nullptr, kPadDUp, 0, 6);
  EXPECT_EQ(TheCheatsManager()->Handle(orphan, false), DataNode(0));
}
