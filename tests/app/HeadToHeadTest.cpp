// Head to head as players see it: two automatic guitarists against each other on the demo, in the
// score duel and in the duel of separate parts, each on a board of their own with their score over
// it and the lead gauge between, and two automatic singers on vocal tracks of their own; a
// head-to-head scene that is missing or damaged leaves the mode to the band's panel, with a
// notice, and the players still see their gems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "bandobjects/BandLeadMeter.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/Game.h"
#include "gameplay/Player.h"
#include "gameplay/VocalPlayer.h"
#include "render/Dir.h"
#include "sdk/dvd/DVD.h"
#include "support/ArkDisc.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "track/Track.h"
#include "track/TrackPanel.h"
#include "track/TrackWidget.h"
#include "util/MakeString.h"

namespace {

// The most gems each track's directory drew at once over the run, by the directory's name.
std::map<std::string, int>& H2HGemsDrawn() {
  static auto* sDrawn = new std::map<std::string, int>;
  return *sDrawn;
}

bool H2HIsGemWidget(const char* name) {
  for (const char* kind : {"gem_", "drum_", "cymbal_", "kick"}) {
    if (std::strncmp(name, kind, std::strlen(kind)) == 0 && !std::strstr(name, "mash")) return true;
  }
  return false;
}

void H2HNoteGems() {
  TrackPanel* panel = GetTrackPanel();
  for (Track* track : panel ? panel->Tracks() : std::vector<Track*>()) {
    RndDir* dir = track ? track->GetDir() : nullptr;
    if (!dir) continue;
    int gems = 0;
    for (ObjDirItr<TrackWidget> w(dir, true); w; ++w) {
      if (H2HIsGemWidget(w->Name())) gems += int(w->Instances().size());
    }
    int& most = H2HGemsDrawn()[dir->Name()];
    most = std::max(most, gems);
  }
}

void H2HWatch() { HostSongSetPlayHook(H2HNoteGems); }

// At the exit: "panel CLASS", then for each track "track DIR GEMS SCORE SHOWING" (the directory it
// drew in, the most gems it drew at once, its player's score, whether it is shown; a singer's
// "singers N" after it), for each score display "board NAME
// SCORE", the lead gauge's "meter DIFF", and the results.
void H2HRecord() {
  std::ofstream out(gAppRunResult);
  TrackPanelDirBase* dir = GetTrackPanelDir();
  out << "panel " << (dir ? dir->ClassName().Str() : "-") << "\n";
  TrackPanel* panel = GetTrackPanel();
  for (Track* track : panel ? panel->Tracks() : std::vector<Track*>()) {
    RndDir* d = track ? track->GetDir() : nullptr;
    Player* p = track ? track->GetPlayer() : nullptr;
    out << "track " << (d ? d->Name() : "-") << " " << (d ? H2HGemsDrawn()[d->Name()] : 0) << " "
        << (p ? p->GetScore() : -1) << " " << (d && d->Showing()) << "\n";
    if (auto* singer = dynamic_cast<VocalPlayer*>(p)) out << "singers " << singer->NumSingers() << "\n";
  }
  if (panel) {
    for (Cvn::Object* board : panel->ScoreDisplays()) {
      const DataNode* score = board ? board->Property(Symbol("score"), false) : nullptr;
      out << "board " << (board ? board->Name() : "-") << " "
          << (score && score->Type() == kDataInt ? score->LiteralInt() : -1) << "\n";
    }
  }
  // The gauge the configuration shows: the singers' has one of its own.
  for (const char* name : {"head2head_meter", "head2head_meter_vox"}) {
    auto* meter = dir ? dir->Find<BandLeadMeter>(name, false) : nullptr;
    if (meter && meter->Showing()) out << "meter " << meter->ScoreDiff() << "\n";
  }
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

struct H2HRun {
  std::vector<std::string> lines;
  GXHostImage picture;
};

std::vector<std::string> H2HRunGame(const std::vector<const char*>& extra, const char* shot, int frames,
                                    const char* errors = "") {
  PinSoftwareRasteriser();
  H2HGemsDrawn().clear();
  const std::string count = std::to_string(frames);
  std::vector<const char*> args = {"-host_song", "demo", "-host_headless", "-host_audio", "pump",
                                   "-host_frames", count.c_str()};
  if (shot) args.insert(args.end(), {"-host_gfx", "gl", "-host_shot_lead", "30", "-host_shot", shot});
  args.insert(args.end(), extra.begin(), extra.end());
  return RunAppRecording(args, H2HRecord, 0, errors, H2HWatch);
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const char* word) {
  std::vector<std::string> found;
  for (const std::string& l : lines) {
    if (l.rfind(word, 0) == 0) found.push_back(l.substr(std::strlen(word)));
  }
  return found;
}

std::string H2HBuilt(const char* file) {
  std::ifstream in(std::string(TestBuiltDataRoot()) + "/" + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The patch archive of the disc set as the root: the head-to-head scene cut to a quarter, or
// another class's scene in its place.
bool H2HWritePatch(bool cut) {
  std::string scene = H2HBuilt("track/gen/h2h_panel.vesk_wii"), plain = H2HBuilt("track/h2h_panel.vesk");
  if (cut) {
    scene.resize(scene.size() / 4);
    plain.resize(plain.size() / 4);
  } else {
    scene = H2HBuilt("track/gen/score_display.vesk_wii");
    plain = H2HBuilt("track/score_display.vesk");
  }
  ArkDisc::Files files{{"track/h2h_panel.vesk", plain}, {"track/gen/h2h_panel.vesk_wii", scene}};
  return ArkDisc::Write("gen/patch_wii", files, 1u << 30, "gen/patch_wii");
}

struct H2HCase {
  const char* name;  // the golden's name
  const char* mode;
};

// At 15 s (the verse's runs, the first star phrase behind them), one run a mode: the second
// player, up to 150 ms off the beat, has missed notes by then, so the first leads.
const H2HCase kH2HCases[] = {{"h2h_15s", "h2h"}, {"duel_15s", "duel"}};

// Two automatic singers head to head, in the score duel: the verse's last phrase is sung at 15 s.
const H2HCase kH2HVocals = {"h2h_vox_15s", "h2h"};

const H2HRun& H2HRunOf(const H2HCase& c) {
  static auto* sRuns = new std::map<std::string, H2HRun>;
  auto found = sRuns->find(c.name);
  if (found != sRuns->end()) return found->second;
  H2HRun& run = (*sRuns)[c.name];
  TempDir dir;
  const std::string file = dir.File("shot.png");
  const bool sung = &c == &kH2HVocals;
  run.lines = H2HRunGame({"-host_mode", c.mode, "-host_seat", sung ? "vocals=auto" : "guitar=auto", "-host_seat",
                          sung ? "vocals=auto" : "guitar=auto:150ms"},
                         file.c_str(), 900);
  run.picture = ReadAppShot(file);
  return run;
}

// The score displays over the boards, "scoreboard_p01" and "_p02", each show its player's score.
void H2HExpectBoardsShow(const std::vector<std::string>& lines, const std::vector<int>& scores) {
  std::vector<std::string> boards = Starting(lines, "board ");
  ASSERT_EQ(boards.size(), scores.size());
  for (size_t i = 0; i < boards.size(); i++) {
    char name[32] = {};
    int shown = 0;
    ASSERT_EQ(std::sscanf(boards[i].c_str(), "%31s %d", name, &shown), 2) << boards[i];
    EXPECT_EQ(std::string(name), MakeString("scoreboard_p0%d", int(i) + 1));
    // Fed on alternate frames: at most a frame's points behind.
    EXPECT_GT(shown, scores[i] * 9 / 10) << name;
    EXPECT_LE(shown, scores[i]) << name;
  }
}

}  // namespace

// Each player's track draws in its own directory of the head-to-head panel, both draw their gems,
// each score display over a board shows its player's score, and the lead gauge the first
// player's lead.
TEST(HeadToHead, EachPlayersGemsAreDrawnOnTheirOwnBoardAndTheirScoreOverIt) {
  for (const H2HCase& c : kH2HCases) {
    SCOPED_TRACE(c.mode);
    const H2HRun& run = H2HRunOf(c);
    EXPECT_EQ(Starting(run.lines, "panel "), std::vector<std::string>{"H2HTrackPanelDir"});
    std::vector<std::string> tracks = Starting(run.lines, "track ");
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<int> scores;
    for (size_t i = 0; i < tracks.size(); i++) {
      char name[32] = {};
      int gems = 0, score = 0;
      ASSERT_EQ(std::sscanf(tracks[i].c_str(), "%31s %d %d", name, &gems, &score), 3) << tracks[i];
      EXPECT_EQ(std::string(name), MakeString("track_%d", int(i)));
      EXPECT_GT(gems, 3) << name << " drew no gems";
      EXPECT_GT(score, 0) << name << "'s player scored nothing";
      scores.push_back(score);
    }
    H2HExpectBoardsShow(run.lines, scores);
    std::vector<std::string> meter = Starting(run.lines, "meter ");
    ASSERT_EQ(meter.size(), 1u) << "no lead gauge";
    EXPECT_GT(std::stoi(meter[0]), 0) << "the gauge shows no lead for the first player";
    EXPECT_GT(scores[0], scores[1]);
  }
}

TEST(HeadToHead, TheHeadToHeadAndTheDuelAt15Seconds) {
  for (const H2HCase& c : kH2HCases) {
    SCOPED_TRACE(c.mode);
    const H2HRun& run = H2HRunOf(c);
    ASSERT_EQ(run.picture.width, 608);
    EXPECT_TRUE(MatchesGolden(c.name, run.picture, 4, 0.01));
  }
}

// Two singers head to head, each a player of their own singing the lead part alone: each on a
// vocal track of their own, the first above the second, with their score over it and the
// singers' lead gauge between; singing alike, neither leads.
TEST(HeadToHead, TwoSingersEachSingOnAVocalTrackOfTheirOwn) {
  const H2HRun& run = H2HRunOf(kH2HVocals);
  EXPECT_EQ(Starting(run.lines, "panel "), std::vector<std::string>{"H2HTrackPanelDir"});
  std::vector<std::string> tracks = Starting(run.lines, "track ");
  ASSERT_EQ(tracks.size(), 2u);
  std::vector<int> scores;
  for (size_t i = 0; i < tracks.size(); i++) {
    char name[32] = {};
    int gems = 0, score = 0, showing = 0;
    ASSERT_EQ(std::sscanf(tracks[i].c_str(), "%31s %d %d %d", name, &gems, &score, &showing), 4) << tracks[i];
    EXPECT_EQ(std::string(name), MakeString("track_%d_vox", int(i)));
    EXPECT_EQ(showing, 1) << name;
    EXPECT_GT(score, 0) << name << "'s singer scored nothing";
    scores.push_back(score);
  }
  EXPECT_EQ(scores[0], scores[1]);
  H2HExpectBoardsShow(run.lines, scores);
  EXPECT_EQ(Starting(run.lines, "meter "), std::vector<std::string>{"0"});
  // Each sings alone.
  EXPECT_EQ(Starting(run.lines, "singers "), std::vector<std::string>({"1", "1"}));
  ASSERT_EQ(run.picture.width, 608);
  EXPECT_TRUE(MatchesGolden(kH2HVocals.name, run.picture, 4, 0.01));
}

// The head-to-head scene cut short, or gone: the band's panel shows the two players on its gem
// boards, and says so.
TEST(HeadToHead, AMissingOrDamagedSceneLeavesTheModeToTheBandsPanel) {
  struct Case {
    const char* what;
    bool cut;  // cut to a quarter; otherwise replaced by a file of another class
  } cases[] = {{"cut short", true}, {"of another class", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir disc;
    std::filesystem::create_directories(disc.File("gen"));
    for (const char* f : {"gen/main_wii.hdr", "gen/main_wii_0.ark"}) {
      std::ofstream(disc.File(f), std::ios::binary) << H2HBuilt(f);
    }
    EXPECT_EXIT(
        {
          TestEnvInit();
          DVDSetRoot(disc.Path().c_str());
          std::exit(H2HWritePatch(c.cut) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    std::vector<std::string> lines =
        H2HRunGame({"-host_data", disc.Path().c_str(), "-host_gfx", "null", "-host_mode", "h2h", "-host_seat",
                    "guitar=auto", "-host_seat", "guitar=auto"},
                   nullptr, 900, "track/h2h_panel.vesk .*; .*track/band_panel.vesk is shown in its place");
    EXPECT_EQ(Starting(lines, "panel "), std::vector<std::string>{"TrackPanelDir"});
    std::vector<std::string> tracks = Starting(lines, "track ");
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<std::string> dirs;
    for (const std::string& t : tracks) {
      char name[32] = {};
      int gems = 0, score = 0;
      ASSERT_EQ(std::sscanf(t.c_str(), "%31s %d %d", name, &gems, &score), 3) << t;
      EXPECT_GT(gems, 3) << name << " drew no gems";
      dirs.push_back(name);
    }
    EXPECT_NE(dirs[0], dirs[1]) << "both players on one board";
  }
}
