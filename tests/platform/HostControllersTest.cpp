// The whole road from SDL's virtual game controllers through the host profiles and the console's
// libraries to the joypad messages, with no device: connections, presses with their meanings,
// stick presses as d-pad presses, repeats, drum cymbals, a USB instrument giving way to a remote
// and a fifth controller; and the profiles of the shipped mapping file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/HostControllers.h"
#include "platform/JoypadTestUtil.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/kbd/KBD.h"
#include "support/NoticeCatcher.h"

using Msgs = std::vector<std::string>;

namespace {
const char* kTestProfiles = R"(
(stick_pad (match "stick pad") (as usb 0x3110)
   (controls (a usb 1) (leftx analog 0) (lefty analog 1) (rightx analog 2) (righty analog 3)))
(usb_guitar (match "usb guitar") (as usb 0x3000) (controls (a usb 1) (b usb 2) (start usb 9)))
(usb_drum (match "usb drum") (as usb 0x3100) (controls (a usb 1) (start usb 9)))
(drum (match "drum kit") (as drum)
   (controls (a ext 4) (y ext 5) (rightshoulder ext 7) (dpup core 0) (dpdown core 1)))
(remote (as remote)
   (controls (a core 11) (b core 10) (start core 4) (guide core 15) (dpup core 3) (dpdown core 2)
      (dpleft core 0) (dpright core 1) (leftx core 0 1)))
)";

std::string ReadSource(const char* path) {
  std::ifstream in(std::string(ZORA_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostControllersTest : public JoypadTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    JoypadTest::SetUp();
    Open(kTestProfiles);
  }
  void TearDown() override {
    for (int id : mVirtual) HostVirtualPadDetach(id);
    mVirtual.clear();
    HostControllersTerminate();
    OSSetManualClock(false);
    JoypadTest::TearDown();
  }
  void Open(const std::string& profiles) {
    HostControllersTerminate();
    ASSERT_TRUE(HostControllersOpen(ReadConfig(profiles).Ptr(), true)) << HostPadsError();
  }
  int Plug(const char* name) {
    int id = HostVirtualPadAttach(name);
    EXPECT_GE(id, 0) << name;
    mVirtual.push_back(id);
    return id;
  }
  void Unplug(int id) {
    HostVirtualPadDetach(id);
    mVirtual.erase(std::find(mVirtual.begin(), mVirtual.end(), id));
  }
  std::vector<int> mVirtual;
};
}  // namespace

TEST_F(HostControllersTest, AControllersPressesReachASubscriberWithTheirMeanings) {
  int pad = Plug("Zora Test Pad");
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 18 u0"}));
  EXPECT_NE(std::string(HostPadsOnChannel(0)).find("Zora Test Pad (remote)"), std::string::npos);
  Settle();
  HostVirtualPadButton(pad, "a", true);
  Frame();
  HostVirtualPadButton(pad, "a", false);
  HostVirtualPadButton(pad, "start", true);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 0 u0", "up 6 1 0 u0", "down 11 4 0 u0"}));
  // The stick stands for the remote's d-pad here.
  HostVirtualPadAxis(pad, "leftx", 1.0f);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 13 7 0 u0"}));
  Unplug(pad);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"up 11 0 0 u0", "up 13 0 0 u0", "connect 0 0 u0"}));
}

TEST_F(HostControllersTest, LeftStickPressesBecomeDpadPressesForAClientThatAsks) {
  MsgRecorder owner;
  owner.mUsers = &mUsers;
  JoypadClient client(&owner);
  client.SetVirtualDpad(true);
  int stick = Plug("Zora Stick Pad");
  HostVirtualPadAxis(stick, "rightx", 0.01f);  // away from the whammy's rest
  Settle();
  ASSERT_EQ(Pad(0).mType, kJoypadUsbKind4);
  mRecorder.Take();
  owner.Take();
  HostVirtualPadAxis(stick, "lefty", -1.0f);
  Frames(3);
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 16 0 0 u0"}));
  EXPECT_EQ(owner.Take(), Msgs({"down 12 0 0 u0"}));
  HostVirtualPadAxis(stick, "lefty", 0.0f);
  HostVirtualPadAxis(stick, "leftx", 1.0f);
  Frames(3);
  EXPECT_EQ(owner.Take(), Msgs({"up 12 0 0 u0", "down 13 0 0 u0"}));
}

TEST_F(HostControllersTest, AHeldButtonRepeatsAtTheConfiguredTimes) {
  OSSetManualClock(true);
  JoypadClientResetDefaults();
  MsgRecorder owner;
  owner.mUsers = &mUsers;
  JoypadClient client(&owner);
  client.SetRepeatMask(0xF000);
  int pad = Plug("Zora Test Pad");
  Settle();
  owner.Take();
  HostVirtualPadButton(pad, "dpdown", true);
  int repeats = 0;
  for (int f = 0; f < 61; f++) {  // a second, a frame at a time
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    Frame();
    for (const std::string& m : owner.Take()) repeats += m == "down 14 8 0 u0";
  }
  // The press, then repeats from 500 ms every 100 ms.
  EXPECT_GE(repeats, 6);
  EXPECT_LE(repeats, 7);
}

TEST_F(HostControllersTest, ADrumKitsCymbalHidesTheDpadOfItsColour) {
  int kit = Plug("Zora Drum Kit");
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadWiiDrums);
  mRecorder.Take();
  HostVirtualPadButton(kit, "y", true);
  HostVirtualPadButton(kit, "rightshoulder", true);
  HostVirtualPadButton(kit, "dpup", true);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 3 0 0 u0", "down 4 0 0 u0", "down 10 0 0 u0"}));
  EXPECT_TRUE(Pad(0).mHasYellowCymbal);
  // A pad hit alone: its d-pad direction goes.
  HostVirtualPadButton(kit, "y", false);
  HostVirtualPadButton(kit, "rightshoulder", false);
  HostVirtualPadButton(kit, "dpup", false);
  Frame();
  mRecorder.Take();
  HostVirtualPadButton(kit, "a", true);
  HostVirtualPadButton(kit, "dpdown", true);
  Frame();
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 0 u0", "down 14 8 0 u0"}));
}

TEST_F(HostControllersTest, AUsbInstrumentGivesWayToTheRemoteOfItsPad) {
  int guitar = Plug("Zora USB Guitar");
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadUsbKind1);
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 24 u0"}));
  Plug("Zora Test Pad");
  Frames(2);
  EXPECT_EQ(mRecorder.Take(), Msgs({"connect 1 24 u0", "connect 1 18 u1"}));
  EXPECT_EQ(Pad(0).mType, kJoypadWiiCore);
  EXPECT_EQ(Pad(1).mType, kJoypadUsbKind1);
  HostVirtualPadButton(guitar, "a", true);
  Frames(2);
  EXPECT_EQ(mRecorder.Take(), Msgs({"down 6 1 1 u0"}));
}

TEST_F(HostControllersTest, AFifthControllerOverflowsUntilItsStartButton) {
  for (int i = 0; i < 4; i++) Plug("Zora Test Pad");
  Settle();
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  int drums = Plug("Zora USB Drum");
  Frames(4);
  EXPECT_TRUE(ThePlatformMgr.ControllerOverflow());
  // Its start button counts once it has settled.
  Settle();
  EXPECT_TRUE(ThePlatformMgr.ControllerOverflow());
  HostVirtualPadButton(drums, "start", true);
  Frames(3);
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
}

TEST_F(HostControllersTest, TheShippedMappingFilePicksAProfileByName) {
  Open(ReadSource("data/config/host_controllers.dta"));
  struct Case {
    const char* name;
    JoypadType kind;
    const char* fret;  // a control that presses button 6
  } cases[] = {
      {"Zora Test Guitar", kJoypadWiiGuitar, "a"},
      {"Zora Test Drum Kit", kJoypadWiiDrums, "a"},
      {"Zora Test USB Guitar", kJoypadUsbKind1, "a"},
      {"Zora Test Gamepad", kJoypadWiiCore, "a"},
  };
  std::vector<int> ids;
  for (const Case& c : cases) ids.push_back(Plug(c.name));
  Settle();
  for (size_t i = 0; i < ids.size(); i++) HostVirtualPadButton(ids[i], cases[i].fret, true);
  Frames(3);
  std::vector<JoypadType> kinds;
  for (int p = 0; p < 4; p++) {
    kinds.push_back(Pad(p).mType);
    EXPECT_TRUE(Pad(p).mButtons & (1u << kPadFaceBottom)) << p;
  }
  // The remotes by channel, the USB guitar on the pad left over.
  EXPECT_EQ(kinds, std::vector<JoypadType>({kJoypadWiiGuitar, kJoypadWiiDrums, kJoypadWiiCore, kJoypadUsbKind1}));
  EXPECT_FALSE(ThePlatformMgr.ControllerOverflow());
  Plug("Zora Test USB Drum");
  Frames(4);
  EXPECT_TRUE(ThePlatformMgr.ControllerOverflow());
  std::vector<std::string> described = HostPadsDescribe();
  EXPECT_EQ(described, std::vector<std::string>({"Zora Test Guitar (guitar): channel 0",
                                                 "Zora Test Drum Kit (drum): channel 1",
                                                 "Zora Test USB Guitar (usb_guitar): USB",
                                                 "Zora Test Gamepad (remote): channel 2",
                                                 "Zora Test USB Drum (usb_drum): USB"}));
}

TEST_F(HostControllersTest, AProfileItCannotReadIsLeftOutWithANotice) {
  NoticeCatcher notices;
  std::vector<HostPadProfile> profiles;
  HostControllersProfiles(ReadConfig(R"(
     (good (as remote) (controls (a core 11) (b nowhere 3) (x core) (y hat sideways)))
     (no_kind (controls (a core 11)))
     (bad_product (as usb 70000))
     ("text")
  )").Ptr(), kTestVendor, profiles);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].bindings.size(), 1u);
  EXPECT_EQ(notices.Count(), 6);
}

// The shipped keyboard profiles: seated as a guitar, the number keys fret and the arrows strum on
// a guitar of its own wireless channel, while a key the profile does not name still reaches the
// console's USB keyboard; seated as drums, Space is the kick.
TEST_F(HostControllersTest, TheKeyboardSeatedAsAnInstrumentPlaysItsProfilesKeysOnly) {
  Open(ReadSource("data/config/host_controllers.dta"));
  KBDHostReset();
  static uint8_t memory[KBD_MEMORY_SIZE];
  ASSERT_EQ(KBDInit(memory, nullptr, nullptr), KBD_SUCCESS);
  ASSERT_TRUE(HostKeysOpen());
  EXPECT_FALSE(HostPadsSeatKeyboard(HostPadAs::kRemote));  // no keyboard profile is a remote
  ASSERT_TRUE(HostPadsSeatKeyboard(HostPadAs::kGuitar));
  EXPECT_FALSE(HostPadsSeatKeyboard(HostPadAs::kDrum));  // one keyboard, one instrument
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadWiiGuitar);
  EXPECT_STREQ(HostPadsOnChannel(0), "keyboard (keyboard_guitar)");
  mRecorder.Take();
  HostKeysPushKey(0x1E, true, false);  // 1: the green fret
  HostKeysPushKey(0x17, true, false);  // t: not the guitar's
  HostKeysPoll();
  Frame();
  EXPECT_TRUE(Pad(0).mButtons & (1u << kPadFaceBottom));
  KBDKeyEvent key{};
  ASSERT_EQ(KBDGetKey(0, &key), KBD_SUCCESS);
  EXPECT_EQ(key.hid, 0x17);
  ASSERT_EQ(KBDGetKey(0, &key), KBD_SUCCESS);
  EXPECT_EQ(key.hid, 0);  // the fret's key never reached it
  // A strum tapped between two polls is still seen.
  HostKeysPushKey(0x51, true, false);
  HostKeysPushKey(0x51, false, false);
  HostKeysPoll();
  Frame();
  Msgs seen = mRecorder.Take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "down 14 8 0 u0"), seen.end()) << testing::PrintToString(seen);
  HostPadsUnseatKeyboard();
  Frames(2);
  EXPECT_EQ(Pad(0).mType, kJoypadNone);

  ASSERT_TRUE(HostPadsSeatKeyboard(HostPadAs::kDrum));
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadWiiDrums);
  HostKeysPushKey(0x2C, true, false);  // Space: the kick
  HostKeysPoll();
  Frame();
  EXPECT_NE(Pad(0).mButtons, 0u);
  HostKeysPushKey(0x2C, false, false);
  HostKeysPoll();
  Frame();
  // Seated again as a guitar: the same channel, the guitar's attachment, the guitar's keys.
  EXPECT_FALSE(HostPadsReseatKeyboard(HostPadAs::kRemote));
  ASSERT_TRUE(HostPadsReseatKeyboard(HostPadAs::kGuitar));
  Settle();
  EXPECT_EQ(Pad(0).mType, kJoypadWiiGuitar);
  EXPECT_STREQ(HostPadsOnChannel(0), "keyboard (keyboard_guitar)");
  HostKeysPushKey(0x1E, true, false);
  HostKeysPoll();
  Frame();
  EXPECT_TRUE(Pad(0).mButtons & (1u << kPadFaceBottom));
  HostPadsUnseatKeyboard();
  EXPECT_FALSE(HostPadsReseatKeyboard(HostPadAs::kGuitar));  // nothing seated
  HostKeysClose();
  KBDHostReset();
}

// A keyboard profile is taken by a seat, never by a controller's name, and plays a remote's
// attachment: one with match texts or of a USB instrument is left out.
TEST_F(HostControllersTest, AKeyboardProfileWithMatchTextsOrOfAUsbInstrumentIsLeftOut) {
  NoticeCatcher notices;
  std::vector<HostPadProfile> profiles;
  HostControllersProfiles(ReadConfig(R"(
     (keys (keyboard) (as guitar) (controls (1 ext 4) (Up ext 0) ("Right Shift" tilt)))
     (matched (keyboard) (match "keyboard") (as guitar))
     (usb_keys (keyboard) (as usb 0x3000))
  )").Ptr(), kTestVendor, profiles);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_TRUE(profiles[0].keyboard);
  ASSERT_EQ(profiles[0].bindings.size(), 3u);
  EXPECT_EQ(profiles[0].bindings[0].control, "1");  // a number key's name
  EXPECT_EQ(profiles[0].bindings[2].control, "Right Shift");
  EXPECT_EQ(notices.Count(), 2);
}

// A game controller seated as a guitar or drums takes that profile on its own channel, and is
// itself again seated as a remote; a name no controller has seats nothing.
TEST_F(HostControllersTest, AGamepadSeatedAsAnInstrumentBecomesOneOnItsChannel) {
  Open(ReadSource("data/config/host_controllers.dta"));
  Plug("Zora Test Gamepad");
  Settle();
  ASSERT_EQ(Pad(0).mType, kJoypadWiiCore);
  EXPECT_STREQ(HostPadsFind("0"), "Zora Test Gamepad (remote)");
  EXPECT_STREQ(HostPadsFind("test GAMEPAD"), "Zora Test Gamepad (remote)");
  EXPECT_EQ(HostPadsFind("1"), nullptr);
  EXPECT_EQ(HostPadsFind("wheel"), nullptr);
  EXPECT_FALSE(HostPadsSeatAs("wheel", HostPadAs::kGuitar));
  const struct {
    HostPadAs as;
    JoypadType kind;
    const char* description;
  } kCases[] = {
      {HostPadAs::kGuitar, kJoypadWiiGuitar, "Zora Test Gamepad (guitar)"},
      {HostPadAs::kDrum, kJoypadWiiDrums, "Zora Test Gamepad (drum)"},
      {HostPadAs::kRemote, kJoypadWiiCore, "Zora Test Gamepad (remote)"},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(HostPadsSeatAs("gamepad", c.as));
    Settle();
    EXPECT_EQ(Pad(0).mType, c.kind) << c.description;
    EXPECT_STREQ(HostPadsOnChannel(0), c.description);
  }
}

// The remote sits in the kit turned a quarter from the remote held alone, so the kit's d-pad is
// bound to other bits of the remote's: the shipped kit and a remote still move the menus alike.
TEST_F(HostControllersTest, TheShippedKitsDpadMovesTheMenusAsTheRemotesDoes) {
  // The shipped meanings too: what the menus read of each pad's buttons.
  HostControllersTerminate();
  JoypadUnsubscribe(&mRecorder);
  JoypadTerminate();
  mConfig.reset();
  Start(ReadSource("data/config/joypad.dta"));
  Open(ReadSource("data/config/host_controllers.dta"));
  const int kit = Plug("Zora Test Drum Kit"), remote = Plug("Zora Test Gamepad");
  Settle();
  ASSERT_EQ(Pad(0).mType, kJoypadWiiDrums);
  ASSERT_EQ(Pad(1).mType, kJoypadWiiCore);
  mRecorder.Take();
  const struct {
    const char* control;
    const char* kitDown;
    const char* remoteDown;
  } cases[] = {
      {"dpup", "down 12 6 0 u0", "down 12 6 1 u1"},     // navigate up
      {"dpdown", "down 14 8 0 u0", "down 14 8 1 u1"},   // navigate down
      {"dpleft", "down 15 9 0 u0", "down 15 9 1 u1"},   // navigate left
      {"dpright", "down 13 7 0 u0", "down 13 7 1 u1"},  // navigate right
      {"a", "down 6 1 0 u0", "down 6 1 1 u1"},          // confirm
      {"b", "down 5 2 0 u0", "down 5 2 1 u1"},          // cancel
      {"start", "down 11 4 0 u0", "down 11 4 1 u1"},
  };
  // What a press of the control sends, let go after.
  auto press = [this](int id, const char* control) {
    HostVirtualPadButton(id, control, true);
    Frame();
    Msgs down = mRecorder.Take();
    HostVirtualPadButton(id, control, false);
    Frame();
    mRecorder.Take();
    return down;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(press(kit, c.control), Msgs({c.kitDown}));
    EXPECT_EQ(press(remote, c.control), Msgs({c.remoteDown}));
  }
}
