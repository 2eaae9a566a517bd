// An offer over its catalogue entry (its messages, price text, tracks and titles), and the
// catalogue as outside data: what is refused whole, what offer entries are left out, and that
// nothing in it ever runs.
#include <gtest/gtest.h>

#include <string>

#include "StoreFixture.h"
#include "script/Msg.h"
#include "support/Dtz.h"
#include "support/NoticeCatcher.h"

namespace {

// Adds nothing to the model's fixture but a suite name. The tests work on text in memory, with no
// server and no frames to poll.
class StoreOfferTest : public StoreModelTest {};

// For selectors without arguments; a message that carries some is built where it is sent.
DataNode Ask(Cvn::Object& obj, const char* selector) { return obj.Handle(Message(Symbol(selector)), true); }

TEST_F(StoreOfferTest, AnOfferAnswersFromItsEntryAndTheStoresState) {
  Build();
  StoreOffer& neon = *Offer("s_neon");
  EXPECT_EQ(Ask(neon, "short_name").Sym(), Symbol("s_neon"));
  EXPECT_EQ(Ask(neon, "offer_type").Sym(), Symbol("song"));
  EXPECT_STREQ(Ask(neon, "offer_name").Str(), "Neon Lights");
  EXPECT_STREQ(Ask(neon, "description").Str(), "Neon Lights by The Voltage");
  EXPECT_EQ(Ask(neon, "year_released").Int(), 2008);
  // The content index is text while the content id is a number, so the two are read with different
  // accessors.
  EXPECT_STREQ(Ask(neon, "content_index").Str(), "1");
  EXPECT_STREQ(Ask(neon, "title_id").Str(), "HOST");
  EXPECT_EQ(Ask(neon, "content_id").Int(), 1);
  EXPECT_EQ(Ask(neon, "is_new_release").Int(), 0);
  EXPECT_EQ(Ask(*Offer("s_glass"), "is_new_release").Int(), 1);
  EXPECT_EQ(neon.SongsInOffer(), std::vector<int>{101});
  // The price: unknown at first, then whatever arrives, 0 included.
  EXPECT_EQ(Ask(neon, "price").Int(), 9999);
  EXPECT_STREQ(Ask(neon, "cost_str").Str(), " ");
  // Zero is a price like any other and must not be taken for one not yet known, whose text is a
  // single space.
  neon.SetPrice(0);
  EXPECT_STREQ(Ask(neon, "cost_str").Str(), "0");
  // Keys by path, the first value of a one-key path, whether a key is there.
  DataArrayPtr artist;
  artist->Insert(0, DataNode(Symbol("artist")));
  // A path of two keys goes down into the nested entry: guitar is looked up inside rank, and its
  // value is the answer.
  DataArrayPtr rank{DataNode(Symbol("rank")), DataNode(Symbol("guitar"))};
  EXPECT_STREQ(neon.Handle(Message(Symbol("get_data"), DataNode(artist.Ptr(), kDataArray)), true).Str(), "The Voltage");
  EXPECT_EQ(neon.Handle(Message(Symbol("get_data"), DataNode(rank.Ptr(), kDataArray)), true).Int(), 1);
  EXPECT_EQ(neon.Handle(Message(Symbol("has_data"), Symbol("genre")), true).Int(), 1);
  EXPECT_EQ(neon.Handle(Message(Symbol("has_data"), Symbol("songs")), true).Int(), 0);
  // Shortcut buckets: a digit or a letter past ASCII is "123"; the article may be skipped.
  EXPECT_EQ(Offer("s_1999")->Handle(Message(Symbol("first_char"), Symbol("name"), 1), true).Sym(), Symbol("123"));
  EXPECT_EQ(Offer("s_thunder")->FirstChar(Symbol("name"), true), Symbol("T"));
  EXPECT_EQ(Offer("s_thunder")->FirstChar(Symbol("artist"), false), Symbol("D"));
  // The literal is split because a hex escape takes in every hex digit after it, and the b and e
  // of "ber" are hex digits. The name's first byte is 0xC3, past ASCII.
  StoreOffer u(ReadText("(s_u (name \"\xC3\x9C" "ber\"))")->Array(0));
  EXPECT_EQ(u.FirstChar(Symbol("name"), true), Symbol("123"));
}

TEST_F(StoreOfferTest, TracksAreSymbolsOfSongOffersOrTextsThatNeverMatch) {
  Build();
  const StoreOffer& album = *Offer("a_voltage");
  EXPECT_EQ(album.NumSongs(), 3);
  EXPECT_TRUE(album.HasSong(Offer("s_train")));
  EXPECT_FALSE(album.HasSong(Offer("s_ember")));
  // Counting from 0, this is the third track: a text, which counts among the three songs but
  // matches no offer.
  EXPECT_EQ(album.Song(2).Type(), kDataString);
  // A song offer named like the text track is still not on the album.
  StoreOffer textNamed(ReadText("(Interlude (type song))")->Array(0));
  EXPECT_FALSE(album.HasSong(&textNamed));
  EXPECT_EQ(Offer("s_neon")->NumSongs(), 0);
}

TEST_F(StoreOfferTest, TitlesRestrictWhereAnOfferIsSold) {
  // No titles key means sold everywhere, while an empty list means sold nowhere. Otherwise one
  // match anywhere in the list is enough.
  struct Case {
    const char* titles;
    bool valid;
  } cases[] = {
      {"", true},
      {"(titles zora)", true},
      {"(titles othergame zora)", true},
      {"(titles othergame)", false},
      {"(titles)", false},
  };
  for (const Case& c : cases) {
    StoreOffer offer(ReadText(std::string("(s_t (type song) ") + c.titles + ")")->Array(0));
    EXPECT_EQ(offer.ValidTitle(), c.valid) << c.titles;
  }
}

TEST_F(StoreOfferTest, EntriesLackingAKeyOrOfTheWrongKindAreLeftOut) {
  // A complete song entry, which must pass, so that the refusals below come from what each case
  // changes or lacks.
  const char* good = "(type song) (index \"7\") (id 13) (game_code \"HOST\") (date_released \"2001-02-03\")"
                     " (name \"N\") (description \"D\") (new_release 0)";
  EXPECT_EQ(CheckStoreOffer(ReadText(std::string("(s ") + good + ")")->Array(0)), nullptr);
  // The checks have an order, and the cases lean on it: most stop right after the key they test,
  // yet the reason must name that key and not the ones missing behind it. A wrong index is named
  // though there is no id, for example. A new check placed ahead of these would change the
  // reasons.
  struct Case {
    const char* entry;
    // A piece of the reason is enough, so the full wording may change around it.
    const char* why;
  } cases[] = {
      {"(\"s\" (type song))", "short name"},
      {"(s (type gig) (index \"7\"))", "type is not"},
      {"(s (type song) (index 7))", "index"},
      {"(s (type song) (index \"7a\"))", "index"},
      {"(s (type song) (index \"123456\"))", "index"},
      {"(s (type song) (index \"7\") (id \"13\"))", "id"},
      {"(s (type song) (index \"7\") (id 70000))", "id"},
      {"(s (type song) (index \"7\") (id 13) (game_code \"../..\"))", "game_code"},
      {"(s (type song) (index \"7\") (id 13) (game_code \"HOST\"))", "date_released"},
      {"(s (type album) (index \"7\") (id 13) (game_code \"HOST\") (date_released \"x\") (name \"N\")"
       " (description \"D\") (new_release 0))",
       "lists no songs"},
      {"(s (type pack) (index \"7\") (id 13) (game_code \"HOST\") (date_released \"x\") (name \"N\")"
       " (description \"D\") (new_release 0) (songs 5))",
       "songs are not"},
      {"(s (type song) (index \"7\") (id 13) (game_code \"HOST\") (date_released \"x\") (name \"N\")"
       " (description \"D\") (new_release 0) (song_ids a))",
       "song_ids"},
      {"(s (type song) (index \"7\") (id 13) (game_code \"HOST\") (date_released \"x\") (name \"N\")"
       " (description \"D\") (new_release \"yes\"))",
       "new_release"},
  };
  for (const Case& c : cases) {
    DataArrayPtr entry = ReadText(c.entry);
    const char* why = CheckStoreOffer(entry->Array(0));
    // Has to stop the test, since the next line builds a string from why, which must not be null.
    ASSERT_NE(why, nullptr) << c.entry;
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.entry << ": " << why;
  }
}

// The catalogue with one offer whose name is value.
std::string OneOffer(const std::string& value) {
  // The value goes in as script text, without quotes, so a case can place a command there; a plain
  // string must bring its own quotes. The other keys are complete, which leaves the value as the
  // only ground for refusal.
  return "(offers (s_a (type song) (index \"1\") (id 1) (game_code \"HOST\") (date_released \"2001-01-01\")"
         " (name " + value + ") (description \"d\") (new_release 0)))";
}

TEST_F(StoreOfferTest, AHostileCatalogueIsRefusedWholeAndNothingInItRuns) {
  *DataVariable("store_ran") = DataNode(0);
  // It starts with an offers array and closes each of its 40 levels, so neither missing offers nor
  // an open bracket can be the reason for the refusal.
  std::string deep = "(offers) ";
  for (int i = 0; i < 40; i++) deep += "(a ";
  deep += std::string(40, ')');
  // One entry more than the bound. Each is a bare (s), no valid offer, so the count has to be of
  // the entries as written, not of the offers that would be kept.
  std::string many = "(offers";
  for (int i = 0; i < kStoreCatalogueMaxOffers + 1; i++) many += " (s)";
  many += ")";
  struct Case {
    const char* what;
    std::string text;
    // The words the refusal must say, or null where the catalogue still reads and only some notice
    // is due.
    const char* notice;
  } cases[] = {
      {"a command", OneOffer("{set $store_ran 1}"), "script code"},
      {"a variable", OneOffer("$store_ran"), "script code"},
      {"a property path", OneOffer("[name]"), "script code"},
      {"an include", "#include ../../config/tqgame.dta\n" + OneOffer("\"n\""), nullptr},
      {"deep nesting", deep, "nests too deep"},
      {"too many offers", many, "too many offers"},
      {"no offers", "(motd \"hello\")", "no offers"},
      {"an unclosed array", "(offers (s_a", "does not read"},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    DataArray* a = ReadStoreCatalogue("catalogue.dta", c.text.data(), int(c.text.size()));
    if (c.notice) {
      EXPECT_EQ(a, nullptr) << c.what;
      EXPECT_TRUE(notices.Saw(c.notice)) << c.what << ": " << notices.Last();
    } else {
      // A directive is dropped and said; the rest reads.
      ASSERT_NE(a, nullptr) << c.what;
      EXPECT_GT(notices.Count(), 0) << c.what;
    }
    // The caller owns the array it gets back and has to release it; this also covers a catalogue
    // that was read against expectation.
    if (a) a->Release();
  }
  // Looked at after every case: had the command in the first one run, this would be 1.
  EXPECT_EQ(DataVariable("store_ran")->Int(), 0);
}

TEST_F(StoreOfferTest, ACompressedCatalogueIsInflatedWithinItsBound) {
  std::string plain = StoreTestCatalogue();
  std::string dtz = Dtz(plain.c_str(), kDataReadDataOnly);
  DataArray* a = ReadStoreCatalogue("catalogue.dtz", dtz.data(), int(dtz.size()));
  ASSERT_NE(a, nullptr);
  StoreOfferList offers;
  MakeStoreOffers(a, true, offers);
  EXPECT_EQ(offers.size(), 28u) << "every offer for this title, the test offer kept";
  // The offers were made from the array's entries, so they go before it is released.
  offers.clear();
  a->Release();

  struct Case {
    const char* what;
    // The inflated size that the file's tail will state; the compressed data in front of it stays
    // as it was, so only the claim is false.
    uint32_t claimed;
  } cases[] = {
      {"a size past the bound", uint32_t(kStoreCatalogueMaxBytes) + 1},
      {"a size of nothing", 0},
      {"a size smaller than what inflates", 64},
      {"the largest size", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    std::string bomb = dtz.substr(0, dtz.size() - 4);
    // The last four bytes hold the size, lowest byte first: a claim of 64 is written as 0x40, 0,
    // 0, 0.
    for (int i = 0; i < 4; i++) bomb += char((c.claimed >> (8 * i)) & 0xFF);
    DataArray* b = ReadStoreCatalogue("catalogue.dtz", bomb.data(), int(bomb.size()));
    EXPECT_EQ(b, nullptr) << c.what;
    if (b) b->Release();
  }
  // Half the file has lost its tail, so the four bytes now at its end are no real size, and the
  // compressed data breaks off as well.
  std::string truncated = dtz.substr(0, dtz.size() / 2);
  EXPECT_EQ(ReadStoreCatalogue("catalogue.dtz", truncated.data(), int(truncated.size())), nullptr);
}

}  // namespace
