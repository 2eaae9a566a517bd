// The platform manager's region, its answers to the script, names, the overflow rule, the name
// check and the messages the poll sends.
#include "platform/PlatformMgr.h"

#include <gtest/gtest.h>

#include "platform/ConsoleTestUtil.h"
#include "platform/System.h"
#include "platform/WiiContentMgr.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "sdk/dwc/DWC.h"
#include "sdk/os/OSPower.h"
#include "sdk/sc/SC.h"
#include "support/Messages.h"

namespace {
// A user as the platform manager asks one: by its pad number.
class PadUser : public Cvn::Object {
 public:
  explicit PadUser(int pad) : mPad(pad) {}
  // Answers the pad number alone and leaves everything else unhandled.
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == "get_pad_num") return DataNode(mPad);
    return DataNode(kDataUnhandled, 0);
  }
  int mPad;
};

DataNode Ask(std::initializer_list<DataNode> args) { return Send(&ThePlatformMgr, args, false); }
// Gives the braces that build a DataNode a plain Cvn::Object pointer instead of a PadUser pointer.
Cvn::Object* Obj(Cvn::Object* o) { return o; }

// The manager is one global object shared by these tests, so whatever a test changes in it has to
// be put back before the next one runs. The fake joypad and the sink are members and therefore
// still exist while TearDown uses the manager.
class PlatformMgrTest : public testing::Test {
 protected:
  void SetUp() override { ThePlatformMgr.AddSink(&mSink); }
  void TearDown() override {
    // The sink goes first, so that it is off the manager before it is destroyed and hears nothing
    // of the clean-up.
    ThePlatformMgr.RemoveSink(&mSink);
    ThePlatformMgr.SetControllerOverflow(false);
    // Clearing the overflow flag is not enough: the dialog state follows it only at a poll.
    ThePlatformMgr.Poll();
    ThePlatformMgr.SetConnected(false);
    ThePlatformMgr.SetUsername("");
    TheSystemArgs.clear();
    DWCClearFaults();
  }
  FakeJoypad mPads;
  MessageSink mSink;
};
}  // namespace

// The console's id decides the region unless a "-region" option overrides it: id 1 alone gives
// Japan, but with "europe" it gives Europe. An unknown name such as "mars" gives kNumRegions and
// defines no macro.
TEST_F(PlatformMgrTest, TheRegionComesFromTheConsoleOrTheOptionAndDefinesItsMacro) {
  struct Case {
    uint8_t id;
    const char* option;
    int region;
    const char* macro;
  } cases[] = {
      {1, nullptr, kRegionJapan, "REGION_JAPAN"},     {128, nullptr, kRegionJapan, "REGION_JAPAN"},
      {64, nullptr, kRegionEurope, "REGION_EUROPE"},  {112, nullptr, kRegionEurope, "REGION_EUROPE"},
      {113, nullptr, kRegionNA, "REGION_NA"},         {49, nullptr, kRegionNA, "REGION_NA"},
      {1, "europe", kRegionEurope, "REGION_EUROPE"},  {1, "mars", kNumRegions, nullptr},
  };
  for (const Case& c : cases) {
    // Wiped before each row, so that a macro found afterwards can only come from this row's
    // RegionInit.
    for (const char* m : {"REGION_NA", "REGION_EUROPE", "REGION_JAPAN"}) DataSetMacro(m, nullptr);
    SCSetSimpleAddressRegionIdHi(c.id);
    // Assigned afresh so that the option of the row before does not carry over.
    TheSystemArgs = {"zora"};
    if (c.option) TheSystemArgs.insert(TheSystemArgs.end(), {"-region", c.option});
    ThePlatformMgr.RegionInit();
    EXPECT_EQ(Ask({S("get_region")}).Int(), c.region) << int(c.id) << " " << (c.option ? c.option : "");
    for (const char* m : {"REGION_NA", "REGION_EUROPE", "REGION_JAPAN"}) {
      DataArray* body = DataGetMacro(m);
      bool expect = c.macro && std::string(c.macro) == m;
      EXPECT_EQ(body != nullptr, expect) << m;
      if (body && expect) {
        // An assertion rather than an expectation, because the next line reads the first element.
        ASSERT_EQ(body->Size(), 1);
        EXPECT_EQ(body->Int(0), 1);
      }
    }
  }
  SCSetSimpleAddressRegionIdHi(49);
  ThePlatformMgr.RegionInit();
}

// Pads 0 to 3 count as signed in, which is the mask 15 (binary 1111). Pad 4 and pad -1 lie just
// outside that range on either side and must be answered with 0.
TEST_F(PlatformMgrTest, SignInQuestionsHaveThisConsolesAnswers) {
  PadUser pad2(2), pad4(4), none(-1);
  struct Case {
    std::vector<DataNode> msg;
    int answer;
  } cases[] = {
      {{S("get_signin_mask")}, 15},
      {{S("get_signin_changed_mask")}, 0},
      {{S("is_user_signed_in"), Obj(&pad2)}, 1},
      {{S("is_user_signed_in"), Obj(&pad4)}, 0},
      {{S("is_user_signed_in"), Obj(&none)}, 0},
      {{S("has_user_signin_changed"), Obj(&pad2)}, 0},
      {{S("is_user_signed_into_live"), Obj(&pad2)}, 1},
      {{S("has_online_privilege"), 3}, 1},
      {{S("user_has_online_privilege"), Obj(&pad2)}, 1},
      {{S("is_user_a_guest"), Obj(&pad2)}, 0},
      {{S("show_user_party"), Obj(&pad2)}, 0},
      {{S("is_in_party")}, 0},
      {{S("is_ethernet_cable_connected")}, 1},
      {{S("is_confirm_cancel_swapped")}, 0},
      {{S("signin")}, 0},
      {{S("last_saved_dwc_error")}, 0},
  };
  for (const Case& c : cases) {
    DataArrayPtr msg(nullptr);
    msg->Resize(int(c.msg.size()) + 1);
    // The selector belongs in node 1 with its arguments after it, and node 0 is left alone, which
    // is why the array is one longer than the row: a selector and a user make three nodes.
    for (size_t i = 0; i < c.msg.size(); i++) msg->Node(int(i) + 1) = c.msg[i];
    DataNode r = ThePlatformMgr.Handle(msg.Ptr(), false);
    // The type is checked as well as the value, since an unhandled answer can also carry 0 and
    // would otherwise pass for the rows that expect 0.
    EXPECT_EQ(r.Type(), kDataInt) << c.msg[0].Sym().Str();
    EXPECT_EQ(r.Int(), c.answer) << c.msg[0].Sym().Str();
  }
  DataNode owner = Ask({S("get_owner_user_of_guest_user"), Obj(&pad2)});
  // The question is answered, with an object node that holds null, which differs from being
  // unhandled.
  EXPECT_EQ(owner.Type(), kDataObject);
  EXPECT_EQ(owner.GetObj(), nullptr);
}

// Pads are numbered from 0 inside and from 1 in the text, so pad 2 is "player 3". Without a
// nickname both calls include the number; with one, only GetName adds it, in brackets. The first
// two checks rely on the empty username that TearDown leaves.
TEST_F(PlatformMgrTest, NamesAreTheNicknameOrTheLocalizedPlayerAndThePadFromOne) {
  EXPECT_STREQ(ThePlatformMgr.GetName(0).c_str(), "player 1");
  EXPECT_STREQ(ThePlatformMgr.GetJustName(2).c_str(), "player 3");
  ThePlatformMgr.SetUsername("Ana");
  EXPECT_STREQ(ThePlatformMgr.GetName(1).c_str(), "Ana (2)");
  EXPECT_STREQ(ThePlatformMgr.GetJustName(1).c_str(), "Ana");
  EXPECT_STREQ(Ask({S("get_name"), 3}).Str(), "Ana (4)");
}

// Being unanswered does not stop a message: it is passed on to the sinks with its arguments.
TEST_F(PlatformMgrTest, UnknownMessagesReachTheSinksAndAreUnanswered) {
  DataNode r = Ask({S("something_else"), 5});
  EXPECT_EQ(r.Type(), kDataUnhandled);
  EXPECT_EQ(mSink.mMessages, std::vector<std::string>{"(something_else 5)"});
}

TEST_F(PlatformMgrTest, MoreControllersThanTheGameTakesPutTheDialogUpUntilTheyAreGone) {
  PadUser user(3);
  ThePlatformMgr.SetControllerOverflow(true);
  ThePlatformMgr.Poll();
  // The second poll, with the flag still set, must not send the message again.
  ThePlatformMgr.Poll();
  // Without the dialog's panel the overflow is still told, once.
  EXPECT_EQ(mSink.mMessages, std::vector<std::string>{"(wii_controller_overflow)"});
  EXPECT_TRUE(ThePlatformMgr.OverflowDialogUp());
  // The switch-off button of a user's controller switches its pad off.
  EXPECT_EQ(Ask({S("button_down"), Obj(&user), 7, 4, 1}).Int(), 0);
  EXPECT_EQ(FakeJoypad::sDisabled, std::vector<int>{3});
  ThePlatformMgr.SetControllerOverflow(false);
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.OverflowDialogUp());
  // The same message with the dialog gone. The answer is 0 both times, so only the unchanged list
  // of disabled pads shows that nothing was done.
  EXPECT_EQ(Ask({S("button_down"), Obj(&user), 7, 4, 1}).Int(), 0);
  EXPECT_EQ(FakeJoypad::sDisabled.size(), 1u);
}

// The word list holds "bad" and still catches "BAD", so case does not matter. In the last row the
// service reports an error, and the name then counts as not profane although it contains the word.
TEST_F(PlatformMgrTest, TheNameCheckReportsOnceAndItsVerdictIsReadOnce) {
  DWCSetProfanityWords({"bad"});
  struct Case {
    const char* name;
    int injected;
    int profane;
  } cases[] = {{"a BAD name", 0, 1}, {"a fine name", 0, 0}, {"a bad name", DWC_PROF_STATE_ERROR, 0}};
  for (const Case& c : cases) {
    mSink.mMessages.clear();
    // Has to be set before the check is started below, so that this check meets the error.
    if (c.injected) DWCInjectProfanityState(c.injected);
    EXPECT_EQ(Ask({S("check_profane"), c.name}).Int(), 1) << c.name;
    ThePlatformMgr.Poll();  // still checking
    EXPECT_TRUE(mSink.mMessages.empty()) << c.name;
    ThePlatformMgr.Poll();
    // One poll more than needed, to show that the result is sent only once.
    ThePlatformMgr.Poll();
    // The message is the same in all three rows, so it tells that the check is over, not how it
    // ended; the verdict has to be asked for.
    EXPECT_EQ(mSink.mMessages, std::vector<std::string>{"(dwc_profanity_result_msg 0)"}) << c.name;
    EXPECT_EQ(Ask({S("is_profane")}).Int(), c.profane) << c.name;
    // Reading the verdict clears it, so a second question gets 0 even for the profane name.
    EXPECT_EQ(Ask({S("is_profane")}).Int(), 0) << c.name;
  }
}

TEST_F(PlatformMgrTest, ThePollAndTheScriptSendWhatTheyAreAskedTo) {
  // A card's change reaches the game only while its contents are the game's (SD mode).
  ThePlatformMgr.SetStorageChanged(true);
  ThePlatformMgr.Poll();
  EXPECT_TRUE(mSink.mMessages.empty());
  // The change is still pending after a poll outside SD mode, and asking about it does not clear
  // it; the polls in SD mode below send it once and then clear it.
  EXPECT_EQ(Ask({S("did_storage_change")}).Int(), 1);
  TheWiiContentMgr.SetMode(WiiContentMgr::kSDMode);
  ThePlatformMgr.Poll();
  ThePlatformMgr.Poll();
  // The content manager is global too and TearDown does not touch its mode, so it is set back
  // here.
  TheWiiContentMgr.SetMode(WiiContentMgr::kFlashMode);
  EXPECT_EQ(Ask({S("did_storage_change")}).Int(), 0);
  // The invitation is kept until there is a connection: the first network poll sends nothing, and
  // the one after set_connected delivers it.
  Ask({S("accept_invite"), "12345"});
  ThePlatformMgr.NetworkPlayPoll();  // not connected: nothing
  Ask({S("set_connected"), 1});
  EXPECT_EQ(Ask({S("is_connected")}).Int(), 1);
  ThePlatformMgr.NetworkPlayPoll();
  // Comparing the whole list fixes the order as well, and fails on any message sent twice.
  EXPECT_EQ(mSink.mMessages, (std::vector<std::string>{"(storage_changed)", "(invite_accepted 0 12345 0)",
                                                       "(virtual_keyboard_message 0)"}));
  Ask({S("set_screen_saver"), 0});
  EXPECT_FALSE(VIHostDimming());
  Ask({S("set_screen_saver"), 1});
  EXPECT_TRUE(VIHostDimming());
  Ask({S("set_is_restarting"), 1});
  EXPECT_TRUE(ThePlatformMgr.IsRestarting());
  Ask({S("set_is_restarting"), 0});
  EXPECT_FALSE(ThePlatformMgr.IsRestarting());
}

TEST_F(PlatformMgrTest, InitNamesTheManagerAndSubscribesItToTheJoypads) {
  ThePlatformMgr.Init();
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("platform_mgr", false), &ThePlatformMgr);
  // Comparing with a list of one also catches a second subscription.
  EXPECT_EQ(FakeJoypad::sSubscribed, std::vector<Cvn::Object*>{&ThePlatformMgr});
  EXPECT_TRUE(VIHostDimming());
}

TEST_F(PlatformMgrTest, ResetAndPowerEndTheProgramAtTheNextPoll) {
  // In this style the child process runs the test binary again up to the statement, instead of
  // going on from a copy of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*press)();
    int status;
  } cases[] = {{OSHostPressPower, 0}, {OSHostPressReset, OS_HOST_RESTART_STATUS}};
  for (const Case& c : cases) {
    // The codes tell where the child stopped: 8 means the button press did not mark the manager as
    // shutting down, 9 that the poll after it returned instead of ending the program. A pass needs
    // the row's own status, 0 for power or OS_HOST_RESTART_STATUS for reset.
    EXPECT_EXIT(
        {
          ThePlatformMgr.SystemInitPowerCallbacks();
          ThePlatformMgr.WiiPoll();  // nothing pending
          c.press();
          if (!ThePlatformMgr.IsShuttingDown()) std::_Exit(8);
          ThePlatformMgr.WiiPoll();
          std::_Exit(9);
        },
        testing::ExitedWithCode(c.status), "");
  }
}
