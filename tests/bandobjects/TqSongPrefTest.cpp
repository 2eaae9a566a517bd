// Per-song preferences: every field through its property and back through the saved form, the
// older revisions (venue guessed from the lists, one instrument a member, dropped fields), the
// tidying of the mini-venue and scene lists, and the scene search over the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bandobjects/TqSongPref.h"
#include "script/DataArray.h"
#include "support/ArkDisc.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {

// Keeps the order of the list, so a comparison checks the sorting as well as the names.
std::vector<std::string> PrefTexts(const std::list<Symbol>& list) {
  std::vector<std::string> out;
  for (const Symbol& s : list) out.push_back(s.Str());
  return out;
}

// A node that holds no array gives an empty vector, so an unanswered message shows up as a failed
// comparison and not as a crash.
std::vector<std::string> PrefTexts(const DataNode& n) {
  std::vector<std::string> out;
  DataArray* a = n.Type() == kDataArray ? n.LiteralArray() : nullptr;
  for (int i = 0; a && i < a->Size(); i++) out.push_back(a->Node(i).LiteralSym().Str());
  return out;
}

DataArrayPtr PrefKey(const char* key) {
  DataArray* a = new DataArray(1);
  a->Node(0) = Symbol(key);
  DataArrayPtr p(a);
  // The new array starts with its maker's reference and p takes one of its own, so this release
  // leaves p as the owner that frees the array.
  a->Release();
  return p;
}
DataArrayPtr PrefPath(const char* key, int index) { return DataArrayPtr(Symbol(key), DataNode(index)); }
DataArrayPtr PrefPath(const char* key, int index, const char* field) {
  return DataArrayPtr(Symbol(key), DataNode(index), Symbol(field));
}

// The size is the index just past the end, so the insert appends. It is asked anew on each call
// because an insert can also drop or reorder names, which makes a count kept by the caller go
// stale.
void PrefAppend(TqSongPref& p, const char* key, const char* value) {
  int n = p.PropertySize(PrefKey(key).Ptr());
  p.InsertProperty(PrefPath(key, n).Ptr(), DataNode(Symbol(value)));
}

// The result of Property is dereferenced unchecked, so key has to name an existing field that
// holds a symbol.
const char* PrefSym(TqSongPref& p, const char* key) { return p.Property(Symbol(key), true)->LiteralSym().Str(); }

// The bytes of an older revision, written field by field.
class SongPrefBytes {
 public:
  // Writes what opens the stream in each revision used here: the revision number, then the part of
  // a blank base object. Sym, Int and List add fields after it in the order the loader reads them,
  // and return the builder so that a whole record is one chained expression.
  explicit SongPrefBytes(int rev) {
    mS << int32_t(rev);
    Cvn::Object blank;
    blank.Save(mS);
  }
  SongPrefBytes& Sym(const char* text) {
    mS << Symbol(text);
    return *this;
  }
  SongPrefBytes& Int(int v) {
    mS << int32_t(v);
    return *this;
  }
  // A list is stored as its count followed by its names; an empty one is a bare zero.
  SongPrefBytes& List(std::initializer_list<const char*> names) {
    mS << int32_t(names.size());
    for (const char* n : names) mS << Symbol(n);
    return *this;
  }
  // The length is passed because small integers put zero bytes into the buffer, where a C string
  // would end. The copy also outlives the temporary builder of a chained expression.
  std::string Str() const { return std::string(mS.Buffer(), size_t(mS.BufferSize())); }

 private:
  MemStream mS;
};

}  // namespace

TEST(TqSongPref, DefaultsAndEveryFieldSurviveTheSavedForm) {
  TqSongPref fresh;
  EXPECT_STREQ(fresh.GetSongClips().Str(), "none");
  EXPECT_STREQ(fresh.GetDreamscapeFont().Str(), "none");
  EXPECT_STREQ(PrefSym(fresh, "lyric_part"), "PART HARM1");
  EXPECT_EQ(fresh.Property(Symbol("dreamscape_camera"), true)->LiteralInt(), 0);
  // An empty preference (no groups at all) round trips byte for byte.
  TqSongPref empty;
  LoadPart(&empty, SavedPart(&fresh));
  EXPECT_EQ(SavedPart(&empty), SavedPart(&fresh));

  TqSongPref p;
  const char* symbols[][2] = {{"venue", "dreamscape"},     {"dreamscape_outfit", "dream_a"},
                              {"studio_outfit", "studio_b"}, {"dorvil_amp", "amp_d"},
                              {"dunmo_amp", "amp_u"},        {"fenwy_amp", "amp_f"},
                              {"mixer", "desk"},             {"tempo", "fast"},
                              {"song_clips", "clips_x"},     {"dreamscape_font", "font_y"},
                              {"lyric_part", "PART VOCALS"}};
  for (auto& [key, value] : symbols) p.SetProperty(Symbol(key), DataNode(Symbol(value)));
  // A negative number shows that the sign survives the saved form.
  p.SetProperty(Symbol("dreamscape_camera"), DataNode(-7));
  PrefAppend(p, "minivenues", "reef");
  PrefAppend(p, "minivenues", "marrowgate01default");
  PrefAppend(p, "scenes", "tunnel");
  PrefAppend(p, "dorvil_instrument", "guitar_a");
  PrefAppend(p, "dorvil_instrument", "guitar_b");
  PrefAppend(p, "oskel_instrument", "kit");
  // The 0 merely makes room for a blank group. Its name and triggers are then set by path, so the
  // insert has to come first.
  p.InsertProperty(PrefPath("scene_groups", 0).Ptr(), DataNode(0));
  p.SetProperty(PrefPath("scene_groups", 0, "name").Ptr(), DataNode(Symbol("intro")));
  p.InsertProperty(DataArrayPtr(Symbol("scene_groups"), DataNode(0), Symbol("scenetriggers"), DataNode(0)).Ptr(),
                   DataNode(Symbol("flash.trig")));
  p.InsertProperty(PrefPath("scene_groups", 1).Ptr(), DataNode(0));  // an empty group

  TqSongPref q;
  LoadPart(&q, SavedPart(&p));
  // Equal bytes would not reveal a field that saving and loading both leave out, so the values are
  // checked by name as well.
  EXPECT_EQ(SavedPart(&q), SavedPart(&p));
  for (auto& [key, value] : symbols) EXPECT_STREQ(PrefSym(q, key), value) << key;
  EXPECT_EQ(q.Property(Symbol("dreamscape_camera"), true)->LiteralInt(), -7);
  // "reef" was appended first; the list edit moved it behind the other name before the save.
  EXPECT_EQ(PrefTexts(q.GetMiniVenues()), (std::vector<std::string>{"marrowgate01default", "reef"}));
  EXPECT_EQ(PrefTexts(q.GetScenes()), std::vector<std::string>{"tunnel"});
  // Instruments are read by member number: 0 is dorvil_instrument and 3 is oskel_instrument.
  // Number 1 was given nothing and has to stay empty after the load.
  EXPECT_EQ(PrefTexts(q.GetInstruments(0)), (std::vector<std::string>{"guitar_a", "guitar_b"}));
  EXPECT_TRUE(q.GetInstruments(1).empty());
  EXPECT_EQ(PrefTexts(q.GetInstruments(3)), std::vector<std::string>{"kit"});
  EXPECT_EQ(q.PropertySize(PrefKey("scene_groups").Ptr()), 2);
  EXPECT_STREQ(q.Property(PrefPath("scene_groups", 0, "name").Ptr(), true)->LiteralSym().Str(), "intro");
  EXPECT_STREQ(q.Property(DataArrayPtr(Symbol("scene_groups"), DataNode(0), Symbol("scenetriggers"), DataNode(0)).Ptr(),
                          true)
                   ->LiteralSym()
                   .Str(),
               "flash.trig");

  // A copy takes every field.
  TqSongPref c;
  c.Copy(&p, Cvn::Object::kCopyFull);
  EXPECT_EQ(SavedPart(&c), SavedPart(&p));
}

TEST(TqSongPref, OlderRevisionsReadTheirOwnFields) {
  // One stream and what it must load as. The instruments are four lists by member number, and {}
  // leaves all four empty.
  struct Case {
    const char* what;
    std::string bytes;
    const char* venue;
    std::vector<std::string> instruments[4];
    const char* clips;
    const char* font;
    const char* amp;
    int camera;
  };
  // The expected venue follows from the lists: with both empty it is "dusket", while one
  // mini-venue ("mv") or one scene ("s") gives "dreamscape". The "old" that revision 1 stores is
  // not kept. Integers 1234 and 99 are read and dropped, whereas the 5 that ends revision 14 is
  // the camera.
  const std::vector<Case> cases = {
      {"revision 1, empty lists: its venue is replaced",
       SongPrefBytes(1).Sym("old").List({}).List({}).Int(0).Str(), "dusket", {}, "none", "none", "", 0},
      {"revision 1 with a scene", SongPrefBytes(1).Sym("old").List({}).List({"s"}).Int(0).Str(), "dreamscape", {}, "none",
       "none", "", 0},
      {"revision 10: one instrument each, an int and a symbol dropped",
       SongPrefBytes(10)
           .List({"mv"}).List({}).Int(0)
           .Sym("dream").Sym("studio")
           .Sym("g").Sym("").Sym("k").Sym("d")
           .Sym("slow").Int(1234).Sym("clips10").Sym("dropped")
           .Str(),
       "dreamscape", {{"g"}, {""}, {"k"}, {"d"}}, "clips10", "none", "", 0},
      {"revision 14, empty lists",
       SongPrefBytes(14)
           .List({}).List({}).Int(0)
           .Sym("dream").Sym("studio")
           .Sym("g").Sym("b").Sym("k").Sym("d")
           .Sym("slow").Int(99).Sym("clips14").Sym("dropped").Sym("font14")
           .Sym("amp1").Sym("amp2").Sym("amp3").Sym("dropped")
           .Int(5)
           .Str(),
       "dusket", {{"g"}, {"b"}, {"k"}, {"d"}}, "clips14", "font14", "amp1", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TqSongPref p;
    LoadPart(&p, c.bytes);
    EXPECT_STREQ(PrefSym(p, "venue"), c.venue);
    // A single instrument becomes a list of one, even when its symbol is empty: revision 10 gives
    // {""} for member 1, not an empty list.
    for (int k = 0; k < 4; k++) EXPECT_EQ(PrefTexts(p.GetInstruments(k)), c.instruments[k]) << k;
    EXPECT_STREQ(p.GetSongClips().Str(), c.clips);
    EXPECT_STREQ(p.GetDreamscapeFont().Str(), c.font);
    EXPECT_STREQ(PrefSym(p, "dorvil_amp"), c.amp);
    EXPECT_EQ(p.Property(Symbol("dreamscape_camera"), true)->LiteralInt(), c.camera);
    // None of these streams holds a lyric part, so the default has to remain.
    EXPECT_STREQ(PrefSym(p, "lyric_part"), "PART HARM1");
  }
}

TEST(TqSongPref, ALaterRevisionIsReadAsTheCurrentOneAndDamageStopsTheRead) {
  TqSongPref p;
  p.SetProperty(Symbol("mixer"), DataNode(Symbol("desk")));
  std::string bytes = SavedPart(&p);
  // The revision is the first four bytes, so this changes the revision number alone. The fields
  // behind it keep their layout and "desk" must still be read.
  bytes[3] = 21;
  TqSongPref q;
  LoadPart(&q, bytes);
  EXPECT_STREQ(PrefSym(q, "mixer"), "desk");

  // A huge count in a cut stream reserves nothing and reads nothing further.
  std::string cut = SongPrefBytes(20).Sym("v").Int(0x7FFFFFFF).Sym("a").Str();
  // The stream is filled and rewound by hand because the test needs to ask it afterwards whether
  // the read failed.
  MemStream s;
  s.Write(cut.data(), int(cut.size()));
  s.Seek(0, BinStream::kSeekBegin);
  TqSongPref r;
  r.Load(s);
  EXPECT_TRUE(s.Fail());
  // The count promises 0x7FFFFFFF names but the stream ends after one. The loop has to stop at the
  // failure and keep the name it did get.
  EXPECT_EQ(PrefTexts(r.GetMiniVenues()), std::vector<std::string>{"a"});
}

TEST(TqSongPref, ListEditsKeepTheMiniVenuesAndScenesTidy) {
  TqSongPref p;
  // Six names go in and "beta" comes twice, which leaves five distinct ones, of which four stay.
  // "marrowgate01default" leads, the others follow in alphabetical order, and "zeta", which would
  // be fifth, is dropped.
  for (const char* n : {"zeta", "beta", "marrowgate01default", "alpha", "beta", "gamma"}) PrefAppend(p, "minivenues", n);
  EXPECT_EQ(PrefTexts(p.GetMiniVenues()), (std::vector<std::string>{"marrowgate01default", "alpha", "beta", "gamma"}));

  // Getting and sizing leave a loaded, unsorted list as it is.
  TqSongPref q;
  LoadPart(&q, SongPrefBytes(20)
                   .Sym("dreamscape").List({"b", "a", "b"}).List({}).Int(0)
                   .Sym("").Sym("").List({}).List({}).List({}).List({})
                   .Sym("").Sym("none").Sym("none").Sym("").Sym("").Sym("").Sym("").Int(0).Sym("PART HARM1")
                   .Str());
  // These three checks come before the removal, since that edit is what sorts the list and drops
  // its duplicates.
  EXPECT_EQ(q.PropertySize(PrefKey("minivenues").Ptr()), 3);
  EXPECT_STREQ(q.Property(PrefPath("minivenues", 0).Ptr(), true)->LiteralSym().Str(), "b");
  EXPECT_EQ(PrefTexts(q.GetMiniVenues()), (std::vector<std::string>{"b", "a", "b"}));
  // Removing one tidies the rest.
  q.RemoveProperty(PrefPath("minivenues", 2).Ptr());
  // Taking out index 2 leaves b, a; the tidying then turns it into a, b.
  EXPECT_EQ(PrefTexts(q.GetMiniVenues()), (std::vector<std::string>{"a", "b"}));

  // Scenes: at most eight distinct ones stay.
  for (int k = 0; k < 9; k++) PrefAppend(p, "scenes", ("scene" + std::to_string(k)).c_str());
  PrefAppend(p, "scenes", "scene3");
  EXPECT_EQ(p.GetScenes().size(), 8u);
  // Works on a copy, and sorts first because unique() removes only neighbouring equals. A
  // duplicate among the eight would bring the size below 8. Which eight scenes stay is left
  // unchecked.
  std::list<Symbol> sorted = p.GetScenes();
  sorted.sort();
  sorted.unique();
  EXPECT_EQ(sorted.size(), 8u);
}

TEST(TqSongPref, KeysAndMessagesOutsideItsTableAreNotAnswered) {
  TqSongPref p;
  DataNode v;
  DataArrayPtr path = PrefKey("no_such_key");
  // At position 0 the key itself is looked up and not found. At position 1 the one-element path is
  // used up, so the object itself is meant and the answer is true.
  EXPECT_FALSE(p.SyncProperty(v, path.Ptr(), 0, kPropGet));
  EXPECT_TRUE(p.SyncProperty(v, path.Ptr(), 1, kPropGet));  // a consumed path
  DataArrayPtr msg(DataNode(&p), Symbol("no_such_message"));
  EXPECT_EQ(p.Handle(msg.Ptr(), false).Type(), kDataUnhandled);
  NoticeCatcher notices;
  DataArrayPtr bare(DataNode(&p), Symbol("get_scenes"));
  // The message is known but lacks its arguments. It comes back unhandled, and a notice names it
  // even though the warn argument is false.
  EXPECT_EQ(p.Handle(bare.Ptr(), false).Type(), kDataUnhandled);
  EXPECT_TRUE(notices.Saw("get_scenes"));
}

TEST(TqSongPref, GetScenesListsFilesOrMiniVenuesFoundInTheArchive) {
  ArkDisc disc;
  // The paths cover the cases of the search: a file named like its folder, one that is not, one a
  // folder deeper, and one outside the searched directory.
  disc.Pack({{"world/dreamscape/reef/reef.vesk", "x"},
             {"world/dreamscape/marrowgate01/marrowgate01.vesk", "x"},
             {"world/dreamscape/greenscreen/greenscreen_a.vesk", "x"},
             {"world/dreamscape/reef/stray.vesk", "x"},
             {"world/dreamscape/cave/sub/cave.vesk", "x"},
             {"world/other/skip.vesk", "x"}});
  TqSongPref p;
  DataArrayPtr all(DataNode(&p), Symbol("get_scenes"), DataNode("world/dreamscape/&.vesk"), DataNode(1));
  std::vector<std::string> files = PrefTexts(p.Handle(all.Ptr(), true));
  // Sorted so that the test does not depend on the order in which the archive yields its files.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"cave", "greenscreen_a", "marrowgate01", "reef", "stray"}));

  DataArrayPtr mini(DataNode(&p), Symbol("get_scenes"), DataNode("world/dreamscape/&.vesk"), DataNode(0));
  std::vector<std::string> venues = PrefTexts(p.Handle(mini.Ptr(), true));
  std::sort(venues.begin(), venues.end());
  // With 0 as the last argument the file has to bear the name of the folder right under
  // dreamscape. reef/reef and cave/sub/cave do, reef/stray and greenscreen/greenscreen_a do not.
  // marrowgate01 matches as well and is still left out.
  EXPECT_EQ(venues, (std::vector<std::string>{"cave", "reef"}));
}
