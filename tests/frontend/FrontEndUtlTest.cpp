// The front end's utilities: the alphabetical order of titles and their buckets, the instrument
// icons of the configuration and their script functions, the leader's console, and the jukebox's
// shuffle on the engine's seeded generator.
#include "frontend/shell/FrontEndUtl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/shell/Jukebox.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SessionDoubles.h"
#include "math/Rand.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {

// Sign reduces a comparison to -1, 0 or 1, so the order table does not depend on how large a value
// AlphaKeyStrCmp returns. The title tests run tables through the sorting and bucket functions, and
// the icon tests share one configuration, read first by direct calls and then through the script
// functions that need UtlInit. The jukebox tests seed the global generator before each run of
// picks, because the shuffle draws from it.
int Sign(int v) { return (v > 0) - (v < 0); }

// The article counts only with its space, so "Then" and "Theory" stay whole. It goes before the
// parenthesis does, which makes "The (Best" equal to "best". The accented title sorts ahead of
// "Zebra" although its first byte, 0xc3, is above every ASCII letter.
TEST(FrontEndUtl, TitlesSortPastALeadingTheAndAnOpeningParenthesis) {
  const struct {
    const char* a;
    const char* b;
    bool skip;
    int order;
  } kCases[] = {
      {"The Wall", "Wall", true, 0},           {"The Wall", "Wall", false, -1},
      {"the zebra", "apple", true, 1},          {"The ", "the ", true, 0},
      {"Then", "There", true, -1},              {"Theory", "apple", true, 1},
      {"(Intro", "intro", true, 0},             {"The (Best", "best", true, 0},
      {"\xc3\x89t\xc3\xa9", "Zebra", true, -1}, {"Zebra", "\xc3\x89t\xc3\xa9", true, 1},
      {"ABC", "abd", true, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Sign(AlphaKeyStrCmp(c.a, c.b, c.skip)), c.order) << c.a << " / " << c.b << (c.skip ? " (skip)" : "");
  }
  // Eight bytes hold seven characters and the terminator, so "Beginning" is cut to "Beginni".
  char key[8];
  CalculateAlphaKey(key, sizeof(key), "The Beginning", true);
  EXPECT_STREQ(key, "Beginni");
  // With no space after it, "The" is the title itself and must not be skipped down to an empty
  // key.
  CalculateAlphaKey(key, sizeof(key), "The", true);
  EXPECT_STREQ(key, "The");
}

// After the skipping, a letter gives its capital as the bucket. Whatever does not start with an
// ASCII letter goes to "123": digits, other punctuation, an accented letter's first byte and the
// empty title.
TEST(FrontEndUtl, EachTitleFallsInTheBucketOfItsFirstLetter) {
  const struct {
    const char* title;
    bool skip;
    const char* bucket;
  } kCases[] = {
      {"zebra", true, "Z"},  {"The Ace", true, "A"}, {"The Ace", false, "T"}, {"(brackets)", true, "B"},
      {"99 Luft", true, "123"}, {"", true, "123"}, {"\xc3\x89t\xc3\xa9", true, "123"}, {"!bang", true, "123"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FirstSortChar(c.title, c.skip), Symbol(c.bucket)) << c.title;
}

// The configuration is a member, so it is in force before a test's body starts and until the
// fixture is destroyed. Drum and guitar have two icons and bass only one, so variant 1 can be
// tried both present and absent.
class IconTest : public testing::Test {
 protected:
  ScopedConfig mConfig{R"(
#define TRACK_SYMBOLS (drum bass guitar vocals none)
(story (default_difficulty 1))
(instrument_icons (drum "d0" "d1") (bass "b0") (guitar "g0" "g1") (vocals "v0") (harmony_2 "h2") (harmony_3 "h3")))"};
};

TEST_F(IconTest, TheIconsComeFromTheConfigurationByTypeAndVariant) {
  EXPECT_STREQ(GetFontCharFromTrackType(kTrackGuitar, 1), "g1");
  EXPECT_STREQ(GetFontCharFromTrackType(kTrackNone, 0), "_");
  // Type 5 is past the five track symbols and gives null, unlike kTrackNone, which has the icon
  // "_".
  EXPECT_EQ(GetFontCharFromTrackType(TrackType(5), 0), nullptr);
  // A controller's icon is its track's: the microphone is the vocals'.
  EXPECT_STREQ(GetFontCharFromControllerType(kControllerDrum, 0), "d0");
  EXPECT_STREQ(GetFontCharFromControllerType(kControllerVocals, 0), "v0");
  EXPECT_STREQ(GetFontCharFromControllerType(kControllerNone, 0), "_");
  EXPECT_STREQ(GetFontCharFromInstrument(Symbol("bass"), 0), "b0");
  EXPECT_STREQ(GetFontCharForHarmonyMics(3, 0), "h3");
  EXPECT_EQ(GetFontCharForHarmonyMics(4, 0), nullptr);
  // A variant the configuration lacks has no icon, with a notice.
  NoticeCatcher notices;
  EXPECT_EQ(GetFontCharFromTrackType(kTrackBass, 1), nullptr);
  // An entry's first element is its own name, so a negative variant has to be refused rather than
  // used to count back from the first icon.
  EXPECT_EQ(GetFontCharFromTrackType(kTrackBass, -1), nullptr);
  EXPECT_TRUE(notices.Saw("instrument_icons bass has no variant 1"));
}

TEST_F(IconTest, TheScriptFunctionsAnswerAsText) {
  UtlInit();
  SessionDouble session;
  SessionMgrDouble sessionMgr;
  BandUserMgr users;
  TheBandUserMgr = &users;
  TheNetSession = &session;
  TheSessionMgr = &sessionMgr;
  // DataArrayPtr keeps its own reference, so Release drops the one that came with the read array.
  // Evaluate(0) runs the text's single command, and integers become decimal text so that both
  // kinds of answer compare as strings.
  auto run = [](const char* text) {
    DataArrayPtr read(DataReadString(text));
    read->Release();
    DataNode r = read->Evaluate(0);
    return r.Type() == kDataInt ? std::to_string(r.LiteralInt()) : std::string(r.LiteralStr());
  };
  EXPECT_EQ(run("{cnv_instrumenttoicon drum 1}"), "d1");
  // Without a variant argument the function takes variant 0.
  EXPECT_EQ(run("{cnv_instrumenttoicon guitar}"), "g0");
  EXPECT_EQ(run("{get_font_char_from_controller_type 1}"), "g0");
  EXPECT_EQ(run("{get_font_char_from_track_type 4}"), "_");
  EXPECT_EQ(run("{get_font_char_for_harmony_mics 2}"), "h2");
  // The configuration has no harmony_1, and a script gets an empty text for an icon that is not
  // there.
  EXPECT_EQ(run("{get_font_char_for_harmony_mics 1}"), "");
  EXPECT_EQ(run("{is_leader_local}"), "0");
  // The leader is matched by GUID against the local users; taking the second one shows that the
  // match is not limited to the first.
  sessionMgr.mLeader = users.GetLocalBandUsers()[1]->GetUserGuid();
  EXPECT_EQ(run("{is_leader_local}"), "1");
  sessionMgr.mLeader = users.GetRemoteBandUsers()[0]->GetUserGuid();
  EXPECT_EQ(run("{is_leader_local}"), "0");
  // The globals point at locals of this test, so they are cleared before those are destroyed.
  TheSessionMgr = nullptr;
  TheNetSession = nullptr;
  TheBandUserMgr = nullptr;
}

// Half of five songs, rounded down, and one more makes three candidates. Songs never played come
// before played ones, and a song's latest play sets its place: after a b c d e a the order is b c
// d e a, which leaves b, c and d.
TEST(Jukebox, APickFallsAmongTheLeastRecentlyPlayedHalfAndOne) {
  const std::vector<Symbol> songs = {"a", "b", "c", "d", "e"};
  struct Case {
    const char* what;
    std::vector<Symbol> played;  // in order, oldest first
    std::set<Symbol> pickable;
  } cases[] = {
      {"none played: any of the first three after the shuffle", {}, {"a", "b", "c", "d", "e"}},
      {"two played: only the three never played", {"c", "a"}, {"b", "d", "e"}},
      {"all played: the three played longest ago", {"d", "a", "e", "b", "c"}, {"d", "a", "e"}},
      {"one played again: it goes to the back", {"a", "b", "c", "d", "e", "a"}, {"b", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<Symbol> seen;
    // Many seeds are needed because one pick shows only one candidate. The membership check rules
    // out songs outside the set, and the final count shows that each one inside it was reached.
    // Fixed seeds make the outcome repeatable.
    for (int seed = 1; seed <= 200; seed++) {
      SeedRand(seed);
      Jukebox box(8);
      for (Symbol s : c.played) box.Play(s);
      Symbol pick = box.Pick(songs);
      EXPECT_TRUE(c.pickable.count(pick)) << pick.Str();
      seen.insert(pick);
    }
    // Never more than three of five, and with no played songs the shuffle reaches all five.
    EXPECT_EQ(seen.size(), c.played.empty() ? 5u : 3u);
  }
  // An empty list leaves nothing to draw from, so the pick is the null symbol and the box records
  // no play.
  Jukebox box(1);
  EXPECT_TRUE(box.Pick({}).Null());
  EXPECT_TRUE(box.Items().empty());
}

TEST(Jukebox, TheShuffleFollowsTheEnginesSeededGenerator) {
  const std::vector<Symbol> songs = {"a", "b", "c", "d", "e", "f", "g", "h"};
  auto picks = [&](int seed) {
    SeedRand(seed);
    Jukebox box(16);
    std::vector<Symbol> out;
    // Pick does not count as a play, so each result is handed to Play and shapes the next pick.
    // With eight songs there are five candidates, so a song can return only after three others
    // have been played.
    for (int i = 0; i < 12; i++) box.Play(out.emplace_back(box.Pick(songs)));
    return out;
  };
  // The same seed, the same picks; another seed, other picks.
  EXPECT_EQ(picks(1234), picks(1234));
  // Twelve picks in a row make it unlikely that two seeds agree by chance, which a single pick
  // could easily do.
  EXPECT_NE(picks(1234), picks(99));
}

}  // namespace
