// How far ahead the gem tracks look in the game's own runs: the band panel's look-ahead at easy
// (2.25 s of song on the board) and at expert (1.35 s), a band of mixed difficulties between the
// two by its players' average, every gem track of a band alike, and hyperspeed a third shorter;
// the demo at easy and at expert side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "bandobjects/GemTrackDir.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "track/Track.h"
#include "track/TrackPanel.h"

namespace {

// At the exit, for each gem track: "speed INSTRUMENT SECONDS", the song its board shows.
void SpeedRecord() {
  std::ofstream out(gAppRunResult);
  TrackPanel* panel = GetTrackPanel();
  for (Track* track : panel ? panel->Tracks() : std::vector<Track*>()) {
    auto* dir = track ? dynamic_cast<GemTrackDir*>(track->GetDir()) : nullptr;
    if (dir) out << "speed " << dir->Name() << " " << dir->ViewTimeSeconds() << "\n";
  }
}

std::vector<std::pair<std::string, float>> Speeds(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, float>> speeds;
  for (const std::string& l : lines) {
    char name[32] = {};
    float s = 0;
    if (std::sscanf(l.c_str(), "speed %31s %f", name, &s) == 2) speeds.emplace_back(name, s);
  }
  return speeds;
}

}  // namespace

TEST(TrackSpeed, EachTracksLookAheadFollowsTheBandsDifficultiesAndHyperspeed) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    float seconds;  // every gem track's
  } cases[] = {
      {"one player at easy", {"-host_seat", "guitar=auto:easy"}, 2.25f},
      {"one player at expert", {"-host_seat", "guitar=auto:expert"}, 1.35f},
      {"easy and expert: halfway", {"-host_seat", "guitar=auto:easy", "-host_seat", "bass=auto:expert"}, 1.8f},
      {"medium, hard and expert", {"-host_seat", "guitar=auto:medium", "-host_seat", "bass=auto:hard", "-host_seat",
                                   "drums=auto:expert"}, 2.25f - 0.9f * 6 / 9},
      {"easy and expert with hyperspeed",
       {"-host_seat", "guitar=auto:easy", "-host_seat", "bass=auto:expert", "-host_hyperspeed"}, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> args = {"-host_song", "demo", "-host_headless", "-host_audio", "pump", "-host_frames", "120"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::pair<std::string, float>> speeds = Speeds(RunAppRecording(args, SpeedRecord));
    size_t gems = 0;
    for (const char* a : c.args) gems += std::string(a).find('=') != std::string::npos;
    ASSERT_EQ(speeds.size(), gems);
    for (const auto& [track, seconds] : speeds) EXPECT_NEAR(seconds, c.seconds, 1e-3f) << track;
  }
}

// The verse's runs at 15 s: at easy the board shows more of the song, its gems closer together,
// than at expert.
TEST(TrackSpeed, TheDemoAtEasyAndAtExpertSideBySide) {
  PinSoftwareRasteriser();
  std::vector<GXHostImage> pictures;
  for (const char* seat : {"guitar=auto:easy", "guitar=auto:expert"}) {
    SCOPED_TRACE(seat);
    TempDir dir;
    const std::string file = dir.File("shot.png");
    RunAppRecording({"-host_song", "demo", "-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_frames",
                     "900", "-host_shot_lead", "30", "-host_shot", file.c_str(), "-host_seat", seat},
                    SpeedRecord);
    pictures.push_back(ReadAppShot(file));
    ASSERT_EQ(pictures.back().width, 608);
  }
  EXPECT_TRUE(MatchesGolden("speed_easy_expert_15s", Tiled(pictures, 2), 4, 0.01));
}
