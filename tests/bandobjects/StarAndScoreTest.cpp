// The star meter's chase, groups and looping animations on the song clock, the score display's
// digits, and the lead meter's needle, glows, lens and pegged animations; with the stored forms
// of every revision each reads.
#include <gtest/gtest.h>

#include "bandobjects/BandLeadMeter.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/BandStarMeter.h"
#include "MeterTestUtil.h"
#include "script/DataArray.h"
#include "script/TypeProps.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"

namespace {

// The meter's groups are children named after their properties with ".grp" added, so a test can
// find them again by name after a load.
class StarMeterTest : public MeterTest {
 protected:
  BandStarMeter* MakeStar() {
    BandStarMeter* m = MakeRoot<BandStarMeter>("star");
    for (const char* g : {"main_group", "fill_group", "ready_group", "anim_group"}) {
      m->SetProperty(Symbol(g), DataNode(Make<RndGroup>((std::string(g) + ".grp").c_str(), m)));
    }
    m->SetProperty(Symbol("engage_anim_1"), DataNode(Make<RndGroup>("engage1.grp", m)));
    m->SetProperty(Symbol("engage_anim_2"), DataNode(Make<RndGroup>("engage2.grp", m)));
    return m;
  }
};

TEST_F(StarMeterTest, TheShownLevelRisesAtAConstantSpeedAndTheFillShowsWhileItMoves) {
  BandStarMeter* m = MakeStar();
  // This poll comes before the value is set, so the sweep starts with the meter at rest.
  m->Poll();
  m->SetProperty(Symbol("value"), DataNode(1.0f));
  float shown = 0;
  int frames = 0;
  bool metBefore = false;
  // Each 16 ms frame adds 0.008, which is half the range a second. A full sweep takes 1 / 0.008 =
  // 125 frames or 2000 ms, so 130 frames are enough to see it arrive and then rest.
  for (int ms = 16; frames < 130; ms += 16, frames++) {
    SCOPED_TRACE(testing::Message() << "frame at " << ms << " ms");
    SetNow(float(ms) / 1000);
    // This must be read before the poll, because the fill follows whether the frame began apart
    // from the target. On the frame that arrives it still shows, and it goes one frame later.
    const bool movingBefore = m->DisplayValue() != m->Value();
    m->Poll();
    shown = std::min(1.0f, shown + 0.008f);
    EXPECT_NEAR(m->DisplayValue(), shown, 1e-4f);
    EXPECT_EQ(m->FillGroup()->Showing(), movingBefore) << "shown on every frame that starts apart";
    EXPECT_EQ(m->ReadyGroup()->Showing(), m->DisplayValue() >= 0.5f);
    EXPECT_NEAR(m->MainGroup()->GetFrame(), 100 * m->DisplayValue(), 1e-3f);
    // The flag lets the arrival time be checked once, on the first frame at 1, and not on the
    // resting frames after it.
    if (m->DisplayValue() == 1.0f && !metBefore) {
      metBefore = true;
      EXPECT_NEAR(float(ms), 2000.0f, 16.0f) << "a full sweep takes two seconds of song time";
    }
  }
  EXPECT_TRUE(metBefore);
  EXPECT_FALSE(m->FillGroup()->Showing());

  // Lowered: it falls at the same speed and stops exactly at the target.
  m->SetProperty(Symbol("value"), DataNode(0.49f));
  // Falling 0.51 at 0.008 a frame takes 64 frames, so the rest of the 100 show that the level does
  // not pass its target. That is why the comparison below can be exact.
  for (int k = 0; k < 100; k++) {
    SetNow(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) + 0.016f);
    m->Poll();
  }
  EXPECT_EQ(m->DisplayValue(), 0.49f);
  EXPECT_FALSE(m->ReadyGroup()->Showing()) << "0.49 is not ready";
}

TEST_F(StarMeterTest, StarPowerShowsReadyHidesTheFillAndRunsBothEngageAnimations) {
  BandStarMeter* m = MakeStar();
  // Only the second engage flag is set, so at second 1 its animation stands at 30 while the first
  // stays at 0.
  m->SetProperty(Symbol("engaging_2"), DataNode(1));
  SetNow(1);
  m->Poll();
  EXPECT_EQ(m->EngageAnim1()->GetFrame(), 0.0f);
  EXPECT_EQ(m->EngageAnim2()->GetFrame(), 30.0f);
  EXPECT_EQ(m->AnimGroup()->GetFrame(), 30.0f) << "30 frames a song second";
  // Star power overrides both usual rules: ready shows although 0.2 is below 0.5, and the fill is
  // hidden although the level starts apart from its target. The first engage animation now runs
  // without its own flag, to 30 * 2 = 60.
  m->SetProperty(Symbol("using_star_power"), DataNode(1));
  m->SetProperty(Symbol("value"), DataNode(0.2f));
  SetNow(2);
  m->Poll();
  EXPECT_TRUE(m->ReadyGroup()->Showing());
  EXPECT_FALSE(m->FillGroup()->Showing());
  EXPECT_EQ(m->EngageAnim1()->GetFrame(), 60.0f);
  // The song clock stands still: nothing moves, the loops hold.
  const float shown = m->DisplayValue();
  // The clock has not moved since the last poll, so the elapsed time is 0 and the level stays
  // short of its target of 0.2.
  m->Poll();
  EXPECT_EQ(m->DisplayValue(), shown);
  EXPECT_EQ(m->AnimGroup()->GetFrame(), 60.0f);
  m->SetFrame(500, 1);
  EXPECT_EQ(m->MainGroup()->GetFrame(), 100 * shown) << "a parent animation does not drive the meter";
}

// A star meter of a revision as the root of its file.
std::string OldStar(int32_t rev, bool root) {
  MemStream s;
  s << rev;
  // Below revision 2 the three group names are written wherever the meter is stored, and from 2 on
  // only for a root. Inside another directory revision 1 is therefore the names, 0.75 and the
  // directory part, while revision 5 begins with its values at once.
  if (rev < 2 || root) s << "main.grp" << "fill.grp" << "ready.grp";
  if (rev >= 2 && root && rev >= 4) s << "e1.grp" << "e2.grp";
  if (rev >= 2 && root && rev >= 5) s << "loop.grp";
  s << 0.75f;
  if (rev >= 3) s << int32_t(2);
  // The 9 stands for true, to check that a flag is not compared with 1.
  if (rev >= 4) s << uint8_t(1) << uint8_t(9);
  RndDir part;
  part.SetName("p", &part);
  part.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(StarMeterTest, MetersOfEveryRevisionLoad) {
  for (int32_t rev : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    BandStarMeter* m = MakeRoot<BandStarMeter>("old");
    // The named groups must exist in the meter before the load, as the stream holds only their
    // names.
    RndGroup* main = Make<RndGroup>("main.grp", m);
    Make<RndGroup>("fill.grp", m);
    Make<RndGroup>("ready.grp", m);
    RndGroup* e2 = Make<RndGroup>("e2.grp", m);
    RndGroup* loop = Make<RndGroup>("loop.grp", m);
    LoadPart(m, OldStar(rev, true));
    // Each load must take back the revision it noted, or the next load would start with one left
    // over.
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(m->MainGroup(), main);
    // What a revision does not store keeps its starting value: no group, and -1 for the player.
    EXPECT_EQ(m->EngageAnim2(), rev >= 4 ? e2 : nullptr);
    EXPECT_EQ(m->AnimGroup(), rev >= 5 ? loop : nullptr);
    EXPECT_EQ(m->Value(), 0.75f);
    EXPECT_EQ(m->Player(), rev >= 3 ? 2 : -1);
    EXPECT_EQ(m->Engaging2(), rev >= 4) << "any non-zero byte is true";
  }
  // Inside another directory revision 1 still names its groups; later ones do not.
  RndDir* holder = MakeRoot<RndDir>("holder");
  for (int32_t rev : {1, 5}) {
    BandStarMeter* inner = Make<BandStarMeter>(rev == 1 ? "inner1" : "inner5", holder);
    LoadPart(inner, OldStar(rev, false));
    EXPECT_EQ(inner->Value(), 0.75f);
  }
}

TEST_F(StarMeterTest, ASavedMeterReadsBackAndAProxyKeepsItsOwnValues) {
  BandStarMeter* m = MakeStar();
  m->SetProperty(Symbol("value"), DataNode(0.6f));
  m->SetProperty(Symbol("player"), DataNode(3));
  m->SetProperty(Symbol("engaging_1"), DataNode(1));
  std::string saved = SavedPart(m);
  // The second meter has groups of its own under the same names, so the stored names must resolve
  // in its directory and not in the first meter's.
  BandStarMeter* back = MakeStar();
  LoadPart(back, saved);
  EXPECT_EQ(back->Value(), 0.6f);
  EXPECT_EQ(back->Player(), 3);
  EXPECT_TRUE(back->Engaging1());
  EXPECT_EQ(back->FillGroup(), back->Find<RndGroup>("fill_group.grp", false));
  EXPECT_EQ(SavedPart(back), saved) << "byte for byte";

  // The flag is global, so it is cleared straight after the load to keep it from the rest of the
  // test.
  gLoadingProxyFromDisk = true;
  BandStarMeter* proxy = MakeStar();
  LoadPart(proxy, saved);
  gLoadingProxyFromDisk = false;
  // The stream holds 0.6 and 3, but a proxy keeps the starting values 0 and -1.
  EXPECT_EQ(proxy->Value(), 0.0f);
  EXPECT_EQ(proxy->Player(), -1);

  BandStarMeter* inner = Make<BandStarMeter>("inner", m);
  MemStream dir;
  // The expected bytes follow the order of saving: revision 5, value, player and the two engage
  // flags, with no group names.
  dir << int32_t(5) << 0.0f << int32_t(-1) << uint8_t(0) << uint8_t(0);
  inner->RndDir::Save(dir);
  EXPECT_EQ(SavedPart(inner), Buffer(dir)) << "instanced: only the four values and the directory part";
}

// ---- Score display --------------------------------------------------------------------------

class ScoreDisplayTest : public MeterTest {
 protected:
  // Three digit meshes and the ten digit materials "0.mat" to "9.mat", and "blank.mat".
  BandScoreDisplay* MakeDisplay(int meshes = 3) {
    BandScoreDisplay* d = MakeRoot<BandScoreDisplay>("score");
    for (int k = 0; k < meshes; k++) {
      // The mesh list starts empty and grows by insertion, while the ten material slots already
      // exist and are only set.
      d->InsertProperty(DataArrayPtr(Symbol("display_meshs"), DataNode(k)).Ptr(),
                        DataNode(Make<RndMesh>(("digit" + std::to_string(k) + ".mesh").c_str(), d)));
    }
    for (int k = 0; k < 10; k++) {
      d->SetProperty(DataArrayPtr(Symbol("digit_mats"), DataNode(k)).Ptr(),
                     DataNode(Make<RndMat>((std::to_string(k) + ".mat").c_str(), d)));
    }
    d->SetProperty(Symbol("blank_mat"), DataNode(Make<RndMat>("blank.mat", d)));
    return d;
  }
  // Gives one character for each mesh in list order: "?" without a mesh or material, "_" for the
  // blank material, otherwise the first letter of the material's name, which is its digit.
  static std::string Shown(BandScoreDisplay* d) {
    std::string out;
    for (RndMesh* m : d->DisplayMeshes()) {
      RndMat* mat = m ? m->Mat() : nullptr;
      out += !mat ? "?" : std::string(mat->Name()) == "blank.mat" ? "_" : std::string(1, mat->Name()[0]);
    }
    return out;
  }
};

TEST_F(ScoreDisplayTest, DigitsAreRightAlignedAndLeadingPositionsBlank) {
  BandScoreDisplay* d = MakeDisplay();
  struct Case {
    int score;
    const char* shown;
  } cases[] = {{0, "__0"}, {7, "__7"}, {1234, "234"}, {-5, "___"}, {100, "100"}, {40, "_40"}};
  for (const Case& c : cases) {
    d->SetProperty(Symbol("score"), DataNode(c.score));
    EXPECT_EQ(Shown(d), c.shown) << c.score;
  }
  BandScoreDisplay* none = MakeDisplay(0);
  none->SetProperty(Symbol("score"), DataNode(12));
  EXPECT_EQ(none->Score(), 12) << "no meshes: the score is kept and nothing changes";
}

TEST_F(ScoreDisplayTest, TooFewDigitMaterialsAreToldAndShowBlank) {
  BandScoreDisplay* d = MakeDisplay();
  // Each removal moves the later materials down, so taking index 5 five times removes 5 to 9 and
  // leaves 0 to 4.
  for (int k = 0; k < 5; k++) d->RemoveProperty(DataArrayPtr(Symbol("digit_mats"), DataNode(5)).Ptr());
  ASSERT_EQ(d->DigitMats().size(), 5);
  NoticeCatcher notices;
  // Of 1, 9 and 7 only the 1 still has a material. The other two show blank and bring one notice
  // each.
  d->SetProperty(Symbol("score"), DataNode(197));
  EXPECT_EQ(Shown(d), "1__") << "digits 9 and 7 have no material";
  EXPECT_EQ(notices.CountOf("digit_mats"), 2);
}

TEST_F(ScoreDisplayTest, EnterShowsTheScoreAndACopyTakesTheListsWithoutShowing) {
  BandScoreDisplay* d = MakeDisplay();
  d->SetProperty(Symbol("score"), DataNode(58));
  BandScoreDisplay* copy = MakeRoot<BandScoreDisplay>("copy");
  copy->Copy(d, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->Score(), 58);
  EXPECT_EQ(copy->DisplayMeshes().size(), 3);
  EXPECT_EQ(copy->DigitMats().size(), 10);
  // The score 58 needs only the materials 5, 8 and blank, so emptying the slots 0 to 2 must not
  // change what Enter shows.
  d->SetDigitMat(0, nullptr);
  d->SetDigitMat(1, nullptr);
  d->SetDigitMat(2, nullptr);
  d->Enter();
  EXPECT_EQ(Shown(d), "_58");
}

// A display of revision 1 or 2: the directory part first, then its own fields.
std::string OldScoreDisplay(int32_t rev) {
  MemStream s;
  s << rev;
  RndDir part;
  part.SetName("p", &part);
  part.Save(s);
  // Each list is stored as a count and then its names. The score follows the blank material, and
  // the player comes last, from revision 2 on.
  s << int32_t(2) << "digit0.mesh" << "digit1.mesh" << int32_t(10);
  for (int k = 0; k < 10; k++) s << (std::to_string(k) + ".mat").c_str();
  s << "blank.mat" << int32_t(42);
  if (rev >= 2) s << int32_t(1);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(ScoreDisplayTest, DisplaysOfEveryRevisionLoad) {
  for (int32_t rev : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    BandScoreDisplay* d = MakeDisplay();
    LoadPart(d, OldScoreDisplay(rev));
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(d->Score(), 42);
    EXPECT_EQ(d->Player(), rev >= 2 ? 1 : -1);
    // The display starts with three meshes and the stream names two, so a load replaces the list
    // and does not add to it.
    EXPECT_EQ(d->DisplayMeshes().size(), 2);
  }
  BandScoreDisplay* d = MakeDisplay();
  d->SetProperty(Symbol("score"), DataNode(905));
  d->SetProperty(Symbol("player"), DataNode(2));
  // Taking out the middle mesh and inserting null at the same index keeps the length at 3, which
  // lets the round trip prove that the gap is stored too.
  d->RemoveProperty(DataArrayPtr(Symbol("display_meshs"), DataNode(1)).Ptr());
  d->InsertProperty(DataArrayPtr(Symbol("display_meshs"), DataNode(1)).Ptr(),
                    DataNode(static_cast<Cvn::Object*>(nullptr)));
  std::string saved = SavedPart(d);
  BandScoreDisplay* back = MakeDisplay();
  LoadPart(back, saved);
  EXPECT_EQ(back->Score(), 905);
  EXPECT_EQ(back->Player(), 2);
  ASSERT_EQ(back->DisplayMeshes().size(), 3);
  EXPECT_EQ(*std::next(back->DisplayMeshes().begin()), nullptr) << "an empty entry keeps its place";
  EXPECT_EQ(SavedPart(back), saved);

  BandScoreDisplay* inner = Make<BandScoreDisplay>("inner", d);
  MemStream dir;
  // A display inside another directory stores revision 3, the score 0, the player -1 and the
  // directory part, without its mesh and material names.
  dir << int32_t(3) << int32_t(0) << int32_t(-1);
  inner->RndDir::Save(dir);
  EXPECT_EQ(SavedPart(inner), Buffer(dir));

  NoticeCatcher notices;
  // These two lie just outside the range 1 to 3 that is read. A refused load must also leave no
  // revision behind.
  for (int32_t rev : {0, 4}) {
    MemStream s;
    Bytes(s, [rev](MemStream& m) { m << rev; });
    back->Load(s);
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  }
  EXPECT_EQ(notices.CountOf("BandScoreDisplay revision"), 2);
}

// ---- Lead meter -----------------------------------------------------------------------------

class LeadMeterTest : public MeterTest {
 protected:
  // Each child has exactly the name of the property it is set to, so Obj can look up a part by its
  // property name.
  BandLeadMeter* MakeLead() {
    BandLeadMeter* m = MakeRoot<BandLeadMeter>("lead");
    for (const char* a : {"needle_anim", "logo_glow_anim", "pegged_anim_1", "pegged_anim_2"}) {
      m->SetProperty(Symbol(a), DataNode(Make<RndGroup>(a, m)));
    }
    for (const char* mesh : {"glow_mesh_1", "glow_mesh_2", "lens_mesh"}) {
      m->SetProperty(Symbol(mesh), DataNode(Make<RndMesh>(mesh, m)));
    }
    for (const char* mat : {"lens_mat_neutral", "lens_mat_1", "lens_mat_2"}) {
      m->SetProperty(Symbol(mat), DataNode(Make<RndMat>(mat, m)));
    }
    return m;
  }
  template <class T>
  T* Obj(BandLeadMeter* m, const char* name) {
    return m->Find<T>(name, false);
  }
};

TEST_F(LeadMeterTest, TheNeedleGlowsLensAndPeggedAnimationsFollowTheDifference) {
  BandLeadMeter* m = MakeLead();
  // The needle stands at 50 - diff / 200, so 2500 gives 37.5 and -10000 gives 100. The cases share
  // one meter and their order matters: 12000 is off the scale and keeps the 100 of the case before
  // it, and 9000 keeps the pegged frame 60 that 12000 left.
  struct Case {
    int diff;
    float needle;
    float logo;
    bool glow1, glow2;
    const char* lens;
    float pegged1, pegged2;  // at song second 2, after a poll
  } cases[] = {
      {0, 50, 0, false, false, "lens_mat_neutral", 0, 0},
      {2500, 37.5f, 1, true, false, "lens_mat_2", 0, 0},
      {-10000, 100, 2, false, true, "lens_mat_1", 0, 0},
      {12000, 100, 1, true, false, "lens_mat_2", 60, 0},
      {9000, 5, 1, true, false, "lens_mat_2", 60, 0},
  };
  // The clock stays at second 2 for the whole table, so a driven pegged animation reads 30 * 2 =
  // 60. Exactly -10000 is full scale but not beyond it, so that row expects 0.
  SetNow(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "difference " << c.diff);
    m->SetProperty(Symbol("score_diff"), DataNode(c.diff));
    m->Poll();
    EXPECT_FLOAT_EQ(Obj<RndGroup>(m, "needle_anim")->GetFrame(), c.needle) << "beyond full scale it stays";
    EXPECT_EQ(Obj<RndGroup>(m, "logo_glow_anim")->GetFrame(), c.logo);
    EXPECT_EQ(Obj<RndMesh>(m, "glow_mesh_1")->Showing(), c.glow1);
    EXPECT_EQ(Obj<RndMesh>(m, "glow_mesh_2")->Showing(), c.glow2);
    EXPECT_STREQ(Obj<RndMesh>(m, "lens_mesh")->Mat()->Name(), c.lens);
    EXPECT_EQ(Obj<RndGroup>(m, "pegged_anim_1")->GetFrame(), c.pegged1) << "it keeps its frame once not driven";
    EXPECT_EQ(Obj<RndGroup>(m, "pegged_anim_2")->GetFrame(), c.pegged2);
  }
  // A lead beyond full scale on the other side drives the second pegged animation, to 30 * 3 = 90.
  m->SetProperty(Symbol("score_diff"), DataNode(-20000));
  SetNow(3);
  m->Poll();
  EXPECT_EQ(Obj<RndGroup>(m, "pegged_anim_2")->GetFrame(), 90.0f);
  // The lowest int has no positive counterpart, so this checks that the colour comes out right
  // without negating the difference. It is 2, as for the other negative values.
  EXPECT_EQ(BandLeadMeter::GetColor(INT32_MIN), 2);
}

// A lead meter of revision 6 or 7: the directory part, then its own fields.
std::string OldLead(int32_t rev) {
  MemStream s;
  s << rev;
  RndDir part;
  part.SetName("p", &part);
  part.Save(s);
  // The difference comes first and then six names, where an empty string stands for a part that is
  // not set. Revision 7 adds four more for the lens, and of its materials only lens_mat_1 is
  // named.
  s << int32_t(-300) << "needle_anim" << "" << "glow_mesh_1" << "" << "" << "";
  if (rev >= 7) s << "lens_mesh" << "" << "lens_mat_1" << "";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(LeadMeterTest, MetersOfEveryRevisionLoadAndOthersAreRefused) {
  for (int32_t rev : {6, 7}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    BandLeadMeter* m = MakeLead();
    // The lens mesh is cleared first, so only a stream that names it, from revision 7 on, can
    // bring it back.
    m->SetProperty(Symbol("lens_mesh"), DataNode(static_cast<Cvn::Object*>(nullptr)));
    LoadPart(m, OldLead(rev));
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(m->ScoreDiff(), -300);
    EXPECT_EQ(Obj<RndGroup>(m, "needle_anim")->GetFrame(), 0.0f) << "loading does not sync";
    m->Enter();
    // Enter applies the loaded difference: 50 + 300 / 200 = 51.5. A negative difference takes
    // lens_mat_1, the one material the revision 7 stream names, so the mesh gets a material there
    // and has none at revision 6.
    EXPECT_FLOAT_EQ(Obj<RndGroup>(m, "needle_anim")->GetFrame(), 51.5f);
    EXPECT_EQ(Obj<RndMesh>(m, "lens_mesh")->Mat() != nullptr, rev >= 7);
  }
  BandLeadMeter* m = MakeLead();
  m->SetProperty(Symbol("score_diff"), DataNode(4000));
  std::string saved = SavedPart(m);
  BandLeadMeter* back = MakeLead();
  LoadPart(back, saved);
  EXPECT_EQ(back->ScoreDiff(), 4000);
  EXPECT_EQ(SavedPart(back), saved);
  BandLeadMeter* inner = Make<BandLeadMeter>("inner", m);
  MemStream dir;
  // The expected bytes are revision 8 and the starting difference 0, followed by the directory
  // part.
  dir << int32_t(8) << int32_t(0);
  inner->RndDir::Save(dir);
  EXPECT_EQ(SavedPart(inner), Buffer(dir)) << "instanced: only the difference and the directory part";

  NoticeCatcher notices;
  MemStream s;
  // Revision 5 is one below the oldest that is read. The refusal must give a notice and leave the
  // 4000 of the earlier load untouched.
  Bytes(s, [](MemStream& b) { b << int32_t(5); });
  back->Load(s);
  EXPECT_TRUE(notices.Saw("BandLeadMeter revision 5"));
  EXPECT_EQ(Cvn::Object::NumRevs(), 0);
  EXPECT_EQ(back->ScoreDiff(), 4000);
}

}  // namespace
