/*
 * Drives the menu one frame at a time and checks which choice it reports. HBMOpen creates and
 * initialises the menu, and each test calls it before its first HBMCalc. Press then feeds one
 * reading through HBMCalc and hands back the result. The menu keeps its focus between frames, so a
 * sequence of presses adds up until a button chooses.
 */
#include "sdk/hbm/HBM.h"

#include <gtest/gtest.h>

namespace {
// Presses the buttons on remote 1 (the others empty) and runs one frame.
int Press(uint32_t buttons) {
  HBMKPadData pad;
  pad.mTrig = buttons;
  pad.mHold = buttons;
  // Holds only a pointer to pad, so both must live until HBMCalc returns.
  HBMControllerData data;
  data.mRemotes[1].mKPad = &pad;
  data.mRemotes[1].mDevType = HBM_DEVTYPE_REMOTE;
  return HBMCalc(&data);
}

void HBMOpen() {
  HBMDataInfo info;
  HBMCreate(&info);
  HBMInit();
}
}  // namespace

TEST(HBM, TheRemotesMoveBetweenTheButtonsAndChooseOne) {
  // Focus starts on back, with reset and then the system menu to its left; a third left stays on
  // the system menu.
  struct Case {
    const char* what;
    std::vector<uint32_t> presses;
    int chosen;
  } cases[] = {
      {"A on the first focus goes back", {HBM_BUTTON_A}, HBM_SELECT_BACK},
      {"left once is reset", {HBM_BUTTON_LEFT, HBM_BUTTON_A}, HBM_SELECT_RESET},
      {"left twice is the system menu", {HBM_BUTTON_LEFT, HBM_BUTTON_LEFT, HBM_BUTTON_A}, HBM_SELECT_SYSTEM_MENU},
      {"left stops at the first button",
       {HBM_BUTTON_LEFT, HBM_BUTTON_LEFT, HBM_BUTTON_LEFT, HBM_BUTTON_A},
       HBM_SELECT_SYSTEM_MENU},
      {"right comes back", {HBM_BUTTON_LEFT, HBM_BUTTON_RIGHT, HBM_BUTTON_A}, HBM_SELECT_BACK},
      {"B goes back wherever the focus is", {HBM_BUTTON_LEFT, HBM_BUTTON_B}, HBM_SELECT_BACK},
      {"HOME goes back", {HBM_BUTTON_LEFT, HBM_BUTTON_LEFT, HBM_BUTTON_HOME}, HBM_SELECT_BACK},
  };
  for (const Case& c : cases) {
    // Puts the focus back on its first button, so no case inherits the last one's position.
    HBMOpen();
    int last = 0;
    for (size_t i = 0; i < c.presses.size(); i++) {
      last = Press(c.presses[i]);
      // Moving the focus must not choose anything; only the final press may.
      if (i + 1 < c.presses.size()) { EXPECT_EQ(last, HBM_SELECT_NONE) << c.what; }
    }
    EXPECT_EQ(last, c.chosen) << c.what;
    EXPECT_EQ(HBMGetSelectBtnNum(), c.chosen) << c.what;
  }
}

TEST(HBM, OnlyRemotesWithAReadingCount) {
  HBMOpen();
  HBMKPadData pad;
  pad.mTrig = HBM_BUTTON_A;
  HBMControllerData data;
  data.mRemotes[0].mKPad = &pad;
  data.mRemotes[0].mDevType = HBM_DEVTYPE_NONE;  // read, but no remote there
  data.mRemotes[2].mDevType = HBM_DEVTYPE_REMOTE;  // a remote without a reading
  EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NONE);
  EXPECT_EQ(HBMCalc(nullptr), HBM_SELECT_NONE);
  // The null call counts as a frame too, hence 2.
  EXPECT_EQ(HBMHostGetState().mCalcs, 2);
}

TEST(HBM, TheExportsAreFoundByName) {
  const char* names[] = {"HBMCreateRSO", "HBMInitRSO", "HBMUpdateSoundRSO", "HBMCalcRSO", "HBMGetSelectBtnNumRSO",
                         "HBMDeleteRSO", "HBMDeleteSoundRSO", "HBMDrawRSO", "HBMSetAdjustFlagRSO", "HBMCreateSoundRSO"};
  for (const char* n : names) EXPECT_NE(HBMFindExport(n), nullptr) << n;
  // Only the names ending in RSO are looked up.
  EXPECT_EQ(HBMFindExport("HBMCreate"), nullptr);
  EXPECT_EQ(HBMFindExport(nullptr), nullptr);
  // The cast must match HBMCalc's signature, as the lookup carries no type.
  auto calc = reinterpret_cast<int (*)(const HBMControllerData*)>(HBMFindExport("HBMCalcRSO"));
  HBMOpen();
  EXPECT_EQ(calc(nullptr), HBM_SELECT_NONE);
}
