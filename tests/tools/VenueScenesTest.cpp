// The venue scenes the build makes into the data root (data/world, and each song's show made from
// its chart): loaded back in both forms and checked against what the venue director and the song
// animations ask of them, and its crowd following the band's excitement; and the venue drawn on
// the software rasteriser through four of its shots, each under a light preset of its kind of
// section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bandobjects/BandCamShot.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "character/OutfitLoader.h"
#include "render/PropAnim.h"
#include "render/PropKeys.h"
#include "render/PostProc.h"
#include "support/TestEnv.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "render_console/RndTestUtil.h"
#include "bandobjects/BandObjects.h"
#include "character/Waypoint.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Char.h"
#include "scenetool/SceneClasses.h"
#include "support/ScopedConfig.h"
#include "world/World.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/SourceData.h"
#include "world/Crowd.h"
#include "world/LightPreset.h"
#include "world/Reflection.h"
#include "world/Spotlight.h"
#include "world/VideoScreen.h"
#include "world/WorldDir.h"

namespace {
ObjectDir* VenueLoad(const char* file, bool platform) {
  bool old = DirLoader::CacheMode();
  DirLoader::SetCacheMode(platform);
  ObjectDir* d = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
  DirLoader::SetCacheMode(old);
  return d;
}

template <class T>
int VenueCount(ObjectDir* dir) {
  int n = 0;
  for (ObjDirItr<T> it(dir, false); it; ++it) n++;
  return n;
}

const char* const kVenueKinds[] = {"intro", "verse", "chorus", "solo", "ending"};

// The data root's scenes with the venue's classes and their types.
class VenueScenes : public testing::Test {
 protected:
  VenueScenes() : mConfig(("(rnd (shadow_plane 0 0 1 0)) (objects " + SourceDataText("config/band.dta") + SourceDataText("config/venue.dta") + ")").c_str()) {
    SceneToolClasses();
    mOldRoot = DVDRoot();
    DVDSetRoot(TestBuiltDataRoot());
  }
  ~VenueScenes() override { DVDSetRoot(mOldRoot.c_str()); }

  ScopedConfig mConfig;
  std::string mOldRoot;
};

// The category of each key of a track of the song animation ("shot", ...), by frame.
std::map<float, std::string> VenueSymbolKeys(RndPropAnim* anim, const char* prop) {
  std::map<float, std::string> out;
  for (PropKeys* k : anim->PropKeysList()) {
    if (!k->Prop() || k->Prop()->Size() != 1 || k->Prop()->Sym(0) != Symbol(prop) || !k->AsSymbolKeys()) continue;
    for (const auto& key : *k->AsSymbolKeys()) out[key.frame] = key.value.Str();
  }
  return out;
}

TEST_F(VenueScenes, TheWorldHoldsTheDirectorAndItsLoader) {
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    auto* world = dynamic_cast<WorldDir*>(VenueLoad("world/world.vesk", platform));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->Type(), Symbol("world"));
    auto* director = world->Find<TqDirector>("tqdirector", false);
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->Type(), Symbol("show"));
    auto* loader = world->Find<OutfitLoader>("OutfitLoader.outfit", false);
    ASSERT_NE(loader, nullptr);
    // The song's category first, the lyric font's, then four venue and eight scene slots, each
    // asking the director for its world.
    ASSERT_EQ(loader->Categories().size(), 14u);
    EXPECT_EQ(loader->Categories()[0].Name(), Symbol("songs"));
    EXPECT_EQ(loader->Categories()[1].Name(), Symbol("lyric_font"));
    for (int i = TqDirector::kFirstVenueSlot; i < 14; i++) {
      OutfitLoader::Category& c = loader->Categories()[size_t(i)];
      EXPECT_EQ(c.Name().Str()[0] == 'v', i < TqDirector::kFirstSceneSlot) << c.Name().Str();
      EXPECT_EQ(c.OutfitName(c.mSelected), Symbol("slot")) << c.Name().Str();
    }
    EXPECT_NE(world->Find<RndPostProc>("world.pp", false), nullptr);
    EXPECT_NE(world->Find<RndPostProc>("film_16mm.pp", false), nullptr);
    // Its first loads, of no song and no worlds yet, have nothing to read.
    TheLoadMgr.PollUntilLoaded(nullptr);
    delete world;
  }
}

// The stage arrangement (configuration bits) in force at each key of the show's "shot" track.
std::map<std::string, int> VenueArrangementsAsked(RndPropAnim* anim) {
  std::map<float, int> bits;
  for (PropKeys* k : anim->PropKeysList()) {
    if (!k->Prop() || k->Prop()->Size() != 1 || k->Prop()->Sym(0) != Symbol("configuration") || !k->AsFloatKeys()) continue;
    for (const auto& key : *k->AsFloatKeys()) bits[key.frame] = int(key.value);
  }
  std::map<std::string, int> out;
  for (auto& [frame, cat] : VenueSymbolKeys(anim, "shot")) {
    auto at = bits.upper_bound(frame);
    out[cat] |= at == bits.begin() ? 0 : std::prev(at)->second;
  }
  return out;
}

TEST_F(VenueScenes, TheVenueHoldsTheStageTheLightsTheCrowdAndEveryShotTheShowsAskFor) {
  std::set<std::string> asked;
  std::map<std::string, int> arrangements;
  std::set<std::string> presetsAsked;
  for (const char* song : {"demo", "rumble"}) {
    SCOPED_TRACE(song);
    ObjectDir* show = VenueLoad(MakeString("songs/%s/%s_show.vesk", song, song), true);
    ASSERT_NE(show, nullptr);
    auto* prefs = show->Find<TqSongPref>("TqSongPref", false);
    ASSERT_NE(prefs, nullptr);
    // The venue the director's type picks.
    DataArray* pick = SystemConfig("objects", "TqDirector", "types")->FindArray(Symbol("show"))->FindArray(Symbol("pick_venue"));
    EXPECT_EQ(prefs->GetVenue(), pick->Sym(2));
    // Each member's instruments are outfits of its own loader's instrument category (band.dta).
    for (int m = 0; m < TqDirector::kNumMembers; m++) {
      DataArray* cats = SystemConfig("objects", "OutfitLoader", "types")
                            ->FindArray(Symbol(MakeString("band_%s", TqCharacter::sCharNames[m])))
                            ->FindArray(Symbol("category"));
      DataArray* outfits = cats->FindArray(Symbol("instrument0"))->FindArray(Symbol("outfits"));
      for (Symbol inst : prefs->GetInstruments(m)) {
        bool found = false;
        for (int j = 1; j < outfits->Size(); j++) found = found || outfits->Array(j)->Sym(0) == inst;
        EXPECT_TRUE(found) << TqCharacter::sCharNames[m] << " plays " << inst.Str();
      }
    }
    EXPECT_EQ(prefs->GetInstruments(0).front(), Symbol("guitar1"));
    auto* anim = show->Find<RndPropAnim>("song.anim", false);
    ASSERT_NE(anim, nullptr);
    Cvn::Object* stub = show->FindObject("tqdirector", false);
    for (PropKeys* k : anim->PropKeysList()) EXPECT_EQ(k->Target(), stub) << "every key is the director's";
    for (auto& [frame, cat] : VenueSymbolKeys(anim, "shot")) asked.insert(cat);
    // The solo steps the guitarist forward, the big ending brings the bassist too; else home.
    for (auto& [cat, bits] : VenueArrangementsAsked(anim)) {
      arrangements[cat] |= bits;
      EXPECT_EQ(bits, cat.rfind("solo_", 0) == 0 ? 2 : cat.rfind("ending_", 0) == 0 ? 4 : 1) << cat;
    }
    for (auto& [frame, cat] : VenueSymbolKeys(anim, "hist_lightpreset")) presetsAsked.insert(cat);
    // The members' bodies: their instrument, then handlers of the members' script type, idle
    // before the band plays, playing, and the flourish of the big ending last.
    DataArray* member = SystemConfig("objects", "TqCharacter", "types")->FindArray(Symbol("band_member"));
    for (int m = 0; m < TqDirector::kNumMembers; m++) {
      auto body = VenueSymbolKeys(anim, MakeString("body_%s", TqCharacter::sCharNames[m]));
      ASSERT_GE(body.size(), 3u) << TqCharacter::sCharNames[m];
      EXPECT_EQ(body.begin()->second, m == 2 ? "inst_mic" : "inst0");
      EXPECT_EQ(std::next(body.begin())->second, "idle");
      EXPECT_EQ(body.rbegin()->second, "flourish");
      for (auto it = std::next(body.begin()); it != body.end(); ++it) {
        EXPECT_NE(member->FindArray(Symbol(it->second.c_str()), false), nullptr) << it->second;
      }
      EXPECT_TRUE(std::any_of(body.begin(), body.end(), [](auto& k) { return k.second == "play"; }));
    }
    delete show;
  }
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    auto* venue = dynamic_cast<WorldDir*>(VenueLoad("world/foundry/foundry.vesk", platform));
    ASSERT_NE(venue, nullptr);
    EXPECT_EQ(venue->Type(), Symbol("venue"));
    // Every category a show asks for has shots from two angles at least, so that a cut within
    // it always finds one from another angle; the director opens on a shot before the band.
    CameraManager& cams = venue->GetCameraManager();
    for (const std::string& cat : asked) {
      std::set<int> angles;
      for (CamShot* shot : cams.CategoryShots(Symbol(cat.c_str()))) {
        EXPECT_NE(dynamic_cast<BandCamShot*>(shot), nullptr);
        // Each fits every arrangement the shows key while they ask for its category.
        const int bits = arrangements[cat];
        EXPECT_NE(bits, 0) << cat;
        for (int b = 1; b <= bits; b <<= 1) {
          if (bits & b) { EXPECT_TRUE(shot->Flags() & b) << shot->Name() << " in arrangement bit " << b; }
        }
        angles.insert(shot->Flags() & 0xF000);
        EXPECT_EQ(shot->Crowds().size(), 1u) << shot->Name() << " shows the crowd";
      }
      EXPECT_GE(angles.size(), 2u) << cat;
    }
    EXPECT_FALSE(cams.CategoryShots(Symbol("NO_BAND")).empty());
    EXPECT_NE(venue->Find<CamShot>("intro_wide_c.shot", false), nullptr) << "the intro shot";
    // Two presets for each kind of section, one in each of its two categories.
    for (const char* kind : kVenueKinds) {
      for (const char* half : {"_a", "_b"}) {
        std::string cat = std::string(kind) + half;
        const auto* presets = venue->GetLightPresetManager().Presets(Symbol(cat.c_str()));
        ASSERT_NE(presets, nullptr) << cat;
        EXPECT_EQ(presets->size(), 1u) << cat;
        EXPECT_FALSE((*presets)[0]->SpotlightEntries().empty()) << cat;
        presetsAsked.erase(cat);
      }
    }
    EXPECT_TRUE(presetsAsked.empty()) << "a show asks for a preset category the venue has not";
    EXPECT_GE(VenueCount<Spotlight>(venue), 10);
    EXPECT_NE(venue->GetSpotlightDrawer(), nullptr);
    EXPECT_EQ(VenueCount<VideoScreen>(venue), 2);
    auto* refl = venue->Find<WorldReflection>("stage.refl", false);
    ASSERT_NE(refl, nullptr);
    EXPECT_FALSE(refl->Draws().empty());
    // Each member's environment and the spotlight the director shows while the member leads.
    for (const char* member : {"dorvil", "dunmo", "fenwy", "oskel"}) {
      EXPECT_NE(venue->Find<RndEnviron>(MakeString("%s.env", member), false), nullptr) << member;
      EXPECT_NE(venue->FindObject(MakeString("fake_spot_%s", member), false), nullptr) << member;
    }
    // The crowd: two kinds of fan, at least sixty of them, every fan a template that cheers.
    ASSERT_EQ(venue->Crowds().size(), 1u);
    WorldCrowd* crowd = venue->Crowds().front();
    ASSERT_EQ(crowd->Chars().size(), 2);
    int placements = 0;
    for (const WorldCrowd::CharData& d : crowd->Chars()) {
      ASSERT_NE(d.mChar.Ptr(), nullptr);
      EXPECT_EQ(d.mChar->Type(), Symbol("crowd_fan"));
      EXPECT_NE(d.mChar->FindObject("calm.trig", false), nullptr);
      EXPECT_NE(d.mChar->FindObject("wild.trig", false), nullptr);
      ASSERT_NE(d.mMMesh, nullptr);
      EXPECT_GE(d.mMMesh->mInstances.size(), 20u) << "both kinds well mixed in";
      placements += int(d.mMMesh->mInstances.size());
    }
    EXPECT_GE(placements, 60);
    delete venue;
  }
}

// The foundry's stage arrangements, with a band of its own handed over as the director does: the
// guitarist steps forward for the solo with his marks and key light, the bassist joins him for
// the ending, the drummer sits at the kit throughout.
TEST_F(VenueScenes, TheFoundrysArrangementsMoveTheBandAndItsMarks) {
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    auto* venue = dynamic_cast<WorldDir*>(VenueLoad("world/foundry/foundry.vesk", platform));
    ASSERT_NE(venue, nullptr);
    auto* stage = venue->Find<TqWaypointConfiguration>("TqWaypointConfiguration", false);
    ASSERT_NE(stage, nullptr);
    ASSERT_GE(stage->Objects().size(), 4u) << "the members' entries wait for the band";
    RndDir* band = new RndDir;
    band->SetName("band", band);
    std::vector<TqCharacter*> members;
    for (const char* name : TqCharacter::sCharNames) {
      auto* c = dynamic_cast<TqCharacter*>(Cvn::Object::NewObject(Symbol("TqCharacter")));
      ASSERT_NE(c, nullptr);
      c->SetName(name, band);
      auto* w = dynamic_cast<Waypoint*>(Cvn::Object::NewObject(Symbol("Waypoint")));
      w->SetName("body.way", c);
      c->SetWaypoint(w);
      members.push_back(c);
    }
    stage->SetBand(band);
    auto view = [&](int bits) {
      stage->SetConfiguration(bits);
      stage->ViewConfiguration();
    };
    auto at = [&](int m) { return members[size_t(m)]->LocalXfm().v; };
    auto mark = [&](const char* name) { return venue->Find<RndTransformable>(name, false)->WorldXfm().v; };
    view(1);
    const Vector3 home[4] = {at(0), at(1), at(2), at(3)};
    EXPECT_EQ(home[0], Vector3(-102.4f, 39.4f, 0));
    EXPECT_FALSE(stage->MemberStand(3)) << "the drummer sits";
    for (int bits : {2, 4}) {
      SCOPED_TRACE(bits);
      view(bits);
      // Forward, toward the audience (-y) and the middle.
      EXPECT_LT(at(0).y, home[0].y - 20);
      EXPECT_GT(at(0).x, home[0].x + 20);
      EXPECT_EQ(at(1) == home[1], bits == 2) << "the bassist comes forward only for the ending";
      EXPECT_EQ(at(2), home[2]);
      EXPECT_EQ(at(3), home[3]);
      EXPECT_FALSE(stage->MemberStand(3));
      // The marks the shots and spotlights aim at stand over him (the band's inches in metres).
      const Vector3 head = mark("dorvil_head.mark");
      EXPECT_NEAR(head.x, at(0).x * 0.0254f, 0.05f);
      EXPECT_NEAR(head.y, at(0).y * 0.0254f, 0.05f);
      EXPECT_NEAR(mark("dorvil_floor.mark").x, head.x, 1e-4f);
    }
    view(1);
    EXPECT_EQ(at(0), home[0]);
    EXPECT_EQ(mark("dorvil_head.mark"), Vector3(-2.6f, 1, 1.62f));
    delete band;
    delete venue;
  }
}

// The demo's sections (intro, verse, chorus, the guitar's solo, the big ending from the coda at
// 40 s) each begin with a cut, under the light presets of its kind.
TEST_F(VenueScenes, TheDemosShowCutsAtEverySectionUnderItsPresets) {
  ObjectDir* show = VenueLoad("songs/demo/demo_show.vesk", true);
  ASSERT_NE(show, nullptr);
  auto* anim = show->Find<RndPropAnim>("song.anim", false);
  ASSERT_NE(anim, nullptr);
  std::map<float, std::string> shots = VenueSymbolKeys(anim, "shot");
  std::map<float, std::string> lights = VenueSymbolKeys(anim, "hist_lightpreset");
  const struct {
    float seconds;
    const char* kind;
  } kSections[] = {{0, "intro"}, {8, "verse"}, {24, "chorus"}, {32, "solo"}, {40, "ending"}};
  for (const auto& s : kSections) {
    SCOPED_TRACE(s.kind);
    const float frame = s.seconds * 30;
    ASSERT_TRUE(shots.count(frame)) << "no cut at " << s.seconds << " s";
    EXPECT_EQ(shots[frame].rfind(s.kind, 0), 0u) << shots[frame];
    ASSERT_TRUE(lights.count(frame));
    EXPECT_EQ(lights[frame], std::string(s.kind) + "_b") << "each section opens on its flash";
    // More cuts follow within the section.
    auto next = shots.upper_bound(frame);
    ASSERT_NE(next, shots.end());
    EXPECT_EQ(next->second.rfind(s.kind, 0), 0u);
  }
  // The singer sings the verse's first phrase (8 s) and is quiet before it.
  bool sung = false;
  for (PropKeys* k : anim->PropKeysList()) {
    if (k->Prop()->Sym(0) != Symbol("sing_fenwy")) continue;
    sung = true;
    ASSERT_NE(k->AsFloatKeys(), nullptr);
    int index = 0;
    EXPECT_FLOAT_EQ(k->AsFloatKeys()->FloatAt(6 * 30, index), 0);
    EXPECT_FLOAT_EQ(k->AsFloatKeys()->FloatAt(8.2f * 30, index), 1);
  }
  EXPECT_TRUE(sung);
  delete show;
}

// The demo's show names who each member's shot shows: the guitarist through his solo (32 s to
// 40 s), every member elsewhere, never the same member twice in a row outside the solo.
TEST_F(VenueScenes, TheDemosShowChoosesTheMemberOfEachShot) {
  ObjectDir* show = VenueLoad("songs/demo/demo_show.vesk", true);
  ASSERT_NE(show, nullptr);
  auto* anim = show->Find<RndPropAnim>("song.anim", false);
  ASSERT_NE(anim, nullptr);
  std::map<std::string, int> counts;
  std::string last;
  for (auto& [frame, cat] : VenueSymbolKeys(anim, "shot")) {
    SCOPED_TRACE(cat);
    if (cat.find("_wide") != std::string::npos) continue;
    std::string member;
    for (const char* m : TqCharacter::sCharNames) {
      if (cat.size() > std::strlen(m) && cat.compare(cat.size() - std::strlen(m), std::string::npos, m) == 0) member = m;
    }
    ASSERT_FALSE(member.empty()) << "a member's shot names its member";
    const bool solo = frame >= 32 * 30 && frame < 40 * 30;
    if (solo) { EXPECT_EQ(member, "dorvil") << "the solo is the guitarist's"; }
    if (!solo) { EXPECT_NE(member, last) << "at " << frame / 30 << " s"; }
    last = member;
    counts[member]++;
  }
  for (const char* m : TqCharacter::sCharNames) EXPECT_GE(counts[m], 3) << m;
  delete show;
}

// The data root's venue, entered as the current world, drawn through its shots.
class VenuePixels : public RndPixelTest {
 protected:
  // The renderer's test configuration, and the venue's classes.
  VenuePixels()
      : mConfig(("(rnd (gpu_queue 4096) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers))) (objects " +
                 SourceDataText("config/band.dta") + SourceDataText("config/venue.dta") + ")")
                    .c_str()) {}
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(10, 20, true);
    TheTaskMgr.SetUISeconds(0, true);
    // The renderer has registered the back-end's classes; the rest come with their start-ups.
    CharInit();
    WorldInit();
    BandInit();
    mWorld = dynamic_cast<WorldDir*>(VenueLoad("world/foundry/foundry.vesk", true));
  }
  void TearDown() override {
    delete mWorld;
    mWorld = nullptr;
    RndPixelTest::TearDown();
  }

  // The frame through the shot at its frame, under the preset, halved in each direction.
  GXHostImage Through(const char* shot, const char* preset, float frame) {
    auto* s = mWorld->Find<CamShot>(shot, false);
    auto* p = mWorld->Find<LightPreset>(preset, false);
    EXPECT_TRUE(s && p) << shot << " " << preset;
    if (!s || !p) return GXHostImage();
    mWorld->SyncObjects();
    mWorld->Enter();
    mWorld->GetCameraManager().ForceCameraShot(s);
    mWorld->GetLightPresetManager().ForcePreset(p, 0.0f);
    mWorld->Poll();
    // The frame of the shot's own move asked for.
    s->SetFrame(frame, 1);
    TheWiiRnd.BeginDrawing();
    mWorld->Cam()->Select();
    mWorld->DrawShowing();
    GXHostImage full = Efb();
    TheWiiRnd.EndDrawing();
    return HalfSize(full);
  }

  ScopedConfig mConfig;
  WorldDir* mWorld = nullptr;
};

// A verse, a chorus, the solo and the big ending through wide shots of their kinds, each under a
// preset of its kind: the verse dark and warm, the chorus bright, the solo on the guitarist, the
// ending's white flash.
TEST_F(VenuePixels, FourSectionsThroughTheirShotsAndPresets) {
  ASSERT_NE(mWorld, nullptr);
  struct Look {
    const char* shot;
    const char* preset;
    float frame;
  };
  const Look looks[] = {{"verse_wide_c.shot", "verse_a.lp", 0},
                        {"chorus_wide_l.shot", "chorus_b.lp", 90},
                        {"solo_wide_r.shot", "solo_a.lp", 120},
                        {"ending_wide_h.shot", "ending_a.lp", 30}};
  std::vector<GXHostImage> shots;
  for (const Look& l : looks) shots.push_back(Through(l.shot, l.preset, l.frame));
  EXPECT_TRUE(MatchesGolden("venue_foundry_shots", Tiled(shots, 2), 4, 0.01));
}
}  // namespace
namespace {
// The world's "excitement" (the game panel's crowd level, 0 danger to 4 peak) fills the venue's
// crowd and sets its fans bobbing on the beat, or jumping with their arms up at the top.
TEST_F(VenueScenes, TheCrowdFillsAndCheersWithTheBandsExcitement) {
  auto* venue = dynamic_cast<WorldDir*>(VenueLoad("world/foundry/foundry.vesk", true));
  ASSERT_NE(venue, nullptr);
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  // As the director's loader leaves it: the venue an object of the in-game screen's world.
  WorldDir* world = new WorldDir;
  world->SetName("world", world);
  world->SetType(Symbol("world"));
  venue->SetName("foundry", world);
  venue->Enter();
  WorldCrowd* crowd = venue->Crowds().front();
  auto* pelvis = crowd->Chars().front().mChar->Find<RndTransformable>("bone_pelvis.trans", false);
  ASSERT_NE(pelvis, nullptr);
  const struct {
    int level;
    float fullness;
    bool jumps;
  } kLevels[] = {{0, 0.45f, false}, {2, 0.8f, false}, {4, 1.0f, true}, {1, 0.6f, false}};
  float beat = 0;
  for (const auto& l : kLevels) {
    SCOPED_TRACE(l.level);
    DataArrayPtr msg(DataNode(static_cast<Cvn::Object*>(world)), DataNode(Symbol("excitement")), DataNode(l.level));
    world->Handle(msg.Ptr(), true);
    EXPECT_FLOAT_EQ(crowd->Fullness(), l.fullness);
    float low = 10, high = -10;
    for (int step = 0; step < 8; step++, beat += 0.125f) {
      TheTaskMgr.SetSecondsAndBeat(beat / 2, beat, false);
      TheTaskMgr.Poll();
      low = std::min(low, pelvis->LocalXfm().v.z);
      high = std::max(high, pelvis->LocalXfm().v.z);
    }
    EXPECT_GT(high - low, 0.02f) << "the fans move on the beat";
    EXPECT_EQ(high > 1.05f, l.jumps);
  }
  delete world;
}
}  // namespace
