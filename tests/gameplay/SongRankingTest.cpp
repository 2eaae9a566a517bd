// The rank tiers cut when a refresh ends: the game's own songs of each part in rank order (ties by
// short name) split into the configured tiers, the last ones a song larger; any song then falls
// into the first tier whose highest rank reaches its own.
#include <gtest/gtest.h>

#include <string>

#include "SongLibraryTestUtil.h"

namespace {
std::string Song(const std::string& name, int id, float guitar, bool download = false) {
  std::string path = download ? "dlc/HOST/001/content/songs/" + name : "songs/" + name;
  return "(" + name + " (song_id " + std::to_string(id) + ") (song (name \"" + path + "\")) (rank (band 1) (guitar " +
         std::to_string(guitar) + "))" + (download ? " (downloaded 1)" : "") + ")";
}

class SongRankingTest : public SongLibraryTest {
 protected:
  // The tier sizes of a part, from its bounds and ranked songs.
  std::vector<int> TierSizes(const char* part) {
    const SongMgr::SongRanking* r = nullptr;
    for (const SongMgr::SongRanking& k : Lib().Rankings()) r = k.mPart == part ? &k : r;
    std::vector<int> sizes;
    if (!r) return sizes;
    for (Symbol s : r->mDiscSongs) {
      size_t t = size_t(Lib().RankTier(s, part));
      if (sizes.size() <= t) sizes.resize(t + 1);
      sizes[t]++;
    }
    return sizes;
  }
};
}  // namespace

TEST_F(SongRankingTest, TwelveSongsInFiveTiersGiveTwoTwoTwoThreeThree) {
  std::string list;
  for (int i = 0; i < 12; i++) list += Song("s" + std::to_string(i), i + 1, float(i + 1));
  // A download ranked above every song of the game's own data takes no part in the cut.
  list += Song("dl_hard", 100, 50.0f, true);
  Load(list.substr(0, list.rfind("(dl_hard")));
  Load(list.substr(list.rfind("(dl_hard")), "HOST/001", kContentLocFlash);
  Lib().ContentDone();
  EXPECT_EQ(Lib().NumRankTiers("guitar"), 5);
  EXPECT_EQ(TierSizes("guitar"), (std::vector<int>{2, 2, 2, 3, 3}));
  EXPECT_EQ(Lib().RankTier("dl_hard", "guitar"), 4);
  EXPECT_EQ(Lib().RankTier(2.5f, "guitar"), 1);
  // Every song ranks 1 for the band: one tier of the songs' order by name holds them all.
  EXPECT_EQ(Lib().RankTier("s5", "band"), 0);
  EXPECT_EQ(Lib().RankTierToken(4), Symbol("tier_5"));
  EXPECT_EQ(Lib().RankTierToken(5), Symbol());
  // Parts without a rank rank 0 and sort first.
  EXPECT_EQ(Lib().RankTier(0.0f, "drum"), 0);
  EXPECT_EQ(Lib().NumRankTiers("keys"), 0);
  EXPECT_EQ(Lib().RankTier(1.0f, "keys"), -1);
  const SongMgr::SongRanking& band = Lib().Rankings().front();
  EXPECT_EQ(band.mPart, Symbol("band"));
  EXPECT_EQ(band.mSongs.size(), 13u);
  EXPECT_EQ(band.mDiscSongs.size(), 12u);
  EXPECT_EQ(band.mDiscSongs.front(), Symbol("s0"));
  EXPECT_EQ(band.mDiscSongs[2], Symbol("s10"));
}

TEST_F(SongRankingTest, EqualRanksAtATierBoundaryFallIntoTheLowerTier) {
  // Ranks 1 1 | 2 2 | 2 3 | 4 4 4 | 5 5 5 (the names order equal ranks).
  const float ranks[] = {1, 1, 2, 2, 2, 3, 4, 4, 4, 5, 5, 5};
  std::string list;
  for (int i = 0; i < 12; i++) list += Song("r" + std::to_string(10 + i), i + 1, ranks[i]);
  Load(list);
  Lib().ContentDone();
  EXPECT_EQ(Lib().RankTier(2.0f, "guitar"), 1);
  // The third song of rank 2 was cut into the third tier, yet falls into the second.
  EXPECT_EQ(Lib().RankTier("r14", "guitar"), 1);
  EXPECT_EQ(Lib().RankTier(3.0f, "guitar"), 2);
  EXPECT_EQ(Lib().RankTier(9.0f, "guitar"), 4);
}

TEST_F(SongRankingTest, FewerSongsThanTiersLeaveTheFirstTiersOut) {
  Load(Song("a", 1, 3.0f) + Song("b", 2, 1.0f) + Song("c", 3, 2.0f));
  Lib().ContentDone();
  EXPECT_EQ(Lib().NumRankTiers("guitar"), 3);
  EXPECT_EQ(TierSizes("guitar"), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Lib().RankTier("c", "guitar"), 1);
}

TEST_F(SongRankingTest, WithoutSongsOfItsOwnDataNoPartHasTiers) {
  EXPECT_EQ(Lib().NumRankTiers("guitar"), 0);
  EXPECT_EQ(Lib().RankTier(1.0f, "guitar"), -1);
  Load(Song("dl", 100, 2.0f, true), "HOST/001", kContentLocFlash);
  Lib().ContentDone();
  EXPECT_EQ(Lib().NumRankTiers("guitar"), 0);
  EXPECT_EQ(Lib().RankTier("dl", "guitar"), -1);
}
