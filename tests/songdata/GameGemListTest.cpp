// Gems and gem lists: the spacing rules, the automatic hammer-on rule, searches, section copies,
// shared tracks and the players' play-state bytes.
#include <gtest/gtest.h>

#include <vector>

#include "math/TempoMap.h"
#include "script/DataArray.h"
#include "songdata/GameGemInfo.h"
#include "songdata/GameGemList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDataTestUtil.h"

namespace {
// Sets the script variable chord_hopos for one scope.
class ChordHopos {
 public:
  explicit ChordHopos(int on) : mVar(DataVariable("chord_hopos")), mOld(*mVar) { *mVar = DataNode(on); }
  // Restoring in the destructor also covers a failed ASSERT, which returns from the test early and
  // would otherwise leave the variable changed for later tests.
  ~ChordHopos() { *mVar = mOld; }

 private:
  // The order of these two fields matters: members are initialised in the order they are declared,
  // and mOld reads through mVar.
  DataNode* mVar;
  DataNode mOld;
};

std::vector<int> Ticks(const GameGemList& list) {
  std::vector<int> ticks;
  for (const GameGem& g : list.GetGems()) ticks.push_back(g.GetTick());
  return ticks;
}
}  // namespace

TEST(GameGem, BuiltFromTheParsersGem) {
  // The slot mask has nine bits set on purpose: a gem keeps the low eight, so 0x1FF becomes 0xFF.
  MultiGemInfo info = Gem(960, 0x1FF, kGemForcedHopo);
  info.mDurationMs = 250.9f;
  info.mDurationTicks = 240;
  info.mIgnoreDuration = true;
  // Players are also kept as the low byte, so 0x102 becomes 2, which is the bit of player 1 and
  // not of player 0.
  info.mPlayers = 0x102;
  GameGem g(info);
  EXPECT_EQ(g.GetTick(), 960);
  EXPECT_FLOAT_EQ(g.GetMs(), 2000);
  // The fraction of a millisecond is cut off, not rounded: 250.9 becomes 250.
  EXPECT_EQ(g.GetDurationMs(), 250);
  EXPECT_EQ(g.GetDurationTicks(), 240);
  EXPECT_EQ(g.GetSlots(), 0xFF);
  EXPECT_EQ(g.NumSlots(), 8);
  EXPECT_TRUE(g.NoStrum());
  EXPECT_TRUE(g.IgnoreDuration());
  EXPECT_EQ(g.GetPlayers(), 2);
  EXPECT_TRUE(g.PlayableBy(1));
  EXPECT_FALSE(g.PlayableBy(0));
  EXPECT_FALSE(GameGem(Gem(0, 1, kGemForcedStrum)).NoStrum());

  // Sustains past 16 bits are held at the longest one instead of wrapping.
  info.mDurationMs = 70000;
  info.mDurationTicks = 70000;
  GameGem longest(info);
  EXPECT_EQ(longest.GetDurationMs(), 65535);
  EXPECT_EQ(longest.GetDurationTicks(), 65535);

  // Times follow the ticks through a tempo map.
  MultiTempoTempoMap tempo;
  tempo.AddTempoInfoPoint(0, 500000);
  // At 500000 microseconds a beat, 960 ticks are two beats of 480, hence 1000 ms in place of the
  // 2000 the gem was built with. The duration of 240 ticks is half a beat, 250 ms.
  g.RecalculateTimes(&tempo);
  EXPECT_FLOAT_EQ(g.GetMs(), 1000);
  EXPECT_EQ(g.GetDurationMs(), 250);
}

TEST(GameGemList, RefusesGemsOneToTenTicksApart) {
  struct Case {
    int first, second;
    bool kept;
  } cases[] = {{0, 0, true}, {0, 1, false}, {0, 10, false}, {0, 11, true}, {500, 480, false}};
  for (const Case& c : cases) {
    GameGemList list(0, 170);
    ASSERT_TRUE(list.AddMultiGem(Gem(c.first, 1)));
    // Gems on the same tick are both kept, and so are gems 11 or more ticks apart. A gap of 1 to
    // 10 ticks is refused, as is a gem that goes back, such as 480 after 500.
    EXPECT_EQ(list.AddMultiGem(Gem(c.second, 2)), c.kept) << c.first << " then " << c.second;
    EXPECT_EQ(list.NumGems(), c.kept ? 2 : 1);
  }
  // The time decides order even when the tick says otherwise.
  GameGemList list(0, 170);
  ASSERT_TRUE(list.AddMultiGem(Gem(0, 1)));
  MultiGemInfo early = Gem(480, 2);
  // Tick 480 would be far enough after tick 0, but a time of -1 ms lies before the first gem's 0
  // ms, and that alone gets the gem refused.
  early.mMs = -1;
  EXPECT_FALSE(list.AddMultiGem(early));
}

TEST(GameGemList, AutomaticHammerOnsAtTheThreshold) {
  struct Case {
    const char* name;
    // Both slot fields are bit masks and gap is in ticks. Under the automatic rule a single fret
    // becomes a hammer-on when the gap is at most the list's 170 and the gem before did not hold
    // that fret: 0x3 then 0x2 shares a bit and is strummed. Forced rules ignore both the gap and
    // the frets.
    int lastSlots, slots, gap, rule, chordHopos;
    bool noStrum;
  } cases[] = {
      {"a new fret at the threshold", 0x1, 0x2, 170, kGemAutoHopo, 0, true},
      {"a new fret just past it", 0x1, 0x2, 171, kGemAutoHopo, 0, false},
      {"the same fret", 0x1, 0x1, 100, kGemAutoHopo, 0, false},
      {"a fret shared with a chord", 0x3, 0x2, 100, kGemAutoHopo, 0, false},
      {"a chord", 0x1, 0x6, 100, kGemAutoHopo, 0, false},
      {"a chord with chord_hopos", 0x1, 0x6, 100, kGemAutoHopo, 1, true},
      {"the same chord with chord_hopos", 0x6, 0x6, 100, kGemAutoHopo, 1, false},
      {"chord_hopos past the threshold", 0x1, 0x6, 171, kGemAutoHopo, 1, false},
      {"forced hammer-on far away", 0x1, 0x1, 5000, kGemForcedHopo, 0, true},
      {"forced strum within the threshold", 0x1, 0x2, 100, kGemForcedStrum, 0, false},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so the variable returns to its old value after each case and can't
    // leak into the next.
    ChordHopos hopos(c.chordHopos);
    GameGemList list(0, 170);
    ASSERT_TRUE(list.AddMultiGem(Gem(0, c.lastSlots)));
    // With no gem before it there is nothing to hammer on from.
    EXPECT_FALSE(list.GetGem(0).NoStrum()) << "the first gem is strummed";
    ASSERT_TRUE(list.AddMultiGem(Gem(c.gap, c.slots, c.rule))) << c.name;
    EXPECT_EQ(list.GetGem(1).NoStrum(), c.noStrum) << c.name;
  }
}

TEST(GameGemList, SearchesByTimeAndTick) {
  GameGemList list(0, 170);
  EXPECT_EQ(list.ClosestMarkerIdx(5), -1);
  for (int tick : {480, 960, 1440}) ASSERT_TRUE(list.AddMultiGem(Gem(tick, 1)));  // 1, 2 and 3 s
  struct Case {
    float ms;
    // A tie goes to the earlier gem: 1500 lies midway between 1000 and 2000 and gives index 0,
    // while 1501 gives 1. The other search returns an exact match itself and -1 once the last gem
    // has gone by.
    int closest, atOrAfter;
  } cases[] = {{0, 0, 0},     {1000, 0, 0},   {1500, 0, 1},  {1501, 1, 1},
               {2000, 1, 1},  {2001, 1, 2},   {3000, 2, 2},  {9000, 2, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.ClosestMarkerIdx(c.ms), c.closest) << c.ms;
    EXPECT_EQ(list.ClosestMarkerIdxAtOrAfter(c.ms), c.atOrAfter) << c.ms;
  }
  struct TickCase {
    int tick, index;
  } ticks[] = {{-100, 0}, {480, 0}, {481, 1}, {1440, 2}, {1441, -1}};
  for (const TickCase& c : ticks) EXPECT_EQ(list.ClosestMarkerIdxAtOrAfterTick(c.tick), c.index) << c.tick;
  EXPECT_FLOAT_EQ(list.TimeAt(1), 2000);
  EXPECT_FLOAT_EQ(list.TimeAtNext(1), 3000);
  // The last gem has no next one, so the answer lies 4000 ms after its own 3000.
  EXPECT_FLOAT_EQ(list.TimeAtNext(2), 7000);
}

TEST(GameGemList, SectionCopies) {
  struct Case {
    const char* name;
    // The section is half open: 0 to 960 takes the gems at 0 and 480 but not the one at 960. Each
    // further copy lands one section length later, so with dest 1920 the second begins at 2880. A
    // copy beginning at the stop tick is not made.
    int start, end, dest, count, stop;
    std::vector<int> ticks;
  } cases[] = {
      {"a section twice back to back", 0, 960, 1920, 2, 1 << 30,
       {1920, 2400, 2880, 3360, 13360, 23360, 33360, 43360}},
      {"stopped at the stop tick", 0, 960, 1920, 2, 2880, {1920, 2400, 12400, 22400, 32400, 42400, 52400, 62400}},
      {"more copies than the list holds", 480, 1440, 0, 10, 1 << 30, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
      {"an empty section changes nothing", 5000, 6000, 0, 2, 1 << 30, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
  };
  for (const Case& c : cases) {
    GameGemDB db(nullptr, 170);
    db.AddTrack(0);
    for (int i = 0; i < 8; i++) ASSERT_TRUE(db.AddMultiGem(Gem(i * 480, 1 << (i % 2))));
    db.CopyGems(c.start, c.end, c.dest, c.count, 0, 0, c.stop);
    // The list stays at eight gems. Copies overwrite it from the front, and what is left is pushed
    // out of the way at steps of 10000 ticks after the last copy: 3360 is followed by 13360.
    // Copies that find no room are dropped.
    EXPECT_EQ(Ticks(*db.GetGemList(0)), c.ticks) << c.name;
  }

  // The copies take their slots and flags from the section; times come back with the tempo map.
  GameGemList src(0, 170), dst(1, 170);
  ASSERT_TRUE(src.AddMultiGem(Gem(0, 0x4, kGemForcedHopo)));
  ASSERT_TRUE(dst.AddMultiGem(Gem(0, 0x1)));
  ASSERT_TRUE(dst.AddMultiGem(Gem(480, 0x1)));
  // The section holds one gem, so only dst's first gem is replaced. Its second is a leftover and
  // moves to 960 + 10000 = 10960.
  dst.CopyGems(0, 480, 960, 1, 1 << 30, &src);
  EXPECT_EQ(dst.GetGem(0).GetSlots(), 0x4);
  EXPECT_TRUE(dst.GetGem(0).NoStrum());
  MultiTempoTempoMap tempo;
  tempo.AddTempoInfoPoint(0, 500000);
  dst.RecalculateGemTimes(&tempo);
  EXPECT_EQ(Ticks(dst), (std::vector<int>{960, 10960}));
  EXPECT_FLOAT_EQ(dst.TimeAt(0), 1000);
}

TEST(GameGemDB, DuplicatedTracksShareTheirListAndPlayStateIsCopied) {
  GameGemDB db(nullptr, 170);
  db.AddTrack(0);
  db.AddTrack(1);
  // Copied while still empty: the gems added to track 0 afterwards must turn up in track 2 as
  // well.
  db.CopyTrack(0);
  EXPECT_TRUE(db.AddMultiGem(Gem(0, 1, kGemAutoHopo, 0)));
  EXPECT_TRUE(db.AddMultiGem(Gem(480, 2, kGemAutoHopo, 0)));
  EXPECT_FALSE(db.AddMultiGem(Gem(0, 1, kGemAutoHopo, 5)));  // no such track
  ASSERT_EQ(db.NumTracks(), 3);
  EXPECT_EQ(db.GetGemList(2), db.GetGemList(0));
  EXPECT_EQ(db.GetGemList(2)->NumGems(), 2);
  EXPECT_EQ(db.GetGemList(9), nullptr);
  db.Finalize();
  // Finalize gives back the spare room left by growing, so the capacity equals the two gems held.
  EXPECT_EQ(db.GetGemList(0)->GetGems().capacity(), 2u);

  const UserGuid anna(1, 0, 0, 0), ben(2, 0, 0, 0);
  PlayerTrackConfigList players(2);
  players.AddConfig(ben, 0, "guitar", 0, 1, false);
  players.AddConfig(anna, 0, "guitar", 0, 0, false);
  // Built after the configs are in, since it makes one play-state database for each player listed
  // there.
  GameGemInfoDB infos(&players);
  ASSERT_EQ(infos.NumPlayers(), 2);
  infos.AddTrack(0);
  infos.AddMultiGem(Gem(0, 1, kGemAutoHopo, 0));
  infos.AddMultiGem(Gem(480, 2, kGemAutoHopo, 0));
  GameGemInfoPlayerDB* a = infos.GetPlayerDB(anna);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, infos.GetPlayerDB(ben));
  // A guid that is not among the players gives null, so callers must check.
  EXPECT_EQ(infos.GetPlayerDB(UserGuid(7, 0, 0, 0)), nullptr);
  (*a->GetGemInfoList(0))[1] = 1;
  infos.CopyTrack(0);  // a copy of the bytes, unlike the shared gem list
  GameGemInfoList* copy = a->GetGemInfoList(1);
  ASSERT_NE(copy, nullptr);
  // The copy carries its own new track number, not that of its source.
  EXPECT_EQ(copy->GetTrack(), 1);
  EXPECT_EQ((*copy)[1], 1);
  (*a->GetGemInfoList(0))[1] = 0;
  EXPECT_EQ((*copy)[1], 1);
  // Gems are announced once to infos, and both players' lists grow with them.
  EXPECT_EQ(infos.GetPlayerDB(ben)->GetGemInfoList(0)->NumGems(), 2);
  // Reset clears the bytes but leaves the shared gem list out of it, as the two are separate.
  copy->Reset();
  EXPECT_EQ((*copy)[1], 0);
  infos.Finalize();
  EXPECT_EQ(a->GetGemInfoList(2), nullptr);
}
