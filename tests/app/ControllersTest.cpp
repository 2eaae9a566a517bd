// The program with a game controller plugged in: it opens it and logs the pad and kind it
// serves; without one it runs as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/App.h"
#include "sdk/hostinput/HostPads.h"

namespace {
void RunWithController(const char* controller) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (controller) HostVirtualPadAttach(controller);
  const char* args[] = {"zora", "-host_frames", "3", "-host_audio", "null"};
  App app(int(std::size(args)), const_cast<char**>(args));
  app.Run();
}
}  // namespace

TEST(Controllers, APluggedInControllerIsOpenedAndItsPadAndKindLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithController("Zora Test Guitar"), testing::ExitedWithCode(0),
              "joypad: pad [0-3] is Zora Test Guitar \\(guitar\\), guitar on a remote \\(kind 22\\)");
  EXPECT_EXIT(RunWithController("Zora Test Gamepad"), testing::ExitedWithCode(0),
              "joypad: pad [0-3] is Zora Test Gamepad \\(remote\\), remote \\(kind 18\\)");
}

TEST(Controllers, WithoutAControllerTheProgramRunsAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithController(nullptr), testing::ExitedWithCode(0),
              testing::Not(testing::HasSubstr("joypad: pad")));
}
