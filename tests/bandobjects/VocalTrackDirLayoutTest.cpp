// The vocal track directory's layout and looks: the configuration it picks and what that swaps,
// the held pitch range, the strip meshes, the lyric colour keys, the phrase feedback and the
// isolation of one part.
#include "BandTrackTestUtil.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/VocalTrackDir.h"
#include "render/Text.h"
#include "support/NoticeCatcher.h"

namespace {

// The mesh type configurable_mesh is declared here because ConfigMesh changes only meshes of that
// type; StripMesh gives it to the meshes it makes.
const char* kVocalLayoutConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Trans (types))"
    " (Mesh (types (configurable_mesh))) (Mat (types)) (Group (types)) (EventTrigger (types)) (PropAnim (types))"
    " (Text (types)) (Environ (types)) (StreakMeterDir (types)) (BandLabel (types)) (UILabel (types))"
    " (UIComponent (types)) (VocalTrackDir (types)))";

// A configuration object: answers "apply" by counting it.
class VocalLayoutConfigObj : public Cvn::Object {
 public:
  // The message is answered here and counted, so a test can tell that choosing a configuration
  // applied it exactly once.
  DataNode Handle(DataArray* msg, bool warn) override {
    if (Cvn::MsgSelector(msg) == Symbol("apply")) {
      mApplied++;
      return DataNode(0);
    }
    return Cvn::Object::Handle(msg, warn);
  }
  int mApplied = 0;
};

class VocalTrackDirLayout : public BandTrackTest {
 protected:
  VocalTrackDirLayout() : mLayoutConfig(kVocalLayoutConfig) {
    // The directory is named within itself, so it is its own root and finds the parts that the
    // tests make in it by name.
    mDir = Own(new VocalTrackDir);
    mDir->SetName("vox", mDir);
  }
  // The aspect belongs to the global renderer and some tests switch it to widescreen, so it is set
  // back for the tests that follow.
  ~VocalTrackDirLayout() override { TheRnd->SetAspect(Rnd::kRegular); }

  VocalLayoutConfigObj* Config(const char* name, int remote, const char* align) {
    VocalLayoutConfigObj* c = Make<VocalLayoutConfigObj>(name, mDir);
    // SetConfiguration takes its decisions from these two properties: remote ends up in mRemote,
    // and align decides what AlignedTop answers.
    c->SetProperty(Symbol("remote"), DataNode(remote));
    c->SetProperty(Symbol("align"), DataNode(Symbol(align)));
    return c;
  }
  RndMesh* StripMesh(const char* name) {
    RndMesh* m = Make<RndMesh>(name, mDir);
    // Without the type, ConfigMesh would pass over the mesh and the layout checks would see it
    // unchanged.
    m->SetType(Symbol("configurable_mesh"));
    return m;
  }
  // The pitch window with its material and the two range animations.
  RndMat* RangeParts() {
    // SetRange needs these parts to be present; a test below takes one animation away and finds
    // the range unchanged.
    mDir->mPitchWindowMesh = StripMesh("window.mesh");
    RndMat* mat = Make<RndMat>("window.mat", mDir);
    mDir->mPitchWindowMesh->SetMat(mat);
    mScale = Make<RndPropAnim>("scale.anim", mDir);
    mOffset = Make<RndPropAnim>("offset.anim", mDir);
    mDir->mRangeScaleAnim = mScale;
    mDir->mRangeOffsetAnim = mOffset;
    return mat;
  }

  ScopedConfig mLayoutConfig;
  VocalTrackDir* mDir = nullptr;
  RndPropAnim* mScale = nullptr;
  RndPropAnim* mOffset = nullptr;
};

TEST_F(VocalTrackDirLayout, TheConfigurationIsNamedByPlacementAspectNetworkAndTutorial) {
  // There are ten names for more combinations than that: a tutorial has its own layout only on a
  // wide screen, and none for a remote track.
  const char* names[] = {"vocals_top",           "vocals_bottom",          "vocals_top_wide",
                         "vocals_bottom_wide",   "vocals_top_tutorial_wide", "vocals_bottom_tutorial_wide",
                         "vocals_remote",        "vocals_remote_bottom",   "vocals_remote_wide",
                         "vocals_remote_bottom_wide"};
  for (const char* n : names) Config(n, 0, "bottom");
  RndGroup* guide = Make<RndGroup>("guide.grp", mDir);
  RndGroup* tambourine = Make<RndGroup>("tambourine.grp", mDir);
  // The tutorial flag is read from an object of this name in the main directory, so the test puts
  // a plain object there and sets the property on it.
  Cvn::Object* mode = Own(new Cvn::Object);
  mode->SetName("gamemode", ObjectDir::sMainDir);
  // The network outranks the tutorial, as the case with all four flags set shows: it gives
  // vocals_remote_wide. On a regular screen the tutorial changes nothing, so the name stays
  // vocals_top.
  struct Case {
    bool top, wide, net, tutorial;
    const char* name;
  } cases[] = {
      {false, false, false, false, "vocals_bottom"},
      {true, false, false, false, "vocals_top"},
      {true, true, false, false, "vocals_top_wide"},
      {false, true, false, false, "vocals_bottom_wide"},
      {true, false, false, true, "vocals_top"},
      {true, true, false, true, "vocals_top_tutorial_wide"},
      {false, true, false, true, "vocals_bottom_tutorial_wide"},
      {true, false, true, false, "vocals_remote"},
      {false, false, true, false, "vocals_remote_bottom"},
      {true, true, true, true, "vocals_remote_wide"},
      {false, true, true, false, "vocals_remote_bottom_wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mDir->SetTop(c.top);
    TheRnd->SetAspect(c.wide ? Rnd::kWidescreen : Rnd::kRegular);
    // The property makes the directory behave as in a network game without any session.
    mDir->SetProperty(Symbol("simulated_net"), DataNode(int(c.net)));
    mode->SetProperty(Symbol("is_tutorial"), DataNode(int(c.tutorial)));
    mDir->UpdateConfiguration();
    ASSERT_TRUE(mDir->mConfiguration);
    EXPECT_STREQ(mDir->mConfiguration->Name(), c.name);
    EXPECT_EQ(guide->Showing(), !c.net);
    if (c.net) { EXPECT_FALSE(tambourine->Showing()); }
    // The tambourine is shown again after each case, so a network case must hide it itself and
    // cannot pass on what an earlier case left behind.
    tambourine->SetShowing(true);
  }
  // None of that name: the reset falls back to the bottom one.
  mDir->SetTop(true);
  TheRnd->SetAspect(Rnd::kLetterbox);
  // With top placement and no network on a regular screen the wanted name is vocals_top, which is
  // now gone, so the bottom layout has to be picked instead.
  delete mDir->FindObject("vocals_top", false);
  mDir->SetProperty(Symbol("simulated_net"), DataNode(0));
  TheRnd->SetAspect(Rnd::kRegular);
  mDir->UpdateConfiguration();
  ASSERT_TRUE(mDir->mConfiguration);
  EXPECT_STREQ(mDir->mConfiguration->Name(), "vocals_bottom");
}

TEST_F(VocalTrackDirLayout, TheAlignmentSwapsTheMetersAndTheFeedbackLabel) {
  StreakMeter* top = MakeStreakMeter("streak_meter_vox_top", mDir);
  StreakMeter* bot = MakeStreakMeter("streak_meter_vox_bot", mDir);
  RndDir* powerTop = Make<RndDir>("band_power_vox__meter_top", mDir);
  RndDir* powerBottom = Make<RndDir>("band_power_vox__meter_bottom", mDir);
  RndPropAnim* animBot = Make<RndPropAnim>("top_bottom.anim", bot);
  RndPropAnim* animPowerBottom = Make<RndPropAnim>("top_bottom.anim", powerBottom);
  Make<BandLabel>("lead_phrase_feedback_top.lbl", mDir);
  BandLabel* labelBottom = Make<BandLabel>("lead_phrase_feedback_bottom.lbl", mDir);
  // Both animations start halfway, so the frames 1 and 0 expected below are each a real change.
  for (float f : {0.5f}) animBot->SetFrame(f, 1), animPowerBottom->SetFrame(f, 1);
  VocalLayoutConfigObj* upper = Config("upper", 1, "top");
  // A layout aligned to the top uses the bottom meters and the bottom label, and one aligned to
  // the bottom uses the top ones. The two animations go opposite ways: the streak meter's to 1,
  // the power meter's to 0.
  mDir->SetConfiguration(upper);
  EXPECT_EQ(upper->mApplied, 1);
  EXPECT_TRUE(mDir->mRemote);
  EXPECT_TRUE(mDir->AlignedTop());
  EXPECT_EQ(mDir->GetStreakMeter(), bot);
  EXPECT_EQ(mDir->StarPowerMeter(), powerBottom);
  EXPECT_EQ(mDir->mPhraseFeedbackLabel.Ptr(), labelBottom);
  EXPECT_EQ(animBot->GetFrame(), 1);
  EXPECT_EQ(animPowerBottom->GetFrame(), 0);
  mDir->SetConfiguration(Config("lower", 0, "bottom"));
  EXPECT_FALSE(mDir->mRemote);
  EXPECT_EQ(mDir->GetStreakMeter(), top);
  EXPECT_EQ(mDir->StarPowerMeter(), powerTop);
  // Absent meters are let go.
  delete top;
  // The top meter that this alignment wants has been deleted. The directory must then hold none,
  // instead of keeping a dead pointer or falling back to the bottom one.
  mDir->SetConfiguration(Config("again", 0, "bottom"));
  EXPECT_EQ(mDir->GetStreakMeter(), nullptr);
}

TEST_F(VocalTrackDirLayout, ARemoteTopLayoutStacksTheLyricsDownFromTheTopWithoutThePitchWindow) {
  for (const char* t : {"track_top.trans", "track_bottom.trans", "pitch_bottom.trans", "pitch_top.trans",
                        "pitch_mid.trans", "now_bar.trans"}) {
    Make<RndTransformable>(t, mDir);
  }
  mDir->mLeadLyricMesh = StripMesh("lead.mesh");
  mDir->mHarmonyLyricMesh = StripMesh("harmony.mesh");
  mDir->mPitchWindowMesh = StripMesh("window.mesh");
  mDir->mLeftDecoMesh = StripMesh("left.mesh");
  PitchArrow* arrow = Make<PitchArrow>("pitch_arrow_1", mDir);
  // Three different heights, so that each sum below shows which strips were stacked.
  mDir->mLeadLyricHeight = 1;
  mDir->mHarmonyLyricHeight = 2;
  mDir->mPitchWindowHeight = 3;
  // The marker transforms and the pitch arrow are made before this call, so they are in place when
  // the directory binds its parts.
  mDir->SyncObjects();
  mDir->SetConfiguration(Config("remote_top", 1, "top"));
  mDir->ConfigPanels();
  // The stack hangs from 0: the harmony strip takes 2 and ends at -2, the lead strip takes 1 and
  // ends at -3. With the pitch window's 3 left out the bottom is -3, not -6. Each mesh sits at the
  // lower edge of its strip.
  EXPECT_FLOAT_EQ(mDir->mTrackTop, 0);
  EXPECT_FLOAT_EQ(mDir->mTrackBottom, -3);
  EXPECT_FALSE(mDir->mPitchWindowMesh->Showing());
  EXPECT_FALSE(mDir->mLeftDecoMesh->Showing());
  EXPECT_FALSE(arrow->Showing());
  EXPECT_FLOAT_EQ(mDir->mHarmonyLyricMesh->LocalXfm().v.z, -2);
  EXPECT_FLOAT_EQ(mDir->mLeadLyricMesh->LocalXfm().v.z, -3);
  // At the bottom with the window: lead, pitch, harmony stack upward.
  mDir->SetConfiguration(Config("band_bottom", 0, "bottom"));
  // Lead runs from 0 to 1, the pitch window from 1 to 4 and harmony from 4 to 6, so the top is 1 +
  // 3 + 2 = 6. The arrow, hidden by the remote layout, has to come back.
  mDir->ConfigPanels();
  EXPECT_FLOAT_EQ(mDir->mTrackBottom, 0);
  EXPECT_FLOAT_EQ(mDir->mTrackTop, 6);
  EXPECT_FLOAT_EQ(mDir->mPitchBottom, 1);
  EXPECT_FLOAT_EQ(mDir->mPitchTop, 4);
  EXPECT_TRUE(arrow->Showing());
  EXPECT_FLOAT_EQ(mDir->mHarmonyLyricMesh->LocalXfm().v.z, 4);
}

TEST_F(VocalTrackDirLayout, TheShownRangeIsHeldToItsSpanAboutItsCentre) {
  RndMat* mat = RangeParts();
  // The window is 18 units high, which is what turns a pitch into a height in the middle C check
  // below.
  mDir->mPitchBottom = 0;
  mDir->mPitchTop = 18;
  struct Case {
    float low, high;
    int tonic;
    float wantLow, wantHigh, scale;
  } cases[] = {
      {50, 55, 60, 43.5f, 61.5f, 18},
      {50, 55, 60, 43.5f, 61.5f, 18},  // the stored range is the widened one: carried out again
      {20, 100, 60, 36, 84, 48},
      {40, 70, 60, 40, 70, 30},
      {40, 70, 60, 40, 70, 30},
      {45, 45, 60, 40, 70, 30},  // empty: nothing
      {60, 50, 60, 40, 70, 30},  // upside down: nothing
  };
  // The cases share one directory and run in order. 50 to 55 is centred on 52.5 and widened to a
  // span of 18, giving 43.5 to 61.5; 20 to 100 is centred on 60 and cut to 48, giving 36 to 84; a
  // span of 30 passes unchanged. The last two expect the values of the case before them, so moving
  // a case changes what it proves.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    mDir->SetRange(c.low, c.high, c.tonic);
    EXPECT_FLOAT_EQ(mDir->BottomPitch(), c.wantLow);
    EXPECT_FLOAT_EQ(mDir->TopPitch(), c.wantHigh);
    EXPECT_FLOAT_EQ(mScale->GetFrame(), c.scale);
  }
  EXPECT_FLOAT_EQ(mOffset->GetFrame(), -5);
  // Pitch 60 lies 20 above the bottom of a range spanning 30, so in a window 18 high it sits at 18
  // * 20 / 30 = 12.
  EXPECT_FLOAT_EQ(mDir->mMiddleCZ, 18 * (60 - 40) / 30.0f);
  EXPECT_EQ(mDir->mTonic, 60) << "the stored tonic is not the range's";
  // Without the window's parts the range is kept.
  mDir->mRangeOffsetAnim = nullptr;
  mDir->SetRange(30, 90, 60);
  EXPECT_FLOAT_EQ(mDir->BottomPitch(), 40);
  // A song's worth of changes leaves the texture offset within one repeat.
  mDir->mRangeOffsetAnim = mOffset;
  Transform xfm;
  xfm.v = Vector3(0, 0.25f, 0.37f);
  mat->SetTexXfm(xfm);
  // The lows run from 40 to 46, so the range changes with every call and each change shifts the
  // texture. Over 20000 calls an offset that only added up could leave the range from -1 to 1
  // checked below.
  for (int i = 0; i < 20000; i++) mDir->SetRange(40 + float(i % 7), 70, 60);
  EXPECT_GE(mat->TexXfm().v.y, -1);
  EXPECT_LE(mat->TexXfm().v.y, 1);
}

TEST_F(VocalTrackDirLayout, AStripMeshOf120UnitsHasThreeSegments) {
  RndMesh* m = StripMesh("strip.mesh");
  // The two vertices it starts with supply the texture corners: the first gives the left and top
  // coordinates, the second the right and bottom. They must be set before ConfigMesh rebuilds the
  // vertices.
  m->SetNumVerts(2);
  m->Verts()[0].uv = Vector2(0.1f, 0.2f);
  m->Verts()[1].uv = Vector2(0.9f, 0.8f);
  // The arguments are the mesh's x and z, the height of the strip and its left and right ends. A
  // length of 120 gives three segments, so four columns of two vertices each and two triangles per
  // segment: 8 vertices and 6 faces.
  VocalTrackDir::ConfigMesh(m, 1, 2, 5, -60, 60);
  ASSERT_EQ(m->Verts().size(), 8);
  ASSERT_EQ(m->Faces().size(), 6u);
  EXPECT_TRUE(m->Showing());
  EXPECT_EQ(m->LocalXfm().v, Vector3(1, 0, 2));
  EXPECT_EQ(m->Verts()[0].pos, Vector3(-60, 0, 5));
  EXPECT_EQ(m->Verts()[1].pos, Vector3(-60, 0, 0));
  EXPECT_EQ(m->Verts()[6].pos, Vector3(60, 0, 5));
  // Vertex 4 starts the third column, two thirds of the way along, so its coordinate is 0.1 + 0.8
  // * 4 / 6. Even vertices lie on the upper edge with 0.2, odd ones on the lower edge with 0.8.
  EXPECT_FLOAT_EQ(m->Verts()[4].uv.x, 0.1f + 0.8f * 4 / 6);
  EXPECT_FLOAT_EQ(m->Verts()[4].uv.y, 0.2f);
  EXPECT_FLOAT_EQ(m->Verts()[5].uv.y, 0.8f);
  EXPECT_EQ(m->Verts()[3].norm, Vector3(0, -1, 0));
  // The two triangles of a segment share the edge between vertices 1 and 2 and wind the same way;
  // changing the order in just one of them would turn it round.
  EXPECT_EQ(m->Faces()[0], (RndMesh::Face{{0, 1, 2}}));
  EXPECT_EQ(m->Faces()[1], (RndMesh::Face{{3, 2, 1}}));
  // An empty strip hides the mesh; a mesh of another type is left alone.
  VocalTrackDir::ConfigMesh(m, 0, 0, 0, -1, 1);
  EXPECT_FALSE(m->Showing());
  RndMesh* plain = Make<RndMesh>("plain.mesh", mDir);
  // The height and length would make a proper strip, so only the missing type can keep the vertex
  // count at 0.
  VocalTrackDir::ConfigMesh(plain, 0, 0, 1, 0, 120);
  EXPECT_EQ(plain->Verts().size(), 0);
}

TEST_F(VocalTrackDirLayout, LyricColoursAndAlphasAreKeyedByState) {
  // The red value names its key in 32nds and the alpha does so in 16ths, so each result below
  // shows which entry was looked up.
  for (int key = 0; key < 32; key++) mDir->SetLyricColor(key, Cvn::Color(float(key) / 32, 0, 0, 1));
  for (int key : {1, 2, 3, 8, 9, 10, 11}) mDir->SetLyricAlpha(key, float(key) / 16);
  // A colour uses the low five bits of the state as its key, an alpha only the bits in 11. State
  // 21 therefore has colour 21 but alpha 21 & 11 = 1, state 12 has alpha 8 and state 31 has alpha
  // 11. State 63 is first cut down to 31. States 0 and 4 skip the tables and come out black and
  // clear, although colours are stored for both.
  struct Case {
    int state;
    float red, alpha;
  } cases[] = {
      {4, 0, 0},                       // lead, scrolling preview: black and clear
      {0, 0, 0},                       // harmony, scrolling preview
      {21, 21 / 32.0f, 1 / 16.0f},     // lead, surge, coming: alpha of key 1
      {1, 1 / 32.0f, 1 / 16.0f},
      {12, 12 / 32.0f, 8 / 16.0f},     // lead static preview
      {31, 31 / 32.0f, 11 / 16.0f},
      {63, 31 / 32.0f, 11 / 16.0f},    // bits above the state are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_FLOAT_EQ(mDir->GetLyricColor(c.state).r, c.red);
    EXPECT_FLOAT_EQ(mDir->GetLyricColor(c.state).a, 1);
    EXPECT_FLOAT_EQ(mDir->GetLyricAlpha(c.state), c.alpha);
  }
  // Properties name the entries; reading a missing one reports the default and adds nothing.
  VocalTrackDir* fresh = Make<VocalTrackDir>("fresh", mDir);
  // The two ways of reading an absent alpha differ: the property answers 0, while GetLyricAlpha
  // answers 1 for the same entry. Neither may insert anything, which the two checks for empty
  // tables confirm.
  const DataNode* a = fresh->Property(Symbol("static_now_alpha"), false);
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->Float(), 0);
  EXPECT_TRUE(fresh->Property(Symbol("lead_od_now"), false));
  EXPECT_FLOAT_EQ(fresh->GetLyricAlpha(9), 1);
  EXPECT_TRUE(fresh->LyricColors().empty());
  EXPECT_TRUE(fresh->LyricAlphas().empty());
  // Packed colours hold red in the lowest byte, so 0x0000FF is pure red. The property name stands
  // for key 22, and scrolling_past_alpha for key 3.
  fresh->SetProperty(Symbol("lead_od_now"), DataNode(0x0000FF));
  fresh->SetProperty(Symbol("scrolling_past_alpha"), DataNode(0.5f));
  EXPECT_FLOAT_EQ(fresh->GetLyricColor(22).r, 1);
  EXPECT_FLOAT_EQ(fresh->GetLyricColor(22).b, 0);
  EXPECT_FLOAT_EQ(fresh->GetLyricAlpha(3), 0.5f);
}

TEST_F(VocalTrackDirLayout, SetLyricColorColoursTheNamedPartsTexts) {
  RndText* lead = Make<RndText>("lead.txt", mDir);
  RndText* harmony = Make<RndText>("harmony.txt", mDir);
  mDir->mLeadText = lead;
  // One text serves as both the lead lyric and the lead phoneme text, so colouring it twice must
  // give the same result.
  mDir->mLeadPhonemeText = lead;
  mDir->mHarmonyText = harmony;
  const Cvn::Color before = harmony->GetColor();
  // The arguments are a packed colour, the part's name and an alpha. The harmony text is there to
  // show that the other part is left alone.
  mDir->Handle(Message("set_lyric_color", 0x0000FF, Symbol("lead"), 0.5f), true);
  EXPECT_FLOAT_EQ(lead->GetColor().r, 1);
  EXPECT_FLOAT_EQ(lead->GetColor().g, 0);
  EXPECT_FLOAT_EQ(lead->GetColor().b, 0);
  EXPECT_FLOAT_EQ(lead->GetColor().a, 0.5f);
  EXPECT_FLOAT_EQ(harmony->GetColor().g, before.g);
}

// The streak meter with its part bars, three parts live.
class VocalTrackDirFeedback : public VocalTrackDirLayout {
 protected:
  StreakMeter* PartMeter() {
    // The group and the animations for each of the three parts are all made before the meter
    // syncs, and the number of parts is set only after that.
    StreakMeter* m = Make<StreakMeter>("streak_meter", mDir);
    Make<RndGroup>("part_bars.grp", m);
    Make<RndPropAnim>("num_parts.anim", m);
    for (int d = 1; d <= 3; d++) {
      for (const char* f : {"part_color%d.anim", "part_fade%d.anim", "part_wipe%d.anim", "part_wipe%d_residual.anim"}) {
        Make<RndPropAnim>(MakeString(f, d), m);
      }
    }
    m->SyncObjects();
    m->SetNumParts(3);
    // The meter is handed over through the property as a plain object, so no configuration has to
    // be picked to get one.
    mDir->SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(m)));
    return m;
  }
};

TEST_F(VocalTrackDirFeedback, PerfectHarmonyWantsEveryActivePartTopRated) {
  StreakMeter* meter = PartMeter();
  BandLabel* label = Make<BandLabel>("feedback.lbl", mDir);
  mDir->mPhraseFeedbackLabel = label;
  // Perfect harmony needs more than one active part and as many ratings of 4 as there are active
  // parts. Three ratings of 4 against two active parts do not match, so the plain rating is shown.
  // That one comes from the first rating alone: 3, 4, 4 gives vox_rating_3, and a first rating of
  // 7 is out of range and gives an empty token.
  struct Case {
    bool active[3];
    int ratings[3];
    const char* token;
  } cases[] = {
      {{true, true, false}, {4, 4, 2}, "perfect_harmony"},
      {{true, true, false}, {4, 4, 4}, "vox_rating_4"},  // three top ratings against two parts
      {{true, false, false}, {4, 0, 0}, "vox_rating_4"},
      {{true, true, true}, {4, 4, 4}, "perfect_harmony"},
      {{true, true, true}, {3, 4, 4}, "vox_rating_3"},
      {{true, true, true}, {7, 1, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    for (int p = 0; p < 3; p++) meter->SetPartActive(p, c.active[p]);
    mDir->ShowPhraseFeedback(c.ratings[0], c.ratings[1], c.ratings[2], false);
    EXPECT_EQ(label->TextToken(), Symbol(c.token));
  }
}

TEST_F(VocalTrackDirFeedback, AnIsolatedPartFadesOrHidesTheOthers) {
  // Both arrays are indexed by kind * 3 + part, so index 4 is the front of part 1.
  RndGroup* groups[9];
  RndMat* mats[9];
  const char* kinds[3] = {"back", "front", "glow"};
  // The directory keeps all tube materials in one array; these are the offsets at which the three
  // of each kind begin.
  const int firstMat[3] = {VocalTrackDir::kBackMat, VocalTrackDir::kFrontMat, VocalTrackDir::kGlowMat};
  for (int k = 0; k < 3; k++) {
    for (int p = 0; p < 3; p++) {
      groups[k * 3 + p] = Make<RndGroup>(MakeString("%s%d.grp", kinds[k], p), mDir);
      mats[k * 3 + p] = Make<RndMat>(MakeString("%s%d.mat", kinds[k], p), mDir);
      mDir->mTubeMats[firstMat[k] + p] = mats[k * 3 + p];
    }
  }
  RndGroup* spotlight = Make<RndGroup>("spotlight.grp", mDir);
  mDir->SyncObjects();
  StreakMeter* meter = PartMeter();
  // A hidden part with a visible alpha (0.3 or 0.5) is faded through its materials while its
  // groups stay shown. At 0.01 the groups are hidden instead and the materials keep their full
  // alpha.
  struct Case {
    float hiddenAlpha;
    int part;
    bool fades;
  } cases[] = {{0.3f, 1, true}, {0.01f, 1, false}, {0.5f, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hiddenAlpha << " part " << c.part);
    mDir->SetProperty(Symbol("hidden_part_alpha"), DataNode(c.hiddenAlpha));
    // Part -1 means all parts. Applying it first brings every group and material back, so no case
    // starts from what the last one left.
    mDir->Handle(Message("isolate_vocal_part", -1), true);
    mDir->UpdatePartIsolation();
    mDir->Handle(Message("isolate_vocal_part", c.part), true);
    // The message only records the wish; groups and materials change when UpdatePartIsolation
    // runs, which is why each message in this test is followed by that call.
    EXPECT_TRUE(mDir->IsolationPending());
    mDir->UpdatePartIsolation();
    EXPECT_FALSE(spotlight->Showing());
    EXPECT_EQ(meter->IsolatedPart(), c.part);
    for (int p = 0; p < 3; p++) {
      const bool hidden = p != c.part;
      for (int k = 0; k < 3; k++) {
        // A glow's full strength is GlowAlpha, not 1, so a faded glow is the product of the two:
        // 0.3 times GlowAlpha in the first case.
        const float full = k == 2 ? mDir->GlowAlpha() : 1;
        const float want = hidden && c.fades ? (k == 2 ? c.hiddenAlpha * mDir->GlowAlpha() : c.hiddenAlpha) : full;
        EXPECT_FLOAT_EQ(mats[k * 3 + p]->Alpha(), want) << kinds[k] << p;
        EXPECT_EQ(groups[k * 3 + p]->Showing(), !(hidden && !c.fades)) << kinds[k] << p;
      }
    }
  }
  // Out of range: ignored; showing all brings everything back.
  mDir->Handle(Message("isolate_vocal_part", 3), true);
  mDir->Handle(Message("isolate_vocal_part", -2), true);
  // The last case isolated part 0. Both 3 and -2 lie outside the accepted -1 to 2 and must leave
  // that standing.
  EXPECT_EQ(mDir->IsolatedPart(), 0);
  mDir->Handle(Message("show_all_parts"), true);
  mDir->UpdatePartIsolation();
  EXPECT_TRUE(spotlight->Showing());
  for (int i = 0; i < 9; i++) EXPECT_TRUE(groups[i]->Showing());
  EXPECT_FLOAT_EQ(mats[1]->Alpha(), 1);
}

TEST_F(VocalTrackDirFeedback, ATubeStyleFillsEmptySlotsAndHarmonyTwoCanCopyHarmonyOne) {
  Cvn::Object* style = Make<Cvn::Object>("style", mDir);
  // The style offers only some of the materials. It has no glow for harmony 2, so a glow found in
  // that slot later must come from harmony 1.
  for (const char* n : {"lead_back", "harmony_1_back", "harmony_1_glow", "harmony_2_back", "lead_glow"}) {
    style->SetProperty(Symbol(n), DataNode(Make<RndMat>(MakeString("%s.mat", n), mDir)));
  }
  style->SetProperty(Symbol("glow_alpha"), DataNode(0.6f));
  style->SetProperty(Symbol("glow_size"), DataNode(1.5f));
  mDir->mTubeStyle = style;
  RndMat* kept = Make<RndMat>("kept.mat", mDir);
  // This slot is filled before the style is applied, to show that a style fills only the empty
  // ones.
  mDir->mTubeMats[VocalTrackDir::kBackMat] = kept;
  mDir->UpdateTubeStyle();
  EXPECT_EQ(mDir->mTubeMats[VocalTrackDir::kBackMat].Ptr(), kept) << "a filled slot keeps its material";
  EXPECT_STREQ(mDir->mTubeMats[VocalTrackDir::kBackMat + 2]->Name(), "harmony_2_back.mat");
  EXPECT_FLOAT_EQ(mDir->mGlowSize, 1.5f);
  // The style's glow alpha is written into the glow material itself.
  EXPECT_FLOAT_EQ(mDir->mTubeMats[VocalTrackDir::kGlowMat + 1]->Alpha(), 0.6f);
  // With this property set harmony 2 takes harmony 1's materials even though its slot is already
  // filled, so the rule of keeping filled slots does not hold here.
  style->SetProperty(Symbol("same_as_harmony_1"), DataNode(1));
  mDir->UpdateTubeStyle();
  EXPECT_STREQ(mDir->mTubeMats[VocalTrackDir::kBackMat + 2]->Name(), "harmony_1_back.mat");
  EXPECT_STREQ(mDir->mTubeMats[VocalTrackDir::kGlowMat + 2]->Name(), "harmony_1_glow.mat");
  // Without tube glow no glow material stays, and fading a part leaves glow alone.
  VocalTrackDir::SetAllowTubeGlow(false);
  mDir->UpdateTubeStyle();
  for (int p = 0; p < 3; p++) EXPECT_FALSE(mDir->mTubeMats[VocalTrackDir::kGlowMat + p]) << p;
  // The glow slots are empty by now, so hiding a part has to cope with null ones and fade only the
  // materials that exist, here to 0.3.
  mDir->HidePart(1, true);
  EXPECT_FLOAT_EQ(mDir->mTubeMats[VocalTrackDir::kBackMat + 1]->Alpha(), 0.3f);
  // The switch is static, so it is turned on again before the test ends.
  VocalTrackDir::SetAllowTubeGlow(true);
}

// The fixture never attaches a track, so each query has to answer without one.
TEST_F(VocalTrackDirLayout, MessagesWithoutATrackAnswerTheirDefaults) {
  EXPECT_EQ(mDir->Handle(Message("num_vocal_parts"), true).Int(), 0);
  EXPECT_STREQ(mDir->Handle(Message("display_mode"), true).Str(), "invalid");
  EXPECT_EQ(mDir->GetPitchArrow(3), nullptr);
  // A rating outside the known ones gives an empty symbol, which is also what the feedback label
  // showed for 7.
  EXPECT_EQ(VocalTrackDir::GetRating(7), Symbol());
  EXPECT_EQ(VocalTrackDir::GetRating(2), Symbol("vox_rating_2"));
  // The debug switch is global, so its state is noted first, compared with the toggled answer, and
  // put back at the end.
  const bool before = DebugGetPhonemePullArrow();
  EXPECT_EQ(mDir->Handle(Message("toggle_phoneme_pull_arrow"), true).Int(), int(!before));
  DebugSetPhonemePullArrow(before);
}

}  // namespace
