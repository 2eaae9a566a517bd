// The back end's database on disk: what it keeps survives closing and reopening, and a process
// killed in the middle of its writes leaves a database that opens whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "backend/BackendStore.h"

namespace {

class BackendStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::mt19937_64 rng(std::random_device{}());
    mFolder = std::filesystem::temp_directory_path() / ("zora_store_" + std::to_string(rng()));
    std::filesystem::create_directories(mFolder);
    mPath = (mFolder / "backend.db").string();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }
  std::filesystem::path mFolder;
  std::string mPath;
};

TEST_F(BackendStoreTest, AccountsFriendsAndScoresSurviveAReopen) {
  uint32_t a, b;
  {
    BackendStore s;
    std::string why;
    ASSERT_TRUE(s.Open(mPath, why)) << why;
    a = s.CreateAccount("Alice", 1);
    b = s.CreateAccount("Bob", 2);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(s.AddFriend(a, b));
    ASSERT_TRUE(s.AddFriend(b, a));
    ASSERT_TRUE(s.RecordScore(a, 0, "song1", 1234, 2, 1, 0));
    ASSERT_TRUE(s.SetConfig("default", "(motd hi)"));
  }
  BackendStore s;
  std::string why;
  ASSERT_TRUE(s.Open(mPath, why)) << why;
  BackendStore::Account got;
  ASSERT_TRUE(s.FindAccountByName("alice", got));
  EXPECT_EQ(got.pid, a);
  EXPECT_EQ(got.console, 1u);
  EXPECT_EQ(s.GetRelation(a, b), BackendStore::kFriends);
  auto rows = s.RankRange(0, "song1", 1, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 1234u);
  EXPECT_EQ(s.GetConfig("eng"), "(motd hi)");
}

TEST_F(BackendStoreTest, KilledDuringWritesTheDatabaseOpensWhole) {
  std::mt19937 rng(12345);
  uint32_t committed = 0;
  for (int round = 0; round < 50; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BackendStore s;
      std::string why;
      if (!s.Open(mPath, why)) _exit(3);
      for (uint32_t i = 0;; i++) {
        s.Begin();
        uint32_t pid = s.CreateAccount("p" + std::to_string(getpid()) + "_" + std::to_string(i), i + 1);
        s.RecordScore(pid, 0, "song1", i, 1, 1, 0);
        s.Commit();
      }
    }
    usleep(1000 + rng() % 8000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    BackendStore s;
    std::string why;
    ASSERT_TRUE(s.Open(mPath, why)) << "after kill " << round << ": " << why;
    ASSERT_EQ(s.IntegrityCheck(), "ok") << "after kill " << round;
    // What was committed stays, and every account's score came with it.
    uint32_t accounts = uint32_t(s.Accounts().size());
    EXPECT_GE(accounts, committed);
    EXPECT_EQ(s.BoardSize(0, "song1"), accounts);
    committed = accounts;
  }
}

}  // namespace

namespace {

// A song board's pages, ranks, size and friends' rows match the board sorted by hand (score high
// to low, ties to the lower id) after random better and worse submissions, and again after the
// database is reopened and the order rebuilt from the disk.
TEST_F(BackendStoreTest, ASongBoardsRanksAndPagesFollowItsScoresAcrossAReopen) {
  std::mt19937 rng(7);
  std::map<uint32_t, uint32_t> best;  // pid -> score
  std::vector<uint32_t> pids;
  std::vector<std::string> names;
  {
    BackendStore s;
    std::string why;
    ASSERT_TRUE(s.Open(mPath, why)) << why;
    ASSERT_TRUE(s.Begin());
    for (int i = 0; i < 3000; i++) {
      names.push_back("p" + std::to_string(i));
      pids.push_back(s.CreateAccount(names.back(), uint64_t(i)));
    }
    for (int n = 0; n < 8000; n++) {
      size_t who = rng() % pids.size();
      uint32_t score = rng() % 500;  // many ties
      ASSERT_TRUE(s.RecordScore(pids[who], 1, "song1", score, 2, 1, 0));
      auto it = best.find(pids[who]);
      if (it == best.end()) {
        best[pids[who]] = score;
      } else {
        it->second = std::max(it->second, score);
      }
    }
    ASSERT_TRUE(s.RecordScore(pids[0], 1, "other", 99999, 2, 1, 0));
    ASSERT_TRUE(s.Commit());
  }
  std::vector<std::pair<uint32_t, uint32_t>> order;  // (score, pid), best first
  for (auto [pid, score] : best) order.push_back({score, pid});
  std::sort(order.begin(), order.end(), [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

  BackendStore s;
  std::string why;
  ASSERT_TRUE(s.Open(mPath, why)) << why;
  ASSERT_EQ(s.BoardSize(1, "song1"), order.size());
  for (uint32_t first : {1u, 2u, 500u, uint32_t(order.size()) - 3}) {
    std::vector<BackendStore::Score> page = s.RankRange(1, "song1", first, first + 9);
    ASSERT_EQ(page.size(), std::min<size_t>(10, order.size() - first + 1)) << first;
    for (size_t i = 0; i < page.size(); i++) {
      EXPECT_EQ(page[i].rank, first + i);
      EXPECT_EQ(page[i].pid, order[first - 1 + i].second);
      EXPECT_EQ(page[i].score, order[first - 1 + i].first);
    }
  }
  for (size_t i = 0; i < order.size(); i += 97) EXPECT_EQ(s.RankOf(order[i].second, 1, "song1"), i + 1);
  EXPECT_EQ(s.RankOf(pids[0], 1, "other"), 1u);
  EXPECT_EQ(s.RankOf(pids[0], 2, "song1"), 0u);
  // Rows of named players come in board order, each once, and unknown names are skipped.
  std::string top = "p" + std::to_string(order[0].second - pids[0]);
  std::string third = "p" + std::to_string(order[2].second - pids[0]);
  std::vector<BackendStore::Score> friends = s.RowsOfNames(1, "song1", {third, "nobody", top, third});
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends[0].rank, 1u);
  EXPECT_EQ(friends[1].rank, 3u);
  // A worse score changes nothing; a better one moves the player to the top.
  uint32_t last = order.back().second;
  ASSERT_TRUE(s.RecordScore(last, 1, "song1", 0, 2, 1, 0));
  EXPECT_EQ(s.RankOf(last, 1, "song1"), order.size());
  ASSERT_TRUE(s.RecordScore(last, 1, "song1", 100000, 2, 1, 0));
  EXPECT_EQ(s.RankOf(last, 1, "song1"), 1u);
  EXPECT_EQ(s.RankRange(1, "song1", 1, 1).at(0).pid, last);
  EXPECT_EQ(s.BoardSize(1, "song1"), order.size());
}

}  // namespace
