// A song played across consoles: the back end and two copies of the game in processes of their
// own (each its own flash folder and station), brought into one online session by the session
// manager and the matchmaker ("-host_online"), an automatic guitarist on one, an automatic
// drummer on the other (and a third copy with a singer). Each console judges its own player; the other's results come through the
// gameplay messages. Every wait is bounded: a copy that never ends is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SungWav.h"
#include "support/BackendProcess.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

// A copy's whole run: gathering, loading and the 48 s song, on a loaded machine.
constexpr int kRunMs = 280000;

// One copy of the game, its output (standard output and errors) in a file of its flash folder.
struct Copy {
  TempDir nand;
  std::string out = nand.File("run.txt");
  ChildProcess process;
  int status = -1;

  bool Start(const std::string& online, const std::string& seat, const std::vector<std::string>& extra) {
    std::string command = std::string("exec '") + ZORA_GAME_BIN + "' -host_headless -host_nand '" +
                          nand.Path() + "' -host_song demo -host_seat " + seat + " -host_online " + online;
    for (const std::string& e : extra) command += " " + e;
    command += " > '" + out + "' 2>&1";
    return process.Spawn({"/bin/sh", "-c", command});
  }
  std::string Text() const {
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> found;
    std::istringstream in(Text());
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(start, 0) == 0) found.push_back(l);
    }
    return found;
  }
  // Waits at most ms for a line that starts with the text.
  bool Says(const std::string& start, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!Lines(start).empty()) return true;
      if (Ended()) return !Lines(start).empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  // Whether it has ended (of itself or killed), its status kept.
  bool Ended() {
    if (!process.Running()) return true;
    int st = 0;
    if (!process.Wait(1, &st)) return false;
    status = st;
    return true;
  }
  // True once it has ended by itself within ms, with status 0.
  bool Ends(int ms) {
    if (process.Running()) {
      int st = 0;
      if (!process.Wait(ms, &st)) return false;
      status = st;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The band's line and each instrument's score as this console saw them.
  std::string Band() const {
    std::vector<std::string> l = Lines("host_song demo: the band:");
    return l.empty() ? "" : l.back();
  }
  std::map<std::string, int> Scores() const {
    std::map<std::string, int> scores;
    for (const std::string& l : Lines("host_song demo: player ")) {
      size_t open = l.find('('), close = l.find_first_of(",)", open), at = l.find("score ");
      if (open == std::string::npos || close == std::string::npos || at == std::string::npos) continue;
      scores[l.substr(open + 1, close - open - 1)] = std::atoi(l.c_str() + at + 6);
    }
    return scores;
  }
  double SongStart() const {
    std::vector<std::string> l = Lines("host_online: the song started at session time ");
    return l.empty() ? -1 : std::atof(l.back().c_str() + 47);
  }
};

class OnlineSong : public testing::Test {
 protected:
  void SetUp() override {
    mBackend = std::make_unique<BackendProcess>("", 600);
    ASSERT_TRUE(mBackend->Running());
    setenv("ZORA_NET_PORT", std::to_string(mBackend->Port()).c_str(), 1);
  }
  void TearDown() override {
    mGuitar.process.Kill();
    mDrums.process.Kill();
    mSinger.process.Kill();
    unsetenv("ZORA_NET_PORT");
    if (HasFailure()) {
      std::cerr << "guitarist's console:\n" << Tail(mGuitar) << "\ndrummer's console:\n" << Tail(mDrums) << "\n";
      if (!mSinger.Text().empty()) std::cerr << "singer's console:\n" << Tail(mSinger) << "\n";
    }
    mBackend->Stop();
  }
  static std::string Tail(const Copy& c) {
    std::string t = c.Text();
    return t.size() > 6000 ? t.substr(t.size() - 6000) : t;
  }

  // The guitarist's console hosts, the drummer's joins it.
  void StartBoth(const std::vector<std::string>& extra = {}) {
    ASSERT_TRUE(mGuitar.Start("host:2:Alice", "guitar=auto", extra));
    ASSERT_TRUE(mDrums.Start("join:2:Bob", "drums=auto", extra));
    ASSERT_TRUE(mGuitar.Says("host_online: the band gathered: 2 players, this console hosts", kRunMs));
    ASSERT_TRUE(mDrums.Says("host_online: the band gathered: 2 players, this console joined", kRunMs));
  }
  // Both to the end: the same band, each player's score as its own console judged it.
  void ExpectTheSameResults() {
    ASSERT_TRUE(mGuitar.Ends(kRunMs)) << mGuitar.status;
    ASSERT_TRUE(mDrums.Ends(kRunMs)) << mDrums.status;
    EXPECT_NE(mGuitar.Band(), "");
    EXPECT_EQ(mGuitar.Band(), mDrums.Band());
    std::map<std::string, int> a = mGuitar.Scores(), b = mDrums.Scores();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_GT(a["guitar"], 0);
    EXPECT_GT(a["drum"], 0);
    EXPECT_EQ(a, b);
  }

  // One console switched off 5 s into the song: the other hears its player leave, hosts the
  // session (it already did, or takes it over) and plays on to the game's end (the player who
  // left is out of the band from there, as a player who failed, so the band may lose).
  void KillMidSong(Copy& killed, const char* name, Copy& survivor, const char* instrument) {
    ASSERT_TRUE(killed.Says("host_online: the song started", kRunMs));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    killed.process.Kill();
    const std::string left = std::string("host_online: remote_user_left ") + name;
    ASSERT_TRUE(survivor.Says(left, kRunMs));
    EXPECT_NE(survivor.Lines(left)[0].find("; 1 players left, this console hosts"), std::string::npos)
        << survivor.Lines(left)[0];
    ASSERT_TRUE(survivor.Ends(kRunMs)) << survivor.status;
    EXPECT_EQ(survivor.Lines("host_song demo: game over").size(), 1u);
    EXPECT_NE(survivor.Band(), "");
    EXPECT_GT(survivor.Scores()[instrument], 0);
  }

  // The back end's board of a score type and song: each player's name and score.
  std::map<std::string, int> Board(int type, const char* song) {
    std::map<std::string, int> board;
    std::istringstream in(mBackend->Control("scores " + std::to_string(type) + " " + song));
    for (std::string l; std::getline(in, l);) {
      std::istringstream row(l);
      std::string word, name;
      int rank = 0, score = 0, difficulty = 0;
      unsigned pid = 0;
      if (row >> word >> rank >> pid >> score >> difficulty >> name && word == "score") board[name] = score;
    }
    return board;
  }
  // Waits at most ms for the band's board of the demo to hold both players.
  std::map<std::string, int> BandBoardOfBoth(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::map<std::string, int> board = Board(5, "demo");
    while (board.size() < 2 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      board = Board(5, "demo");
    }
    return board;
  }
  static int BandScore(const Copy& c) {
    const std::string band = c.Band();
    const size_t at = band.find("score ");
    return at == std::string::npos ? -1 : std::atoi(band.c_str() + at + 6);
  }

  std::unique_ptr<BackendProcess> mBackend;
  Copy mGuitar, mDrums, mSinger;
};

TEST_F(OnlineSong, TwoConsolesPlayTheDemoTogetherFromOneMomentAndAgreeOnEveryScore) {
  StartBoth();
  ExpectTheSameResults();
  // The song started at the same moment of the session's clock: each console in its first frame
  // at or after the agreed time, each reading its clocks at frames' passes, of which it tells the
  // least late. On a quiet machine they are a frame or two apart; on a loaded one the frame at
  // the agreed time can take three frames' time and more (50 ms seen on two cores shared with
  // the other tests). A console that missed the agreed time would be the start's delay apart.
  const double a = mGuitar.SongStart(), b = mDrums.SongStart();
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_LE(std::abs(a - b), 6 * 1000.0 / 60) << a << " " << b;
  // Each console sent the band's result for its own player: both are on the band's board.
  const std::map<std::string, int> want{{"Alice", BandScore(mGuitar)}, {"Bob", BandScore(mDrums)}};
  EXPECT_EQ(BandBoardOfBoth(30000), want);
}

TEST_F(OnlineSong, ACopyKilledMidSongLeavesTheOtherPlayingWithItsPlayerDropped) {
  StartBoth();
  KillMidSong(mDrums, "Bob", mGuitar, "guitar");
}

TEST_F(OnlineSong, TheHostKilledMidSongMakesTheOtherTheHostAndTheSongPlaysOn) {
  StartBoth();
  KillMidSong(mGuitar, "Alice", mDrums, "drum");
}

TEST_F(OnlineSong, ThroughLossLatencyAndJitterBothPlayToTheEndWithTheSameResults) {
  // 50 ms each way, 20 ms of jitter, one packet in twenty dropped, on both consoles.
  StartBoth({"-host_net_emulator", "50:20:5"});
  ExpectTheSameResults();
}

// Three consoles, the third a singer whose voice is a WAV file of the demo's verses: the guitarist's
// hosts, the others join it, and all three play the demo to its end with the same results.
TEST_F(OnlineSong, ThreeConsolesWithASingerPlayTheDemoToItsEndAndAgreeOnEveryScore) {
  const std::string verses = mSinger.nand.File("verses.wav");
  SungWriteWav(verses, 16000, SungVerses(16000));
  ASSERT_TRUE(mGuitar.Start("host:3:Alice", "guitar=auto", {}));
  ASSERT_TRUE(mDrums.Start("join:3:Bob", "drums=auto", {}));
  ASSERT_TRUE(mSinger.Start("join:3:Carol", "'vocals=wav:" + verses + "'", {}));
  for (Copy* c : {&mGuitar, &mDrums, &mSinger}) {
    ASSERT_TRUE(c->Says("host_online: the band gathered: 3 players", kRunMs));
  }
  for (Copy* c : {&mGuitar, &mDrums, &mSinger}) {
    ASSERT_TRUE(c->Ends(kRunMs)) << c->status;
    EXPECT_EQ(c->Lines("host_song demo: game over").size(), 1u);
  }
  std::map<std::string, int> scores = mGuitar.Scores();
  ASSERT_EQ(scores.size(), 3u);
  for (const char* part : {"guitar", "drum", "vocals"}) EXPECT_GT(scores[part], 0) << part;
  EXPECT_NE(mGuitar.Band(), "");
  for (Copy* c : {&mDrums, &mSinger}) {
    EXPECT_EQ(c->Band(), mGuitar.Band());
    EXPECT_EQ(c->Scores(), scores);
  }
  // The singer's console heard the verses: some of its phrases were hit.
  bool hit = false;
  for (const std::string& l : mSinger.Lines("host_song demo: player ")) {
    hit = hit || (l.find("(vocals") != std::string::npos && l.find(" 0 of ") == std::string::npos);
  }
  EXPECT_TRUE(hit) << mSinger.Text();
}

// One console online on its own, the back end switched off mid-song: the song ends as ever and
// its result stays queued in the profile. Started again on its flash folder with the back end
// back, the console sends it once logged in, long before its new song could end.
TEST_F(OnlineSong, AResultTheBackEndMissedGoesFromTheQueueAtTheNextLogIn) {
  ASSERT_TRUE(mGuitar.Start("Alice", "guitar=auto", {}));
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
  // Logged in (its account is on the back end) before the song is under way.
  while (mBackend->Control("dump").find("online Alice") == std::string::npos && !mGuitar.Ended() &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_NE(mBackend->Control("dump").find("online Alice"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  mBackend->Kill();
  ASSERT_TRUE(mGuitar.Ends(kRunMs)) << mGuitar.status;
  const int score = mGuitar.Scores()["guitar"];
  ASSERT_GT(score, 0);
  mBackend->Start(600);
  ASSERT_TRUE(mBackend->Running());
  EXPECT_TRUE(Board(2, "demo").empty());
  setenv("ZORA_NET_PORT", std::to_string(mBackend->Port()).c_str(), 1);
  ASSERT_TRUE(mGuitar.Start("Alice", "guitar=auto", {}));
  std::map<std::string, int> board;
  end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
  while (board.empty() && !mGuitar.Ended() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    board = Board(2, "demo");
  }
  EXPECT_EQ(board, (std::map<std::string, int>{{"Alice", score}}));
  EXPECT_TRUE(mGuitar.Lines("host_song demo: player").empty()) << "the second song had not ended";
}

// The back end switched off 5 s into the song: both consoles play the song to its end with the
// same results, and each keeps its player's result for upload in its flash folder. With the back
// end up again (the same database), each copy started again on its folder sends it once logged
// in: the band's result of the two-player song, which that copy's own single-player run does not
// reach.
TEST_F(OnlineSong, TheBackEndStoppedMidSongLeavesTheResultsQueuedUntilItIsBack) {
  StartBoth();
  ASSERT_TRUE(mGuitar.Says("host_online: the song started", kRunMs));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  mBackend->Kill();
  ExpectTheSameResults();
  const int band = BandScore(mGuitar);
  ASSERT_GT(band, 0);
  mBackend->Start(600);
  ASSERT_TRUE(mBackend->Running());
  EXPECT_TRUE(Board(5, "demo").empty());
  setenv("ZORA_NET_PORT", std::to_string(mBackend->Port()).c_str(), 1);
  ASSERT_TRUE(mGuitar.Start("Alice", "guitar=auto", {}));
  ASSERT_TRUE(mDrums.Start("Bob", "drums=auto", {}));
  const std::map<std::string, int> want{{"Alice", band}, {"Bob", band}};
  EXPECT_EQ(BandBoardOfBoth(kRunMs), want);
}

}  // namespace
