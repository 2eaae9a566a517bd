// Phrases: time and tick queries, the per-track database and band phrases across tracks.
#include <gtest/gtest.h>

#include <vector>

#include "songdata/PhraseAnalyzer.h"
#include "songdata/PhraseDB.h"

// Covers three layers of phrase data: one list queried by tick and by time, the database that
// keeps a list for each track and type, and the analyzer that merges phrases of several tracks. A
// phrase is given as start and length, each in ms and in ticks, and both of its ends count as
// inside. The analyzer has its own order of calls: add every raw phrase, call Analyze, and then
// read the masks and ids.
TEST(PhraseList, TimesAndTicksInPhrases) {
  PhraseList list;
  // Starts at 2000 ms and tick 960 and lasts 1000 ms and 480 ticks, so it ends at 3000 ms and tick
  // 1440, both still inside; tick 1441 is out.
  list.AddPhrase(2000, 960, 1000, 480);
  list.AddPhrase(5000, 2400, 500, 240);
  struct Case {
    int tick;
    float ms;
    bool in;
  } cases[] = {{959, 1999.9f, false}, {960, 2000, true},  {1440, 3000, true},  {1441, 3000.1f, false},
               {2400, 5000, true},    {2640, 5500, true}, {2641, 5500.5f, false}, {0, -1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.IsTickInPhrase(c.tick), c.in) << c.tick;
    EXPECT_EQ(list.IsMsInPhrase(c.ms), c.in) << c.ms;
  }
  EXPECT_FALSE(PhraseList().IsTickInPhrase(0));
}

TEST(PhraseDB, PhrasesByTrackAndTypeWithSharedTracks) {
  PhraseDB db;
  db.AddTrack(0);
  db.AddTrack(1);
  // Adds track 2 as a second view of track 1, not a snapshot: the solo added to track 1 afterwards
  // is found in track 2 too.
  db.CopyTrack(1);
  db.AddPhrase(kSoloPhrase, 1, 1000, 480, 500, 240);
  db.AddPhrase(kCommonPhrase, 0, 0, 0, 2000, 960);
  db.AddPhrase(kCommonPhrase, 7, 0, 0, 2000, 960);  // no such track
  // The count of types is not itself a type, so this adds nothing; asking for its list gives null,
  // as an unknown track does.
  db.AddPhrase(kNumPhraseTypes, 0, 0, 0, 1, 1);
  ASSERT_EQ(db.NumTracks(), 3);
  EXPECT_EQ(db.GetPhraseList(2, kSoloPhrase), db.GetPhraseList(1, kSoloPhrase));
  EXPECT_TRUE(db.GetPhraseList(2, kSoloPhrase)->IsTickInPhrase(700));
  EXPECT_EQ(db.GetPhraseList(1, kCommonPhrase)->NumPhrases(), 0);
  EXPECT_EQ(db.GetPhraseList(0, kCommonPhrase)->NumPhrases(), 1);
  EXPECT_EQ(db.GetPhraseList(0, kPlayer2Phrase)->NumPhrases(), 0);
  EXPECT_EQ(db.GetPhraseList(0, kNumPhraseTypes), nullptr);
  EXPECT_EQ(db.GetPhraseList(3, kSoloPhrase), nullptr);
}

TEST(PhraseAnalyzer, PhrasesStartingWithinABeatAreOneBandPhrase) {
  struct Raw {
    int track, start;
    bool own;
    int id;
  };
  struct Case {
    const char* name;
    std::vector<Raw> raws;  // in the order added; ids as analyzed
    // One mask per band phrase in order of id, with bit n set for track n: tracks 0, 1 and 2 give
    // 1 + 2 + 4 = 7 and track 3 alone gives 8. With no phrases there is still one mask, 0.
    std::vector<int> masks;
  } cases[] = {
      {"three tracks within a beat, a fourth a beat later",
       {{0, 1000, false, 0}, {1, 1200, false, 0}, {2, 1479, false, 0}, {3, 1480, false, 1}},
       {7, 8}},
      {"added out of order",
       {{1, 5000, false, 1}, {0, 1000, false, 0}, {2, 5100, false, 1}},
       {1, 6}},
      {"an own phrase among others",
       {{0, 1000, false, 1}, {1, 1000, true, 0}, {2, 1100, false, 1}},
       {2, 5}},
      {"nothing to analyze", {}, {0}},
  };
  for (const Case& c : cases) {
    // The beat of 480 ticks is measured from the first start of a group, not from the one before:
    // 1479 joins the group begun at 1000, while 1480 opens a new one though it is a single tick
    // after 1479. An own phrase is kept out of the groups.
    PhraseAnalyzer analyzer(480);
    for (const Raw& r : c.raws) analyzer.AddInfo(r.track, r.start, r.start + 960, r.own);
    EXPECT_FALSE(analyzer.Analyzed());
    analyzer.Analyze();
    EXPECT_TRUE(analyzer.Analyzed());
    EXPECT_EQ(analyzer.GetPhrases(), c.masks) << c.name;
    const std::vector<RawPhrase>& raws = analyzer.GetRawPhrases();
    ASSERT_EQ(raws.size(), c.raws.size()) << c.name;
    for (const Raw& r : c.raws) {
      for (const RawPhrase& p : raws) {
        // Matched by track because analyzing may reorder the raw phrases; each case uses a track
        // only once.
        if (p.mTrack == r.track) {
          EXPECT_EQ(p.mPhraseID, r.id) << c.name << ", track " << r.track;
        }
      }
    }
  }
}
