// The program with a game controller plugged in: it opens it and logs the pad and kind it
// serves; without one it runs as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/App.h"
#include "app/AppRun.h"
#include "sdk/hostinput/HostPads.h"

namespace {
void RunWithController(const char* controller, std::vector<const char*> args) {
  AppRunDeadline();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (controller) HostVirtualPadAttach(controller);
  App app(int(args.size()), const_cast<char**>(args.data()));
  app.Run();
}

// The program run in a child with `controller` plugged in (none for null); its error output must
// match `errors`.
template <class Matcher>
void ExpectRunWithController(const char* controller, Matcher errors) {
  std::vector<const char*> args = {"zora", "-host_frames", "3", "-host_audio", "null"};
  AppRunRoots roots(args);
  EXPECT_EXIT(RunWithController(controller, args), testing::ExitedWithCode(0), errors);
}
}  // namespace

TEST(Controllers, APluggedInControllerIsOpenedAndItsPadAndKindLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ExpectRunWithController("Zora Test Guitar",
                          "joypad: pad [0-3] is Zora Test Guitar \\(guitar\\), guitar on a remote \\(kind 22\\)");
  ExpectRunWithController("Zora Test Gamepad", "joypad: pad [0-3] is Zora Test Gamepad \\(remote\\), remote \\(kind 18\\)");
}

TEST(Controllers, WithoutAControllerTheProgramRunsAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ExpectRunWithController(nullptr, testing::Not(testing::HasSubstr("joypad: pad")));
}
