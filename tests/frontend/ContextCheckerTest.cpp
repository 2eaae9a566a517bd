// The context checker: an entry's conditions and weight, a song's own items sharing its weight,
// and seeded draws that avoid the items used while others remain.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/ContextChecker.h"
#include "frontend/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"

namespace {
class ContextCheckerTest : public testing::Test {
 protected:
  ContextCheckerTest() : mOldSongs(TheSongMgr), mOldSet(MetaPerformer::Current()) {
    TheSongMgr = &mSongs;
    DataArray* songs = DataReadString(
        "(four (song_id 1) (song (name \"s/four\")) (vo_intro a b c d) (singer female))"
        "(many (song_id 2) (song (name \"s/many\")) (vo_intro a b c d e f g h i j k l m n o p q r s t)))");
    mSongs.AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    MetaPerformer::SetCurrent(&mSet);
    mSet.SelectSong(0, Symbol("four"));
  }
  ~ContextCheckerTest() override {
    for (DataArray* a : mLists) a->Release();
    MetaPerformer::SetCurrent(mOldSet);
    TheSongMgr = mOldSongs;
  }
  // The list read from text; released with the test.
  DataArray* List(const char* text) {
    mLists.push_back(DataReadString(text));
    return mLists.back()->Array(0);
  }

  SongMgr mSongs;
  SongMgr* mOldSongs;
  MetaPerformer* mOldSet;
  QuickplayPerformer mSet;
  std::vector<DataArray*> mLists;
};
}  // namespace

TEST_F(ContextCheckerTest, AnEntrysConditionsGiveItsWeight) {
  const struct {
    const char* entry;
    int weight;
  } kCases[] = {
      {"(tip)", 10},
      {"(tip (weight 3))", 3},
      {"(tip (weight 0))", 0},
      {"(tip (not (weight 5)))", 0},
      {"(tip (song four) (weight 7))", 7},
      {"(tip (song many))", 0},
      {"(tip (or (song many) (singer female)))", 10},
      {"(tip (and (singer female) (not (song four))))", 0},
      {"(tip (num_restarts 0))", 0},  // no game
      {"(tip (city x))", 0},
      {"(tip (whatever))", 0},
  };
  for (const auto& c : kCases) {
    DataArray* entry = DataReadString(c.entry);
    EXPECT_EQ(CheckContext(entry->Array(0)), c.weight) << c.entry;
    entry->Release();
  }
}

TEST_F(ContextCheckerTest, ASongsOwnItemsShareTheEntrysWeight) {
  DataArray* list = List("(vo (x (song_specific vo_intro current_song)) (plain (weight 1)))");
  // 10 / 4 is 2 each: the family's four and the plain entry.
  EXPECT_EQ(GetNumRandomContextSensitiveItemChoices(list), 5);
  SeedRandomContext(7);
  std::set<std::string> seen;
  for (int i = 0; i < 200; i++) seen.insert(RandomContextSensitiveItem(list, true).Str());
  EXPECT_EQ(seen, (std::set<std::string>{"ctx|four|vo_intro|0", "ctx|four|vo_intro|1", "ctx|four|vo_intro|2",
                                         "ctx|four|vo_intro|3", "plain"}));
  EXPECT_EQ(ContextSensitiveItem(list, 0), Symbol()) << "a family has no one name";
  EXPECT_EQ(ContextSensitiveItem(list, 1), Symbol("plain"));
  EXPECT_EQ(ContextSensitiveItem(list, 9), Symbol());
  // Twenty items: each at least 1.
  mSet.SelectSong(0, Symbol("many"));
  EXPECT_EQ(GetNumRandomContextSensitiveItemChoices(list), 21);
}

TEST_F(ContextCheckerTest, SeededDrawsAvoidTheItemsUsed) {
  DataArray* list = List("(tips (tip_a) (tip_b) (tip_never (song many)))");
  HandleContextUsed(Symbol("tip_a"));
  SeedRandomContext(1);
  // tip_a used: the draw takes tip_b, which is used from then on.
  EXPECT_EQ(RandomContextSensitiveItem(list, true), Symbol("tip_b"));
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) seen.insert(RandomContextSensitiveItem(list, true).Str());
  EXPECT_EQ(seen, (std::set<std::string>{"tip_a", "tip_b"})) << "both used: either comes back";
  // The same seed over two lists of the same shape, none of it used: the same places drawn, each
  // item once before any comes back.
  auto draws = [this](const char* text) {
    DataArray* fresh = List(text);
    std::string places;
    SeedRandomContext(42);
    for (int i = 0; i < 4; i++) places += RandomContextSensitiveItem(fresh, true).Str()[1];
    return places;
  };
  const std::string first = draws("(one (m1) (m2) (m3) (m4))");
  EXPECT_EQ(draws("(two (n1) (n2) (n3) (n4))"), first);
  EXPECT_EQ(std::set<char>(first.begin(), first.end()).size(), 4u) << first;
  EXPECT_EQ(RandomContextSensitiveItem(List("(none (x (song many)))"), false), Symbol());
}
