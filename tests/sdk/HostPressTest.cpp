// "Any button" on the host before the game's input is set up: a key going down in the window, or
// a button held on any controller.
#include "sdk/hostinput/HostPress.h"

#include <gtest/gtest.h>

#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"

TEST(HostPress, AKeyGoingDownOrAHeldControllerButtonIsAPress) {
  ASSERT_TRUE(HostKeysOpen());
  EXPECT_FALSE(HostAnyButtonPressed());
  HostKeysPushKey(0x04, true, false);
  EXPECT_TRUE(HostAnyButtonPressed());
  EXPECT_FALSE(HostAnyButtonPressed());  // the press was taken
  HostKeysPushKey(0x04, true, true);     // a key held down repeating, then let go
  HostKeysPushKey(0x04, false, false);
  EXPECT_FALSE(HostAnyButtonPressed());
  HostKeysClose();

  ASSERT_TRUE(HostPressOpen());
  int pad = HostVirtualPadAttach("Zora Test Gamepad");
  ASSERT_GE(pad, 0);
  EXPECT_FALSE(HostAnyButtonPressed());
  HostVirtualPadButton(pad, "a", true);
  EXPECT_TRUE(HostAnyButtonPressed());
  HostVirtualPadButton(pad, "a", false);
  EXPECT_FALSE(HostAnyButtonPressed());
  HostVirtualPadDetach(pad);
  HostPressClose();
}
