// A measured audio delay in the game's own play: the demo played twice by a person on the
// keyboard's guitar (easy, where the crowd waits for a newcomer), once with no delay and once with the profile's audio delay at 40 ms. The
// guitar's first verse gem (8 s) crosses the now bar 40 ms later in the mix, and the same gem keyed
// 40 ms later in the mix is judged as early or late as before: the judging moved with the gems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "frontend/ProfileMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GemPlayer.h"
#include "render/Dir.h"
#include "sdk/hostinput/HostKeys.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "songdata/TrackWatcher.h"
#include "track/TrackPanel.h"

namespace {
constexpr float kCalGemMs = 8000;
float gCalDelayMs = 0;

struct CalibratedSeen {
  float crossMixMs = -1;   // the mix's time at which the now bar reaches the gem
  float pressMixMs = -1;   // the mix's time of the frame the gem was keyed in
  float judgedMs = -1000;  // the hit's offset from the gem as the game judged it
  bool hooked = false;
  bool keyed = false;
  int lanes = 0;
};
CalibratedSeen gCalSeen;

// Hears the guitar's hits: the press time in the judging clock, less the gem's time, with the
// player's sync offset.
class HitEar : public BeatMatchSink {
 public:
  void Hit(int track, float ms, int gem, bool, bool) override {
    GemPlayer* p = dynamic_cast<GemPlayer*>(TheGame->GetActivePlayer(0));
    const std::vector<GameGem>& gems = TheSongDB->GetGems(track);
    if (!p || gem < 0 || size_t(gem) >= gems.size() || std::fabs(gems[size_t(gem)].GetMs() - kCalGemMs) > 1) return;
    gCalSeen.judgedMs = ms + p->GetSyncOffset() - gems[size_t(gem)].GetMs();
  }
};
HitEar gCalEar;

void CalibratedPlay() {
  GemPlayer* p = TheGame ? dynamic_cast<GemPlayer*>(TheGame->GetActivePlayer(0)) : nullptr;
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  if (!p || !audio || !p->GetBeatMatcher()) return;
  if (!gCalSeen.hooked) {
    gCalSeen.hooked = true;
    p->GetBeatMatcher()->GetWatcher(p->GetTrackNum())->AddSink(&gCalEar);
    for (const GameGem& g : TheSongDB->GetGems(p->GetTrackNum())) {
      if (std::fabs(g.GetMs() - kCalGemMs) <= 1) gCalSeen.lanes = g.GetSlots();
    }
  }
  const float mix = audio->GetTime();
  // A few frames before the gem arrives: where the now bar and the gem are drawn, and how fast
  // the board moves, give the mix's time of the crossing.
  if (gCalSeen.crossMixMs < 0 && mix >= kCalGemMs - 200) {
    TrackPanelDirBase* panel = GetTrackPanelDir();
    GemTrackDir* guitar = panel ? panel->Find<GemTrackDir>("guitar", false) : nullptr;
    RndDir* plate = guitar ? guitar->Find<RndDir>("smasher_plate_guitar", false) : nullptr;
    if (plate) {
      const float plateY = plate->WorldXfm().v.y, gemY = guitar->SecondsToY(kCalGemMs / 1000);
      const float perSecond = guitar->SecondsToY(1);
      if (perSecond > 0) gCalSeen.crossMixMs = mix + 1000 * (gemY - plateY) / perSecond;
    }
  }
  // The gem's frets held ahead, then strummed once the mix has reached the gem and the delay.
  if (!gCalSeen.keyed && mix >= kCalGemMs + gCalDelayMs - 100) {
    for (int lane = 0; lane < 5; lane++) {
      if (gCalSeen.lanes & (1 << lane)) HostKeysPushKey(0x1E + lane, true, false);
    }
  }
  if (!gCalSeen.keyed && mix >= kCalGemMs + gCalDelayMs) {
    gCalSeen.keyed = true;
    gCalSeen.pressMixMs = mix;
    HostKeysPushKey(0x51, true, false);
  } else if (gCalSeen.keyed && gCalSeen.pressMixMs >= 0 && mix > gCalSeen.pressMixMs + 50) {
    HostKeysPushKey(0x51, false, false);
    for (int lane = 0; lane < 5; lane++) HostKeysPushKey(0x1E + lane, false, false);
  }
}

void CalibratedEnter() {
  gCalSeen = CalibratedSeen();
  // The delay as the calibration or the options store it: on top of what the profile has.
  TheFrontEndProfileMgr.SetExcessAudioLag(TheFrontEndProfileMgr.GetExcessAudioLag() + gCalDelayMs);
}

void CalibratedRecord() {
  std::ofstream(gAppRunResult) << gCalSeen.crossMixMs << " " << gCalSeen.pressMixMs << " " << gCalSeen.judgedMs << " "
                               << TheFrontEndProfileMgr.GetAudioDelay() << "\n";
}

void CalibratedStart() {
  HostSongSetEnterHook(CalibratedEnter);
  HostSongSetPlayHook(CalibratedPlay);
}

struct CalibratedRun {
  float cross = 0, press = 0, judged = 0, delay = 0;
};

CalibratedRun PlayCalibrated(float delayMs) {
  gCalDelayMs = delayMs;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_song", "demo", "-host_headless", "-host_audio", "pump", "-host_seat", "guitar=keyboard",
       "-host_frames", "900"},
      CalibratedRecord, 0, "", CalibratedStart);
  CalibratedRun run;
  EXPECT_EQ(lines.size(), 1u);
  if (lines.size() == 1) {
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "%f %f %f %f", &run.cross, &run.press, &run.judged, &run.delay), 4)
        << lines[0];
  }
  return run;
}
}  // namespace

TEST(CalibratedPlay, AFortyMsAudioDelayMovesTheGemsCrossingAndTheJudgingByFortyMs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CalibratedRun none = PlayCalibrated(0), late = PlayCalibrated(40);
  EXPECT_NEAR(none.delay, 0, 0.01f);
  EXPECT_NEAR(late.delay, 40, 0.01f);
  ASSERT_GT(none.cross, 0);
  ASSERT_GT(late.cross, 0);
  // Drawn: the gem reaches the now bar at its own time with no delay, 40 ms later with it.
  EXPECT_NEAR(none.cross, kCalGemMs, 1000.0f / 60);
  EXPECT_NEAR(late.cross - none.cross, 40, 1);
  // Judged: both presses were hits, each as far from the gem as its mix time was from the gem's
  // time plus the delay.
  ASSERT_GT(none.judged, -1000);
  ASSERT_GT(late.judged, -1000);
  EXPECT_NEAR(none.judged, none.press - kCalGemMs, 2);
  EXPECT_NEAR(late.judged, late.press - 40 - kCalGemMs, 2);
}
