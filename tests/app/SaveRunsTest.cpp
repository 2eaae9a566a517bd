// The save across runs: a song played to its end keeps its band's best score and stars and the
// records its players set, and an option changed during the run is kept with them, in the flash
// folder's save file, which the next run loads at start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/SongMgr.h"
#include "support/TempDir.h"

namespace {
// The profile's save state, its best guitar and band scores for the demo song, and the subtitles
// option.
void RecordSaved() {
  std::ofstream out(gAppRunResult);
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(Symbol("demo"), false) : 0;
  if (!p) {
    out << "no profile\n";
    return;
  }
  out << "state " << int(p->GetSaveState()) << ", busy " << SaveJobsBusy() << "\n";
  // The band's result: four players are recorded as a band, at the lowest of their difficulties.
  out << "guitar " << p->GetSongHighScore(id, kScoreGuitar) << ", band " << p->GetSongHighScore(id, kScoreBand)
      << ", stars " << p->GetSongStatus()->GetStars(id, kScoreBand) << ", players "
      << p->GetSongHighScoreNumPlayers(id, kScoreBand) << "\n";
  out << "subtitles " << TheFrontEndProfileMgr.GetSubtitles() << "\n";
  // The records the accomplishments look at: the best song score, the demo's longest streaks.
  const AccomplishmentProgress& acc = p->GetAccomplishmentProgress();
  const Symbol demo("demo");
  out << "records score " << acc.GetMaxSongScore() << ", streaks " << acc.GetBestGuitarStreak(demo) << " "
      << acc.GetBestBassStreak(demo) << " " << acc.GetBestDrumStreak(demo) << "\n";
}

void TurnSubtitlesOn() { TheFrontEndProfileMgr.SetSubtitles(true); }

int ScoreOf(const std::string& line, const char* field) {
  size_t at = line.find(field);
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + std::strlen(field));
}
}  // namespace

TEST(SaveRuns, ASongsScoresAndAChangedOptionAreLoadedByTheNextRun) {
  TempDir flash;
  std::vector<std::string> first =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_song", "demo",
                       "-host_autoplay"},
                      RecordSaved, 0, "", TurnSubtitlesOn);
  ASSERT_EQ(first.size(), 4u);
  // The program left once the save was written.
  EXPECT_EQ(first[0], "state 1, busy 0");
  EXPECT_EQ(ScoreOf(first[1], "guitar "), 0) << "a band's player is not recorded alone: " << first[1];
  EXPECT_GT(ScoreOf(first[1], "band "), 25000) << first[1];
  EXPECT_GE(ScoreOf(first[1], "stars "), 5) << first[1];
  EXPECT_EQ(ScoreOf(first[1], "players "), 4) << first[1];
  EXPECT_EQ(first[2], "subtitles 1");
  EXPECT_EQ(ScoreOf(first[3], "records score "), ScoreOf(first[1], "band ")) << first[3];
  int guitar = -1, bass = -1, drums = -1;
  ASSERT_EQ(std::sscanf(first[3].c_str() + first[3].find("streaks "), "streaks %d %d %d", &guitar, &bass, &drums), 3);
  EXPECT_GT(guitar, 20) << first[3];
  EXPECT_GT(bass, 20) << first[3];
  EXPECT_GT(drums, 20) << first[3];
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size(flash.File(MemcardMgr::kSaveFile), error), uintmax_t(MemcardMgr::kSaveFileSize));

  // The second run plays nothing: what it has, it loaded.
  std::vector<std::string> second = RunAppRecording(
      {"-host_frames", "600", "-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordSaved);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0], "state 1, busy 0");
  EXPECT_EQ(second[1], first[1]);
  EXPECT_EQ(second[2], "subtitles 1");
  EXPECT_EQ(second[3], first[3]);
}

// A save this program cannot read is left as it is: the run goes on without saving, and its
// changes are not written over it.
TEST(SaveRuns, ADamagedSaveIsNeitherLoadedNorWrittenOver) {
  TempDir flash;
  std::string damaged(size_t(MemcardMgr::kSaveFileSize), '\x5a');
  {
    std::ofstream out(flash.File(MemcardMgr::kSaveFile), std::ios::binary);
    out.write(damaged.data(), std::streamsize(damaged.size()));
  }
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_song", "demo", "-host_autoplay"},
      RecordSaved, 0, "the save could not be loaded", TurnSubtitlesOn);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "state 2, busy 0");
  std::ifstream in(flash.File(MemcardMgr::kSaveFile), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(after == damaged) << "the damaged save was written over";
}
