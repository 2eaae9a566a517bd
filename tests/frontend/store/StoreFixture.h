// What the store's model tests share: a store configuration of three filters (one with a level
// of genres to choose from) and three sorts whose comparisons are scripts, a catalogue of thirty
// offers (songs, albums with tracks sold alone and not, packs, a test offer, offers meant for
// other titles and one that lacks a key), and the store's model over them: the offers, the
// filters, the filter stack and the providers, as the store panel holds them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frontend/shell/TqLabel.h"
#include "frontend/store/InfoProvider.h"
#include "frontend/store/OfferProvider.h"
#include "frontend/store/StoreCatalogue.h"
#include "frontend/store/StoreFilter.h"
#include "frontend/store/StoreSort.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/ScopedConfig.h"
#include "ui/UIListSlots.h"

// Songs sort after albums and packs of the same name order under by_name only by the script's
// say; by_artist groups by artist with letter shortcuts; by_release groups by year, newest
// first, songs before albums before packs.
inline const char* kStoreTestConfig = R"(
(system (titles zora))
(objects (BandLabel (types)) (UIListLabel (types)) (UIListMesh (types)))
(store
   (titles "HOST")
   (filters
      (new_releases
         (include ($offer $filter) {$offer is_new_release})
         (sorts by_release)
         (allow_shortcut 0) (show_new_release 0) (sort_difficulty_part band))
      (all_music
         (include ($offer $filter) 1)
         (sorts by_name by_artist by_release)
         (allow_shortcut 1) (show_new_release 1) (sort_difficulty_part guitar))
      (genres
         (include ($offer $filter)
            {if_else {== {$filter filter 1} ''}
               {$offer has_data genre}
               {&& {$offer has_data genre} {== {$offer get_data (genre)} {$filter filter 1}}}})
         (sub genre (options (rock metal pop)))
         (sorts by_artist by_name)
         (allow_shortcut 1) (show_new_release 0) (sort_difficulty_part drum)))
   (sorts
      (by_name
         (localize_heading 0)
         (browser_group ($o) {$o first_char name 1})
         (pcmp_init {set $pcmp_inits {+ $pcmp_inits 1}})
         (cmp_song_to_song ($a $b) {$this cmp $a $b (1) (2)})
         (cmp_song_to_album ($a $b) {$this cmp $a $b (1) (2)})
         (cmp_song_to_pack ($a $b) {$this cmp $a $b (1) (2)})
         (cmp_album_to_album ($a $b) {$this cmp $a $b (1) (2)})
         (cmp_album_to_pack ($a $b) {$this cmp $a $b (1) (2)})
         (cmp_pack_to_pack ($a $b) {$this cmp $a $b (1) (2)}))
      (by_artist
         (localize_heading 0)
         (browser_group ($o) {$o get_data (artist)})
         (shortcut_group ($o) {$o first_char artist 1})
         (pcmp_init)
         (cmp_song_to_song ($a $b) {$this cmp $a $b (0) (1)})
         (cmp_song_to_album ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_song_to_pack ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_album_to_album ($a $b) {$this cmp $a $b (0) (1)})
         (cmp_album_to_pack ($a $b) {$this cmp $a $b (0) (7)})
         (cmp_pack_to_pack ($a $b) {$this cmp $a $b (1)}))
      (by_release
         (localize_heading 1)
         (browser_group ($o) {$o year_released})
         (shortcut_groups '2009' '2008' older)
         (pcmp_init)
         (cmp_song_to_song ($a $b) {$this cmp $a $b (3 0) (1)})
         (cmp_song_to_album ($a $b) {$this cmp $a $b (3 0) (7)})
         (cmp_song_to_pack ($a $b) {$this cmp $a $b (3 0) (7)})
         (cmp_album_to_album ($a $b) {$this cmp $a $b (3 0) (1)})
         (cmp_album_to_pack ($a $b) {$this cmp $a $b (3 0) (7)})
         (cmp_pack_to_pack ($a $b) {$this cmp $a $b (3 0) (1)}))))
)";

// Script text read into an array held by the result.
inline DataArrayPtr ReadText(const std::string& text) {
  DataArray* a = DataReadString(text.c_str());
  // The pointer takes its own reference before the one that came with the read is dropped, so the
  // array outlives this function. When the read gives nothing, there is nothing to release and the
  // result points at nothing.
  DataArrayPtr p(a);
  if (a) a->Release();
  return p;
}

// An offer's entry: its short name, type, store index, name, artist, genre and release year;
// the rest of its keys follow as written.
inline std::string StoreTestOffer(const char* shortName, const char* type, int index, const char* name,
                                  const char* artist, const char* genre, int year, const char* rest = "") {
  // The id is the odd first number of a pair of contents: index 1 gives 1, index 2 gives 3, index
  // 4 gives 7. StoreEnumerationTest goes the other way with (id + 1) / 2, so the two formulas must
  // change together. Names and artists are put between quotes without escaping and must hold no
  // quote of their own; the short name, type and genre are bare words.
  std::string s = std::string("(") + shortName + " (type " + type + ") (index \"" + std::to_string(index) +
                  "\") (id " + std::to_string(2 * index - 1) + ") (game_code \"HOST\") (date_released \"" +
                  std::to_string(year) + "-06-01\") (name \"" + name + "\") (artist \"" + artist +
                  "\") (description \"" + name + " by " + artist + "\")";
  // A plain substring search decides whether the caller has set the flag, so anything in rest that
  // contains new_release suppresses the default. For s_glass the caller's (new_release 1) stays
  // the only such key.
  if (!std::strstr(rest, "new_release")) s += " (new_release 0)";
  // An empty genre leaves the key out altogether, which is how albums and packs fail the has_data
  // test of the genres filter and stay out of its rows.
  if (*genre) s += std::string(" (genre ") + genre + ")";
  return s + " " + rest + ")\n";
}

inline std::string StoreTestCatalogue() {
  // The last list, offers, is left open here; the entries appended below go inside it and the
  // final return closes it.
  std::string c = "(motd \"Welcome to the store\")\n(new_releases (display_rate 2.0) (crossfade_duration 0.5)\n"
                  "   (content (\"art/red.png_wii\" \"Glass Harbour\" \"Mara Quill\" (release_num 2) (require s_glass))\n"
                  "      (\"art/blue.png_wii\" \"Echo Chamber\" \"The Loud Quiet\" (release_num 2) (require s_echo))\n"
                  "      (\"art/blue.png_wii\" \"Ember Road\" \"Kestrel\" (release_num 1))))\n(offers\n";
  // Guitar ranks follow from the index as i % 4: s_neon at 1 gets 1, s_train at 2 and s_hollow at
  // 10 both get 2, s_anvil at 4 gets 0. TheBuiltInCriteria relies on these, the tie included, so
  // renumbering a song can change its answers. The joined text is a temporary that lives until the
  // StoreTestOffer call has returned.
  const auto song = [&c](const char* s, int i, const char* name, const char* artist, const char* genre, int year,
                         const char* rest = "") {
    c += StoreTestOffer(s, "song", i, name, artist, genre, year,
                        (std::string("(song_ids ") + std::to_string(100 + i) + ") (rank (guitar " +
                         std::to_string(i % 4) + ") (drum 2)) " + rest)
                            .c_str());
  };
  // The order of the entries matters as well as their content: the offers are kept in catalogue
  // order, and tests compare their short names as one string.
  song("s_neon", 1, "Neon Lights", "The Voltage", "rock", 2008);
  song("s_train", 2, "Last Train", "The Voltage", "rock", 2008);
  song("s_ember", 3, "Ember Road", "Kestrel", "metal", 1979);
  song("s_anvil", 4, "Anvil Heart", "Kestrel", "metal", 1979);
  song("s_glass", 5, "Glass Harbour", "Mara Quill", "pop", 2009, "(new_release 1)");
  song("s_paper", 6, "Paper Moons", "Mara Quill", "pop", 2009, "(new_release 1)");
  song("s_static", 7, "Static Bloom", "Dunmo", "rock", 1969);
  song("s_thunder", 8, "The Thunder Stair", "Dunmo", "rock", 1970);
  song("s_rust", 9, "Rust Belt Lullaby", "Fenwy Hall", "rock", 1994);
  song("s_hollow", 10, "Hollow Crown", "Fenwy Hall", "metal", 1994);
  song("s_satellite", 11, "Satellite Sweetheart", "Orla Vance", "pop", 2001);
  song("s_velvet", 12, "Velvet Riot", "Orla Vance", "pop", 2001);
  song("s_iron", 13, "Iron Lanterns", "Grimstone", "metal", 1986);
  song("s_cinder", 14, "Cinderfall", "Grimstone", "metal", 1986);
  song("s_drift", 15, "Driftwood", "Harbour Lights", "rock", 2003);
  song("s_1999", 16, "1999 Summers", "Harbour Lights", "pop", 2003);
  song("s_echo", 17, "Echo Chamber", "The Loud Quiet", "rock", 2009, "(new_release 1)");
  // Released in 2009 like s_echo but without the flag, so it shows that the new_releases filter
  // goes by new_release and not by the year.
  song("s_ultra", 18, "Ultraviolet", "The Loud Quiet", "rock", 2009);
  song("s_wild", 19, "Wildfire Waltz", "Bramble", "pop", 1975);
  song("s_zeal", 20, "Thornfield", "Bramble", "rock", 1975);
  // An opened album lists its tracks in the order given here, not in the order of the sort: Neon
  // Lights, then Last Train. The quoted title stands for no offer and gets no row.
  c += StoreTestOffer("a_voltage", "album", 21, "Overcharged", "The Voltage", "", 2008,
                      "(songs s_neon s_train \"Interlude\")");
  c += StoreTestOffer("a_kestrel", "album", 22, "Talons", "Kestrel", "", 1979, "(songs s_ember s_anvil)");
  // No offer is called s_gone, so the opened album shows two songs, Glass Harbour and Paper Moons.
  c += StoreTestOffer("a_quill", "album", 23, "Lanterns and Paper", "Mara Quill", "", 2009,
                      "(songs s_glass s_paper s_gone) (new_release 1)");
  c += StoreTestOffer("p_metal", "pack", 24, "Metal Pack", "Various", "", 2005, "(songs s_hollow s_iron s_cinder)");
  // s_glass is also a track of a_quill, so under all_music by artist it has three rows: alone,
  // under the album and under this pack.
  c += StoreTestOffer("p_pop", "pack", 25, "Pop Pack", "Various", "", 2005,
                      "(songs s_satellite s_velvet s_glass \"Bonus Track\")");
  c += StoreTestOffer("p_loud", "pack", 26, "Loud Pack", "Various", "", 2009, "(songs s_echo s_ultra)");
  // From here on the entries try what is kept. This one is dropped unless Build is told to keep
  // test offers. Of the next three, only s_both lists zora, the title in the configuration; an
  // empty titles list, as in s_none, matches no title, while an offer without the key is kept.
  c += StoreTestOffer("t_debug", "song", 27, "Debug Offer", "Nobody", "rock", 2009, "(test 1)");
  c += StoreTestOffer("s_other", "song", 28, "Other Title Song", "Elsewhere", "rock", 2009, "(titles othergame)");
  c += StoreTestOffer("s_both", "song", 29, "Shared Song", "Everywhere", "pop", 2002, "(titles othergame zora)");
  c += StoreTestOffer("s_none", "song", 30, "No Titles Song", "Nowhere", "pop", 2002, "(titles)");
  // Written out by hand because StoreTestOffer would fill in the keys this entry has to lack, such
  // as its index, id and artist.
  c += "(s_broken (type song) (name \"Broken\"))\n";
  return c + ")\n";
}

// The store's model over the fixture, as the store panel builds it once its catalogue is in.
class StoreModelTest : public testing::Test {
 protected:
  StoreModelTest() : mConfig(kStoreTestConfig) {
    std::string text = StoreTestCatalogue();
    mCatalogue = ReadStoreCatalogue("catalogue.dta", text.data(), int(text.size()));
  }
  // Users go before what they use: the providers made from the browser, the browser, the filter
  // list, then the filters and offers. The members' own order of destruction would not be enough,
  // since the catalogue is released in this body, before any member is destroyed, and the offers
  // made from it must be gone by then.
  ~StoreModelTest() override {
    mInfoSongs.reset();
    mInfo.reset();
    mGroups.reset();
    mBrowser.reset();
    mFilterList.reset();
    mFilters.clear();
    mOffers.clear();
    if (mCatalogue) mCatalogue->Release();
  }

  // The offers kept, every one available unless named, then the filters and the providers.
  void Build(std::initializer_list<const char*> unavailable = {}, bool keepTest = false) {
    // A failed assertion returns from Build only; the calling test carries on, with the providers
    // still null.
    ASSERT_NE(mCatalogue, nullptr);
    MakeStoreOffers(mCatalogue, keepTest, mOffers);
    // No shop is asked in these tests, so availability is set by hand. All are switched on first
    // and the named ones off afterwards; a name that matches no offer changes nothing.
    for (auto& o : mOffers) o->SetAvailable(true);
    for (const char* name : unavailable) {
      for (auto& o : mOffers) {
        if (*o == Symbol(name)) o->SetAvailable(false);
      }
    }
    // Element 0 of the array is its own tag, so the filters start at 1. They are appended to
    // mFilters without clearing it, so Build is meant to run once in a test.
    DataArray* filters = SystemConfig("store", "filters");
    for (int i = 1; filters && i < filters->Size(); i++) {
      mFilters.push_back(std::make_unique<StoreFilter>(filters->Array(i)));
    }
    // The order follows the constructors: the browser needs the filter list, and the last three
    // need the browser. The filter list and the browser are both given mSelected itself, so later
    // changes to the stack reach them without building them again.
    mFilterList = std::make_unique<FilterProvider>(mOffers, mFilters, &mSelected);
    mBrowser = std::make_unique<StoreOfferProvider>(mOffers, *mFilterList, mSelected, SystemConfig("store", "sorts"));
    mGroups = std::make_unique<StoreGroupProvider>(mBrowser.get());
    mInfo = std::make_unique<InfoProvider>(mBrowser.get());
    mInfoSongs = std::make_unique<InfoSongProvider>(mBrowser.get());
  }
  // The filter stack holds the names, and the browser is filled under it.
  void Browse(std::initializer_list<const char*> stack) {
    // The names go from the outermost level inwards: {"genres", "pop"} puts the filter at level 0
    // and the genre at level 1, where the filter's include script reads it.
    mSelected.Stack().clear();
    for (const char* s : stack) mSelected.Stack().push_back(Symbol(s));
    // Filling the rows also applies the sort. A change of filter starts at the first of its own
    // sorts, by_artist for genres, so a test that wants another calls SetSort after Browse.
    mBrowser->InitData(nullptr);
  }
  // Gives null before Build. It needs no rows, so tests can set prices and ownership on offers
  // before they call Browse.
  StoreOffer* Offer(const char* name) const { return mBrowser ? mBrowser->FindOffer(Symbol(name)) : nullptr; }

  // What a slot of a row shows.
  std::string Slot(const UIListProvider& p, const char* slot, int row) {
    // The element is never named itself; what it knows of the slot comes through ResourceCopy, so
    // the name must be set before the copy. It is taken away again afterwards because named is
    // only a local object.
    UIListLabel named, element;
    named.SetName(slot, ObjectDir::sMainDir);
    element.ResourceCopy(&named);
    named.SetName(nullptr, nullptr);
    TqLabel label;
    p.Text(row, row, &element, &label);
    // The text is copied into the returned string before the label is destroyed.
    return label.Text().c_str();
  }
  // Each row as "heading" or "name | cost | new | purchased", one a line.
  std::string Rows() {
    std::string out;
    for (int i = 0; i < mBrowser->NumData(); i++) {
      // Only heading rows fill the group slot, so a text there settles the kind of row and the
      // other slots are not asked.
      std::string group = Slot(*mBrowser, "group", i);
      if (!group.empty()) {
        out += "# " + group + "\n";
        continue;
      }
      // An offer's row fills either the song slot or the album slot, so joining the two gives its
      // name. Packs use the album slot too, which is why both appear in brackets, as in [Talons]
      // and [Metal Pack].
      std::string name = Slot(*mBrowser, "song", i) + Slot(*mBrowser, "album", i);
      bool song = !Slot(*mBrowser, "song", i).empty();
      out += std::string(song ? "  " : "  [") + name + (song ? "" : "]");
      for (const char* s : {"cost", "new", "purchased"}) {
        std::string v = Slot(*mBrowser, s, i);
        // Slots with nothing to show, empty or a single space, are left out without a placeholder.
        // A price of 0 is still text and is printed: Glass Harbour | 0 | store_new.
        if (!v.empty() && v != " ") out += " | " + v;
      }
      out += "\n";
    }
    return out;
  }

  // Declared first, so the configuration is in place before the constructor reads the catalogue
  // and is the last member to be destroyed.
  ScopedConfig mConfig;
  // Holds one counted reference, given up in the destructor; null if the catalogue could not be
  // read.
  DataArray* mCatalogue = nullptr;
  StoreOfferList mOffers;
  StoreFilterList mFilters;
  SelectedFilter mSelected;
  std::unique_ptr<FilterProvider> mFilterList;
  std::unique_ptr<StoreOfferProvider> mBrowser;
  std::unique_ptr<StoreGroupProvider> mGroups;
  std::unique_ptr<InfoProvider> mInfo;
  std::unique_ptr<InfoSongProvider> mInfoSongs;
};
