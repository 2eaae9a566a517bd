// A guitarist on the keyboard who keys the demo's first verse gem (8 s) a set time after the mix
// reaches it, and what the game made of it: the mix's time the gem crossed the now bar, the
// press's, the hit's offset as judged, and the profile's audio delay. Shared by the calibrated
// play and the calibration kept across a restart.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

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

namespace calibrated_gem {
inline constexpr float kCalGemMs = 8000;
// How late the gem is keyed after the mix reaches it.
inline float gCalDelayMs = 0;
// The run adds the lateness to the profile's audio delay, as the calibration would have.
inline bool gCalAddDelay = true;

struct CalibratedSeen {
  float crossMixMs = -1;   // the mix's time at which the now bar reaches the gem
  float pressMixMs = -1;   // the mix's time of the frame the gem was keyed in
  float judgedMs = -1000;  // the hit's offset from the gem as the game judged it
  bool hooked = false;
  bool keyed = false;
  int lanes = 0;
};
inline CalibratedSeen gCalSeen;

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
inline HitEar gCalEar;

inline void CalibratedPlay() {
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

inline void CalibratedEnter() {
  gCalSeen = CalibratedSeen();
  // The delay as the calibration or the options store it: on top of what the profile has.
  if (gCalAddDelay) TheFrontEndProfileMgr.SetExcessAudioLag(TheFrontEndProfileMgr.GetExcessAudioLag() + gCalDelayMs);
}

inline void CalibratedRecord() {
  std::ofstream(gAppRunResult) << gCalSeen.crossMixMs << " " << gCalSeen.pressMixMs << " " << gCalSeen.judgedMs << " "
                               << TheFrontEndProfileMgr.GetAudioDelay() << "\n";
}

inline void CalibratedStart() {
  HostSongSetEnterHook(CalibratedEnter);
  HostSongSetPlayHook(CalibratedPlay);
}

struct CalibratedRun {
  float cross = 0, press = 0, judged = 0, delay = 0;
};

// The demo played headless with the gem keyed lateMs after the mix reaches it; with addDelay the
// profile's audio delay is raised by as much first. nand is the flash folder (empty: a fresh one).
inline CalibratedRun PlayCalibrated(float lateMs, bool addDelay = true, const std::string& nand = "") {
  gCalDelayMs = lateMs;
  gCalAddDelay = addDelay;
  // The crossing is read off the board as drawn: the null executor draws what nobody would see.
  std::vector<const char*> args = {"-host_song", "demo", "-host_headless", "-host_audio", "pump", "-host_gfx", "null",
                                   "-host_seat", "guitar=keyboard", "-host_frames", "900"};
  if (!nand.empty()) {
    args.push_back("-host_nand");
    args.push_back(nand.c_str());
  }
  std::vector<std::string> lines = RunAppRecording(args, CalibratedRecord, 0, "", CalibratedStart);
  gCalAddDelay = true;
  CalibratedRun run;
  EXPECT_EQ(lines.size(), 1u);
  if (lines.size() == 1) {
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "%f %f %f %f", &run.cross, &run.press, &run.judged, &run.delay), 4)
        << lines[0];
  }
  return run;
}
}  // namespace calibrated_gem
