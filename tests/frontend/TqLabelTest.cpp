// The front end's label: what each setter shows of the game's objects (leaderboard columns,
// credits slots, friends' dashed codes, users, songs, store offers, song-select nodes), its script
// messages, and that it takes the band label's class name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/GemTrackDir.h"
#include "frontend/SaveScreen.h"
#include "frontend/shell/OnlineEntries.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/songselect/Instarank.h"
#include "frontend/songselect/SongRecord.h"
#include "frontend/songselect/SongSortNode.h"
#include "frontend/store/StoreOffer.h"
#include "frontend/store/StoreSort.h"
#include "gameplay/MetaPerformer.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "render/ScopedNullRnd.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"
#include "ui/UIListSlots.h"
#include "util/Locale.h"

namespace {

// A user whose name is fixed, so the test that passes it to the label as an object knows the exact
// text to expect.
class NamedUser : public RemoteUser {
 public:
  String UserName() const override { return "Fenwy"; }
};

// Gives constant answers to the performer's questions except for the win metric, which the test
// chooses. The same score call can then be tried both ways: with metric 0, 1234567 shows as
// 1,234,567, and with metric 2, 1234 shows as 12.34.
class WinMetricPerformer : public MetaPerformer, public virtual Cvn::Object {
 public:
  explicit WinMetricPerformer(int metric) : mMetric(metric) {}
  Symbol Song() const override { return Symbol(); }
  bool PartPlaysInSong(Symbol) const override { return true; }
  bool IsNowUsingVocalHarmony() const override { return false; }
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  bool GetNoBackFromBrink() const override { return false; }
  bool IsNoFailActive() const override { return false; }
  // 2: the scoreboards show the total stars.
  int GetWinMetric() const override { return mMetric; }
  int mMetric;
};

// Each test gets a fresh fixture, with its own label, type configuration and locale. Within a test
// the one label is reused from case to case, so text left by one case is still there when the next
// begins.
class TqLabelTest : public testing::Test {
 protected:
  TqLabelTest() : mConfig("(objects (BandLabel (types)) (UIListLabel (types)))") {
    // Parsing the #define is what sets the macro, so the returned array is released at once. The
    // flag records that this fixture defined it, and a macro that already existed is neither
    // replaced here nor removed by the destructor.
    if (!DataGetMacro(Symbol("DIFF_SYMBOLS"))) {
      DataArray* d = DataReadString("#define DIFF_SYMBOLS (easy medium hard expert)\n");
      if (d) d->Release();
      mDefinedDiff = true;
    }
    // The expected strings below depend on these entries: the separator groups 1234567 into
    // 1,234,567, the date format gives 2009-06-15, and the expert token becomes Expert.
    DataArray* texts = DataReadString(
        "(locale_separator \",\") (expert \"Expert\") (album_token \"Albums\") (year_format \"%Y\")"
        " (store_offer_date_format \"%Y-%m-%d\") (heading_token \"New songs\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
  }
  // The locale is global, so it is torn down here for the next fixture to build again. The macro
  // is cleared only if the constructor set it.
  ~TqLabelTest() override {
    TheLocale.Terminate();
    if (mDefinedDiff) DataSetMacro(Symbol("DIFF_SYMBOLS"), nullptr);
  }
  // Returns a std::string so that EXPECT_EQ compares the characters with the expected literal, not
  // two pointers.
  static std::string Shown(const TqLabel& l) { return l.Text().c_str(); }

  // Declared ahead of the label, so the configuration is in place before the label is constructed
  // and goes away after it is destroyed.
  ScopedConfig mConfig;
  bool mDefinedDiff = false;
  TqLabel mLabel;
};

// Both start-ups register a factory under the same class name, and the later one wins, so the
// order of the two calls matters. Objects made by that name change type after the second call, yet
// still report BandLabel as their class.
TEST_F(TqLabelTest, ItIsTheBandLabelByNameAfterTheFrontEndStarts) {
  BandInit();
  Cvn::Object* before = Cvn::Object::NewObject(Symbol("BandLabel"));
  EXPECT_EQ(dynamic_cast<TqLabel*>(before), nullptr) << "the band's start-up registers its own";
  delete before;
  TqLabel::Init();
  Cvn::Object* after = Cvn::Object::NewObject(Symbol("BandLabel"));
  EXPECT_NE(dynamic_cast<TqLabel*>(after), nullptr);
  EXPECT_EQ(after->ClassName(), Symbol("BandLabel"));
  delete after;
}

TEST_F(TqLabelTest, LeaderboardColumnsTellPlayerRowsFromOthers) {
  shell::PlayerResultRow player("Dorvil", 4, 1234567, 3, 3, 2);
  shell::LeaderboardResultRow band("The Foundry", 7, 98765);
  // Too large for 32 bits, and expected without separators, unlike the player's 1,234,567.
  shell::LeaderboardResultRow huge("Big", 1, int64_t(5000000000));
  struct Case {
    const shell::LeaderboardResultRow* row;
    const char* column;
    const char* shown;
  };
  // The player row shows rank 3 although its second argument is 4, while the band row shows its 7
  // directly. Difficulty 3, counted from zero in DIFF_SYMBOLS, is expert. Columns a row has no
  // value for, unknown columns and a null row all give empty text.
  const Case cases[] = {
      {&player, "rank", "3"},          {&band, "rank", "7"},          {&player, "name", "Dorvil"},
      {&band, "shortcut", "The Foundry"}, {&player, "difficulty", "Expert"}, {&band, "difficulty", ""},
      {&player, "players", "2"},       {&band, "players", ""},        {&player, "score", "1,234,567"},
      {&huge, "score", "5000000000"},  {&player, "nothing", ""},      {nullptr, "name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The old text makes the empty expectations meaningful: a setter that returned without
    // touching the label would leave "stale" behind and fail.
    mLabel.SetDisplayText("stale");
    mLabel.SetLeaderboardTextFromRow(c.row, Symbol(c.column));
    EXPECT_EQ(Shown(mLabel), c.shown);
  }
  mLabel.SetLeaderboardNameFromRow(&band);
  EXPECT_EQ(Shown(mLabel), "The Foundry");
}

TEST_F(TqLabelTest, ACreditsLineShowsInItsOwnSlotsAndEmptiesTheOthers) {
  const char* const slotNames[] = {"heading", "slot_heading", "slot_left", "slot_right", "slot_centered"};
  UIListLabel* templates[5];
  UIListLabel* slots[5];
  // Only the templates are named. A slot is given no name of its own, so the label has to learn
  // which slot it is filling through the template copied here.
  for (int i = 0; i < 5; i++) {
    templates[i] = new UIListLabel;
    templates[i]->SetName(slotNames[i], ObjectDir::sMainDir);
    slots[i] = new UIListLabel;
    slots[i]->ResourceCopy(templates[i]);
  }
  struct Case {
    const char* line;
    const char* shown[5];
  };
  // A title_name line fills two slots, left and right, and the heading and centered kinds fill one
  // each. Blank, image, empty and unknown lines leave all five empty.
  const Case cases[] = {
      {"(title_name \"Lead guitar\" \"Dorvil\")", {"", "", "Lead guitar", "Dorvil", ""}},
      {"(heading \"The band\")", {"The band", "", "", "", ""}},
      {"(heading2 \"Crew\")", {"", "Crew", "", "", ""}},
      {"(centered \"Thanks\")", {"", "", "", "", "Thanks"}},
      {"(blank)", {"", "", "", "", ""}},
      {"(image \"logo\")", {"", "", "", "", ""}},
      {"()", {"", "", "", "", ""}},
      {"(shout \"odd\")", {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DataArray* file = DataReadString(c.line);
    // The parsed text is an outer array with the credits line as its first element. The line
    // belongs to that array, which is therefore released only after all five slots have been
    // tried.
    DataArray* line = file->Size() > 0 && file->Type(0) == kDataArray ? file->Array(0) : nullptr;
    for (int i = 0; i < 5; i++) {
      mLabel.SetDisplayText("stale");
      mLabel.SetCreditsText(line, slots[i]);
      EXPECT_EQ(Shown(mLabel), c.shown[i]) << slotNames[i];
    }
    file->Release();
  }
  for (int i = 0; i < 5; i++) {
    delete slots[i];
    delete templates[i];
  }
}

TEST_F(TqLabelTest, FriendsShowTheirDashedTwelveDigitCodeUnlessTheyAreTheAddRow) {
  struct Case {
    const char* name;
    uint64_t code;
    const char* shown;
  };
  // Short codes are padded with zeros to twelve digits before the dashes go in, so 42 becomes
  // 0000-0000-0042. The add row is recognised whatever its letter case, and a percent sign in a
  // name must come out as typed, not act as a format.
  const Case cases[] = {
      {"Oskel", 123456789012ull, "Oskel (1234-5678-9012)"},
      {"Dunmo", 42ull, "Dunmo (0000-0000-0042)"},
      {"Add Friend", 5ull, "Add Friend"},
      {"aDD fRIEND", 5ull, "aDD fRIEND"},
      {"100%s", 7ull, "100%s (0000-0000-0007)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::Friend f;
    f.mName = c.name;
    f.mGame = "Zora";
    f.mFriendCode = c.code;
    mLabel.SetFriendName(&f);
    EXPECT_EQ(Shown(mLabel), c.shown);
  }
  EXPECT_EQ(std::string(shell::FriendCodeDashed("12345").c_str()), "12345") << "only a twelve-digit code is dashed";
  shell::Friend f;
  f.mGame = "Zora";
  mLabel.SetFriendGame(&f);
  EXPECT_EQ(Shown(mLabel), "Zora");
}

TEST_F(TqLabelTest, UsersByObjectTrackOrPadThroughTheScriptMessage) {
  // Declared first, so it outlives the track and the labels created after it.
  ScopedNullRnd rnd;
  NamedUser user;
  GemTrackDir track;
  UIListLabel other;
  struct Case {
    DataNode value;
    std::string shown;
  };
  // The message accepts either an object or a pad number. The pad's expected name is asked of the
  // platform manager, so the test assumes no particular text. Handling returns 1 even when the
  // value has no name to show.
  const Case cases[] = {
      {DataNode(static_cast<Cvn::Object*>(&user)), "Fenwy"},
      {DataNode(static_cast<Cvn::Object*>(&track)), ""},  // a track with no player
      {DataNode(2), ThePlatformMgr.GetName(2).c_str()},
      {DataNode(static_cast<Cvn::Object*>(&other)), ""},  // another kind of object
  };
  for (const Case& c : cases) {
    mLabel.SetDisplayText("stale");
    EXPECT_EQ(mLabel.Handle(Message(Symbol("set_user_name"), c.value), true).Int(), 1);
    EXPECT_EQ(Shown(mLabel), c.shown);
  }
  UserNameProvider::UserName entry;
  entry.mName = "Dunmo";
  mLabel.SetUserName(entry);
  EXPECT_EQ(Shown(mLabel), "Dunmo");
}

TEST_F(TqLabelTest, SongsOffersNodesAndScreensEachShowTheirText) {
  SongRecord record(Symbol("rumble"), "Foundry Nights");
  SongSortNode node(&record);
  DataArray* offerData = DataReadString(
      "(name \"Rumble\") (description \"A heavy one\") (date_released \"2009-06-15\")"
      " (extra (credit \"Dunmo\")) (sneaky {print \"evaluated\"})");
  // The test drops its own reference right after this, and the cases below still read the name,
  // date, description and nested data through the offer.
  StoreOffer offer(offerData);
  offerData->Release();
  offer.SetPrice(440);
  StoreOffer unpriced(nullptr);
  Instarank rank("c|1|x|5", true);  // no locale here: the token itself
  SaveScreen screen;
  // The flag decides how a heading is shown: with true the token is looked up in the locale and
  // gives "New songs", with false the token itself is the text.
  StoreSort tokens(true), plain(false);
  StoreMainPanel::NewReleaseEntry release;
  release.mFirstText = "New this week";
  release.mSecondText = "Three songs";
  WinMetricPerformer byStars(2), byScore(0);
  // Only the string of this entry is expected on the label, not the two numbers before it.
  DataArray* subtitle = DataReadString("(10 50 \"Hello, band\")");
  // A path is followed key by key into nested arrays: extra, then credit, gives "Dunmo". The other
  // path ends at a command in braces, which must yield empty text and not be executed.
  DataArrayPtr path{DataNode(Symbol("extra")), DataNode(Symbol("credit"))};
  DataArrayPtr sneaky;
  sneaky->Insert(0, DataNode(Symbol("sneaky")));
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* shown;
  };
  // The lambdas hold references to the locals above, so those must stay alive until the loop has
  // run. An offer without a price shows a single space, not empty text, and "50%d off" must appear
  // unformatted.
  const Case cases[] = {
      {"album", [&] { mLabel.SetAlbumName(&node); }, "Foundry Nights"},
      {"album of none", [&] { mLabel.SetAlbumName(nullptr); }, ""},
      {"node token", [&] { mLabel.SetFromSongSelectNode(&node); }, "rumble"},
      {"offer name", [&] { mLabel.SetStoreOfferName(&offer); }, "Rumble"},
      {"offer name by message",
       [&] { mLabel.Handle(Message(Symbol("set_store_offer_name"), static_cast<Cvn::Object*>(&offer)), true); },
       "Rumble"},
      {"offer name text", [&] { mLabel.SetStoreOfferNameStr(DataNode("Pack")); }, "Pack"},
      {"offer cost", [&] { mLabel.SetStoreOfferCost(&offer); }, "440"},
      {"offer without a price", [&] { mLabel.SetStoreOfferCost(&unpriced); }, " "},
      {"offer date", [&] { mLabel.SetStoreOfferDate(&offer); }, "2009-06-15"},
      {"offer description", [&] { mLabel.SetStoreOfferDescription(&offer); }, "A heavy one"},
      {"offer data", [&] { mLabel.SetStoreOfferData(&offer, path.Ptr()); }, "Dunmo"},
      {"offer data never runs", [&] { mLabel.SetStoreOfferData(&offer, sneaky.Ptr()); }, ""},
      {"heading token", [&] { mLabel.SetStoreBrowserHeading(Symbol("heading_token"), &tokens); }, "New songs"},
      {"heading text", [&] { mLabel.SetStoreBrowserHeading(Symbol("heading_token"), &plain); }, "heading_token"},
      {"instant rank", [&] { mLabel.SetInstarank(&rank); }, "ir_number_one"},
      {"dialog title", [&] { mLabel.SetDialogTitle(&screen); }, ""},
      {"score", [&] { mLabel.SetScoreOrStars(&byScore, 1234567); }, "1,234,567"},
      {"stars in hundredths", [&] { mLabel.SetScoreOrStars(&byStars, 1234); }, "12.34"},
      {"release first", [&] { mLabel.SetNewRelease(&release, true); }, "New this week"},
      {"release second", [&] { mLabel.SetNewRelease(&release, false); }, "Three songs"},
      {"no release", [&] { mLabel.SetNewRelease(nullptr, true); }, ""},
      {"message title", [&] { mLabel.SetMessageTitle("50%d off"); }, "50%d off"},
      {"subtitle", [&] { mLabel.SetSubtitle(subtitle->Array(0)); }, "Hello, band"},
      {"no subtitle", [&] { mLabel.SetSubtitle(nullptr); }, ""},
      {"song without a library", [&] { mLabel.SetSongName(Symbol("rumble")); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mLabel.SetDisplayText("stale");
    c.set();
    EXPECT_EQ(Shown(mLabel), c.shown);
  }
  // Released only now because the subtitle case reads its inner array while the loop runs.
  subtitle->Release();
}

}  // namespace
