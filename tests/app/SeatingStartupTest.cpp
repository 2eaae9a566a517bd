// The band's users as the program starts them: the pads' users with the instruments their
// controllers count as, the controllers that would play them, and whether they are members of the
// local session (nobody is before taking a seat).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/AppRun.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/NetSession.h"
#include "sdk/hostinput/HostPads.h"

namespace {
// Per local user: "pad instrument controller member", then the new users' difficulty.
void Record() {
  std::ofstream out(gAppRunResult);
  for (LocalBandUser* u : TheBandUserMgr->GetLocalBandUsers()) {
    out << u->GetPadNum() << " " << int(u->ConnectedControllerType()) << " " << TheGameConfig->GetController(u).Str()
        << " " << (TheNetSession && TheNetSession->HasUser(u)) << "\n";
  }
  out << "difficulty " << int(TheBandUserMgr->GetRemoteBandUsers()[0]->GetDifficulty()) << "\n";
}
}  // namespace

TEST(SeatingStartup, APluggedInGuitarSeatsItsUserAsAGuitaristOnTheGuitarController) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  HostVirtualPadAttach("Zora Test Guitar");
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "2", "-host_audio", "null"}, Record);
  ASSERT_EQ(lines.size(), 5u);
  int guitars = 0;
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(lines[size_t(i)].substr(0, 2), std::to_string(i) + " ");
    if (lines[size_t(i)] == std::to_string(i) + " 1 guitar 0") guitars++;
    else EXPECT_EQ(lines[size_t(i)], std::to_string(i) + " 3 unknown 0");
  }
  EXPECT_EQ(guitars, 1);
  EXPECT_EQ(lines[4], "difficulty 1");
}
