// The venue lights: beam geometry, hues, a small lit world (three spotlights, one aimed at a bone
// of a character and one taking its colour from another, two environments with a light each, four
// presets in two categories) blended and forced by the preset manager, the drawer's batches, and
// the stored forms with their bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "character/Character.h"
#include "math/Rand.h"
#include "render/Bitmap.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

namespace {

// Tests spotlight beams, light hues, lighting presets and the drawer in four groups, from single
// objects up to a whole world. The world fixture shows one look after another on its scene, has a
// preset capture each, and remembers which look belongs to which preset, so a test can work out
// expected values whichever preset the manager picks. Its tests then set the beat clock, give the
// manager a command and poll, the manager before the spotlights. The drawer tests instead swap in
// recording subclasses that write to one global log, and the static queues they fill have to be
// emptied after each test.
const char* kLightsTypes =
    "(objects (Character (types)) (Spotlight (types)) (LightPreset (types)) (LightHue (types))"
    " (SpotlightDrawer (types)) (Light (types)) (Flare (types)) (MultiMesh (types)) (Environ (types)))";

// ---- Beam meshes ----------------------------------------------------------------------------

TEST(SpotlightBeam, FlatBeamsAndConesHaveTheirRowsRingsAndFaces) {
  struct Case {
    const char* name;
    float length, bottomBorder;
    bool cone;
    int verts, faces;
  };
  // Both flat counts follow from the rows: four vertices and six faces each. Length 100 has 4 + 3
  // = 7 rows, so 28 and 42; length 600 has 40 rows, so 160 and 240. The cone has 3 rings of 16, so
  // 48 vertices.
  const Case cases[] = {
      {"length 100: 4 body rows and 3 fading rows", 100, 0.5f, false, 28, 42},
      {"a short beam keeps 4 body rows and 1 fading row", 10, 0.5f, false, 20, 30},
      {"a long beam: 20 body rows, 20 fading rows", 600, 0.5f, false, 160, 240},
      {"a cone: three rings of 16", 100, 0.5f, true, 48, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spotlight::BeamDef beam(nullptr);
    beam.mLength = c.length;
    beam.mBottomBorder = c.bottomBorder;
    RndMesh mesh;
    if (c.cone) {
      Spotlight::BuildCone(beam, &mesh);
    } else {
      Spotlight::BuildBeam(beam, &mesh);
    }
    EXPECT_EQ(mesh.Verts().size(), c.verts);
    EXPECT_EQ(int(mesh.Faces().size()), c.faces);
    // The test never sets this flag. Both kinds of beam come from the same constructor, so the
    // expected difference can only come from the builders writing to the definition they are
    // given.
    EXPECT_EQ(beam.mIsCone, c.cone);
    for (const RndMesh::Face& f : mesh.Faces()) {
      // Every index must name a vertex that exists. A wrong row or ring count shows here even when
      // the two totals happen to match.
      for (int k = 0; k < 3; k++) EXPECT_LT(f.idx[k], mesh.Verts().size());
    }
  }
}

TEST(SpotlightBeam, TheFlatBeamFadesAtItsEdgesAndItsEnd) {
  Spotlight::BeamDef beam(nullptr);
  RndMesh mesh;
  Spotlight::BuildBeam(beam, &mesh);
  // Vertices lie four to a row, left to right: outer, inner, inner, outer. Row n therefore starts
  // at index 4n, which is how the indices below are chosen.
  const RndMesh::VertVector& v = mesh.Verts();
  // The top row: radius 4, edge 0.4, full brightness inside, none at the edges.
  EXPECT_FLOAT_EQ(v[0].pos.x, -4);
  EXPECT_FLOAT_EQ(v[1].pos.x, -3.6f);
  EXPECT_FLOAT_EQ(v[1].color.a, 1);
  EXPECT_FLOAT_EQ(v[0].color.a, 0);
  EXPECT_FLOAT_EQ(v[3].uv.x, 1);
  // The last row is the full length down −z, dark, one fading step short of the bottom radius
  // (the fade starts at radius 17).
  const RndMesh::Vert& end = v[v.size() - 1];
  EXPECT_FLOAT_EQ(end.pos.z, -100);
  // The radius grows evenly from 4 to 30, so half way down it is 17 and 13 remain for the fade.
  // Three fading rows take a third of that each, at 17, 21.33 and 25.67, so the last row stops at
  // 25.67 although its z is already the full length.
  EXPECT_NEAR(end.pos.x, 30 - 13.0f / 3, 1e-4);
  EXPECT_FLOAT_EQ(v[v.size() - 3].color.a, 0);
  // The first fading row (row 4) starts at 50 and is still bright; the next fades.
  EXPECT_FLOAT_EQ(v[16].pos.z, -50);
  EXPECT_FLOAT_EQ(v[17].color.a, 1);
  // Index 21 is row 5, vertex 1: the inner left vertex of the second fading row, one third of the
  // way down from full alpha.
  EXPECT_NEAR(v[21].color.a, 1 - 1.0f / 3, 1e-6);

  // No side border: inner vertices on the outer ones. A border wider than the radius: on the axis.
  beam.mTopSideBorder = beam.mBottomSideBorder = 0;
  // The same mesh is built into again, so a build has to replace the vertices of the one before;
  // indices 1 and 2 are read as the new top row.
  Spotlight::BuildBeam(beam, &mesh);
  EXPECT_FLOAT_EQ(mesh.Verts()[1].pos.x, -4);
  EXPECT_FLOAT_EQ(mesh.Verts()[2].pos.x, 4);
  // The border acts as a share of the radius, held at the axis. Taken as a plain length, 3 off a
  // radius of 4 would leave the inner vertices at -1 and 1, not at the 0 expected here.
  beam.mTopSideBorder = beam.mBottomSideBorder = 3;
  Spotlight::BuildBeam(beam, &mesh);
  EXPECT_FLOAT_EQ(mesh.Verts()[1].pos.x, 0);
  EXPECT_FLOAT_EQ(mesh.Verts()[2].pos.x, 0);

  // A cone whose bottom border covers it fades from the top ring.
  beam.mBottomBorder = 1.5f;
  // Rings hold 16 vertices, so 16 opens the middle ring and 47 closes the last. The middle ring
  // falls back onto the top one, at y 0 with radius 4. A cone runs along +y where the flat beam
  // runs down -z, and its fade is read from red, not alpha.
  Spotlight::BuildCone(beam, &mesh);
  EXPECT_FLOAT_EQ(mesh.Verts()[16].pos.y, 0);
  EXPECT_FLOAT_EQ(mesh.Verts()[16].pos.x, 4);
  EXPECT_FLOAT_EQ(mesh.Verts()[47].pos.y, 100);
  EXPECT_FLOAT_EQ(mesh.Verts()[47].color.r, 0);
}

// ---- Hues -----------------------------------------------------------------------------------

class LightHueTest : public WorldTest {
 protected:
  LightHueTest() : WorldTest(kLightsTypes) {}
  // The default image written as a file and read back as a hue's table.
  LightHue* DefaultHue() {
    // The image goes through a real file because a hue takes its table from a path. The folder has
    // to exist before the bitmap is saved into it.
    RndBitmap bmp;
    LightHue::MakeDefault(bmp);
    std::filesystem::create_directories(mDisc.File("hues"));
    bmp.SaveBmp("hues/default.bmp");
    LightHue* hue = new LightHue;
    mOwned.push_back(hue);
    // Setting the path is what reads the image and fills the keys; the caller gets a hue with its
    // table ready and must not delete it, as mOwned holds it.
    hue->SetPath(FilePath("hues/default.bmp"));
    return hue;
  }
  TempDisc mDisc;
};

TEST_F(LightHueTest, TheDefaultImageLeavesColoursWithinTwoStepsAndNoTableLeavesThemExactly) {
  LightHue* hue = DefaultHue();
  ASSERT_EQ(hue->HueKeys().size(), 256u);
  const Cvn::Color colours[] = {{1, 0, 0, 1},       {0.2f, 0.6f, 0.9f, 0.5f}, {0.9f, 0.8f, 0.1f, 1},
                                {0.5f, 0.5f, 0.5f, 1}, {0.3f, 0.05f, 0.4f, 1},  {0, 0, 0, 1}};
  for (const Cvn::Color& c : colours) {
    Cvn::Color out;
    hue->TranslateColor(c, out);
    // Two steps of byte rounding, and the drift of the table's frames (x / 256) from its hues
    // (x / 255): a hue h comes out h / 255 of a turn on, which grows with h and the chroma.
    float h, sat, l;
    MakeHSL(c, h, sat, l);
    const float chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    // A channel crosses the whole chroma in a sixth of a turn, so a hue error moves it by 6 times
    // that error times the chroma. For (0.2, 0.6, 0.9), h is about 0.571 and the chroma 0.7, so
    // the drift allowance is 0.0094 on top of the 0.0078 for rounding.
    const float tol = 2.0f / 255 + 6 * h / 255 * chroma;
    EXPECT_NEAR(out.r, c.r, tol) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(out.g, c.g, tol);
    EXPECT_NEAR(out.b, c.b, tol);
    EXPECT_FLOAT_EQ(out.a, c.a);
    // For low hues the drift is small enough to be left out, so these are held to the rounding
    // alone. The yellow (0.9, 0.8, 0.1), with h about 0.146, falls under this stricter check.
    if (h < 0.2f) {
      EXPECT_NEAR(out.r, c.r, 2.0f / 255);
      EXPECT_NEAR(out.g, c.g, 2.0f / 255);
    }
  }
  // Over-bright: scaled into range, recoloured and scaled back.
  Cvn::Color bright(2, 1, 0.5f, 1), out;
  hue->TranslateColor(bright, out);
  // The largest channel is 2, so the colour is halved to (1, 0.5, 0.25) for the table and doubled
  // afterwards. That doubles the two rounding steps as well, hence 4 / 255.
  EXPECT_NEAR(out.r, 2, 4.0f / 255);
  EXPECT_NEAR(out.g, 1, 4.0f / 255);
  EXPECT_FLOAT_EQ(out.a, 1);

  // With no keys the input has to come back bit for bit, even the 1.7 and the -0.2 that lie
  // outside the normal range. That rules out any trip through another colour space, so the
  // comparison is exact.
  LightHue bare;
  Cvn::Color in(0.3f, 1.7f, -0.2f, 0.25f);
  bare.TranslateColor(in, out);
  EXPECT_EQ(out, in);
}

TEST_F(LightHueTest, OneColumnRecoloursEveryHueAndGreyStaysGrey) {
  LightHue hue;
  // One key at frame 0: every hue turns blue, saturation and lightness kept.
  hue.HueKeys().push_back({Vector3(2.0f / 3, 1, 0.5f), 0});
  Cvn::Color out;
  // Hues count in turns, so 2/3 is blue. Red is fully saturated at lightness 0.5, and the same
  // saturation and lightness at the new hue give pure blue.
  hue.TranslateColor(Cvn::Color(1, 0, 0, 1), out);
  EXPECT_NEAR(out.r, 0, 1e-5);
  EXPECT_NEAR(out.b, 1, 1e-5);
  // A grey has no saturation, so replacing its hue cannot change it.
  hue.TranslateColor(Cvn::Color(0.4f, 0.4f, 0.4f, 1), out);
  EXPECT_NEAR(out.r, 0.4f, 1e-5);
  EXPECT_NEAR(out.b, 0.4f, 1e-5);
}

TEST_F(LightHueTest, KeysWhoseFramesDoNotOrderStillGiveOneOfTheirColours) {
  // A damaged table: a frame that is not a number, alone or among others.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Every comparison with a NaN is false, so a search by frame finds no proper neighbours. One key
  // and two take different routes through such a search. Both keys hold the same blue, so the test
  // does not care which is chosen, but a blend by a NaN fraction would fail, since EXPECT_NEAR
  // rejects NaN.
  for (int keys : {1, 2}) {
    LightHue hue;
    hue.HueKeys().push_back({Vector3(2.0f / 3, 1, 0.5f), nan});
    if (keys == 2) hue.HueKeys().push_back({Vector3(2.0f / 3, 1, 0.5f), nan});
    Cvn::Color out;
    hue.TranslateColor(Cvn::Color(1, 0, 0, 1), out);
    EXPECT_NEAR(out.r, 0, 1e-5) << keys << " keys";
    EXPECT_NEAR(out.b, 1, 1e-5) << keys << " keys";
  }
}

TEST_F(LightHueTest, AnUnreadableImageLeavesNoTableAndSaveDefaultStaysInTheOutputFolder) {
  NoticeCatcher notices;
  LightHue* hue = new LightHue;
  mOwned.push_back(hue);
  hue->SetPath(FilePath("hues/none.bmp"));
  EXPECT_TRUE(hue->HueKeys().empty());
  EXPECT_GE(notices.Count(), 1);

  TempDir out;
  // The output root is shared by the whole process, so the old one is copied here and put back
  // further down.
  const std::string oldOut = DVDHostOutputRoot();
  DVDHostSetOutputRoot(out.Path().c_str());
  // The test makes no "shots" folder in the output directory, so the save has to create it.
  Send(hue, {S("save_default"), DataNode("shots/hue.bmp")});
  EXPECT_TRUE(std::filesystem::exists(out.Path() + "/shots/hue.bmp"));
  const int before = notices.Count();
  Send(hue, {S("save_default"), DataNode("../../escaped.bmp")});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out.Path()).parent_path() / "escaped.bmp"));
  EXPECT_GT(notices.Count(), before) << "a name that leaves the output folder is refused aloud";
  // The checks since the root was changed are all EXPECTs, which carry on after a failure, so this
  // line is reached either way. A fatal ASSERT placed before it could leave later tests writing to
  // a deleted folder.
  DVDHostSetOutputRoot(oldOut.c_str());

  // Read back, the saved default is the identity table.
  std::ifstream in(out.Path() + "/shots/hue.bmp", std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BufStream bs(bytes.data(), int(bytes.size()), true);
  RndBitmap bmp;
  ASSERT_TRUE(bmp.LoadBmp(&bs));
  EXPECT_EQ(bmp.Width(), 256);
  uint8_t r, g, b, a;
  // Columns run through the hues, so column 0 is hue 0, pure red: 255 with no green.
  bmp.PixelColor(0, 7, r, g, b, a);
  EXPECT_EQ(int(r), 255);
  EXPECT_EQ(int(g), 0);
}

// ---- A lit world ----------------------------------------------------------------------------

// What a preset gives the scene, set by hand and captured with "set_preset".
struct LightsLook {
  float spotIntensity;
  // Red is in the lowest byte and blue in the highest, so 0x0000ff is red and 0xff0000 is blue.
  int spotColor;  // packed
  // Goes to spot_b, whose colour spot_c borrows, so one number is expected from two spotlights.
  float ownerIntensity;
  float fogStart, fogEnd;
  Vector3 lightPos;
  float drawerTotal;
};

// Builds the scene, captures four looks into presets and then blanks the scene, so a value a test
// reads back must have come from a preset. The looks differ in every field, which lets any field
// tell which preset is showing.
class LightsWorldTest : public WorldTest {
 protected:
  LightsWorldTest() : WorldTest(kLightsTypes) {
    REGISTER_OBJ_FACTORY(Character);
    // The manager picks at random within a category. Fixed seeds make a run repeat the same picks,
    // but the tests still ask which preset was picked and don't count on a certain one.
    SeedRand(5);
    LookRand().Seed(5);
    mWorld = MakeWorld("venue");
    mChar = new Character;
    mChar->SetName("singer", mWorld);
    mChar->SetLocalXfm(WorldAt(0, 20, 0));
    mBone = Make<RndTransformable>("bone_head.mesh", mChar);
    mBone->SetTransParent(mChar, false);
    mBone->SetLocalXfm(WorldAt(0, 0, 6));
    for (const char* name : {"spot_a", "spot_b", "spot_c"}) {
      Spotlight* s = Make<Spotlight>(name, mWorld);
      // The size is read before the push, so the three spotlights stand at x = -10, 0 and 10.
      s->SetLocalXfm(WorldAt(mSpots.size() * 10.0f - 10, 0, 20));
      mSpots.push_back(s);
    }
    mSpots[2]->SetColorOwner(mSpots[1]);
    mSpots[2]->SetAnimateFromPreset(false, true);
    for (int k = 0; k < 2; k++) {
      RndEnviron* e = Make<RndEnviron>(k ? "env2" : "env1", mWorld);
      // These properties are switched on before any preset is made. The capture test counts on
      // finding both environments and both lights in a1.lp.
      e->SetProperty(Symbol("animate_from_preset"), DataNode(1));
      e->SetFogEnable(true);
      RndLight* l = Make<RndLight>(k ? "light2" : "light1", mWorld);
      l->SetProperty(Symbol("animate_color_from_preset"), DataNode(1));
      l->SetProperty(Symbol("animate_position_from_preset"), DataNode(1));
      l->SetLightType(RndLight::kPoint);
      e->AddLight(l);
      mEnvs.push_back(e);
      mLights.push_back(l);
    }
    mDrawer = Make<SpotlightDrawer>("drawer", mWorld);
    // Two looks in each category.
    const LightsLook looks[] = {
        {0.2f, 0x0000ff, 0.5f, 10, 100, Vector3(1, 0, 5), 1},
        {0.4f, 0x00ff00, 0.7f, 20, 200, Vector3(2, 0, 5), 2},
        {0.8f, 0xff0000, 0.9f, 30, 300, Vector3(3, 0, 5), 3},
        {1.0f, 0xffffff, 1.1f, 40, 400, Vector3(4, 0, 5), 4},
    };
    const char* names[] = {"a1.lp", "a2.lp", "b1.lp", "b2.lp"};
    for (int k = 0; k < 4; k++) {
      // The look has to be on the scene before "set_preset" is sent, because the preset records
      // what the objects show at that moment.
      Show(looks[k]);
      LightPreset* p = Make<LightPreset>(names[k], mWorld);
      p->SetCategory(Symbol(k < 2 ? "A" : "B"));
      Send(p, {S("set_preset")});
      mLooks[p] = looks[k];
    }
    // The scene starts dark and flat.
    Show({0, 0, 0, 0, 0, Vector3(0, 0, 0), 0});
    // Comes last, when all four presets are in the world and have their categories, which is what
    // the manager chooses by.
    mWorld->SyncObjects();
  }
  // The clock is set before the preset is forced because the blend is timed from the beat at that
  // moment. Forced at beat 8 for 4 beats and polled at 9, it stands at (9 - 8) / 4 = 0.25. Seconds
  // are half the beats, a tempo of 120.
  void ForceAt(float beat, LightPreset* p, float duration) {
    TheTaskMgr.SetSecondsAndBeat(beat / 2, beat, false);
    Mgr().ForcePreset(p, duration);
  }

  // The scene set to a look; spot_a aims at the singer's head, the others straight ahead.
  void Show(const LightsLook& l) {
    Cvn::Color c;
    SpotlightUnpackColor(uint32_t(l.spotColor), c);
    mSpots[0]->SetColorIntensity(c, l.spotIntensity);
    // The owner keeps white in each look and changes only its intensity, so spot_c can be checked
    // by one number.
    mSpots[1]->SetColorIntensity(Cvn::Color(1, 1, 1, 1), l.ownerIntensity);
    mSpots[0]->SetTarget(mChar);
    mSpots[0]->SetTargetSubpart(Symbol("bone_head.mesh"));
    for (RndEnviron* e : mEnvs) e->SetFogRange(l.fogStart, l.fogEnd);
    for (RndLight* li : mLights) {
      Transform t;
      t.Reset();
      t.v = l.lightPos;
      li->SetLocalXfm(t);
    }
    mDrawer->SetTotal(l.drawerTotal);
  }

  LightPresetManager& Mgr() { return mWorld->GetLightPresetManager(); }
  // The order matters: the manager first writes the blended look into the scene, then each
  // spotlight's own poll acts on it, for example by turning to its target.
  void PollAt(float beat) {
    TheTaskMgr.SetSecondsAndBeat(beat / 2, beat, false);
    Mgr().Poll();
    for (Spotlight* s : mSpots) s->Poll();
  }

  WorldDir* mWorld;
  Character* mChar;
  RndTransformable* mBone;
  std::vector<Spotlight*> mSpots;
  std::vector<RndEnviron*> mEnvs;
  std::vector<RndLight*> mLights;
  SpotlightDrawer* mDrawer;
  // The look each preset captured, by preset. Tests look up their expected values here because the
  // preset picked is random.
  std::map<LightPreset*, LightsLook> mLooks;
};

TEST_F(LightsWorldTest, PresetsCaptureTheirLookAndAddSpotlightsMadeLaterDark) {
  LightPreset* a1 = mWorld->Find<LightPreset>("a1.lp", false);
  ASSERT_EQ(a1->Spotlights().size(), 3);
  ASSERT_EQ(a1->Environments().size(), 2);
  ASSERT_EQ(a1->Lights().size(), 2);
  ASSERT_EQ(a1->SpotlightDrawers().size(), 1);
  // The entries are found through the spotlight itself, so the test does not depend on the order
  // in which a preset lists them.
  const int ia = a1->Spotlights().Find(mSpots[0]), ic = a1->Spotlights().Find(mSpots[2]);
  ASSERT_GE(ia, 0);
  ASSERT_GE(ic, 0);
  const LightPreset::SpotlightEntry& e = a1->SpotlightEntries()[ia];
  EXPECT_FLOAT_EQ(e.mIntensity, 0.2f);
  EXPECT_EQ(e.mColor, 0x0000ffu);
  EXPECT_EQ(e.mTarget.Ptr(), mChar);
  EXPECT_EQ(e.mRotation, Cvn::Quat(0, 0, 0, 0)) << "aims at its target";
  EXPECT_FLOAT_EQ(a1->SpotlightEntries()[ic].mIntensity, 0.5f) << "spot_c records its colour owner's";
  // The path goes list, index, field. An entry's spotlight and type read as names, though the
  // preset's own spotlight list holds pointers.
  EXPECT_EQ(a1->Property(DataArrayPtr(S("spotlight_entries"), DataNode(ic), S("spotlight")).Ptr(), true)->Str(),
            std::string("spot_c"));
  EXPECT_EQ(a1->Property(DataArrayPtr(S("light_entries"), DataNode(0), S("type")).Ptr(), true)->Str(), std::string("Point"));

  Spotlight* late = Make<Spotlight>("late", mWorld);
  // A bright value on purpose: if loading captured the scene instead of adding a dark entry, 0.9
  // would show up in the copy.
  late->SetIntensity(0.9f);
  LightPreset copy;
  MemStream s;
  a1->Save(s);
  // The copy gets its place in the world before it loads, since it looks up the stored names, and
  // the spotlights it is lacking, in its directory.
  copy.SetName("copy.lp", mWorld);
  s.Seek(0, BinStream::kSeekBegin);
  copy.Load(s);
  ASSERT_EQ(copy.Spotlights().size(), 4);
  EXPECT_EQ(copy.Spotlights()[3], late);
  EXPECT_EQ(copy.SpotlightEntries()[3].mIntensity, 0) << "a spotlight the preset did not store is added dark";
  // The copy lives on the stack, so it leaves the world's directory before it goes out of scope.
  copy.RemoveFromDir();
}

TEST_F(LightsWorldTest, InterpCrossFadesTwoCategoriesOnTheBeatClock) {
  // Each row: the blend, and the expected share of the A look and the B look in every value.
  struct Row {
    float beat, f, wa, wb;
  };
  // Each row starts from what the scene already shows. The shares fit two steps: move to A by 1 -
  // f, then to B by f. Row 3 starts at all B: A by 0.5 gives half and half, then B by 0.5 leaves A
  // 0.25. Row 4 starts there: A by 0.75 gives 0.25 x 0.25 + 0.75 = 0.8125, then times 0.75 is
  // 0.609375. Changing a row or the number of polls therefore changes the rows after it.
  const Row rows[] = {
      {1, 0, 1, 0},
      {2, 1, 0, 1},
      {3, 0.5f, 0.25f, 0.75f},
      {4, 0.25f, 0.609375f, 0.390625f},
  };
  LightPreset* a = nullptr;
  LightPreset* b = nullptr;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.beat);
    TheTaskMgr.SetSecondsAndBeat(r.beat / 2, r.beat, false);
    Mgr().Interp(Symbol("A"), Symbol("B"), r.f);
    // The first pick is kept and later rows must find the same one, so calling Interp again with
    // the same categories may not pick afresh.
    if (!a) a = Mgr().LastPreset();
    EXPECT_EQ(Mgr().LastPreset(), a) << "the presets picked stay";
    EXPECT_EQ(a->Category(), Symbol("A"));
    PollAt(r.beat);
    if (r.f != 0) {
      if (!b) b = Mgr().NextPreset();
      EXPECT_EQ(Mgr().NextPreset(), b);
      EXPECT_EQ(b->Category(), Symbol("B"));
    }
    const LightsLook& la = mLooks[a];
    const LightsLook lb = b ? mLooks[b] : la;
    auto mix = [&](float va, float vb) { return r.wa * va + r.wb * vb; };
    EXPECT_NEAR(mSpots[0]->Intensity(), mix(la.spotIntensity, lb.spotIntensity), 1e-5);
    Cvn::Color ca, cb;
    SpotlightUnpackColor(la.spotColor, ca);
    SpotlightUnpackColor(lb.spotColor, cb);
    EXPECT_NEAR(mSpots[0]->Color().r, mix(ca.r, cb.r), 1e-5);
    EXPECT_NEAR(mSpots[0]->Color().b, mix(ca.b, cb.b), 1e-5);
    EXPECT_FLOAT_EQ(mSpots[2]->Intensity(), mSpots[1]->Intensity()) << "spot_c shows its colour owner's";
    EXPECT_NEAR(mEnvs[1]->FogStart(), mix(la.fogStart, lb.fogStart), 1e-3);
    EXPECT_NEAR(mEnvs[0]->FogEnd(), mix(la.fogEnd, lb.fogEnd), 1e-3);
    ExpectNear(mLights[0]->WorldXfm().v, la.lightPos * r.wa + lb.lightPos * r.wb, 1e-4f);
    EXPECT_NEAR(mDrawer->Total(), mix(la.drawerTotal, lb.drawerTotal), 1e-5);
  }
  // spot_a now looks at the singer's head.
  Vector3 toHead = mBone->WorldXfm().v - mSpots[0]->WorldXfm().v;
  Normalize(toHead, toHead);
  // The y row of the matrix is the direction a spotlight faces. It is compared with the unit
  // vector to the bone, not to the character's own origin.
  ExpectNear(mSpots[0]->WorldXfm().m.y, toHead, 1e-4f);

  // Moving on from (A, B) to (B, A) keeps B's preset, now as the last one.
  Mgr().Interp(Symbol("B"), Symbol("A"), 0.5f);
  EXPECT_EQ(Mgr().LastPreset(), b);
  EXPECT_EQ(Mgr().NextPreset()->Category(), Symbol("A"));
  // A fraction of 0 shows the last category alone.
  Mgr().Interp(Symbol("B"), Symbol("A"), 0);
  // The next slot held an A preset a moment ago. At fraction 0 it takes the last preset as well,
  // so both slots agree.
  EXPECT_EQ(Mgr().NextPreset(), b);
  PollAt(6);
  // At full share the preset overwrites whatever earlier blends left in the scene, so b's value is
  // expected with no remainder.
  EXPECT_NEAR(mSpots[0]->Intensity(), mLooks[b].spotIntensity, 1e-5);
}

TEST_F(LightsWorldTest, ForcingFollowsTheManagersStateTable) {
  LightPreset* a1 = mWorld->Find<LightPreset>("a1.lp", false);
  LightPreset* b1 = mWorld->Find<LightPreset>("b1.lp", false);
  Mgr().Interp(Symbol("A"), Symbol("A"), 0.7f);
  EXPECT_EQ(Mgr().FixedBlend(), 0) << "one category shows fully";
  EXPECT_EQ(Mgr().LastPreset(), Mgr().NextPreset());
  // Gives the table below a known start, with a1 forced in both slots. The duration must be
  // written as a float: a plain 0 could equally be a null second preset, and the call would be
  // ambiguous.
  Mgr().ForcePreset(a1, 0.0f);

  struct Step {
    const char* what;
    std::function<void()> act;
    // A negative beat means no poll, for a step that checks only what the call itself changed.
    float pollBeat;
    LightPreset* last;
    LightPreset* next;
    bool forced;
    float fixedBlend, duration;
    float spotIntensity;  // after the poll; < 0 skips
  };
  // The steps run in order and each starts from the state the one before it left. In the second,
  // a1 already shows at 0.2 and b1 is a quarter in: 0.2 x 0.75 + 0.8 x 0.25 = 0.35. A timed blend
  // leaves the fixed blend at 0 and keeps its duration; a fixed pair sets the blend and clears the
  // duration.
  const Step steps[] = {
      {"a preset over 4 beats, polled at its start, shows at once and ends the timed blend",
       [&] { ForceAt(8, a1, 4); }, 8, a1, a1, true, 0, 0, 0.2f},
      {"a preset over 4 beats, polled a beat in, blends a quarter", [&] { ForceAt(8, b1, 4); }, 9, a1, b1, true, 0, 4,
       0.2f * 0.75f + 0.8f * 0.25f},
      {"while forced the show's Interp changes nothing", [&] { Mgr().Interp(Symbol("B"), Symbol("A"), 0.9f); }, -1,
       a1, b1, true, 0, 4, -1},
      {"a fixed half-way pair", [&] { Mgr().ForcePreset(a1, b1); }, 10, a1, b1, true, 0.5f, 0, -1},
      {"a pair of one preset is that preset alone", [&] { Mgr().ForcePreset(b1, b1); }, 11, b1, b1, true, 0, 0, 0.8f},
      {"a preset at once while another showed: both slots", [&] { Mgr().ForcePreset(a1, 0.0f); }, 12, a1, a1, true, 0,
       0, 0.2f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    if (s.pollBeat >= 0) PollAt(s.pollBeat);
    if (s.last) { EXPECT_EQ(Mgr().LastPreset(), s.last); }
    EXPECT_EQ(Mgr().NextPreset(), s.next);
    EXPECT_EQ(Mgr().Forced(), s.forced);
    EXPECT_FLOAT_EQ(Mgr().FixedBlend(), s.fixedBlend);
    EXPECT_FLOAT_EQ(Mgr().BlendDuration(), s.duration);
    if (s.spotIntensity >= 0) { EXPECT_NEAR(mSpots[0]->Intensity(), s.spotIntensity, 1e-5); }
  }
  // Released: a random preset of the current category in both slots.
  Mgr().ForcePreset(nullptr, nullptr);
  EXPECT_FALSE(Mgr().Forced());
  EXPECT_EQ(Mgr().LastPreset(), Mgr().NextPreset());
  // The category is still A from the Interp before the forcing. The call with B and A made while
  // forced left no trace, or B would appear here.
  EXPECT_EQ(Mgr().LastPreset()->Category(), Symbol("A"));
  // Lighting events off: Interp changes the blend but picks nothing.
  EXPECT_EQ(Send(mWorld, {S("ignore_lighting_events"), DataNode(1)}).Int(), 1);
  LightPreset* showing = Mgr().LastPreset();
  Mgr().Interp(Symbol("B"), Symbol("B"), 0);
  EXPECT_EQ(Mgr().LastPreset(), showing);
  EXPECT_EQ(Send(mWorld, {S("toggle_lighting_events")}).Int(), 0);
  Mgr().Interp(Symbol("B"), Symbol("B"), 0);
  EXPECT_EQ(Mgr().LastPreset()->Category(), Symbol("B"));
}

TEST_F(LightsWorldTest, PresetsOfAnotherPlatformAndDeletedOnesAreNeverPicked) {
  for (const char* n : {"a1.lp", "a2.lp"}) mWorld->Find<LightPreset>(n, false)->SetPlatformOnly(3);
  // The platform was changed after the fixture's own sync, so the world is synced again before the
  // manager has to choose.
  mWorld->SyncObjects();
  Mgr().Enter();
  Mgr().Interp(Symbol("A"), Symbol("A"), 0);
  EXPECT_EQ(Mgr().LastPreset(), nullptr);
  Mgr().Interp(Symbol("B"), Symbol("B"), 0);
  ASSERT_NE(Mgr().LastPreset(), nullptr);
  // One category at fraction 0 puts the same preset in both slots, so this one deletion has to
  // clear both. The poll that follows runs with neither slot filled.
  delete Mgr().LastPreset();
  EXPECT_EQ(Mgr().LastPreset(), nullptr) << "a deleted preset leaves its slots";
  EXPECT_EQ(Mgr().NextPreset(), nullptr);
  PollAt(3);
  Mgr().Interp(Symbol("B"), Symbol("B"), 0);
  // Whether a preset is picked here is left open. If one is, it must belong to B, which still has
  // another preset.
  if (Mgr().LastPreset()) { EXPECT_EQ(Mgr().LastPreset()->Category(), Symbol("B")); }
}

// ---- The stored forms -----------------------------------------------------------------------

TEST_F(LightsWorldTest, APresetSavesItsFormSoThatTheObjectsAfterItLoadWhole) {
  TempDisc disc;
  std::filesystem::create_directories(disc.File("venues/gen"));
  // Changed only now, after the presets were captured, so the length and the cone shape can reach
  // the loaded world only through the spotlight's own stored form.
  mSpots[1]->SetProperty(Symbol("length"), DataNode(60.0f));
  mSpots[1]->SetProperty(Symbol("is_cone"), DataNode(1));
  ASSERT_TRUE(DirLoader::SaveObjects("venues/lit.vesk", mWorld));
  ObjectDir* back = DirLoader::LoadObjects(FilePath("venues/lit.vesk"), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  WorldDir* w = dynamic_cast<WorldDir*>(back);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Find<Character>("singer", false), nullptr);
  LightPreset* b2 = w->Find<LightPreset>("b2.lp", false);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->Category(), Symbol("B"));
  ASSERT_EQ(b2->SpotlightEntries().size(), 3u);
  const int ia = b2->Spotlights().Find(w->Find<Spotlight>("spot_a", false));
  ASSERT_GE(ia, 0);
  EXPECT_FLOAT_EQ(b2->SpotlightEntries()[ia].mIntensity, 1.0f);
  // The target has to be the singer of the loaded world. The fixture's world has one of the same
  // name, so the pointers are compared, not the names.
  EXPECT_EQ(b2->SpotlightEntries()[ia].mTarget.Ptr(), w->Find<Character>("singer", false));
  EXPECT_FLOAT_EQ(b2->EnvironmentEntries()[1].mFogEnd, 400);
  ExpectNear(b2->LightEntries()[0].mPosition, Vector3(4, 0, 5));
  Spotlight* spotB = w->Find<Spotlight>("spot_b", false);
  ASSERT_NE(spotB, nullptr);
  EXPECT_FLOAT_EQ(spotB->Beam().mLength, 60);
  ASSERT_NE(spotB->BeamMesh(), nullptr);
  // 48 is three rings of 16: the loaded spotlight has a cone for its mesh, as its stored
  // properties ask.
  EXPECT_EQ(spotB->BeamMesh()->Verts().size(), 48);
  EXPECT_EQ(w->Find<Spotlight>("spot_c", false)->ColorOwner(), spotB);
  EXPECT_EQ(w->GetLightPresetManager().Presets(Symbol("A"))->size(), 2u);
  delete back;
  mWorld->SyncObjects();
}

TEST_F(LightsWorldTest, UnknownRevisionsAreRefusedAloud) {
  struct Case {
    const char* what;
    Cvn::Object* obj;
    int32_t rev;
  };
  Spotlight spot;
  LightPreset preset;
  SpotlightDrawer drawer;
  const Case cases[] = {
      {"a preset from the future", &preset, 15},
      {"a spotlight from the future", &spot, 33},
      {"a spotlight older than any this reads", &spot, 8},
      {"a drawer from the future", &drawer, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeCatcher notices;
    MemStream s;
    // The revision is followed by a few zero words only. One notice exactly is expected, so a
    // refused load must stop at the revision and not go on to complain about the data after it.
    s << c.rev << int32_t(0) << int32_t(0);
    s.Seek(0, BinStream::kSeekBegin);
    c.obj->Load(s);
    EXPECT_EQ(notices.Count(), 1);
  }
}

// A revision-13 preset: a legacy header, three keyframes (only the first is kept), the names.
TEST_F(LightsWorldTest, AnOldPresetKeepsItsFirstKeyframe) {
  MemStream s;
  s << int32_t(13);
  // The part all objects share is written by a plain object's own Save, so this block follows that
  // form without being spelled out by hand.
  Cvn::Object part;
  part.Save(s);
  s << int32_t(2) << int32_t(0);  // the animation header: h = 2, one word
  s << int32_t(3);                // keyframes
  for (int k = 0; k < 3; k++) {
    s << 0.0f << 0.0f;
    // The intensity is 0.5, 1 and 1.5 in the three keyframes, so a reader that kept the wrong one
    // would be caught by the check for 0.5 below.
    s << int32_t(1) << 0.5f * (k + 1) << 0.0f << 0.0f << 0.0f << 1.0f << 1.0f << 0.0f << 0.0f << 1.0f << "nobody"
      << Symbol() << true;
    // No environments and no lights in a keyframe. These counts match the empty name lists written
    // after the keyframes.
    s << int32_t(0) << int32_t(0);
    s << (k == 0 ? "first" : "later");
    s << int32_t(1) << 0.3f << 0.6f << 2.0f;
    for (int w = 0; w < 9; w++) s << int32_t(0);
  }
  // The names come after all the keyframes, and an entry belongs to the name at the same position.
  // The reader therefore has to read through the two keyframes it drops, or it would take their
  // bytes for names.
  s << int32_t(1) << "spot_a" << int32_t(0) << int32_t(0);
  s << uint8_t(0) << Symbol("A") << int32_t(0) << "";  // byte, category, symbol list, trigger
  // Of these, the last byte comes back as the lock and the 5 as the platform.
  s << 0.0f << 0.0f << 0.0f << uint8_t(0) << uint8_t(1) << int32_t(5);
  s << int32_t(1) << "drawer";
  LightPreset old;
  old.SetName("old.lp", mWorld);
  s.Seek(0, BinStream::kSeekBegin);
  old.Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_STREQ(old.Description().c_str(), "first");
  EXPECT_EQ(old.Category(), Symbol("A"));
  EXPECT_TRUE(old.Locked());
  EXPECT_EQ(old.PlatformOnly(), 5);
  ASSERT_GE(old.Spotlights().size(), 1);
  EXPECT_EQ(old.Spotlights()[0], mSpots[0]);
  EXPECT_FLOAT_EQ(old.SpotlightEntries()[0].mIntensity, 0.5f);
  EXPECT_FALSE(old.SpotlightEntries()[0].mFlags & LightPreset::SpotlightEntry::kTargetResolved)
      << "a target that names nothing leaves the entry unaimed";
  EXPECT_EQ(old.Spotlights().size(), 3) << "the directory's other spotlights are added dark";
  ASSERT_EQ(old.SpotlightDrawerEntries().size(), 1u);
  EXPECT_FLOAT_EQ(old.SpotlightDrawerEntries()[0].mTotal, 2.0f);
  old.RemoveFromDir();
}

TEST_F(LightsWorldTest, ColoursAboveOneAreHeldToFullWhenPacked) {
  struct Case {
    Cvn::Color color;
    float intensity;
    uint32_t key;
  };
  // Each channel is scaled to 0-255, held to that range and cut down, not rounded: 0.5 gives 127.5
  // and so 0x7f. In the first row 256 would otherwise spill into the next channel's byte. In the
  // last, -0.5 is held at 0 and 0.2 gives 51, or 0x33.
  const Case cases[] = {
      {{1, 1, 1, 1}, 256.0f / 255, 0xffffff},
      {{1.5f, 0.5f, 0, 1}, 1, 0x007fff},
      {{0, 0, 0, 1}, 1, 0},
      {{-0.5f, 0.2f, 1, 1}, 1, 0xff3300},
  };
  for (const Case& c : cases) {
    mSpots[0]->SetColorIntensity(c.color, c.intensity);
    EXPECT_EQ(mSpots[0]->ColorKey(), c.key) << c.color.r << " x " << c.intensity;
  }
  mSpots[0]->SetColorIntensity(Cvn::Color(1.5f, 0.2f, 0, 1), 1);
  LightPreset p;
  p.SetName("p.lp", mWorld);
  p.SetSpotlight(mSpots[0], 1);
  // The preset packs by the same rule as the spotlight's key: red 1.5 is held at 0xff, and green
  // 0.2 becomes 0x33.
  EXPECT_EQ(p.SpotlightEntries()[0].mColor, 0x0033ffu);
  p.RemoveFromDir();
}

// ---- The drawer -----------------------------------------------------------------------------

// What the drawer drew: the ambient colour of each group, and each instanced draw.
struct LightsDrawLog {
  struct Instanced {
    RndMesh* mesh;
    RndEnviron* env;
    int instances;
  };
  std::vector<Cvn::Color> ambients;
  std::vector<Instanced> instanced;
  int beams = 0;
};
// Global because both recorders below write to it from inside draw calls. The drawer fixture
// resets it at the start of each test.
LightsDrawLog gLightsLog;

// Stands in for the shared multi-mesh and records each draw without passing it on. It notes the
// environment current at that moment, so the drawer must select a batch's environment before
// drawing it.
class LightsRecMultiMesh : public RndMultiMesh {
 public:
  void DrawShowing() override {
    gLightsLog.instanced.push_back({mMesh.Ptr(), RndEnviron::sCurrent, int(mInstances.size())});
  }
};

// Records and then calls the base, so the drawer does its usual work while it is watched. Beams
// are counted by the size of the range handed over, not by the number of calls.
class LightsRecDrawer : public SpotlightDrawer {
 public:
  void SetAmbientColor(const Cvn::Color& c) override {
    gLightsLog.ambients.push_back(c);
    SpotlightDrawer::SetAmbientColor(c);
  }
  void DrawBeams(Group begin, Group end) override {
    gLightsLog.beams += int(end - begin);
    SpotlightDrawer::DrawBeams(begin, end);
  }
};

class LightsDrawerTest : public WorldTest {
 protected:
  // The old multi-mesh is saved in the initializer list, before the body replaces the static
  // pointer with this fixture's recorder.
  LightsDrawerTest() : WorldTest(kLightsTypes), mOldMulti(SpotlightDrawer::sMultiMesh) {
    gLightsLog = LightsDrawLog();
    SpotlightDrawer::sMultiMesh = &mMulti;
    mWorld = MakeWorld("venue");
    mDrawer = Make<LightsRecDrawer>("drawer", mWorld);
    mDrawer->Select();
    for (const char* n : {"can1.mesh", "can2.mesh"}) mCans.push_back(Make<RndMesh>(n, mWorld));
    for (const char* n : {"envA", "envB"}) mEnvs.push_back(Make<RndEnviron>(n, mWorld));
  }
  // The queues and the multi-mesh pointer are static and outlive the test. They are cleared and
  // restored here, while the world's objects and the recorder still exist, so that nothing static
  // keeps pointing at them.
  ~LightsDrawerTest() override {
    SpotlightDrawer::ClearLights();
    mDrawer->DeSelect();
    SpotlightDrawer::sMultiMesh = mOldMulti;
  }
  // Makes a spotlight at intensity 1, so its colour alone decides its key. The can may be null,
  // for a spotlight that is to queue no can.
  Spotlight* Spot(const char* name, const Cvn::Color& c, RndMesh* can) {
    Spotlight* s = Make<Spotlight>(name, mWorld);
    s->SetColorIntensity(c, 1);
    s->SetLightCan(can);
    return s;
  }

  LightsRecMultiMesh mMulti;
  RndMultiMesh* mOldMulti;
  WorldDir* mWorld;
  LightsRecDrawer* mDrawer;
  std::vector<RndMesh*> mCans;
  std::vector<RndEnviron*> mEnvs;
};

TEST_F(LightsDrawerTest, OneAmbientPerColourGroupOneInstancedDrawPerCanMeshAndEnvironment) {
  const Cvn::Color red(1, 0, 0, 1), blue(0, 0, 1, 1), black(0, 0, 0, 1);
  // Queued as the world would: each can with the environment current at the time.
  struct Q {
    const char* name;
    Cvn::Color color;
    int can, env;
  };
  // Red 1.001 is held at 0xff when packed, so r3 shares a key with r1 and r2 and the three form
  // one group. That group's ambient may be 1 or 1.001, hence the small tolerance below.
  const Q queue[] = {{"r1", red, 0, 0}, {"b1", blue, 1, 1}, {"r2", red, 0, 1}, {"dark", black, 0, 0},
                     {"b2", blue, 1, 1}, {"r3", {1.001f, 0, 0, 1}, 1, 0}};
  for (const Q& q : queue) {
    // A can is queued with the environment current at the time, so the environment has to be
    // selected before the spotlight is drawn.
    mEnvs[q.env]->Select(nullptr);
    SpotlightDrawer::DrawLight(Spot(q.name, q.color, mCans[q.can]));
  }
  EXPECT_EQ(SpotlightDrawer::sLights.size(), 5u) << "a black spotlight queues only its can";
  EXPECT_EQ(SpotlightDrawer::sCans.size(), 6u);
  mDrawer->DrawWorld();
  mDrawer->ClearPostDraw();

  ASSERT_EQ(gLightsLog.ambients.size(), 2u) << "red (three spotlights, one key) and blue";
  // Each group in the exact colour of one of its spotlights.
  EXPECT_NEAR(gLightsLog.ambients[0].r, 1, 0.002f);
  EXPECT_EQ(gLightsLog.ambients[0].b, 0);
  EXPECT_EQ(gLightsLog.ambients[1], blue);
  EXPECT_EQ(gLightsLog.beams, 5);
  // The cans: (envA, can1) ×2, (envA, can2), (envB, can1), (envB, can2) ×2, in some fixed order.
  ASSERT_EQ(gLightsLog.instanced.size(), 4u);
  int total = 0;
  std::set<std::pair<RndMesh*, RndEnviron*>> seen;
  for (const auto& d : gLightsLog.instanced) {
    total += d.instances;
    // Inserting a pair twice returns false, which would mean a batch was split. A set is used so
    // that the order of the batches does not matter.
    EXPECT_TRUE(seen.insert({d.mesh, d.env}).second) << "each mesh and environment once";
  }
  EXPECT_EQ(total, 6);
  EXPECT_TRUE(SpotlightDrawer::sLights.empty());
}

TEST_F(LightsDrawerTest, DrawPassFourLeavesOutTheBeamsAndAMaskWithoutTwoKeepsTheQueue) {
  SpotlightDrawer::DrawLight(Spot("s1", Cvn::Color(0, 1, 0, 1), nullptr));
  SpotlightDrawer::DrawLight(Spot("s2", Cvn::Color(0, 1, 0, 1), nullptr));
  mRnd.SetDrawPass(4);
  mDrawer->DrawWorld();
  mRnd.SetDrawPass(0);
  EXPECT_EQ(gLightsLog.beams, 0);
  // Both spotlights are the same green, so they make one group. Its ambient is still set although
  // its beams are left out.
  EXPECT_EQ(gLightsLog.ambients.size(), 1u);

  // The end of a world pass draws only on frames whose work mask has 2.
  SpotlightDrawer::sNeedDraw = true;
  mRnd.BeginDrawing();
  // The mask is whatever this frame was given, so the test reads it and accepts either outcome:
  // the queue is emptied if the bit is set and kept if not.
  const bool draws = mRnd.ProcCmds() & 2;
  mDrawer->EndWorld();
  EXPECT_EQ(SpotlightDrawer::sLights.empty(), draws);
  mRnd.EndDrawing();
}

TEST_F(LightsDrawerTest, QueuedCansWhoseMeshOrEnvironmentGoesAreDropped) {
  mEnvs[0]->Select(nullptr);
  SpotlightDrawer::DrawLight(Spot("s1", Cvn::Color(1, 1, 0, 1), mCans[0]));
  mEnvs[1]->Select(nullptr);
  SpotlightDrawer::DrawLight(Spot("s2", Cvn::Color(1, 1, 0, 1), mCans[1]));
  SpotlightDrawer::DrawLight(Spot("s3", Cvn::Color(1, 1, 0, 1), mCans[0]));
  // The first mesh is in two of the three queued cans, s1 and s3, so one deletion has to drop both
  // and leave s2.
  delete mCans[0];
  EXPECT_EQ(SpotlightDrawer::sCans.size(), 1u);
  delete mEnvs[1];
  EXPECT_TRUE(SpotlightDrawer::sCans.empty());
  mDrawer->DrawWorld();
  EXPECT_TRUE(gLightsLog.instanced.empty());
  // Only the cans were dropped. The spotlights stay queued, and their one shared colour still
  // makes a group.
  EXPECT_EQ(gLightsLog.ambients.size(), 1u);
  // A spotlight that goes empties the queues.
  SpotlightDrawer::DrawLight(mWorld->Find<Spotlight>("s1", false));
  delete mWorld->Find<Spotlight>("s1", false);
  EXPECT_TRUE(SpotlightDrawer::sLights.empty());
}

}  // namespace

namespace {
TEST_F(LightsWorldTest, EntriesShowTheirRotationAndSpotlightsTheirFlaresVectors) {
  LightPreset* a1 = mWorld->Find<LightPreset>("a1.lp", false);
  ASSERT_FALSE(a1->LightEntries().empty());
  // A quarter turn about the vertical, as the preset holds it.
  const Cvn::Quat quarter(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
  a1->LightEntries()[0].mRotation = quarter;
  a1->SpotlightEntries()[0].mRotation = quarter;
  for (const char* list : {"light_entries", "spotlight_entries"}) {
    SCOPED_TRACE(list);
    DataArrayPtr yaw(S(list), DataNode(0), S("rotation"), S("yaw"));
    EXPECT_NEAR(a1->Property(yaw.Ptr(), true)->Float(), 90, 1e-3);
    // A set moves the matrix only: the next read makes it again from the rotation.
    a1->SetProperty(yaw.Ptr(), DataNode(10.0f));
    EXPECT_NEAR(a1->Property(yaw.Ptr(), true)->Float(), 90, 1e-3);
  }
  EXPECT_EQ(a1->LightEntries()[0].mRotation, quarter);

  Spotlight* s = mSpots[0];
  ASSERT_NE(s->Flare(), nullptr);
  s->SetProperty(DataArrayPtr(S("flare_size"), S("x")).Ptr(), DataNode(3.5f));
  s->SetProperty(DataArrayPtr(S("flare_range"), S("y")).Ptr(), DataNode(0.25f));
  // The sizes and ranges are stored in the flare itself. A write through the spotlight's property
  // must reach the flare, and the read below must fetch it from there.
  EXPECT_FLOAT_EQ(s->Flare()->Sizes().x, 3.5f);
  EXPECT_FLOAT_EQ(s->Flare()->Range().y, 0.25f);
  EXPECT_FLOAT_EQ(s->Property(DataArrayPtr(S("flare_size"), S("x")).Ptr(), true)->Float(), 3.5f);
  EXPECT_FLOAT_EQ(s->Property(DataArrayPtr(S("flare_range"), S("y")).Ptr(), true)->Float(), 0.25f);
}

TEST_F(LightsWorldTest, ASpotlightReadsBackToTheSameBytes) {
  Spotlight* s = mSpots[0];
  s->SetTargetSubpart(Symbol("bone_head.mesh"));
  s->SetProperty(Symbol("is_cone"), DataNode(1));
  s->SetProperty(Symbol("flare_steps"), DataNode(3));
  s->SetColorOwner(mSpots[1]);
  // The first round loads over the state set by hand, the second over a state that itself came
  // from a load, so anything a load leaves behind or adds up would show.
  for (int round = 0; round < 2; round++) {
    MemStream once;
    s->Save(once);
    once.Seek(0, BinStream::kSeekBegin);
    s->Load(once);
    EXPECT_FALSE(once.Fail());
    // The load must end exactly at the last byte. Stopping short would go unnoticed here but would
    // shift the next object in a shared stream.
    EXPECT_EQ(once.Tell(), once.BufferSize());
    MemStream again;
    s->Save(again);
    // This has to be fatal: the loop below indexes both buffers by the length of the first.
    ASSERT_EQ(again.BufferSize(), once.BufferSize());
    for (int i = 0; i < once.BufferSize(); i++) {
      if (once.Buffer()[i] != again.Buffer()[i]) {
        ADD_FAILURE() << "byte " << i << " of " << once.BufferSize();
        break;
      }
    }
  }
  // Colour owner and target come back as the very same objects, found again in the spotlight's own
  // world.
  EXPECT_EQ(s->ColorOwner(), mSpots[1]);
  EXPECT_EQ(s->Target(), mChar);
  EXPECT_TRUE(s->Beam().mIsCone);
}
}  // namespace
