// A performer's statistics: streaks, the singers' rankings, and the end-of-song block byte for
// byte, round trips and blocks a peer must not be able to pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/Stats.h"
#include "support/NoticeCatcher.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {

std::vector<uint8_t> Save(const Stats& s, bool littleEndian = false) {
  MemStream m(littleEndian);
  s.SaveForEndGame(m);
  return std::vector<uint8_t>(m.Buffer(), m.Buffer() + m.BufferSize());
}

bool Load(Stats& s, std::vector<uint8_t> bytes) {
  BufStream b(bytes.data(), int(bytes.size()));
  return s.LoadForEndGame(b);
}

Stats Numbered() {
  Stats s;
  s.mHitCount = 1;
  s.mCurrentStreak = 2;
  s.mLongestStreak = 3;
  s.mNotesHitFraction = 0.5f;
  s.mFailedDeploy = true;
  s.mSavedCount = 4;
  s.mFillHitCount = 5;
  s.mStrummedDown = true;
  s.mStrummedUp = false;
  s.mDeployCount = 6;
  s.mSoloPercentage = 7;
  s.mDoubleHarmonyHit = 8;
  s.mDoubleHarmonyTotal = 9;
  s.mTripleHarmonyHit = 10;
  s.mTripleHarmonyTotal = 11;
  s.mSongStreak = 12;
  s.mLongestSongStreak = 13;
  // Neither sent nor read back.
  s.mFinalized = true;
  s.mPerfectSoloWithSoloButtons = true;
  return s;
}

}  // namespace

TEST(Stats, StreaksOfTheSetAndOfTheSong) {
  Stats s;
  for (int i = 0; i < 3; i++) s.Streak();
  EXPECT_EQ(s.mLongestStreak, 3);
  // A streak carried in raises the longest but not the song's.
  s.SetCurrentStreak(5);
  EXPECT_EQ(s.mCurrentStreak, 5);
  EXPECT_EQ(s.mLongestStreak, 5);
  EXPECT_EQ(s.mSongStreak, 3);
  s.Streak();
  EXPECT_EQ(s.mSongStreak, 4);
  EXPECT_EQ(s.mLongestSongStreak, 4);
  s.EndStreak();
  EXPECT_EQ(s.mCurrentStreak, 0);
  EXPECT_EQ(s.mSongStreak, 0);
  EXPECT_EQ(s.mLongestStreak, 6);
  EXPECT_EQ(s.mLongestSongStreak, 4);
  s.UpdateBestSolo(80);
  s.UpdateBestSolo(60);
  EXPECT_EQ(s.mSoloPercentage, 80);
}

TEST(Stats, SingersRankTheirPartsWhenFinalized) {
  Stats s;
  s.SetVocalSingerAndPartCounts(3, 3);
  s.SetSingerPartPercentage(0, 0, 0.2f);
  s.SetSingerPartPercentage(0, 1, 0.9f);
  s.SetSingerPartPercentage(0, 2, 0.5f);
  EXPECT_EQ(s.GetSingerRankedPart(0, 0), 0);  // part order until finalized
  s.SetFinalized(true);
  EXPECT_EQ(s.GetSingerRankedPart(0, 0), 1);
  EXPECT_FLOAT_EQ(s.GetSingerRankedPercentage(0, 0), 0.9f);
  EXPECT_EQ(s.GetSingerRankedPart(0, 1), 2);
  EXPECT_EQ(s.GetSingerRankedPart(0, 2), 0);
  // Fewer parts: two percentages, and every singer made anew with two parts at 0.
  s.SetVocalSingerAndPartCounts(3, 2);
  EXPECT_EQ(s.mVocalPartPercentages.size(), 2u);
  ASSERT_EQ(s.mSingerStats.size(), 3u);
  for (const SingerStats& singer : s.mSingerStats) {
    ASSERT_EQ(singer.NumParts(), 2);
    EXPECT_FLOAT_EQ(singer.GetRankData(1).mPercentage, 0.0f);
  }
  // A percentage that is no number (a peer may send one) ranks last.
  SingerStats odd(3);
  odd.SetPartPercentage(0, std::nanf(""));
  odd.SetPartPercentage(1, 0.5f);
  odd.SetPartPercentage(2, 0.7f);
  odd.Finalize();
  EXPECT_EQ(odd.GetRankData(0).mPart, 2);
  EXPECT_EQ(odd.GetRankData(2).mPart, 0);
  // A part the singer does not have yet is added after the others.
  SingerStats one(2);
  one.SetPartPercentage(7, 0.4f);
  ASSERT_EQ(one.NumParts(), 3);
  EXPECT_EQ(one.GetRankData(2).mPart, 7);
}

TEST(Stats, TheBlockIsSixtySevenBytesInTheStreamsOrder) {
  const std::vector<uint8_t> big = {
      0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3,  // hits, streak, longest
      0x3f, 0, 0, 0,                       // 0.5 of the notes
      1,                                   // failed deploy
      0, 0, 0, 4, 0, 0, 0, 5,              // saved, fill hits
      1, 0,                                // strummed down, then up
      0, 0, 0, 6, 0, 0, 0, 7,              // deploys, solo
      0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 11,
      0, 0, 0, 0, 0, 0, 0, 0,              // no singers, no parts
      0, 0, 0, 12, 0, 0, 0, 13,            // the song's streaks
  };
  EXPECT_EQ(Save(Numbered()), big);
  EXPECT_EQ(big.size(), size_t(Stats::kBaseBlockBytes));
  // A swapping stream turns every value round.
  std::vector<uint8_t> little = Save(Numbered(), true);
  ASSERT_EQ(little.size(), 67u);
  EXPECT_EQ(little[0], 1);
  EXPECT_EQ(little[15], 0x3f);
}

TEST(Stats, SingersAddEightBytesAPairAndComeBackRanked) {
  Stats sent = Numbered();
  sent.SetVocalSingerAndPartCounts(3, 3);
  for (int singer = 0; singer < 3; singer++) {
    for (int part = 0; part < 3; part++) sent.SetSingerPartPercentage(singer, part, 0.1f * float(singer + part));
  }
  sent.SetFinalized(true);
  std::vector<uint8_t> bytes = Save(sent);
  ASSERT_EQ(bytes.size(), 67u + 72u);
  // Singer 0's best part goes first: part 2 at 0.2.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 59, bytes.begin() + 63)), (std::vector<uint8_t>{0, 0, 0, 2}));

  Stats got;
  ASSERT_TRUE(Load(got, bytes));
  EXPECT_EQ(Save(got), bytes);
  EXPECT_EQ(got.mHitCount, 1);
  EXPECT_TRUE(got.mFailedDeploy);
  EXPECT_TRUE(got.mStrummedDown);
  EXPECT_FALSE(got.mStrummedUp);
  EXPECT_EQ(got.mDeployCount, 6);
  EXPECT_EQ(got.mLongestSongStreak, 13);
  EXPECT_FALSE(got.mFinalized);
  EXPECT_FALSE(got.mPerfectSoloWithSoloButtons);
  for (int singer = 0; singer < 3; singer++) {
    EXPECT_EQ(got.GetSingerRankedPart(singer, 0), 2);
    EXPECT_FLOAT_EQ(got.GetSingerRankedPercentage(singer, 2), 0.1f * float(singer));
  }
}

TEST(Stats, APeersBlockWithTooManySingersOrPartsOrCutShortIsRefused) {
  Stats sent = Numbered();
  sent.SetVocalSingerAndPartCounts(1, 1);
  std::vector<uint8_t> good = Save(sent);
  struct Case {
    const char* what;
    int singers;
    int parts;
    size_t keep;
  } cases[] = {
      {"four singers", 4, 1, 0},
      {"four parts", 1, 4, 0},
      {"a huge count", 0x7fffffff, 3, 0},
      {"a negative count", -1, 1, 0},
      {"cut in the pairs", 1, 1, 70},
      {"cut in the counts", 1, 1, 50},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    auto put = [&](size_t at, int32_t v) {
      for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    };
    put(51, c.singers);
    put(55, c.parts);
    if (c.keep) bytes.resize(c.keep);
    Stats got;
    got.mHitCount = 99;
    NoticeCatcher notices;
    EXPECT_FALSE(Load(got, bytes)) << c.what;
    EXPECT_EQ(notices.Count(), 1) << c.what;
    // Nothing of a refused block is taken.
    EXPECT_EQ(got.mHitCount, 99) << c.what;
    EXPECT_TRUE(got.mSingerStats.empty()) << c.what;
  }
  // Three of each is the most a vocal player has, and is taken.
  Stats three = Numbered();
  three.SetVocalSingerAndPartCounts(3, 3);
  Stats got;
  EXPECT_TRUE(Load(got, Save(three)));
  EXPECT_EQ(got.mSingerStats.size(), 3u);
}
