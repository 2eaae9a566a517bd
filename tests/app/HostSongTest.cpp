// The host's song options as a new user runs them: "-host_song demo -host_autoplay" headless plays
// the demo song from the data root on the in-game screen to the game's end with four automatic
// players (guitar, bass, drums and the vocals in three parts) and prints how each did, then the
// band and the result; a song the library does not have ends the program with a notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "gameplay/BandUser.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/VocalPlayer.h"
#include "track/GemTrack.h"
#include "track/TrackPanel.h"
#include "track/VocalTrack.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "support/TempDir.h"

namespace {
void RecordReport() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

// The report, then the screen the song played on and whether the HOME menu could open over it.
void RecordReportAndScreen() {
  RecordReport();
  std::ofstream out(gAppRunResult, std::ios::app);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "none") << ", game panel "
      << (TheGamePanel && TheGamePanel->IsUp() ? "up" : "not up") << ", HOME menu "
      << (TheUI->GetHomeMenuAllowed() ? "allowed" : "not allowed") << "\n";
  // The players took up the tracks the track panel made for them.
  int players = 0, tracked = 0;
  for (Player* p : TheGame ? TheGame->GetActivePlayers() : std::vector<Player*>()) {
    players++;
    Track* track = p->GetUser() ? p->GetUser()->GetTrack() : nullptr;
    auto* gem = dynamic_cast<GemPlayer*>(p);
    auto* vocal = dynamic_cast<VocalPlayer*>(p);
    bool hooked = track && ((gem && static_cast<Track*>(gem->GetGemTrack()) == track) ||
                            (vocal && static_cast<Track*>(vocal->GetVocalTrack()) == track));
    tracked += hooked;
  }
  out << "track panel " << (GetTrackPanel() ? "current" : "none") << ", " << tracked << " of " << players
      << " players on their tracks\n";
}

struct PlayerLine {
  int score = -1, stars = -1, hit = -1, gems = -2, streak = -1, singers = -1, parts = -1;
};

// "... player N (guitar): score S, N stars, H of G notes hit, longest streak L", a singer's with
// "phrases hit" and ", S singers on P parts" after the streak.
PlayerLine ReadPlayer(const std::string& l, bool singer = false) {
  PlayerLine p;
  size_t at = l.find("): ");
  EXPECT_NE(at, std::string::npos) << l;
  if (at == std::string::npos) return p;
  const char* format = singer ? "score %d, %d stars, %d of %d phrases hit, longest streak %d, %d singers on %d parts"
                              : "score %d, %d stars, %d of %d notes hit, longest streak %d";
  EXPECT_EQ(std::sscanf(l.substr(at + 3).c_str(), format, &p.score, &p.stars, &p.hit, &p.gems, &p.streak, &p.singers,
                        &p.parts),
            singer ? 7 : 5)
      << l;
  return p;
}
}  // namespace

// The automatic drummer's verse star phrases give it the energy to deploy before the verse's last
// measure: the fill there opens and takes the place of the chart's gems under it, its closing
// crash among them.
constexpr int kDemoDrumGems = 209;
constexpr int kDemoGemsUnderTheDrumFill = 15;

TEST(HostSong, TheDemoSongPlaysToTheGamesEndWithEveryGemShownAndEveryPhraseHit) {
  // In a folder of its own, so that a failed check does not leave the mix behind.
  TempDir folder;
  std::string mix = folder.File("demo_mix.wav");
  std::string out = "pump:" + mix;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", out.c_str(), "-host_song", "demo", "-host_autoplay"}, RecordReportAndScreen);
  ASSERT_EQ(lines.size(), 9u);
  // Played on the in-game screen, entered through the UI manager.
  EXPECT_EQ(lines[7], "screen game_screen, game panel up, HOME menu allowed");
  EXPECT_EQ(lines[8], "track panel current, 4 of 4 players on their tracks");
  // The events track's end, coda and sections.
  EXPECT_EQ(lines[0].substr(0, 30), "host_song demo: 48.0 s, coda a");
  EXPECT_NE(lines[0].find("coda at tick 44160, sections intro 0-7680 verse 7680-23040 chorus 23040-38400 outro 38400-46080"),
            std::string::npos)
      << lines[0];
  const char* const players[] = {"player 1 (guitar)", "player 2 (bass)", "player 3 (drum)"};
  int sum = 0;
  for (int i = 0; i < 3; i++) {
    const std::string& l = lines[size_t(i + 1)];
    EXPECT_NE(l.find(players[i]), std::string::npos) << l;
    PlayerLine p = ReadPlayer(l);
    EXPECT_GT(p.gems, 50) << l;
    // The drummer plays the fill, not the gems it replaced, which count neither way: every gem
    // shown is hit, and the streak runs on over the fill.
    if (i == 2) { EXPECT_EQ(p.gems, kDemoDrumGems - kDemoGemsUnderTheDrumFill) << l; }
    EXPECT_EQ(p.hit, p.gems) << l;
    EXPECT_EQ(p.streak, p.hit) << l;
    EXPECT_GT(p.score, 25 * p.gems) << l;
    // A perfect player of every instrument reaches the top stars.
    EXPECT_EQ(p.stars, 6) << l;
    sum += p.score;
  }
  // The song's three-part harmony by three automatic singers: every phrase sung well.
  EXPECT_NE(lines[4].find("player 4 (vocals)"), std::string::npos) << lines[4];
  PlayerLine singer = ReadPlayer(lines[4], true);
  EXPECT_EQ(singer.singers, 3);
  EXPECT_EQ(singer.parts, 3);
  EXPECT_EQ(singer.gems, 5);
  EXPECT_EQ(singer.hit, 5);
  EXPECT_EQ(singer.streak, 5);
  EXPECT_GT(singer.score, 17000 * 9 / 10);
  EXPECT_GE(singer.stars, 5);
  sum += singer.score;
  int band = -1, stars = -1;
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "host_song demo: the band: score %d, %d stars", &band, &stars), 2) << lines[5];
  EXPECT_EQ(band, sum);
  EXPECT_GE(stars, 5);
  // Under the fill the drum stem fades rather than mutes, and the crash closing it is played: a
  // lane mutes a quarter of a second at most over the song.
  int muted = -1;
  ASSERT_EQ(std::sscanf(lines[6].c_str(), "host_song demo: game over, result 2; the stems were muted in %d frames", &muted), 1)
      << lines[6];
  EXPECT_LE(muted, 60 / 4);

  // Every stem sounding at its level (the guitar's once, the vocals' in three parts), the mix peaks
  // a few dB below full scale and never clips.
  std::ifstream in(mix, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(wav.size(), 44u + 4u * 48000 * 40);
  int clipped = 0, peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    int v = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8);
    if (v >= 32767 || v <= -32768) clipped++;
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_EQ(clipped, 0);
  EXPECT_GT(peak, 32768 * 0.6);  // -4.4 dB
}

TEST(HostSong, ASongTheLibraryDoesNotHaveEndsTheProgram) {
  std::vector<std::string> lines = RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_song", "nosuch"},
                                                   RecordReport, 1, "the song library has no song \"nosuch\"");
  EXPECT_TRUE(lines.empty());
}

TEST(HostSong, TheDemoContentsDownloadedSongJoinsTheLibraryAndPlaysFromItsContent) {
  // The program may change its flash folder: it runs on a copy of the build's.
  TempDir flash;
  std::filesystem::copy(ZORA_BUILD_DIR "/demo_nand", flash.Path(), std::filesystem::copy_options::recursive);
  std::vector<std::string> lines = RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand",
                                                    flash.Path().c_str(), "-host_song", "demo_song", "-host_autoplay"},
                                                   RecordReport, 0, "song library: HOST/001 brings 1 song: demo_song");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].substr(0, 35), "host_song demo_song: 15.0 s, coda a");
  for (int i = 1; i <= 4; i++) {
    PlayerLine p = ReadPlayer(lines[size_t(i)]);
    EXPECT_GT(p.gems, 20) << lines[size_t(i)];
    EXPECT_EQ(p.hit, p.gems) << lines[size_t(i)];
  }
  EXPECT_EQ(lines[6].find("game over, result 2"), std::string("host_song demo_song: ").size()) << lines[6];
}

// The pump mixes a frame's audio each pass however long the pass takes, and the song clock, the
// fades and the loading run on what it mixed: two pumped runs print the same lines and write the
// same mix byte for byte, the second drawing every frame on the OpenGL executor, which takes the
// machine far longer.
TEST(HostSong, PumpedRunsPrintTheSameLinesAndMixWhateverTheExecutor) {
  std::vector<std::string> runs[2];
  std::string mixes[2];
  const char* const executors[] = {"null", "gl"};
  TempDir folder;
  for (int i = 0; i < 2; i++) {
    TempDir flash;
    std::filesystem::copy(ZORA_BUILD_DIR "/demo_nand", flash.Path(), std::filesystem::copy_options::recursive);
    std::string mix = folder.File(executors[i] + std::string(".wav"));
    std::string out = "pump:" + mix;
    runs[i] = RunAppRecording({"-host_headless", "-host_audio", out.c_str(), "-host_gfx", executors[i], "-host_nand",
                               flash.Path().c_str(), "-host_song", "demo_song", "-host_autoplay"},
                              RecordReport);
    std::ifstream in(mix, std::ios::binary);
    mixes[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(runs[0].size(), 7u);
  EXPECT_EQ(runs[0], runs[1]);
  ASSERT_GT(mixes[0].size(), 44u + 4u * 48000);
  EXPECT_EQ(mixes[0].size(), mixes[1].size());
  EXPECT_TRUE(mixes[0] == mixes[1]) << "the pumped mixes differ";
}
