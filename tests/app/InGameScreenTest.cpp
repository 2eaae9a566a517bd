// The in-game screen as a player sees it: the demo song played to a chosen frame on the pump
// output (a frame's audio mixed each pass, so every run draws the same frames) and drawn on the
// software rasteriser, for one, two and four players; and a gem crossing the now bar on the frame
// its note sounds in the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/Game.h"
#include "render/Dir.h"
#include "songdata/MasterAudio.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "track/TrackPanel.h"

namespace {
void InGameRecordNothing() {}

struct InGameCase {
  const char* name;  // the goldens' prefix
  std::vector<const char*> seats;
};

TEST(InGameScreen, TheDemoAtThreeTimesForOneTwoAndFourPlayers) {
  PinSoftwareRasteriser();
  // One run a player count, to 30 s (the chorus) at 60 frames a second, with pictures on the way
  // at 7 s (the verse's first gems) and 15 s (its runs).
  const InGameCase cases[] = {
      {"ingame_1p", {"-host_seat", "guitar=auto"}},
      {"ingame_2p", {"-host_seat", "guitar=auto", "-host_seat", "drums=auto"}},
      {"ingame_4p", {"-host_autoplay"}},
  };
  for (const InGameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string at07 = dir.File("07s.png"), at15 = dir.File("15s.png"), last = dir.File("30s.png");
    std::vector<const char*> args = {"-host_song", "demo", "-host_headless", "-host_gfx", "gl", "-host_audio", "pump",
                                     "-host_frames", "1800", "-host_shot_at", "420", at07.c_str(), "-host_shot_at",
                                     "900", at15.c_str(), "-host_shot", last.c_str()};
    args.insert(args.end(), c.seats.begin(), c.seats.end());
    RunAppRecording(args, InGameRecordNothing);
    for (const char* time : {"07s", "15s", "30s"}) {
      SCOPED_TRACE(time);
      GXHostImage img = ReadAppShot(dir.File((std::string(time) + ".png").c_str()));
      ASSERT_EQ(img.width, 608);
      EXPECT_TRUE(MatchesGolden((std::string(c.name) + "_" + time).c_str(), img, 4, 0.01));
    }
  }
}

// The guitar's first verse gem (tick 7680 at 120 beats a minute: 8 s). At the run's last frame,
// a few frames before the gem reaches the now bar, the exit writes where the now bar (the smasher
// plate) and the gem are drawn, the track's speed, the mix's time and the profile's delay.
constexpr float kInGameGemSeconds = 8.0f;

void RecordGemAndNowBar() {
  TrackPanelDirBase* panel = GetTrackPanelDir();
  GemTrackDir* guitar = panel ? panel->Find<GemTrackDir>("guitar", false) : nullptr;
  RndDir* plate = guitar ? guitar->Find<RndDir>("smasher_plate_guitar", false) : nullptr;
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  if (!plate || !audio) return;
  std::ofstream(gAppRunResult) << plate->WorldXfm().v.y << " " << guitar->SecondsToY(kInGameGemSeconds) << " "
                               << guitar->SecondsToY(1) << " " << audio->GetTime() << " " << TheGame->GetSongToTaskMgrMs()
                               << "\n";
}

TEST(InGameScreen, AGemCrossesTheNowBarWithinAFrameOfItsNoteInTheMix) {
  // Frame 470 of the pump's 60 a second: about 0.17 s before the gem's time.
  std::vector<std::string> lines =
      RunAppRecording({"-host_song", "demo", "-host_headless", "-host_audio", "pump", "-host_seat", "guitar=auto",
                       "-host_frames", "470"},
                      RecordGemAndNowBar);
  ASSERT_EQ(lines.size(), 1u) << "no guitar track or song at the exit";
  float plateY = 0, gemY = 0, perSecond = 0, mixMs = 0, delayMs = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%f %f %f %f %f", &plateY, &gemY, &perSecond, &mixMs, &delayMs), 5);
  ASSERT_GT(perSecond, 0);
  // The gem is still coming, less than a second away.
  ASSERT_GT(gemY, plateY);
  ASSERT_LT(gemY - plateY, perSecond);
  // The frame on which the plate reaches the gem, read off the picture's places: its mix time,
  // the profile's delay later, is the note's time within one frame.
  const float crossMixMs = mixMs + 1000 * (gemY - plateY) / perSecond;
  EXPECT_NEAR(crossMixMs + delayMs, 1000 * kInGameGemSeconds, 1000.0f / 60)
      << "mix " << mixMs << " ms, delay " << delayMs << " ms, plate " << plateY << ", gem " << gemY;
}
}  // namespace
