// The venue director: venue kinds, its saved form and copy, the reassignment of venue and scene
// slots, the replacement of its worlds, a song's show loaded with "load_song" from scene files
// on a temporary disc (the band, the worlds, the members' outfits, the start trigger, leaving the
// world), and names that would leave the world tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "character/Char.h"
#include "character/OutfitLoader.h"
#include "character/OutfitTestUtil.h"
#include "platform/PlatformMgr.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Wind.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/SceneFiles.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "platform/File.h"
#include "util/MemStream.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {

// A start trigger that counts its firings.
class DirectorStartTrigger : public EventTrigger {
  OBJ_CLASS(DirectorStartTrigger)

 public:
  // The count goes up before the base class runs, so a test can tell one start from two while the
  // trigger still does its normal work.
  void Trigger() override {
    sFired++;
    EventTrigger::Trigger();
  }
  // Shared by every trigger of this class, because the worlds under test are loaded from files and
  // the test holds no pointer to their triggers. The fixture's constructor sets it back to 0, or
  // the firings of an earlier test in the same process would be counted too.
  static inline int sFired = 0;
};

BEGIN_HANDLERS(DirectorStartTrigger)
  HANDLE_SUPERCLASS(EventTrigger)
END_HANDLERS

BEGIN_PROPSYNCS(DirectorStartTrigger)
  SYNC_SUPERCLASS(EventTrigger)
END_PROPSYNCS

const char* const kSlotNames[] = {"v1", "v2", "v3", "v4", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};

// Builds the type configuration that the fixture installs before any object is given a type. The
// slot categories follow "songs" and "lyric_font" in the order of kSlotNames, and the tests reach
// them by index from kFirstVenueSlot and kFirstSceneSlot, so that order must stay in step with the
// director's constants.
std::string DirectorTestConfig() {
  std::string slots;
  // Each slot becomes a category with the single outfit "slot", for example "(v1 (proxy 1)
  // (outfits (slot)))". Which world the slot really loads is decided later by its path.
  for (const char* s : kSlotNames) slots += std::string("(") + s + " (proxy 1) (outfits (slot)))";
  // The scripts close the loop between loader and director. For the outfit "slot", create_path
  // asks the director's venue_path, "font1" gives font1.vesk and anything else demo.vesk; the two
  // load events are passed back to the director. The crowd type stores the tempo it is sent in
  // $crowd_tempo, where a test can read it, and pick_venue answers with $test_venue, which a test
  // can change before the song loads.
  return std::string(
             "(objects (Object (types)) (ObjectDir (types)) (Character (types)) (TqCharacter (types))"
             " (Trans (types)) (Group (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (PanelDir (types))"
             " (WorldDir (types)) (EventTrigger (types)) (DirectorStartTrigger (types)) (PropAnim (types)) (Wind (types))"
             " (TqSongPref (types)) (CharMeshHide (types)) (OutfitCoordinator (types))"
             " (RndDir (types (crowd (load_tempo ($tempo $async $coord) {set $crowd_tempo $tempo})))) "
             " (TqDirector (types (show"
             "   (pick_venue () $test_venue)"
             "   (venue_outfit () stage_wear)"
             "   (venue_era () era70)"
             "   (venue_drums () drums_arena)"
             "   (pick_intro_shot ($world) 0))))"
             " (OutfitLoader (types"
             "  (show"
             "   (category (songs (proxy 1) (outfits (demo))) (lyric_font (proxy 1) (outfits (font1)))") +
         slots +
         ")"
         "   (create_path ($outfit $cat) {if_else {== $outfit slot} {$tqdirector venue_path $cat} {if_else {== $outfit font1} \"font1.vesk\" \"demo.vesk\"}})"
         "   (on_outfit_load_started ($path) {$tqdirector on_outfit_load_started $path})"
         "   (on_outfit_loaded ($cat $dir) {$tqdirector on_outfit_loaded $cat $dir}))"
         "  (member"
         "   (category"
         "    (historical (outfits (stage_wear) (tux)))"
         "    (dreamscape (outfits (dream_coat) (tux)))"
         "    (instrument0 (outfits (guitar1) (bass1) (drums_arena) (kit1)))"
         "    (instrument1 (outfits (guitar2)))"
         "    (instrument2 (outfits (keys1)))"
         "    (instrument3 (outfits (spare)))))"
         "  (crowd_extras (category (venues (outfits (arena))))))))";
}

// Turns the symbols into strings, so that a list can be compared in one step with the expected
// names and a failure prints readable text.
std::vector<std::string> DirectorTexts(const std::list<Symbol>& l) {
  std::vector<std::string> out;
  for (Symbol s : l) out.push_back(s.Str());
  return out;
}

// Tests that need a show first write its files with WriteShow and WriteWorld, then build the live
// objects with MakeGlobal, then call LoadSong. The files have to be on the disc before LoadSong,
// since that is when they are read.
class TqDirectorTest : public testing::Test {
 protected:
  // The configuration is a member and so is in place before this body runs. The body registers the
  // classes that the scene files contain, because loading a file makes its objects by class name.
  TqDirectorTest() : mConfig(DirectorTestConfig().c_str()), mOldCache(DirLoader::CacheMode()) {
    DirLoader::SetCacheMode(false);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(DirectorStartTrigger);
    Cvn::Object::RegisterFactory(Symbol("PropAnim"), RndPropAnim::NewObject);
    EventTrigger::Init();
    RndWind::Init();
    CharInit();
    WorldInit();
    BandInit();
    OutfitLoader::sDisableAll = false;
    // This and the settings after it are global state that a previous test may have changed, so
    // each test starts from the same values: no firings, no restart, venue "arena", tempo 0.
    DirectorStartTrigger::sFired = 0;
    ThePlatformMgr.SetIsRestarting(false);
    *DataVariable(Symbol("test_venue")) = DataNode(Symbol("arena"));
    *DataVariable(Symbol("crowd_tempo")) = DataNode(0);
  }
  // The global world goes first, and with it the show made inside it; only then can the check tell
  // whether a load was left behind. Tests that never call MakeGlobal leave mGlobal null, and
  // deleting null does nothing.
  ~TqDirectorTest() override {
    delete mGlobal;
    EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << "a load outlived the show";
    delete TheOutfitCoordinator;
    DirLoader::SetCacheMode(mOldCache);
  }


  void Write(const std::string& file, ObjectDir* dir) { WriteSceneFile(mDisc, file, dir); }
  // The directory takes its name from the file, so "songs/demo.vesk" gives one called "demo". The
  // callback runs before the write, so whatever it makes in the directory ends up in the file.
  void WriteRndDir(const std::string& file, const std::function<void(RndDir*)>& fill) {
    RndDir* d = new RndDir;
    d->SetName(FileGetBase(file.c_str()), d);
    fill(d);
    Write(file, d);
  }
  // The name is passed apart from the path because it is what Slots() reports once the world is
  // loaded. Every world written here carries a start trigger, so entering it can be counted.
  void WriteWorld(const char* name, const char* file) {
    WorldDir* w = new WorldDir;
    w->SetName(name, w);
    MakeNamed<DirectorStartTrigger>("ns_start.trig", w);
    Write(file, w);
  }

  // The song: preferences, its animation; the band of four with their loaders; the venue.
  void WriteShow(const std::function<void(TqSongPref*)>& prefs) {
    // The values are chosen to be traceable: "fast" and "rock_clips" should come back as each
    // member's tempo and song, and "kit1" differs from the venue's "drums_arena" so a test can see
    // which kit won. The third member gets no instrument.
    WriteRndDir("songs/demo.vesk", [&](RndDir* d) {
      TqSongPref* p = MakeNamed<TqSongPref>("TqSongPref", d);
      p->SetProperty(Symbol("tempo"), Symbol("fast"));
      p->SetProperty(Symbol("song_clips"), Symbol("rock_clips"));
      AppendPref(p, "dorvil_instrument", "guitar1");
      AppendPref(p, "dunmo_instrument", "bass1");
      AppendPref(p, "oskel_instrument", "kit1");
      // Runs after the defaults, so a test can add to them or set further properties before the
      // file is written.
      prefs(p);
      MakeNamed<RndPropAnim>("song.anim", d);
    });
    // Writes eleven outfit files for each member. Each holds one mesh named after member and
    // outfit, so world/shared/char/dorvil/historical/stage_wear.vesk holds dorvil_stage_wear.mesh,
    // and finding that mesh on the character proves the outfit was put on.
    for (const char* const member : TqCharacter::sCharNames) {
      for (const char* outfit : {"historical/stage_wear", "historical/tux", "dreamscape/dream_coat", "dreamscape/tux",
                                 "instrument0/guitar1", "instrument0/bass1", "instrument0/drums_arena",
                                 "instrument0/kit1", "instrument1/guitar2", "instrument2/keys1", "instrument3/spare"}) {
        std::string file = std::string("world/shared/char/") + member + "/" + outfit + ".vesk";
        std::string mesh = std::string(member) + "_" + FileGetBase(outfit) + ".mesh";
        WriteRndDir(file, [&](RndDir* d) { MakeNamed<RndMesh>(mesh.c_str(), d); });
      }
    }
    // Each member is a scene file of its own.
    for (const char* const member : TqCharacter::sCharNames) {
      TqCharacter* c = new TqCharacter;
      c->SetName(member, c);
      // The loader's directory is the member's own folder, which together with category and outfit
      // leads to the files written above.
      OutfitLoader* l = MakeNamed<OutfitLoader>("OutfitLoader.outfit", c);
      l->SetProperty(Symbol("directory"), DataNode((std::string("world/shared/char/") + member).c_str()));
      l->SetType(Symbol("member"));
      if (std::string(member) == "dorvil") MakeNamed<RndWind>("world.wind", c);
      Write(std::string("world/shared/") + member + ".vesk", c);
    }
    // The band names each member, whose contents come from the member's own file.
    WriteRndDir("world/shared/chars.vesk", [&](RndDir* d) {
      for (const char* const member : TqCharacter::sCharNames) {
        TqCharacter* c = MakeNamed<TqCharacter>(member, d);
        c->SetProxyFile(FilePath(FileRoot(), (std::string("world/shared/") + member + ".vesk").c_str()), false);
      }
      // The studio's props.
      for (const char* prop : {"dorvil_amp", "dunmo_amp", "fenwy_amp", "mixer"}) MakeNamed<RndDir>(prop, d);
    });
    // The default venue: its name matches the "arena" that the constructor puts in $test_venue.
    WriteWorld("arena", "world/arena/arena.vesk");
  }

  // Appends one symbol to an array property. The one-node path (key) asks for the present size n,
  // and the two-node path (key n) inserts at that index, which is the end: a first "minivenues"
  // entry goes in at 0, a second at 1.
  static void AppendPref(TqSongPref* p, const char* key, const char* value) {
    DataArray* k = new DataArray(1);
    k->Node(0) = Symbol(key);
    int n = p->PropertySize(k);
    // The array was made with new, so its reference is given back by hand; the second path is held
    // by a DataArrayPtr, which does this itself.
    k->Release();
    DataArrayPtr path{Symbol(key), DataNode(n)};
    p->InsertProperty(path.Ptr(), DataNode(Symbol(value)));
  }

  // The global world: the director, its loader and a crowd.
  void MakeGlobal() {
    // Builds the loader before the director, since the director's "outfit" property has to point
    // at it. Both live inside mGlobal and are not deleted on their own.
    mGlobal = new WorldDir;
    mGlobal->SetName("global", mGlobal);
    mLoader = MakeNamed<OutfitLoader>("OutfitLoader.outfit", mGlobal);
    mLoader->SetProperty(Symbol("directory"), DataNode("."));
    mLoader->SetType(Symbol("show"));
    // With "slot" selected, every venue and scene slot takes its path from the director, while the
    // font stays at "none" until a song asks for one.
    for (const char* s : kSlotNames) mLoader->Select(Symbol(s), Symbol("slot"), 1);
    mLoader->Select(Symbol("lyric_font"), Symbol("none"), 1);
    // Only what the show asks for loads.
    for (OutfitLoader::Category& c : mLoader->Categories()) c.mChanged = false;
    mDirector = MakeNamed<TqDirector>("tqdirector", mGlobal);
    mDirector->SetType(Symbol("show"));
    mDirector->SetProperty(Symbol("outfit"), DataNode(static_cast<Cvn::Object*>(mLoader)));
    // The crowd receives the song's tempo through its load_tempo script, which is how a test can
    // see that the director passed it on.
    RndDir* crowd = MakeNamed<RndDir>("male_base", mGlobal);
    crowd->SetType(Symbol("crowd"));
  }

  // Adds the outer parentheses, so "load_song" is sent as the message (load_song) and arguments
  // can simply follow the name.
  static DataNode Send(Cvn::Object* o, const char* text) { return OutfitSend(o, std::string("(") + text + ")"); }

  // "load_song", then the loads it started polled to their end, as the loading screen does from
  // frame to frame: how much of them one poll's time budget finishes depends on the machine.
  DataNode LoadSong() {
    DataNode r = Send(mDirector, "load_song");
    // The limit turns a load that never finishes into a failed expectation instead of a test that
    // hangs. The value returned is the answer to the message itself, taken before any polling.
    for (int i = 0; i < 1000000 && !TheLoadMgr.Loading().empty(); i++) TheLoadMgr.Poll();
    EXPECT_TRUE(TheLoadMgr.Loading().empty()) << "the show's loads never ended";
    return r;
  }

  // The loader's report that a category's file has arrived.
  void SendLoaded(const char* category, ObjectDir* dir) {
    // Sends the same message as the loader's script but without a real load, so a test can hand
    // the director any directory it likes. The nodes after the name are the category and the
    // directory, in the order the script passes them.
    DataArray* m = new DataArray(4);  // the target slot goes in front
    m->Node(1) = Symbol("on_outfit_loaded");
    m->Node(2) = Symbol(category);
    m->Node(3) = DataNode(static_cast<Cvn::Object*>(dir));
    mDirector->Handle(m, true);
    m->Release();
  }

  // The worlds in the slots, "-" for an empty one.
  std::vector<std::string> Slots(int first, int count) {
    // Reads the loader's categories by index, so Slots(kFirstVenueSlot, 4) covers v1 to v4. Only
    // the first object of a category is reported.
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
      OutfitLoader::Category& c = mLoader->Categories()[first + i];
      out.push_back(c.mObjects.empty() ? "-" : c.mObjects.front()->Name());
    }
    return out;
  }
  // Tells which slots are marked as changed, the mark MakeGlobal clears so that only requested
  // categories load.
  std::vector<bool> Changed(int first, int count) {
    std::vector<bool> out;
    for (int i = 0; i < count; i++) out.push_back(mLoader->Categories()[first + i].mChanged);
    return out;
  }

  // Gives "?" when the member has no loader or no such category, so that a missing category cannot
  // be mistaken for one whose selection is "none".
  static Symbol Selected(TqCharacter* c, const char* cat) {
    OutfitLoader* l = c->Find<OutfitLoader>("OutfitLoader.outfit", false);
    OutfitLoader::Category* k = l ? l->FindCategory(Symbol(cat), false) : nullptr;
    return k ? k->OutfitName(k->mSelected) : Symbol("?");
  }

  TempDisc mDisc;
  // Members are destroyed in reverse order after the destructor's body, so the configuration
  // outlasts the global world and the disc outlasts both.
  ScopedConfig mConfig;
  bool mOldCache;
  // These three stay null until MakeGlobal is called.
  WorldDir* mGlobal = nullptr;
  OutfitLoader* mLoader = nullptr;
  TqDirector* mDirector = nullptr;
};

TEST_F(TqDirectorTest, VenueKinds) {
  TqDirector d;
  // Only "none" is neither kind and only "dreamscape" is the dreamscape; other names, even
  // "blank", count as historical.
  const struct {
    const char* venue;
    bool dreamscape;
    bool historical;
  } kCases[] = {{"none", false, false}, {"dreamscape", true, false}, {"blank", false, true}, {"arena", false, true}};
  for (const auto& k : kCases) {
    d.SetProperty(Symbol("venue"), Symbol(k.venue));
    EXPECT_EQ(d.IsDreamscape(), k.dreamscape) << k.venue;
    EXPECT_EQ(d.IsHistorical(), k.historical) << k.venue;
  }
  EXPECT_EQ(d.GetCharacter(0), nullptr);
  EXPECT_TRUE(d.AllCharsLoaded()) << "no band loaded is no band loading";
}

// Making a director moves both the global pointer and the script variable to it. Deleting an older
// one gives a notice but must leave the newer in place, and deleting the current one clears both.
TEST_F(TqDirectorTest, TheLastDirectorMadeIsTheOne) {
  TqDirector* first = new TqDirector;
  EXPECT_EQ(TheTqDirector, first);
  TqDirector* second = new TqDirector;
  EXPECT_EQ(TheTqDirector, second);
  EXPECT_EQ(DataVariable(Symbol("tqdirector"))->GetObj(), second);
  {
    NoticeCatcher notices;
    delete first;
    EXPECT_TRUE(notices.Saw("Deleting second TqDirector, should be singleton"));
  }
  EXPECT_EQ(TheTqDirector, second);
  delete second;
  EXPECT_EQ(TheTqDirector, nullptr);
  EXPECT_EQ(DataVariable(Symbol("tqdirector"))->GetObj(), nullptr);
}

TEST_F(TqDirectorTest, SavedFormEveryRevision) {
  TqDirector d;
  d.SetProperty(Symbol("venue"), Symbol("arena"));
  std::string saved = SavedPart(&d);
  // Revision, two object parts, the drawable part, the venue.
  MemStream objPart;
  // The size of one object part is measured from an empty object instead of being written as a
  // number, so the test does not depend on that part's own layout.
  Cvn::Object blank;
  blank.Save(objPart);
  const size_t obj = size_t(objPart.BufferSize());
  MemStream venue;
  venue << Symbol("arena");
  const size_t ven = size_t(venue.BufferSize());
  // The sizes are unsigned, so the subtraction below would wrap round to a huge length if the
  // saved form were shorter than its known parts.
  ASSERT_GT(saved.size(), 4 + 2 * obj + ven);
  // The length is given because a plain C string would end at the first zero byte. The revision is
  // stored with its highest byte first, so 5 is the last of the four.
  EXPECT_EQ(saved.substr(0, 4), std::string("\0\0\0\5", 4));
  const std::string objBytes(objPart.Buffer(), obj);
  // What remains in the middle is the drawable part: the whole, less 4 bytes of revision, two
  // object parts in front and the venue at the end.
  const std::string draw = saved.substr(4 + 2 * obj, saved.size() - 4 - 2 * obj - ven);
  const std::string venBytes(venue.Buffer(), ven);
  MemStream junk;
  junk << String("an old note");
  const std::string junkBytes(junk.Buffer(), size_t(junk.BufferSize()));

  // Revision 5 is what gets written, and 6 is read in the same way. Revisions up to 4 have a
  // further object part before the venue, and those up to 3 also end with a string that has to be
  // read past.
  const struct {
    int rev;
    bool extraObject;
    bool trailingString;
  } kCases[] = {{6, false, false}, {5, false, false}, {4, true, false}, {3, true, true}, {0, true, true}};
  for (const auto& k : kCases) {
    std::string bytes = std::string("\0\0\0", 3) + char(k.rev) + objBytes + objBytes + draw;
    if (k.extraObject) bytes += objBytes;
    bytes += venBytes;
    if (k.trailingString) bytes += junkBytes;
    TqDirector back;
    LoadPart(&back, bytes);
    EXPECT_EQ(back.Venue(), Symbol("arena")) << "revision " << k.rev;
  }
  // Loading and saving again must give the same bytes, which also covers the parts that the venue
  // check above does not look at.
  TqDirector again;
  LoadPart(&again, saved);
  EXPECT_EQ(SavedPart(&again), saved);
}

TEST_F(TqDirectorTest, CopyTakesTheVenueOnly) {
  TqDirector a, b;
  a.SetProperty(Symbol("venue"), Symbol("arena"));
  // Set away from its default of 0.4 so that a copy of it would show.
  a.SetProperty(Symbol("lyric_lead_time"), DataNode(2.0f));
  b.Copy(&a, Cvn::Object::kCopyFull);
  EXPECT_EQ(b.Venue(), Symbol("arena"));
  EXPECT_FLOAT_EQ(b.Property(Symbol("lyric_lead_time"), true)->Float(), 0.4f);
  // A source of another class has no venue to give, so the present one stays.
  RndGroup g;
  b.Copy(&g, Cvn::Object::kCopyFull);
  EXPECT_EQ(b.Venue(), Symbol("arena"));
}

// The examples: wanted worlds stay, in the last slots; the first slots load the names left.
TEST_F(TqDirectorTest, LoadVenuesReassignsTheSlots) {
  MakeGlobal();
  // In the first case C and A are wanted and already loaded, so they move to the last two slots. B
  // is not wanted and ends in the first slot, marked as changed so that D can replace it. In the
  // second nothing is wanted, so A and B are marked with no name to load. The names left come back
  // sorted with capitals first: "Beta" before "alpha".
  const struct {
    std::vector<const char*> slots;
    std::vector<const char*> names;
    std::vector<std::string> after;
    std::vector<bool> changed;
    std::vector<std::string> left;
  } kCases[] = {
      {{"A", "B", "-", "C"}, {"C", "D", "A"}, {"B", "-", "A", "C"}, {true, false, false, false}, {"D"}},
      {{"A", "B", "-", "-"}, {}, {"A", "B", "-", "-"}, {true, true, false, false}, {}},
      {{"-", "-", "-", "-"}, {"zeta", "alpha"}, {"-", "-", "-", "-"}, {true, true, false, false}, {"alpha", "zeta"}},
      {{"-", "-", "-", "-"}, {"alpha", "Beta"}, {"-", "-", "-", "-"}, {true, true, false, false}, {"Beta", "alpha"}},
      {{"A", "-", "-", "-"}, {"A"}, {"-", "-", "-", "A"}, {false, false, false, false}, {}},
  };
  for (const auto& k : kCases) {
    std::vector<WorldDir*> made;
    for (int i = 0; i < 4; i++) {
      OutfitLoader::Category& c = mLoader->Categories()[TqDirector::kFirstVenueSlot + i];
      c.mObjects.clear();
      c.mChanged = false;
      if (std::string(k.slots[size_t(i)]) == "-") continue;
      WorldDir* w = new WorldDir;
      w->SetName(k.slots[size_t(i)], mGlobal);
      c.mObjects.push_back(w);
      made.push_back(w);
    }
    std::list<Symbol> names;
    for (const char* n : k.names) names.push_back(Symbol(n));
    // The list is changed in place: names whose worlds are already loaded are taken out, and those
    // still to be loaded remain.
    mDirector->LoadVenues(4, TqDirector::kFirstVenueSlot, names);
    EXPECT_EQ(Slots(TqDirector::kFirstVenueSlot, 4), k.after);
    EXPECT_EQ(Changed(TqDirector::kFirstVenueSlot, 4), k.changed);
    EXPECT_EQ(DirectorTexts(names), k.left);
    // The slots let go of the worlds before these are deleted, so none still holds a deleted one.
    for (int i = 0; i < 4; i++) mLoader->Categories()[TqDirector::kFirstVenueSlot + i].mObjects.clear();
    for (WorldDir* w : made) delete w;
  }
}

TEST_F(TqDirectorTest, ReplacingAWorldKeepsItsPlace) {
  MakeGlobal();
  WorldDir* a = MakeNamed<WorldDir>("a", mGlobal);
  WorldDir* b = MakeNamed<WorldDir>("b", mGlobal);
  WorldDir* c = MakeNamed<WorldDir>("c", mGlobal);
  // World a is reported twice on purpose, so that the replacement has to find every entry and not
  // just the first.
  for (WorldDir* w : {a, b, a}) SendLoaded("v1", w);
  auto names = [&] {
    std::vector<std::string> out;
    for (WorldDir* w : mDirector->Venues()) out.push_back(w->Name());
    return out;
  };
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "a"}));
  mDirector->Replace(a, c);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "c"}));
  // An object that is not a world cannot take a place in the list, so b's entry is dropped and the
  // two for c close up.
  RndGroup notAWorld;
  mDirector->Replace(b, &notAWorld);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "c"}));
  delete c;
  EXPECT_TRUE(mDirector->Venues().empty()) << "a deleted world leaves the list";
}

TEST_F(TqDirectorTest, LoadSongBringsUpAHistoricalShow) {
  WriteShow([](TqSongPref*) {});
  MakeGlobal();
  EXPECT_EQ(LoadSong().Type(), kDataInt);

  EXPECT_EQ(mDirector->Venue(), Symbol("arena"));
  EXPECT_EQ(Slots(TqDirector::kFirstVenueSlot, 4), (std::vector<std::string>{"arena", "-", "-", "-"}));
  EXPECT_EQ(Slots(TqDirector::kFirstSceneSlot, 8), std::vector<std::string>(8, "-"));
  ASSERT_EQ(mDirector->Venues().size(), 1u);
  EXPECT_TRUE(mDirector->Scenes().empty());
  ASSERT_NE(mDirector->SongPref(), nullptr);
  EXPECT_NE(mDirector->SongAnim(), nullptr);
  EXPECT_STREQ(DataVariable(Symbol("crowd_tempo"))->Str(), "fast");

  // One row per member in the order of sCharNames. The third is given no instrument by the song,
  // so "none" is expected, and the fourth gets the venue's drums.
  const struct {
    const char* historical;
    const char* dreamscape;
    const char* instrument0;
  } kMembers[] = {{"stage_wear", "none", "guitar1"},
                  {"stage_wear", "none", "bass1"},
                  {"stage_wear", "none", "none"},
                  {"stage_wear", "none", "drums_arena"}};
  for (int i = 0; i < TqDirector::kNumMembers; i++) {
    TqCharacter* c = mDirector->GetCharacter(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_STREQ(c->Name(), TqCharacter::sCharNames[i]);
    EXPECT_EQ(c->Tempo(), Symbol("fast"));
    EXPECT_EQ(c->Era(), Symbol("era70"));
    EXPECT_EQ(c->Venue(), Symbol("arena"));
    EXPECT_EQ(c->Song(), Symbol("rock_clips"));
    EXPECT_EQ(Selected(c, "historical"), Symbol(kMembers[i].historical)) << c->Name();
    EXPECT_EQ(Selected(c, "dreamscape"), Symbol(kMembers[i].dreamscape)) << c->Name();
    EXPECT_EQ(Selected(c, "instrument0"), Symbol(kMembers[i].instrument0)) << c->Name();
    EXPECT_EQ(Selected(c, "instrument1"), Symbol("none")) << c->Name();
  }
  // The drummer plays exactly the venue's kit, not the song's.
  EXPECT_NE(mDirector->GetCharacter(3)->Find<RndMesh>("oskel_drums_arena.mesh", false), nullptr);
  EXPECT_EQ(mDirector->GetCharacter(3)->Find<RndMesh>("oskel_kit1.mesh", false), nullptr);
  EXPECT_TRUE(mDirector->AllCharsLoaded());

  // Entering: the global world is TheWorld again and the venue's start trigger fired once.
  EXPECT_EQ(TheWorld, mGlobal);
  EXPECT_EQ(mDirector->CurWorld(), mDirector->Venues().front());
  EXPECT_EQ(DirectorStartTrigger::sFired, 1);
  ASSERT_NE(mDirector->StartTrig(), nullptr);
  EXPECT_EQ(mDirector->Shot(), Symbol("NO_BAND"));
  mDirector->SetNewVenue(Symbol("arena"));
  EXPECT_EQ(DirectorStartTrigger::sFired, 1) << "the shown world does not start again";
  // Loading leaves the outfits to be settled by the next poll, after which nothing is pending.
  mDirector->Poll();
  EXPECT_FALSE(mDirector->OutfitsDirty());
}

TEST_F(TqDirectorTest, ExitClearsTheBatchUnlessRestarting) {
  WriteShow([](TqSongPref*) {});
  MakeGlobal();
  LoadSong();
  TqCharacter* dorvil = mDirector->GetCharacter(0);
  ASSERT_NE(dorvil, nullptr);
  ASSERT_NE(dorvil->Find<RndMesh>("dorvil_stage_wear.mesh", false), nullptr);

  // The first exit uses up the restart flag and keeps the outfits, so the second one, with the
  // flag now off, takes the ordinary path and clears them.
  ThePlatformMgr.SetIsRestarting(true);
  mDirector->Exit();
  EXPECT_FALSE(ThePlatformMgr.IsRestarting());
  EXPECT_NE(dorvil->Find<RndMesh>("dorvil_stage_wear.mesh", false), nullptr) << "a restart keeps the outfits";

  mDirector->Exit();
  EXPECT_EQ(dorvil->Find<RndMesh>("dorvil_stage_wear.mesh", false), nullptr);
}

TEST_F(TqDirectorTest, ADreamscapeShowLoadsItsWorldsAndRefusesEscapingNames) {
  WriteShow([](TqSongPref* p) {
    p->SetProperty(Symbol("venue"), Symbol("dreamscape"));
    // Each list has one plain name and one that climbs out of its folder. The plain one must still
    // load, so a refused name may not stop the rest.
    AppendPref(p, "minivenues", "castle");
    AppendPref(p, "minivenues", "../../outside");
    AppendPref(p, "scenes", "forest");
    AppendPref(p, "scenes", "../forest");
    p->SetProperty(Symbol("studio_outfit"), Symbol("tux"));
    p->SetProperty(Symbol("dreamscape_outfit"), Symbol("dream_coat"));
  });
  WriteWorld("greenscreendir", "world/dreamscape/greenscreendir/greenscreendir.vesk");
  WriteWorld("castle", "world/dreamscape/castle/castle.vesk");
  WriteWorld("forest", "world/dreamscape/greenscreen/scene/forest.vesk");
  *DataVariable(Symbol("test_venue")) = DataNode(Symbol("dreamscape"));
  MakeGlobal();
  // Has to exist before the song loads, because the notices are given during the load.
  NoticeCatcher notices;
  LoadSong();
  EXPECT_TRUE(notices.Saw("\"../../outside\" is not a plain name"));
  EXPECT_TRUE(notices.Saw("\"../forest\" is not a plain name"));
  // "greenscreendir" is not among the song's minivenues, so the director adds it itself. The names
  // are sorted, which puts "castle" in the first slot.
  EXPECT_EQ(Slots(TqDirector::kFirstVenueSlot, 4), (std::vector<std::string>{"castle", "greenscreendir", "-", "-"}));
  EXPECT_EQ(Slots(TqDirector::kFirstSceneSlot, 2), (std::vector<std::string>{"forest", "-"}));
  // In the dreamscape the drummer keeps the song's kit; the outfits are the song's.
  EXPECT_EQ(Selected(mDirector->GetCharacter(3), "instrument0"), Symbol("kit1"));
  EXPECT_EQ(Selected(mDirector->GetCharacter(0), "historical"), Symbol("tux"));
  EXPECT_EQ(Selected(mDirector->GetCharacter(0), "dreamscape"), Symbol("dream_coat"));
}

TEST_F(TqDirectorTest, ForcedOutfitsDressTheNamedMember) {
  WriteShow([](TqSongPref*) {});
  MakeGlobal();
  // The first entry is the valid form: member, outfit, then the instruments for instrument0 and
  // instrument1. The others are an unknown member, a number where a list is expected and a list
  // that does not start with a name; they must be passed over without harm to the first.
  DataArray* file = DataReadString("((dunmo tux guitar1 guitar2) (nobody tux) 7 ((x) y))");
  mDirector->SetProperty(Symbol("force_outfits"), DataNode(file->Array(0), kDataArray));
  // Released only after the property has been set, since the list handed over is part of this
  // array.
  file->Release();
  LoadSong();
  TqCharacter* dunmo = mDirector->GetCharacter(1);
  ASSERT_NE(dunmo, nullptr);
  // The single outfit name "tux" is applied to both the historical and the dreamscape category.
  EXPECT_EQ(Selected(dunmo, "historical"), Symbol("tux"));
  EXPECT_EQ(Selected(dunmo, "dreamscape"), Symbol("tux"));
  EXPECT_EQ(Selected(dunmo, "instrument0"), Symbol("guitar1"));
  EXPECT_EQ(Selected(dunmo, "instrument1"), Symbol("guitar2"));
  // The others keep their normal outfits.
  EXPECT_EQ(Selected(mDirector->GetCharacter(0), "historical"), Symbol("stage_wear"));
  EXPECT_EQ(Selected(mDirector->GetCharacter(0), "instrument0"), Symbol("guitar1"));
}

// In the dreamscape the studio shows its props; the dream outfit decides only outside it.
TEST_F(TqDirectorTest, TheStudioShowsItsProps) {
  WriteShow([](TqSongPref* p) { p->SetProperty(Symbol("venue"), Symbol("dreamscape")); });
  WriteWorld("greenscreendir", "world/dreamscape/greenscreendir/greenscreendir.vesk");
  *DataVariable(Symbol("test_venue")) = DataNode(Symbol("dreamscape"));
  MakeGlobal();
  LoadSong();
  ASSERT_TRUE(mDirector->IsDreamscape());
  ASSERT_NE(mDirector->CharsDir(), nullptr);
  WorldDir* studio = MakeNamed<WorldDir>("marrowgate01b", mGlobal);
  WorldDir* castle = MakeNamed<WorldDir>("castle", mGlobal);
  // The two studio rows differ only in the dream outfit and both show the props, so there the
  // world alone decides. The castle rows hide them, with no dream outfit and with "other".
  const struct {
    WorldDir* world;
    const char* dream;
    bool props;
  } kCases[] = {{studio, "", true}, {studio, "dream", true}, {castle, "", false}, {castle, "other", false}};
  for (const auto& k : kCases) {
    mDirector->SetNewWorld(k.world);
    mDirector->SetDreamOutfit(Symbol(k.dream));
    // Changing world and dream outfit only marks the outfits as dirty; the props are shown or
    // hidden in the next Poll.
    EXPECT_TRUE(mDirector->OutfitsDirty());
    mDirector->Poll();
    EXPECT_FALSE(mDirector->OutfitsDirty());
    for (const char* prop : {"dorvil_amp", "mixer"}) {
      EXPECT_EQ(mDirector->CharsDir()->Find<RndDir>(prop, false)->Showing(), k.props)
          << k.world->Name() << " " << k.dream << " " << prop;
    }
  }
  // Outside the dreamscape the dream outfit is not taken.
  mDirector->SetProperty(Symbol("venue"), Symbol("arena"));
  mDirector->SetDreamOutfit(Symbol("dream"));
  // "other" is left from the last row of the table, which shows that the call above changed
  // nothing.
  EXPECT_EQ(mDirector->DreamOutfit(), Symbol("other"));
}

// The dreamscape's lyric font comes through the loader's "lyric_font" category; its directory is
// not drawn.
TEST_F(TqDirectorTest, TheDreamscapeLoadsItsLyricFont) {
  Cvn::Object::RegisterFactory(Symbol("Font"), RndFont::NewObject);
  WriteShow([](TqSongPref* p) {
    p->SetProperty(Symbol("venue"), Symbol("dreamscape"));
    p->SetProperty(Symbol("dreamscape_font"), Symbol("font1"));
  });
  WriteWorld("greenscreendir", "world/dreamscape/greenscreendir/greenscreendir.vesk");
  // The path is the loader's directory ".", the category "lyric_font" and the "font1.vesk" that
  // create_path returns for this outfit.
  WriteRndDir("lyric_font/font1.vesk", [&](RndDir* d) { MakeNamed<RndFont>("font1.font", d); });
  *DataVariable(Symbol("test_venue")) = DataNode(Symbol("dreamscape"));
  MakeGlobal();
  LoadSong();
  ASSERT_NE(mDirector->LyricFont(), nullptr);
  EXPECT_STREQ(mDirector->LyricFont()->Name(), "font1.font");
  OutfitLoader::Category* fonts = mLoader->FindCategory(Symbol("lyric_font"), false);
  ASSERT_FALSE(fonts->mObjects.empty());
  RndDir* fontDir = dynamic_cast<RndDir*>(fonts->mObjects.front());
  ASSERT_NE(fontDir, nullptr);
  EXPECT_FALSE(fontDir->Showing());
}

// A studio outfit starting to load starts the studio world ahead; the next venue lets it go.
TEST_F(TqDirectorTest, TheStudioWorldLoadsAhead) {
  WriteWorld("marrowgate01", "world/dreamscape/marrowgate01/marrowgate01.vesk");
  MakeGlobal();
  const FilePath studio(FileRoot(), "world/dreamscape/marrowgate01/marrowgate01.vesk");
  // An outfit path without "marrowgate" starts no load, which shows that the next message is what
  // starts it.
  Send(mDirector, "on_outfit_load_started \"char/dorvil/historical/plain.vesk\"");
  EXPECT_EQ(DirLoader::Find(studio), nullptr);
  Send(mDirector, "on_outfit_load_started \"char/dorvil/historical/marrowgate_suit.vesk\"");
  EXPECT_NE(DirLoader::Find(studio), nullptr);
  // The arrival of any venue world is enough here; "castle" has nothing to do with the studio.
  // Letting the preload go also matters to the fixture, whose destructor expects no loads to
  // remain.
  SendLoaded("v1", MakeNamed<WorldDir>("castle", mGlobal));
  EXPECT_EQ(mDirector->PreloadDir(), nullptr);
  EXPECT_EQ(DirLoader::Find(studio), nullptr) << "the preload was let go";
}

TEST_F(TqDirectorTest, BadVenuesAndSavingAreRefused) {
  WriteShow([](TqSongPref*) {});
  *DataVariable(Symbol("test_venue")) = DataNode(Symbol("../../../etc"));
  MakeGlobal();
  {
    NoticeCatcher notices;
    LoadSong();
    EXPECT_TRUE(notices.Saw("\"../../../etc\" is not a plain name"));
  }
  // A refused name leaves the venue at "none" instead of keeping the bad text, and with no venue
  // neither worlds nor band are loaded.
  EXPECT_EQ(mDirector->Venue(), Symbol("none"));
  EXPECT_TRUE(mDirector->Venues().empty());
  EXPECT_EQ(mDirector->CharsDir(), nullptr) << "no venue, no band";

  NoticeCatcher notices;
  DataNode r = Send(mDirector, "save_song");
  EXPECT_TRUE(notices.Saw("\"save_song\" is not supported"));
  // The integer 0 is what a director without a loader answers below, so the refusal has to be told
  // apart from it.
  EXPECT_FALSE(r.Type() == kDataInt && r.LiteralInt() == 0) << "saving nothing is not success";

  // Without a loader the song messages do nothing.
  TqDirector alone;
  // This director never had its "outfit" property set, so both messages return 0 at once.
  EXPECT_EQ(Send(&alone, "load_song").LiteralInt(), 0);
  EXPECT_EQ(Send(&alone, "save_song").LiteralInt(), 0);
}

}  // namespace
