// The back end's database on disk: what it keeps survives closing and reopening, and a process
// killed in the middle of its writes leaves a database that opens whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
