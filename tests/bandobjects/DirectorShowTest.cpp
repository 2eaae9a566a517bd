// The venue director's show: a song animation at 30 frames a second keyed on the director's
// properties, played on a scripted song clock through the global world's frames (which export
// "select_camera" to the director): shots picked by category, configuration bits and the angle
// bits, with the fallback; scene triggers fired once a forward pass; the members' body, singing,
// attention, look-at and face keys; the spotlights; the venue lyrics; the post-processing fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Char.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharEyes.h"
#include "character/CharIKHead.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/OutfitLoader.h"
#include "character/Waypoint.h"
#include "render/Cam.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/PostProc.h"
#include "render/PropAnim.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "util/MemStream.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "support/SceneFiles.h"
#include "support/ScopedConfig.h"
#include "world/CamShot.h"
#include "world/LightPreset.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {

// Plays a song animation against a venue director and checks which shots, worlds, triggers, member
// states, lights and lyrics result. The fixture builds the pieces in a fixed order: MakeShow
// creates the global world, loader, director and song, World and Shot add venues, Keys adds
// tracks, and Enter reports everything as loaded and enters the world. After that Frame and PlayTo
// move the song clock and poll the global world, which drives the director. Scripts in the
// configuration write to this log through the show_log function, and tests read it back in order.
std::vector<std::string>& ShowLog() {
  static std::vector<std::string> sLog;
  return sLog;
}

// A trigger that counts its firings.
class ShowTrigger : public EventTrigger {
  OBJ_CLASS(ShowTrigger)

 public:
  // Counts before passing on, so the firing is recorded whatever the base trigger then does.
  void Trigger() override {
    mFired++;
    EventTrigger::Trigger();
  }
  int mFired = 0;
};

BEGIN_HANDLERS(ShowTrigger)
  HANDLE_SUPERCLASS(EventTrigger)
END_HANDLERS

BEGIN_PROPSYNCS(ShowTrigger)
  SYNC_SUPERCLASS(EventTrigger)
END_PROPSYNCS

std::string ShowConfig() {
  // Makes twelve loader categories of the form " (v1 (outfits (slot)))": four v names and then
  // eight s names. They follow "songs" and "lyric_font" in the "show" type, and the tests reach
  // them by position, so the order must stay.
  std::string slots;
  for (const char* s : {"v1", "v2", "v3", "v4", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}) {
    slots += std::string(" (") + s + " (outfits (slot)))";
  }
  return "(rnd (shadow_plane 0 0 1 0)) (objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (CamShot (types)) (Trans (types))"
         " (WorldDir (types (venue) (scene)))"
         " (RndDir (types (lyric_display (set_font ($f) {show_log font}) (set_text ($t) {show_log $t})"
         "   (play_transition ($x) {show_log $x}))))"
         " (TqCharacter (types (member (rock {show_log rock}))))"
         " (TqDirector (types (show (pick_venue () none))))"
         " (OutfitLoader (types (extras (category (venues (outfits (a) (b) (c)))))"
         "   (show (category (songs (outfits (demo))) (lyric_font (outfits (font1)))" +
         slots + ")))))";
}

// Bits 12 to 15 of a shot's flags, together 0xF000. The low bits of the same number hold the
// configurations the shot is meant for.
const int kShowAngleA = 0x1000, kShowAngleB = 0x2000, kShowAngleC = 0x4000, kShowAngleD = 0x8000;

// Holds the global world with its loader and director, the song directory and the venue worlds. A
// test calls MakeShow first, then adds worlds and usually keys, and calls Enter; World, MakeBand
// and Keys use pointers that MakeShow sets.
class DirectorShowTest : public testing::Test {
 protected:
  DirectorShowTest() : mConfig(ShowConfig().c_str()) {
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(ShowTrigger);
    Cvn::Object::RegisterFactory(Symbol("PropAnim"), RndPropAnim::NewObject);
    EventTrigger::Init();
    CharInit();
    WorldInit();
    BandInit();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    // Lets the configuration's scripts report to the test. An object is logged by its name, other
    // values by their text, and a value without text as "?".
    DataRegisterFunc(Symbol("show_log"), [](DataArray* a) {
      const DataNode& n = a->Evaluate(1);
      const char* text = n.Type() == kDataObject ? Cvn::SafeName(n.GetObj()) : n.TextOrNull();
      ShowLog().push_back(text ? text : "?");
      return DataNode(0);
    });
    // The log is static and outlives a test, so it is emptied before the scripts can write to it.
    ShowLog().clear();
    OutfitLoader::sDisableAll = false;
  }
  ~DirectorShowTest() override {
    // The worlds first: the loader would delete what its slots hold.
    for (WorldDir* w : mWorlds) delete w;
    // The loader and the director live in this world and go with it. The song follows afterwards,
    // since its animation has tracks on the director.
    delete mGlobal;
    delete mSong;
    delete TheOutfitCoordinator;
    // Macros are global. One test defines these two, and without this they would still be there
    // for the tests after it.
    DataSetMacro(Symbol("INTEREST_CATEGORY_BITFIELD"), nullptr);
    DataSetMacro(Symbol("CROWD"), nullptr);
    TheTaskMgr.Terminate();
  }


  // A shot of the world: its category and flags.
  static CamShot* Shot(WorldDir* w, const char* name, const char* category, int flags) {
    // flags mixes angle bits and configuration bits: kShowAngleA | 1 is a shot with bit 12 that
    // suits configuration 1. A value of -1 has every bit and passes any configuration other than
    // 0.
    CamShot* s = MakeNamed<CamShot>(name, w);
    s->SetCategory(Symbol(category));
    s->SetProperty(Symbol("flags"), DataNode(flags));
    return s;
  }

  // A world of the venue or scene slot at category position slot.
  WorldDir* World(const char* name, int slot, const char* type = "venue") {
    WorldDir* w = new WorldDir;
    w->SetName(name, w);
    w->SetType(Symbol(type));
    mWorlds.push_back(w);
    // Puts the world straight into the slot, as if the loader had finished loading it. The loader
    // then holds a world that the fixture deletes, which is why the destructor takes the worlds
    // first.
    mLoader->Categories()[size_t(slot)].mObjects.push_back(w);
    // Runs parallel to mWorlds: entry i is the slot of world i, and Enter uses it to name the
    // category.
    mSlotsOf.push_back(slot);
    return w;
  }

  // The global world, the director and its loader, the post-processing, the song directory.
  void MakeShow() {
    mGlobal = new WorldDir;
    mGlobal->SetName("global", mGlobal);
    mLoader = MakeNamed<OutfitLoader>("OutfitLoader.outfit", mGlobal);
    mLoader->SetType(Symbol("show"));
    // Clears the change marks on the categories, so the loader has no selection waiting to be
    // loaded over the worlds the tests put in.
    for (OutfitLoader::Category& c : mLoader->Categories()) c.mChanged = false;
    mDirector = MakeNamed<TqDirector>("tqdirector", mGlobal);
    mDirector->SetType(Symbol("show"));
    // The director reaches its loader through this property; the worlds and the extras depend on
    // the connection.
    mDirector->SetProperty(Symbol("outfit"), DataNode(static_cast<Cvn::Object*>(mLoader)));
    mWorldPP = MakeNamed<RndPostProc>("world.pp", mGlobal);
    mFilm = MakeNamed<RndPostProc>("film_16mm.pp", mGlobal);
    mSong = new RndDir;
    mSong->SetName("song", mSong);
    mPref = MakeNamed<TqSongPref>("TqSongPref", mSong);
    mAnim = MakeNamed<RndPropAnim>("song.anim", mSong);
  }

  // Four members, each with eyes, a singing IK, a lip-sync driver with a face clip and an interest.
  void MakeBand() {
    RndDir* band = new RndDir;
    band->SetName("band", band);
    // The position in sCharNames is the member's index: dorvil 0, dunmo 1, fenwy 2, oskel 3. Tests
    // use these numbers in Member and in messages.
    for (const char* const name : TqCharacter::sCharNames) {
      TqCharacter* c = MakeNamed<TqCharacter>(name, band);
      c->SetType(Symbol("member"));
      MakeNamed<CharEyes>("CharEyes.eyes", c);
      c->SetProperty(Symbol("mic_ik"), DataNode(static_cast<Cvn::Object*>(MakeNamed<CharIKHead>("mic.ik", c))));
      CharClipSet* faces = MakeNamed<CharClipSet>("faces", c);
      MakeNamed<CharClipSamples>("smile", faces);
      // The driver and the clip set belong to the same member, so a face key such as "ADD_smile"
      // can be resolved to the clip "smile".
      MakeNamed<CharLipSyncDriver>("song.lipdrv", c)->SetClips(faces);
      MakeNamed<CharInterest>((std::string(name) + "_face.interest").c_str(), c);
    }
    // Handed over once the members are complete, so the director sees them with their eyes and
    // drivers in place.
    mDirector->SetCharsDir(band);
  }

  // The song arrives, the venue is set, the worlds are loaded into their slots, the world entered.
  void Enter(const char* venue) {
    // The song is reported first, so the director knows it before the venue is set and the worlds
    // arrive.
    DataArrayPtr loaded{Symbol("on_outfit_loaded"), Symbol("songs"), DataNode(static_cast<Cvn::Object*>(mSong))};
    Send(loaded);
    mDirector->SetProperty(Symbol("venue"), Symbol(venue));
    // Sends one message for each world under the name of its category, then syncs the world so
    // that its objects can be found.
    for (size_t i = 0; i < mWorlds.size(); i++) {
      DataArrayPtr msg{Symbol("on_outfit_loaded"), Symbol(mLoader->Categories()[size_t(mSlotsOf[i])].Name()),
                       DataNode(static_cast<Cvn::Object*>(mWorlds[i]))};
      Send(msg);
      mWorlds[i]->SyncObjects();
    }
    mGlobal->SyncObjects();
    mGlobal->Enter();
    // A failed ASSERT leaves just this helper and not the calling test, which goes on with the
    // failure recorded.
    ASSERT_EQ(TheWorld, mGlobal);
  }

  // A message array without the target slot in front.
  DataNode Send(const DataArrayPtr& body) {
    DataArrayPtr msg;
    // One node longer than the body: node i moves to i + 1 and node 0 stays free for the target. A
    // body of two nodes gives a message of three.
    msg->Resize(body->Size() + 1);
    for (int i = 0; i < body->Size(); i++) msg->Node(i + 1) = body->Node(i);
    return mDirector->Handle(msg.Ptr(), true);
  }

  // A track of the song animation on one of the director's properties.
  PropKeys* Keys(const char* prop, int type, std::vector<std::pair<float, DataNode>> keys, int interp = -1,
                 const char* handler = nullptr) {
    // The property path has a single node with the property's name. The same path creates the
    // track and then adds its keys, so both calls address one track.
    DataArrayPtr path;
    path->Resize(1);
    path->Node(0) = DataNode(Symbol(prop));
    PropKeys* k = mAnim->AddKeys(mDirector, path.Ptr(), type);
    // A value of -1 leaves the interpolation the track was created with; kStep is passed where a
    // number must not be blended, such as configuration bits.
    if (interp >= 0) k->SetInterpolation(interp);
    if (handler) k->SetInterpHandler(Symbol(handler));
    for (auto& [frame, value] : keys) mAnim->SetKeyVal(mDirector, path.Ptr(), frame, value);
    return k;
  }

  // The song clock at t seconds, then the global world's frame.
  void Frame(float t) {
    // Remembers the frame number, so PlayTo continues from here, also after a jump back. After
    // Frame(2.0) the value is 60, and PlayTo(2.04) plays one more frame, 61.
    mFrame = int(std::lround(t * 30));
    TheTaskMgr.SetSeconds(t, false);
    mGlobal->Poll();
  }
  // A frame each 1/30 s from the last one up to t. A step key is written on the first frame past
  // it.
  void PlayTo(float t) {
    while (float(mFrame + 1) <= t * 30 + 1e-3f) Frame(float(mFrame + 1) / 30);
  }

  CamShot* OnScreen() const { return TheWorld->GetCameraManager().CurrentShot(); }
  // Puts a shot on screen as the world's pre-poll does.
  void ShowNow(CamShot* s) {
    // Forcing names the shot and PrePoll makes it current; a null shot leaves the screen empty.
    TheWorld->GetCameraManager().ForceCameraShot(s);
    TheWorld->GetCameraManager().PrePoll();
  }
  // Evaluates the property and copies the result. The key must exist, because the returned pointer
  // is used directly.
  DataNode Prop(const char* key) { return *mDirector->Property(Symbol(key), true); }
  void SetProp(const char* key, const DataNode& v) { mDirector->SetProperty(Symbol(key), v); }
  TqCharacter* Member(int i) { return mDirector->GetCharacter(i); }

  ScopedConfig mConfig;
  WorldDir* mGlobal = nullptr;
  OutfitLoader* mLoader = nullptr;
  TqDirector* mDirector = nullptr;
  RndPostProc* mWorldPP = nullptr;
  RndPostProc* mFilm = nullptr;
  RndDir* mSong = nullptr;
  TqSongPref* mPref = nullptr;
  RndPropAnim* mAnim = nullptr;
  // Owned by the fixture and deleted before the global world.
  std::vector<WorldDir*> mWorlds;
  std::vector<int> mSlotsOf;
  // The last frame shown, at 30 frames a second.
  int mFrame = 0;
};

// The shots a category yields over as many picks as it has shots (each pick goes to the back).
std::set<std::string> ShowPicks(TqDirector* d, int picks) {
  std::set<std::string> out;
  // FindNewShot does not change what is on screen, so the picks are made against the same shot. A
  // pick that yields nothing is noted as "-".
  for (int i = 0; i < picks; i++) {
    CamShot* s = d->FindNewShot();
    out.insert(s ? s->Name() : "-");
  }
  return out;
}

TEST_F(DirectorShowTest, ShotsArePickedByCategoryConfigurationAndTheAngleTheScreenLacks) {
  MakeShow();
  // The shots differ in angle bits, configuration and category, so each case below can tell which
  // filter let a shot through.
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  Shot(arena, "a", "close", kShowAngleA | 1);
  Shot(arena, "b", "close", kShowAngleC | 1);
  Shot(arena, "c", "close", kShowAngleD | 1);
  Shot(arena, "d", "close", kShowAngleB | 1);
  Shot(arena, "ab", "close", kShowAngleA | kShowAngleB | 1);
  Shot(arena, "wide2", "close", kShowAngleC | 2);
  Shot(arena, "face", "dc_close", kShowAngleA | 1);
  Shot(arena, "all", "dc_close", 0xF000 | 1);
  Enter("arena");
  ASSERT_EQ(mDirector->CameraSource(), arena);
  // The fallback: the world's first shot in directory order other than the one on screen.
  auto fallback = [&](const char* onScreen) {
    for (ObjDirItr<CamShot> it(arena, true); it; ++it) {
      if (std::string(it->Name()) != onScreen) return std::string(it->Name());
    }
    return std::string("-");
  };

  // A shot passes when its category matches, it holds the configuration's bit and it has an angle
  // bit the shot on screen lacks. With "ab" on screen, 0x3000 is taken, so "b" with 0x4000 and "c"
  // with 0x8000 remain, while "a" and "d" fall out.
  const struct {
    const char* onScreen;
    const char* category;
    int configuration;
    std::set<std::string> picks;
  } kCases[] = {
      {"", "close", 1, {"a", "b", "c", "d", "ab"}},
      // 0x3000 on screen: only bit 14 or 15 may follow.
      {"ab", "close", 1, {"b", "c"}},
      {"a", "close", 1, {"b", "c", "d", "ab"}},
      {"a", "close", 2, {"wide2"}},
      // Every angle bit on screen: no shot passes.
      {"all", "close", 1, {fallback("all")}},
      // A facing category needs only one of the four.
      {"all", "dc_close", 1, {"face", "all"}},
      {"a", "never_filed", 1, {fallback("a")}},
  };
  for (const auto& k : kCases) {
    ShowNow(*k.onScreen ? arena->Find<CamShot>(k.onScreen, false) : nullptr);
    SetProp("shot", Symbol(k.category));
    SetProp("configuration", k.configuration);
    // Eight picks are more than the five shots the largest case can yield, so the rotation reaches
    // every one that passes.
    EXPECT_EQ(ShowPicks(mDirector, 8), k.picks) << k.onScreen << " " << k.category << " " << k.configuration;
  }

  // Configuration 0 (the force released) lets no shot through its filter: the fallback decides.
  SetProp("force_configuration", -1);
  EXPECT_EQ(Prop("configuration").Int(), 0);
  ShowNow(nullptr);
  SetProp("shot", Symbol("close"));
  // Four picks and a single name: the fallback does not rotate as the filtered picks do.
  EXPECT_EQ(ShowPicks(mDirector, 4).size(), 1u);
  // A forced configuration holds against the keyed one.
  SetProp("force_configuration", 2);
  // The value 3 stands for one keyed by the song; reading the property still gives the forced 2.
  SetProp("configuration", 3);
  EXPECT_EQ(Prop("configuration").Int(), 2);
  // The venue "blank" gets no shot.
  SetProp("venue", Symbol("blank"));
  EXPECT_EQ(mDirector->FindNewShot(), nullptr);
}

TEST_F(DirectorShowTest, TheSongAnimationCutsOnTheSongClockAndAppliesTheConfigurationWithTheShot) {
  MakeShow();
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  Shot(arena, "close1", "close", kShowAngleA | 1);
  Shot(arena, "close2", "close", kShowAngleB | 1);
  Shot(arena, "face", "dc_face", kShowAngleA | 4 | 1);
  // The stage object records which configuration was applied, which lets the test tell the
  // director's keyed value from the one in use on stage.
  TqWaypointConfiguration* stage = MakeNamed<TqWaypointConfiguration>("TqWaypointConfiguration", arena);
  stage->SyncObjects();
  // At 30 frames a second, frame 60 is 2.0 s and frame 90 is 3.0 s. The configuration keys lie
  // five frames earlier, so each new value is waiting when its shot comes.
  Keys("shot", PropKeys::kSymbol, {{0, Symbol("close")}, {60, Symbol("dc_face")}, {90, Symbol("close")}});
  Keys("configuration", PropKeys::kFloat, {{0, 1}, {55, 4}, {85, 1}}, PropKeys::kStep);
  Enter("arena");

  // Entering shows the first venue and picks a shot of the song's first category.
  EXPECT_EQ(mDirector->CurWorld(), arena);
  EXPECT_EQ(mDirector->Shot(), Symbol("close"));
  PlayTo(1.0f);
  ASSERT_NE(OnScreen(), nullptr);
  EXPECT_EQ(OnScreen()->Category(), Symbol("close"));
  const std::string first = OnScreen()->Name();
  EXPECT_EQ(stage->Configuration(), 1);
  // Frame 55 changes the configuration; only the next shot (frame 60) applies it.
  PlayTo(1.9f);
  EXPECT_EQ(mDirector->Configuration(), 4);
  EXPECT_EQ(stage->Configuration(), 1);
  EXPECT_EQ(OnScreen()->Name(), first) << "a category written once is one cut";
  // Frame 61, the first one past the key at 60. Only "face" holds the configuration bit 4 in this
  // category.
  PlayTo(2.04f);
  EXPECT_EQ(mDirector->Shot(), Symbol("dc_face"));
  EXPECT_STREQ(OnScreen()->Name(), "face");
  EXPECT_EQ(stage->Configuration(), 4);
  // Back to "close": the shot on screen carries bit 12, so the other close shot follows.
  PlayTo(3.1f);
  EXPECT_STREQ(OnScreen()->Name(), "close2");

  // Frozen, the animation keys nothing; with picking switched off no shot is picked.
  SetProp("disabled", 1);
  Frame(2.0f);
  EXPECT_EQ(mDirector->Shot(), Symbol("close"));
  SetProp("disabled", 0);
  // The keys run again and the category changes to "dc_face", but no new shot replaces "close2".
  // Keying and picking are thus two separate switches.
  SetProp("disable_picking", 1);
  Frame(2.1f);
  EXPECT_EQ(mDirector->Shot(), Symbol("dc_face"));
  EXPECT_STREQ(OnScreen()->Name(), "close2");

  // Cycling walks the shots holding every configuration bit, and switches picking off.
  SetProp("disable_picking", 0);
  Frame(3.2f);
  DataArrayPtr cycle{Symbol("cycle_shot"), 0};
  // Cuts the array back to the message name alone; the second element was needed just for the
  // initializer.
  cycle->Resize(1);
  std::set<std::string> cycled;
  // The configuration is 1 again and all three shots hold bit 0, "face" through its 4 | 1. Three
  // steps therefore walk through all of them, whatever their category.
  for (int i = 0; i < 3; i++) {
    Send(cycle);
    PlayTo(3.3f + float(i) / 10);
    cycled.insert(OnScreen()->Name());
  }
  EXPECT_EQ(cycled, (std::set<std::string>{"close1", "close2", "face"}));
  EXPECT_EQ(Prop("disable_picking").Int(), 1);
  // Forces a shot by name; the picking that the cycling switched off is turned on again when the
  // force is released.
  DataArrayPtr force{Symbol("force_shot"), "close1"};
  Send(force);
  PlayTo(4.0f);
  EXPECT_STREQ(OnScreen()->Name(), "close1");
  DataArrayPtr release{Symbol("force_shot"), ""};
  Send(release);
  EXPECT_EQ(Prop("disable_picking").Int(), 0);
}

// The venue's stage arrangements name the members, whom the director keeps in the band's own
// directory: loading keeps their entries, and the song's configuration keys move them.
TEST_F(DirectorShowTest, TheSongsConfigurationsMoveTheBandKeptApartFromTheVenue) {
  MakeShow();
  MakeBand();
  // Gives each member a waypoint of its own, made inside that member, before the venue's
  // arrangements are loaded.
  for (int k = 0; k < 4; k++) Member(k)->SetWaypoint(MakeNamed<Waypoint>("body.way", Member(k)));
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  Shot(arena, "home", "close", kShowAngleA | 1);
  // Both shots have just bit 12, so with "home" on screen "front" does not pass the angle filter.
  // It is still the next shot, because the fallback takes the world's first shot other than the
  // current one.
  Shot(arena, "front", "close", kShowAngleA | 2);
  RndTransformable* prop = MakeNamed<RndTransformable>("riser.trans", arena);
  // As the venue's file holds it: each member (and the riser) placed in arrangements 0 and 1.
  auto at = [](float x, float y) {
    Transform t;
    t.Reset();
    t.v.Set(x, y, 0);
    return t;
  };
  MemStream saved;
  saved << int32_t(11);
  Cvn::Object().Save(saved);
  saved << int32_t(1) << int32_t(11) << int32_t(5);
  // Five entries with eleven places each. Entry k stands at x = 10k, or 10k + 5 in arrangement 1,
  // and y is the arrangement's number: entry 2 is at (25, 1, 0) there. The byte after the place is
  // 0 for that one alone, which MemberStand(2) reads as sitting.
  for (int k = 0; k < 5; k++) {
    saved << (k < 4 ? TqCharacter::sCharNames[k] : "riser.trans");
    for (int c = 0; c < 11; c++) saved << at(float(k * 10 + (c == 1 ? 5 : 0)), float(c)) << uint8_t(c == 1 && k == 2 ? 0 : 1);
  }
  for (int c = 0; c < 11; c++) saved << "";
  TqWaypointConfiguration* stage = MakeNamed<TqWaypointConfiguration>("TqWaypointConfiguration", arena);
  {
    NoticeCatcher notices;
    // The members live in the band's directory and not in the venue, so their names cannot be
    // found in the venue during this load.
    LoadPart(stage, std::string(saved.Buffer(), size_t(saved.BufferSize())));
    EXPECT_FALSE(notices.Saw("dorvil")) << "a member the venue lacks is no fault";
  }
  ASSERT_EQ(stage->Objects().size(), 5u);
  EXPECT_EQ(stage->Objects()[4].mTrans.Ptr(), prop);
  // Both keys name the same category. The second is still a cut, and it is needed, because a new
  // configuration is applied with the next shot.
  Keys("shot", PropKeys::kSymbol, {{0, Symbol("close")}, {30, Symbol("close")}});
  // The values are bits: 1 selects arrangement 0 and 2 selects arrangement 1.
  Keys("configuration", PropKeys::kFloat, {{0, 1}, {30, 2}}, PropKeys::kStep);
  Enter("arena");

  PlayTo(0.5f);
  EXPECT_STREQ(OnScreen()->Name(), "home");
  for (int k = 0; k < 4; k++) EXPECT_EQ(Member(k)->LocalXfm().v, Vector3(float(k * 10), 0, 0)) << k;
  PlayTo(1.1f);
  EXPECT_STREQ(OnScreen()->Name(), "front");
  for (int k = 0; k < 4; k++) EXPECT_EQ(Member(k)->LocalXfm().v, Vector3(float(k * 10 + 5), 1, 0)) << k;
  EXPECT_EQ(prop->LocalXfm().v, Vector3(45, 1, 0));
  EXPECT_FALSE(stage->MemberStand(2)) << "the singer sits in the second arrangement";
  // The member's name must survive saving although the member lives outside the venue.
  EXPECT_EQ(SavedPart(stage).find("dorvil") != std::string::npos, true);

  // The band goes (a new song loads its own): the member slots wait for it, the riser keeps its.
  mDirector->SetCharsDir(nullptr);
  ASSERT_EQ(stage->Objects().size(), 5u);
  EXPECT_EQ(stage->Objects()[0].mTrans.Ptr(), nullptr);
  EXPECT_EQ(stage->Objects()[4].mTrans.Ptr(), prop);
  // With the pointers gone, the saved form is the proof that the slots still remember whom they
  // wait for.
  const std::string waiting = SavedPart(stage);
  for (const char* name : TqCharacter::sCharNames) EXPECT_NE(waiting.find(name), std::string::npos) << name;
  // The next song's band, in the same venue, takes the same places.
  MakeBand();
  for (int k = 0; k < 4; k++) Member(k)->SetWaypoint(MakeNamed<Waypoint>("body.way", Member(k)));
  // The configuration is still the second one, so applying it again puts the new members at 5, 15,
  // 25 and 35 without any new key.
  stage->ViewConfiguration();
  for (int k = 0; k < 4; k++) EXPECT_EQ(Member(k)->LocalXfm().v, Vector3(float(k * 10 + 5), 1, 0)) << k;
}

TEST_F(DirectorShowTest, ConfigurationBitsFromTheSongNeverReachPastTheElevenArrangements) {
  MakeShow();
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  // Flags of -1 hold all bits, so the shot passes for each configuration tried below and the stage
  // gets to see the value.
  Shot(arena, "any", "close", -1);
  TqWaypointConfiguration* stage = MakeNamed<TqWaypointConfiguration>("TqWaypointConfiguration", arena);
  stage->SyncObjects();
  Enter("arena");
  // Bit 10, 0x400, is the last of the eleven arrangements. 0x800 is the first bit past them and
  // 0x80000000 the sign bit, which makes the number negative.
  for (int bits : {0x800, int(0x80000000u), 0x400}) {
    // A new catcher in each round, so a notice about one value is not taken for a notice about the
    // next.
    NoticeCatcher notices;
    SetProp("configuration", bits);
    // Writing the category again asks for a new shot, and the configuration reaches the stage with
    // it.
    SetProp("shot", Symbol("close"));
    Frame(0.1f);
    EXPECT_EQ(stage->Configuration(), bits);
    EXPECT_EQ(notices.Saw("beyond the 11"), bits != 0x400) << std::hex << bits;
  }
}

TEST_F(DirectorShowTest, SceneTriggersSwitchTheDreamscapeWorldAndFireOnceAForwardPass) {
  MakeShow();
  WorldDir* stage = World("greenscreendir", TqDirector::kFirstVenueSlot);
  WorldDir* castle = World("castle", TqDirector::kFirstVenueSlot + 1);
  WorldDir* forest = World("forest", TqDirector::kFirstSceneSlot, "scene");
  ShowTrigger* intro = MakeNamed<ShowTrigger>("intro.trig", stage);
  ShowTrigger* storm = MakeNamed<ShowTrigger>("storm.trig", castle);
  // A start trigger; it must be missing from the list of scene triggers at the end of the test.
  MakeNamed<ShowTrigger>("ns_start.trig", castle);
  Shot(stage, "stage.shot", "close", -1);
  Shot(castle, "castle.shot", "close", -1);
  // The part before "_" names the world and the rest its trigger: "castle_storm" shows castle and
  // fires "storm.trig". "forest" has no second part, so it switches the world and nothing more.
  Keys("scenetrigger", PropKeys::kSymbol,
       {{0, Symbol("greenscreendir_intro")}, {30, Symbol("castle_storm")}, {60, Symbol("forest")}});
  Keys("shot", PropKeys::kSymbol, {{0, Symbol("close")}});
  Enter("dreamscape");
  EXPECT_EQ(mDirector->CurWorld(), stage);
  // The key at frame 0 takes effect while entering, before any frame is played.
  EXPECT_EQ(intro->mFired, 1);
  PlayTo(0.9f);
  EXPECT_EQ(intro->mFired, 1) << "a key fires once";
  PlayTo(1.04f);
  EXPECT_EQ(mDirector->CurWorld(), castle);
  EXPECT_EQ(storm->mFired, 1);
  EXPECT_EQ(mDirector->SceneTrig(), storm);
  PlayTo(2.04f);
  EXPECT_EQ(mDirector->CurWorld(), forest);
  EXPECT_EQ(mDirector->SceneTrig(), nullptr) << "a trigger without \"_\" fires nothing and releases the last";
  // Back to the start and forward again: each trigger fires once more.
  Frame(0.1f);
  EXPECT_EQ(intro->mFired, 2);
  PlayTo(1.5f);
  EXPECT_EQ(storm->mFired, 2);

  // A forced trigger holds: the scene trigger still switches the world but fires nothing.
  DataArrayPtr forced{Symbol("force_trigger"), Symbol("intro.trig")};
  // Jumping back fires the intro a third time, and forcing it by name right after makes four.
  Frame(0.1f);
  Send(forced);
  EXPECT_EQ(intro->mFired, 4);
  PlayTo(1.5f);
  EXPECT_EQ(mDirector->CurWorld(), castle);
  // Still 2 from the passes before: the key at frame 30 was reached and switched to castle, but
  // the forced trigger held back the storm.
  EXPECT_EQ(storm->mFired, 2);

  // The editor's list: every world's triggers but the start ones, and the scene groups, sorted.
  DataArrayPtr list{Symbol("get_scene_triggers"), 0};
  // The bare message name again; the reply is an array that holds the names in sorted order.
  list->Resize(1);
  DataNode r = Send(list);
  std::vector<std::string> names;
  for (int i = 0; i < r.LiteralArray()->Size(); i++) names.push_back(r.LiteralArray()->Node(i).LiteralSym().Str());
  EXPECT_EQ(names, (std::vector<std::string>{"", "castle", "castle_storm", "forest", "greenscreendir",
                                             "greenscreendir_intro"}));
  EXPECT_EQ(mDirector->FacingCamera(Symbol("OUTRO_FINALE")), true);
  EXPECT_EQ(mDirector->FacingCamera(Symbol("close")), false);
}

TEST_F(DirectorShowTest, AScenesShotsComeFromTheGreenScreenStage) {
  MakeShow();
  WorldDir* stage = World("greenscreendir", TqDirector::kFirstVenueSlot);
  // Not entered in mWorlds: it belongs to the stage as a subdirectory, so the fixture does not
  // report it as loaded or delete it itself.
  WorldDir* green = new WorldDir;
  green->SetName("greenstage", green);
  stage->SubDirs().emplace_back(green);
  stage->AddedSubDir(green);
  Shot(green, "green.shot", "close", -1);
  WorldDir* forest = World("forest", TqDirector::kFirstSceneSlot, "scene");
  // Same category and flags as the green shot, so the camera source alone decides which of the two
  // can be picked.
  Shot(forest, "forest.shot", "close", -1);
  Keys("scenetrigger", PropKeys::kSymbol, {{0, Symbol("forest")}});
  Keys("shot", PropKeys::kSymbol, {{0, Symbol("close")}});
  // Enter syncs the worlds in mWorlds and the global one, so this directory is synced by hand,
  // before the director looks for its shots.
  green->SyncObjects();
  Enter("dreamscape");
  EXPECT_EQ(mDirector->GreenscreenWorld(), green);
  EXPECT_EQ(mDirector->CurWorld(), forest);
  // The world on show and the world that gives the shots differ here: forest is visible while the
  // camera comes from the green stage.
  EXPECT_EQ(mDirector->CameraSource(), green);
  Frame(0.1f);
  ASSERT_NE(OnScreen(), nullptr);
  EXPECT_STREQ(OnScreen()->Name(), "green.shot");
}

TEST_F(DirectorShowTest, MembersTakeTheirBodySingingAttentionLookAndFaceKeys) {
  // The alias is the name used in "FILTER_crowd". The bits come from a macro named without "BIT_":
  // CROWD is 8, and NOWHERE is left undefined to get a category without bits.
  DataArray* cats = DataReadString("(BIT_CROWD (alias \"crowd\")) (BIT_NOWHERE (alias \"nowhere\")) (BIT_CROWD)");
  DataSetMacro(Symbol("INTEREST_CATEGORY_BITFIELD"), cats);
  // Gives up the reference from reading the string; the macro keeps the array for the test.
  cats->Release();
  DataArray* crowd = DataReadString("8");
  DataSetMacro(Symbol("CROWD"), crowd);
  crowd->Release();
  MakeShow();
  MakeBand();
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  CharInterest* stageInterest = MakeNamed<CharInterest>("stage.interest", arena);
  Keys("body_dorvil", PropKeys::kSymbol, {{0, Symbol("hide_on")}, {30, Symbol("rock")}, {60, Symbol("start_load")}});
  // Blended between its keys, so frame 15 gives 0.5. The IK's weight must show the same value as
  // the property.
  Keys("sing_fenwy", PropKeys::kFloat, {{0, 0.0f}, {30, 1.0f}});
  Keys("attention_fenwy", PropKeys::kSymbol, {{0, Symbol("FOCUS_stage.interest")}, {30, Symbol()}});
  Keys("attention_oskel", PropKeys::kSymbol, {{0, Symbol("FILTER_crowd")}});
  Keys("face_clip_dunmo", PropKeys::kSymbol, {{0, Symbol("ADD_smile")}});
  Keys("lookat_dunmo", PropKeys::kFloat, {{0, 0.5f}});
  Enter("arena");

  TqCharacter* dorvil = Member(0);
  TqCharacter* dunmo = Member(1);
  TqCharacter* fenwy = Member(2);
  TqCharacter* oskel = Member(3);
  ASSERT_NE(oskel, nullptr);
  EXPECT_TRUE(dorvil->Hidden());
  EXPECT_EQ(Prop("body_dorvil").Sym(), Symbol("hide_on"));
  EXPECT_EQ(fenwy->GetEyes()->FocusInterest(), stageInterest);
  // The 8 comes from CROWD; the filter adds the bit 128 to it.
  EXPECT_EQ(oskel->GetEyes()->Filter(), 8 | 128);
  EXPECT_EQ(Prop("face_clip_dunmo").Sym(), Symbol("ADD_smile"));
  PlayTo(0.5f);
  EXPECT_NEAR(Prop("sing_fenwy").Float(), 0.5f, 1e-4f);
  EXPECT_NEAR(fenwy->MicIK()->Weight(), 0.5f, 1e-4f);
  PlayTo(1.04f);
  // One entry for one key: frames after the key at 30 must not call the handler again.
  EXPECT_EQ(ShowLog(), std::vector<std::string>{"rock"}) << "a handler of the member's type";
  EXPECT_EQ(fenwy->GetEyes()->FocusInterest(), nullptr);
  {
    NoticeCatcher notices;
    PlayTo(2.04f);
    EXPECT_TRUE(notices.Saw("\"start_load\" for dorvil is no message a member takes from the show"));
  }
  // The refused message must not have started a load, although the property still reads back the
  // key's value.
  EXPECT_FALSE(dorvil->LoadingFlag());
  EXPECT_EQ(Prop("body_dorvil").Sym(), Symbol("start_load"));

  // The face clip's three spellings and their reading back.
  const struct {
    const char* set;
    const char* get;
  } kFaces[] = {{"ADD_smile", "ADD_smile"}, {"smile", "BLEND_smile"}, {"BLEND_smile", "BLEND_smile"}, {"", ""}};
  // A name without a prefix means blending, so "smile" reads back as "BLEND_smile".
  for (const auto& k : kFaces) {
    SetProp("face_clip_dunmo", Symbol(k.set));
    EXPECT_EQ(Prop("face_clip_dunmo").Sym(), Symbol(k.get)) << k.set;
  }
  // Attention by a member's own interest, by a category without bits, and switched off.
  SetProp("attention_dunmo", Symbol("FOCUS_oskel_face.interest"));
  // The focus may be another member's interest: dunmo looks at the one in oskel.
  EXPECT_STREQ(dunmo->GetEyes()->FocusInterest()->Name(), "oskel_face.interest");
  SetProp("attention_dorvil", Symbol("FILTER_nowhere"));
  // A category without bits would leave a filter that matches nothing; the eyes keep their default
  // categories instead.
  EXPECT_EQ(dorvil->GetEyes()->Filter(), dorvil->GetEyes()->DefaultCategories());
  SetProp("attention_dorvil", Symbol("FILTER_NO_AUTHORED_INTERESTS"));
  EXPECT_EQ(dorvil->GetEyes()->Filter(), 0);
  SetProp("venue", Symbol("blank"));
  SetProp("attention_dorvil", Symbol("FILTER_crowd"));
  EXPECT_EQ(Prop("attention_dorvil").Sym(), Symbol("FILTER_NO_AUTHORED_INTERESTS")) << "blank ignores attention";

  // The editor's lists.
  DataArrayPtr faces{Symbol("get_face_overrides"), 1};
  DataNode r = Send(faces);
  EXPECT_EQ(r.LiteralArray()->Size(), 3);
  DataArrayPtr targets{Symbol("get_interest_targets"), 2};
  r = Send(targets);
  std::set<std::string> names;
  for (int i = 0; i < r.LiteralArray()->Size(); i++) names.insert(r.LiteralArray()->Node(i).LiteralSym().Str());
  EXPECT_TRUE(names.count("FOCUS_stage.interest") && names.count("FOCUS_dorvil_face.interest") &&
              names.count("FILTER_crowd") && names.count("FILTER_NO_AUTHORED_INTERESTS") && names.count(""));
  // Index 4 is one past the last member and gives a null object.
  DataArrayPtr nobody{Symbol("get_character"), 4};
  EXPECT_EQ(Send(nobody).GetObj(), nullptr);
}

TEST_F(DirectorShowTest, TheSpotlightKeysShowTheirMembersLights) {
  MakeShow();
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  RndLight* dorvilLight = MakeNamed<RndLight>("fake_spot_dorvil01", arena);
  RndLight* fenwyLight = MakeNamed<RndLight>("fake_spot_fenwy01", arena);
  RndLight* both = MakeNamed<RndLight>("fake_spot_dorvil_fake_spot_fenwy", arena);
  Enter("arena");
  // A light belongs to a member when its name contains "fake_spot_" and that member's name. The
  // third light carries both names, so dorvil and fenwy have two lights each.
  EXPECT_EQ(mDirector->CharLights(0).size(), 2);
  EXPECT_EQ(mDirector->CharLights(2).size(), 2);
  // Shown beforehand, so that finding it hidden after the frame proves the key acted on it.
  fenwyLight->SetShowing(true);
  // The fenwy key drives dorvil's lights.
  SetProp("hist_spotfenwy", 1);
  Frame(0.1f);
  EXPECT_TRUE(dorvilLight->Showing());
  EXPECT_FALSE(fenwyLight->Showing()) << "fenwy's slot is driven by the dorvil key";
  EXPECT_FALSE(both->Showing()) << "a light of two slots ends as the later slot says";
  // With this key on as well, fenwy's slot shows its lights, and the shared light follows because
  // that slot is handled after dorvil's.
  SetProp("hist_spotdorvil", 1);
  Frame(0.2f);
  EXPECT_TRUE(fenwyLight->Showing());
  EXPECT_TRUE(both->Showing());
}

TEST_F(DirectorShowTest, LyricsJoinAndAppearAheadOfTheirTimeOnTheNextDisplay) {
  MakeShow();
  WorldDir* stage = World("greenscreendir", TqDirector::kFirstVenueSlot);
  MakeNamed<RndFont>("font1.font", mSong);
  mPref->SetProperty(Symbol("dreamscape_font"), Symbol("font1"));
  RndGroup* group = MakeNamed<RndGroup>("venue_lyrics.grp", mGlobal);
  for (const char* name : {"lyric1", "lyric2", "lyric3"}) {
    RndDir* d = MakeNamed<RndDir>(name, mGlobal);
    d->SetType(Symbol("lyric_display"));
    group->AddObject(d);
  }
  Enter("dreamscape");
  // The font comes with its directory; here the song's own.
  DataArrayPtr font{Symbol("on_outfit_loaded"), Symbol("lyric_font"), DataNode(static_cast<Cvn::Object*>(mSong))};
  // The font arrives after the first Enter, and the second one below passes it on: the log then
  // has "font" three times, one for each display.
  Send(font);
  ASSERT_NE(mDirector->LyricFont(), nullptr);
  mGlobal->Enter();
  EXPECT_EQ(mDirector->VenueLyrics().size(), 3);
  EXPECT_EQ(std::count(ShowLog().begin(), ShowLog().end(), "font"), 3);
  // Leaves out the font entries, so the later comparisons see lyrics and transitions alone.
  ShowLog().clear();
  (void)stage;

  auto add = [&](const char* text, float time) {
    DataArrayPtr msg{Symbol("add_lyrics"), text, time};
    Send(msg);
  };
  // A trailing "-" joins a syllable to the next, and the joined word keeps the time of its first
  // part: "windowsill" at 10.0. The "#" mark is dropped, and pieces made of marks alone add no
  // lyric, so three remain of the seven.
  add("win-", 10.0f);
  add("dow-", 10.2f);
  add("sill#", 10.4f);
  add("+", 11.0f);
  add("#$", 11.0f);
  add("a+b", 12.0f);
  add(std::string(100, 'x').append("#").c_str(), 13.0f);
  ASSERT_EQ(mDirector->Lyrics().size(), 3u);
  EXPECT_STREQ(mDirector->Lyrics()[0].text.c_str(), "windowsill");
  EXPECT_FLOAT_EQ(mDirector->Lyrics()[0].time, 10.0f);
  EXPECT_STREQ(mDirector->Lyrics()[1].text.c_str(), "a+b");
  // The hundred letters are cut to the longest syllable allowed.
  EXPECT_EQ(mDirector->Lyrics()[2].text.length(), TqDirector::kMaxSyllable);

  SetProp("lyric_transition", Symbol("float_in"));
  // Sets the clock without polling, so displaying starts at 9.0 before any lyric is looked at.
  TheTaskMgr.SetSeconds(9.0f, false);
  DataArrayPtr start{Symbol("display_lyrics_start"), 0};
  start->Resize(1);
  Send(start);
  Frame(9.5f);
  EXPECT_TRUE(ShowLog().empty());
  // The word is due at 10.0: half a second ahead nothing shows, 0.4 seconds ahead it does. The
  // text is set first and the transition played after it.
  Frame(9.6f);
  EXPECT_EQ(ShowLog(), (std::vector<std::string>{"windowsill", "float_in"}));
  EXPECT_TRUE(mGlobal->Find<RndDir>("lyric1", false)->Showing());
  ShowLog().clear();
  // Several due together come one a frame; past the last display they go unshown.
  add("one", 21.0f);
  add("two", 21.0f);
  add("three", 21.0f);
  // At 20.0 nothing is written to the log, not even for the lyrics of 12.0 and 13.0, whose time
  // has passed. "one" and "two" then take the second and third display on separate frames, and
  // "three" finds none left.
  for (float t : {20.0f, 20.6f, 20.7f, 20.8f, 20.9f}) Frame(t);
  EXPECT_EQ(ShowLog(), (std::vector<std::string>{"one", "float_in", "two", "float_in"}));

  DataArrayPtr stop{Symbol("display_lyrics_stop"), 0};
  stop->Resize(1);
  Send(stop);
  EXPECT_FALSE(mGlobal->Find<RndDir>("lyric1", false)->Showing());
  EXPECT_FALSE(group->Showing());
  DataArrayPtr part{Symbol("valid_lyric_part"), Symbol("PART HARM1")};
  EXPECT_EQ(Send(part).Int(), 1);
}

TEST_F(DirectorShowTest, AForcedPostProcessingFadesInOverOneOverItsRateAndThenHolds) {
  MakeShow();
  World("arena", TqDirector::kFirstVenueSlot);
  RndPostProc* dark = MakeNamed<RndPostProc>("dark.pp", mGlobal);
  RndPostProc* bright = MakeNamed<RndPostProc>("bright.pp", mGlobal);
  dark->SetProperty(Symbol("bloom_intensity"), DataNode(0.0f));
  bright->SetProperty(Symbol("bloom_intensity"), DataNode(4.0f));
  // The handler does the blending between the two objects and writes the result into the world's
  // own post-processing, which stays the current one.
  Keys("postproc", PropKeys::kObject, {{0, DataNode(static_cast<Cvn::Object*>(dark))},
                                       {30, DataNode(static_cast<Cvn::Object*>(bright))}},
       -1, "postproc_interp");
  Enter("arena");
  EXPECT_EQ(mDirector->WorldPostProc(), mWorldPP);
  EXPECT_EQ(RndPostProc::Current(), mWorldPP);
  PlayTo(0.5f);
  // Halfway between the keys at frames 0 and 30, so the intensity is halfway between 0 and 4.
  EXPECT_NEAR(mWorldPP->BloomIntensity(), 2.0f, 0.01f) << "the keys blend the two looks";
  DataArrayPtr cur{Symbol("cur_postprocs"), DataNode(DataVariable(Symbol("show_a"))),
                   DataNode(DataVariable(Symbol("show_b"))), DataNode(DataVariable(Symbol("show_t")))};
  // Fills the three variables with the key behind, the key ahead and the blend between them.
  Send(cur);
  EXPECT_EQ(DataVariable(Symbol("show_a"))->GetObj(), dark);
  EXPECT_EQ(DataVariable(Symbol("show_b"))->GetObj(), bright);
  EXPECT_NEAR(DataVariable(Symbol("show_t"))->Float(), 0.5f, 1e-4f);

  RndPostProc* forced = MakeNamed<RndPostProc>("forced.pp", mGlobal);
  forced->SetProperty(Symbol("bloom_intensity"), DataNode(10.0f));
  SetProp("force_postproc", DataNode(static_cast<Cvn::Object*>(forced)));
  // Starts the blend at 0, so the forced look comes in gradually. With a rate of 2 a second it
  // takes 0.5 s, which is 15 frames.
  SetProp("force_postproc_blend", 0.0f);
  SetProp("force_postproc_blend_rate", 2.0f);
  int frames = 0;
  float last = mWorldPP->BloomIntensity();
  // The limit of 100 frames ends the loop if the blend does not advance; the frame count checked
  // below would then fail.
  while (mDirector->ForcePostProcBlend() < 1 && frames < 100) {
    PlayTo(0.5f + float(++frames) / 30);
    EXPECT_GE(mWorldPP->BloomIntensity(), last);
    last = mWorldPP->BloomIntensity();
  }
  EXPECT_NEAR(frames, 15, 1) << "1 / rate seconds";
  // The blend has reached 1, but the look written so far still belongs to an earlier blend value.
  // Two frames more bring the full 10.
  EXPECT_LT(mWorldPP->BloomIntensity(), 10.0f);
  PlayTo(0.5f + float(frames + 2) / 30);
  EXPECT_FLOAT_EQ(mWorldPP->BloomIntensity(), 10.0f);
  SetProp("force_postproc", DataNode(0));
  EXPECT_EQ(Prop("force_postproc").GetObj(), nullptr);
  EXPECT_EQ(Prop("postproc").GetObj(), nullptr) << "evaluated only through the handler";

}

TEST_F(DirectorShowTest, HistoricalLightPresetsBlendTheKeyedCategories) {
  MakeShow();
  WorldDir* arena = World("arena", TqDirector::kFirstVenueSlot);
  // The keys name categories and not presets, so each category gets one preset and the choice is
  // clear.
  MakeNamed<LightPreset>("bright.pst", arena)->SetCategory(Symbol("BRIGHT"));
  MakeNamed<LightPreset>("dark.pst", arena)->SetCategory(Symbol("DARK"));
  Keys("hist_lightpreset", PropKeys::kSymbol, {{0, Symbol("BRIGHT")}, {30, Symbol("DARK")}}, -1,
       "hist_lightpreset_interp");
  Enter("arena");
  PlayTo(0.5f);
  LightPresetManager& lpm = arena->GetLightPresetManager();
  ASSERT_NE(lpm.LastPreset(), nullptr);
  ASSERT_NE(lpm.NextPreset(), nullptr);
  EXPECT_EQ(lpm.LastPreset()->Category(), Symbol("BRIGHT"));
  EXPECT_EQ(lpm.NextPreset()->Category(), Symbol("DARK"));
  // Frame 15 of 30, so the manager stands halfway between the two presets.
  EXPECT_NEAR(lpm.FixedBlend(), 0.5f, 0.02f);
  EXPECT_EQ(Prop("hist_lightpreset").Sym(), Symbol("BRIGHT")) << "evaluated only through the handler";
}

// Singing keys from the jaw of a member's lip sync: the intervals it opens past 0.15 and closes
// below 0.07, joined into runs when less than 35 frames apart.
TEST_F(DirectorShowTest, DetectSingingWritesTheSingingKeysFromTheLipSync) {
  MakeShow();
  MakeBand();
  World("arena", TqDirector::kFirstVenueSlot);
  Enter("arena");
  TqCharacter* fenwy = Member(2);
  CharClipSet* faces = fenwy->Find<CharClipSet>("faces", false);
  // The clip carries the name used for the jaw in the lip sync data below.
  MakeNamed<CharClipSamples>("jaw_open", faces);
  CharLipSync* lipsync = MakeNamed<CharLipSync>("song.lipsync", fenwy);
  fenwy->GetLipSyncDriver()->SetLipSync(lipsync);
  // The singing fades in over the 15 frames before a run and out over the 20 after it. In the
  // first case the jaw is closed from 130 to 160, 30 frames, so one run goes from 100 to 300. In
  // the second the gap is 36 frames, and the first run's end at 150 falls just before the next
  // start at 151.
  const struct {
    std::vector<std::pair<int, int>> changes;  // the jaw's byte weight seen from a frame on
    std::vector<std::pair<float, float>> keys;  // (frame, value)
  } kCases[] = {
      {{{100, 255}, {130, 0}, {160, 255}, {300, 0}}, {{85, 0}, {100, 1}, {300, 1}, {320, 0}}},
      {{{100, 255}, {130, 0}, {166, 255}, {300, 0}},
       {{85, 0}, {100, 1}, {130, 1}, {150, 0}, {151, 0}, {166, 1}, {300, 1}, {320, 0}}},
      // Half open is not singing; an interval still open at the end is dropped.
      {{{10, 30}, {20, 0}, {350, 255}}, {}},
  };
  // The cases reuse one lip sync and one track, so detecting must replace the earlier keys; the
  // last case expects none to be left.
  for (const auto& k : kCases) {
    // One record a frame, each seen from its own frame on.
    std::vector<unsigned char> data;
    for (int f = 0; f < 400; f++) {
      // A frame without a change adds a single 0. A change adds three bytes, the last one the
      // weight: 30 of 255 is about 0.12, below the 0.15 that counts as open.
      auto change = std::find_if(k.changes.begin(), k.changes.end(), [&](auto& c) { return c.first == f; });
      if (change == k.changes.end()) {
        data.push_back(0);
      } else {
        data.insert(data.end(), {1, 0, static_cast<unsigned char>(change->second)});
      }
    }
    lipsync->SetData({String("jaw_open")}, 400, data);
    // The number is the member's index, fenwy, so the keys appear on "sing_fenwy".
    DataArrayPtr detect{Symbol("detect_singing"), 2};
    Send(detect);
    DataArrayPtr path{Symbol("sing_fenwy"), 0};
    path->Resize(1);
    PropKeys* keys = mAnim->GetKeys(mDirector, path.Ptr());
    // The track exists even when no singing was found; it is then empty and not missing.
    ASSERT_NE(keys, nullptr);
    std::vector<std::pair<float, float>> got;
    for (const Key<float>& key : *keys->AsFloatKeys()) got.push_back({key.frame, key.value});
    EXPECT_EQ(got, k.keys);
  }
}

TEST_F(DirectorShowTest, ExtrasRotateLeastRecentlyUsedAndScriptsLoopOverTheMembers) {
  MakeShow();
  MakeBand();
  World("arena", TqDirector::kFirstVenueSlot);
  Enter("arena");
  OutfitLoader* extras = MakeNamed<OutfitLoader>("extras.outfit", mGlobal);
  extras->SetType(Symbol("extras"));
  DataArrayPtr select{Symbol("select_extras"), DataNode(static_cast<Cvn::Object*>(extras))};
  std::vector<std::string> venues;
  // Three outfits and four selections: the first three must all differ, and the fourth returns to
  // the one used longest ago.
  for (int i = 0; i < 4; i++) {
    Send(select);
    OutfitLoader::Category* c = extras->FindCategory(Symbol("venues"), true);
    venues.push_back(c->OutfitName(c->mSelected).Str());
  }
  EXPECT_EQ(std::set<std::string>(venues.begin(), venues.begin() + 3), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(venues[3], venues[0]) << "the rotation starts again";

  DataArray* loop = DataReadString("(iterate_chars $show_member {show_log $show_member})");
  *DataVariable(Symbol("show_member")) = DataNode(7);
  ShowLog().clear();
  // Reading the string gives an array around the command, so element 0 is the command itself. Send
  // adds the target slot that a message needs.
  Send(DataArrayPtr(loop->Array(0)));
  loop->Release();
  // The members come in the order of their indices, and each is logged by its object name.
  EXPECT_EQ(ShowLog(), (std::vector<std::string>{"dorvil", "dunmo", "fenwy", "oskel"}));
  EXPECT_EQ(DataVariable(Symbol("show_member"))->LiteralInt(), 7) << "the variable is given back";
}

}  // namespace
