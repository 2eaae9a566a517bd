// TrackWidget and TrackWidgetColored: instance order, stretching, pruning at the cut-off,
// removing at a time and lane, the two drawing strategies and the ways of drawing one mesh, the
// materials' shaders, tinting, bad input, and the stored forms of every revision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "track/TrackTestUtil.h"

namespace {

// The numbers below rest on two settings of the test track: it runs ten units a second, so a time
// of 3 s lies at y 30, and its five lanes stand two units apart. A widget's base length is 1
// unless a test sets it.
class TrackWidgetTest : public TrackSceneTest {};

TEST_F(TrackWidgetTest, InstancesStayInOrderAlongTheTrack) {
  struct Case {
    std::vector<float> added;
    std::vector<float> kept;
  } cases[] = {
      {{5, 7, 6}, {5, 6, 7}},
      {{5, 5}, {5, 5}},
      {{9, 1, 4, 4, 2}, {1, 2, 4, 4, 9}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TrackWidget* w = MakeWidget("gem", MakeTrack());
    float x = 0;
    // Each instance gets its own x, but these cases compare just the distances.
    for (float y : c.added) w->AddInstance(TrackAt(x++, y, 0), 0);
    EXPECT_EQ(Ys(w), c.kept);
    for (const RndMultiMesh::Instance& i : w->Instances()) EXPECT_EQ(i.color, Cvn::Color(1, 1, 1, 1));
  }
  // Equal distances keep the order they were added in.
  TrackWidget* w = MakeWidget("gem", MakeTrack());
  // Two instances at y 5, then one at y 4 with x 3. The nearer one goes to the front and the equal
  // pair keeps its order, giving x 3, 1, 2. A new instance is therefore placed after those at the
  // same distance.
  for (float x : {1.0f, 2.0f}) w->AddInstance(TrackAt(x, 5, 0), 0);
  w->AddInstance(TrackAt(3, 4, 0), 0);
  std::vector<float> xs;
  for (const RndMultiMesh::Instance& i : w->Instances()) xs.push_back(i.xfm.v.x);
  EXPECT_EQ(xs, (std::vector<float>{3, 1, 2}));
}

// Half a second is 5 units of track; a mesh 2 units long must be scaled by 2.5 to cover it. The
// scale sits in the y entry of the y axis, the direction along the track.
TEST_F(TrackWidgetTest, ALengthStretchesTheMeshesOverTheDuration) {
  TrackWidget* w = MakeWidget("tail", MakeTrack());
  w->SetBaseLength(2);
  w->AddInstance(TrackAt(0, 1, 0), 0.5f);
  w->AddInstance(TrackAt(0, 2, 0), 0);
  EXPECT_FLOAT_EQ(w->Instances().front().xfm.m.y.y, 2.5f);
  EXPECT_FLOAT_EQ(w->Instances().back().xfm.m.y.y, 1.0f) << "no length, no stretch";
}

TEST_F(TrackWidgetTest, PruningDropsTheLeadingRunWhollyBehindTheCutOff) {
  TrackDir* t = MakeTrack();
  t->SetBottomY(20);  // the cut-off is 20 at song time 0
  struct Case {
    float y;
    float baseLength;
    // An instance goes when its far end, y plus the base length, is below 20. 18 + 1 = 19 goes and
    // 19.5 + 1 = 20.5 stays. The test is strict, since exactly 20 stays, and 15 + 6 = 21 stays
    // although it starts far behind.
    bool pruned;
  } cases[] = {{18, 1, true}, {19.5f, 1, false}, {19.9f, 0, true}, {20, 0, false}, {15, 6, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " base " << c.baseLength);
    TrackWidget* w = MakeWidget(("gem" + std::to_string(n++)).c_str(), t);
    w->SetBaseLength(c.baseLength);
    // The rule is asked directly first and then through Poll, so the two can't drift apart.
    EXPECT_EQ(w->Prunable(TrackAt(0, c.y, 0), t->CutOffY()), c.pruned);
    w->AddInstance(TrackAt(0, c.y, 0), 0);
    w->Poll();
    EXPECT_EQ(w->Instances().empty(), c.pruned);
  }
  // The walk stops at the first instance still on the track.
  TrackWidget* w = MakeWidget("run", t);
  w->AddInstance(TrackAt(0, 10, 0), 0);
  w->AddInstance(TrackAt(0, 25, 0), 0);
  w->AddInstance(TrackAt(0, 30, 0), 0);
  // AddInstance would have sorted this one to the front. Moved by hand it hides behind the one at
  // 25, where the walk stops, so it survives although it is far behind the cut-off.
  w->Instances().back().xfm.v.y = 5;  // edited in place, out of order
  w->Poll();
  EXPECT_EQ(Ys(w), (std::vector<float>{25, 5}));
  // Ten seconds move the cut-off 100 units on, from 20 to 120, past all that is left.
  SetNow(10);
  w->Poll();
  EXPECT_TRUE(w->Instances().empty()) << "the cut-off moves on with the song clock";
}

// Whatever reaches back past the cut-off would hang off the end of the board.
TEST_F(TrackWidgetTest, PollingStartsWhatIsStretchedNoFartherBackThanTheCutOff) {
  TrackDir* t = MakeTrack();
  t->SetBottomY(20);
  TrackWidget* w = MakeWidget("mask", t);
  w->SetBaseLength(1);
  // 0.6 s makes a scale of 6 from a base length of 1. Poll moves the start from 15 to 20 and cuts
  // the scale to 1, so the far end at 21 doesn't move. Moving the start alone would push the end
  // out to 26.
  w->AddInstance(TrackAt(0, 15, 0), 0.6f);  // 15 to 21
  w->AddInstance(TrackAt(0, 22, 0), 0.3f);  // 22 to 25, wholly ahead
  w->Poll();
  ASSERT_EQ(Ys(w), (std::vector<float>{20, 22}));
  EXPECT_FLOAT_EQ(w->Instances().front().xfm.m.y.y, 1) << "its far end stays at 21";
  EXPECT_FLOAT_EQ(w->Instances().back().xfm.m.y.y, 3);
}

// Clipping at a line (the now bar) eats what is being played from below and keeps its far end.
TEST_F(TrackWidgetTest, ClippingBelowALineShortensWhatStraddlesItAndDropsWhatIsWhollyBelow) {
  TrackDir* t = MakeTrack();
  struct Case {
    float y, seconds;      // an instance at y, stretched over seconds (10 units a second)
    bool kept;
    // For a straddling instance the new scale is the far end less the line, over the base length:
    // 4 + 5 = 9, and 9 - 6 = 3. The values in the dropped row are not read.
    float keptY, keptScale;
  } cases[] = {
      {4, 0.5f, true, 6, 3},   // 4 to 9: from the line to its end
      {2, 0.3f, false, 0, 0},  // 2 to 5: wholly below
      {7, 0.2f, true, 7, 2},   // above the line: untouched
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y);
    TrackWidget* w = MakeWidget(("lane" + std::to_string(n++)).c_str(), t);
    w->SetBaseLength(1);
    w->AddInstance(TrackAt(0, c.y, 0), c.seconds);
    w->ClipBelow(6);
    // The flag converts to 1 or 0, the number of instances expected to remain.
    ASSERT_EQ(w->Instances().size(), size_t(c.kept));
    if (!c.kept) continue;
    EXPECT_FLOAT_EQ(w->Instances().front().xfm.v.y, c.keptY);
    EXPECT_FLOAT_EQ(w->Instances().front().xfm.m.y.y, c.keptScale);
  }
  // An unstretched widget has no length to shorten: it is left to pruning.
  TrackWidget* w = MakeWidget("marker", t);
  // With a zero base length a scale can't express a length, so the instance at 2 stays although it
  // is below the line.
  w->SetBaseLength(0);
  w->AddInstance(TrackAt(0, 2, 0), 0);
  w->ClipBelow(6);
  EXPECT_EQ(Ys(w), (std::vector<float>{2}));
}

TEST_F(TrackWidgetTest, AWidgetPrunesNothingBeforeItEntersATrack) {
  TrackDir* t = MakeTrack();
  t->SetBottomY(100);
  // Made without MakeWidget, which would call Enter. The cut-off at 100 is far past y 1, so the
  // instance survives the poll only because the widget has not entered a track yet.
  TrackWidget* w = Make<TrackWidget>("gem", t);
  w->AddInstance(TrackAt(0, 1, 0), 0);
  w->Poll();
  EXPECT_EQ(w->Instances().size(), 1);
  w->Enter();
  EXPECT_TRUE(w->Instances().empty()) << "entering starts with no instances";
  EXPECT_EQ(w->GetTrackDir(), t);
}

TEST_F(TrackWidgetTest, RemovingAtATimeTakesThatLaneOnly) {
  TrackDir* t = MakeTrack();
  TrackWidget* w = MakeWidget("gem", t);
  Transform xfm;
  // Two in lane 1 and one in lane 2, all at 2 s, which is y 20. The removal must take both from
  // its lane and leave the neighbour at the same distance.
  for (int slot : {1, 1, 2}) {
    t->MakeWidgetXfm(slot, 2, xfm);
    w->AddInstance(xfm, 0);
  }
  // 0.000005 s is 0.00005 units at this speed. Times that went through float arithmetic must still
  // match the instance they were placed for.
  t->MakeWidgetXfm(1, 1.999995f, xfm);  // within the tolerance
  w->AddInstance(xfm, 0);
  t->MakeWidgetXfm(1, 3, xfm);
  w->AddInstance(xfm, 0);
  w->RemoveAt(2, 1);
  ASSERT_EQ(w->Instances().size(), 2);
  // What is left is lane 2 at y 20 and lane 1 at 3 s, in order along the track.
  EXPECT_EQ(w->Instances().front().xfm.v.x, t->Slots()[2].x);
  EXPECT_FLOAT_EQ(w->Instances().back().xfm.v.y, 30);
  NoticeCatcher notices;
  w->RemoveAt(3, 7);
  EXPECT_EQ(w->Instances().size(), 2) << "a lane outside the slots is told and removes nothing";
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(TrackWidgetTest, BadInputIsToldAndWritesNothingOutOfPlace) {
  TrackDir* t = MakeTrack();
  NoticeCatcher notices;
  // Not entered, so it has no track to give the scale from seconds to units. Adding with a length
  // and removing at a time both need that scale; each does nothing and leaves one notice.
  TrackWidget* early = Make<TrackWidget>("early", t);
  early->AddInstance(TrackAt(0, 1, 0), 2);
  EXPECT_TRUE(early->Instances().empty()) << "a length needs the track's scale";
  early->RemoveAt(1, 0);
  EXPECT_EQ(notices.Count(), 2);
  TrackWidget* flat = MakeWidget("flat", t);
  flat->SetBaseLength(0);
  // Stretching would divide by the base length. The instance is still added, at its plain scale,
  // and the third notice tells of it.
  flat->AddInstance(TrackAt(0, 1, 0), 2);
  ASSERT_EQ(flat->Instances().size(), 1);
  EXPECT_EQ(flat->Instances().front().xfm.m.y.y, 1.0f) << "no stretch of a zero base length";
  EXPECT_EQ(notices.Count(), 3);
}

TEST_F(TrackWidgetTest, BothStrategiesDrawEveryInstanceOfTheMeshesAllowed) {
  TrackDir* t = MakeTrack();
  DrawnMesh* meshes[3];
  for (int i = 0; i < 3; i++) meshes[i] = Make<DrawnMesh>(("m" + std::to_string(i) + ".mesh").c_str(), t);
  for (bool multi : {false, true}) {
    // A negative maximum means no limit, 1 draws the first mesh alone, and 0 draws none.
    for (int max : {-1, 1, 0}) {
      SCOPED_TRACE(testing::Message() << (multi ? "multi-mesh" : "immediate") << " max " << max);
      for (DrawnMesh* m : meshes) m->mDraws.clear();
      TrackWidget* w = MakeWidget("gem", t, {meshes[0], meshes[1], meshes[2]});
      // Both properties are set before the instances are added, since changing the strategy throws
      // the instances away.
      w->SetProperty(Symbol("multi_mesh"), DataNode(int(multi)));
      w->SetProperty(Symbol("max_meshes"), DataNode(max));
      w->DrawShowing();
      EXPECT_TRUE(meshes[0]->mDraws.empty()) << "nothing without instances";
      w->AddInstance(TrackAt(1, 4, 0), 0);
      w->AddInstance(TrackAt(2, 8, 0), 0);
      w->DrawShowing();
      int drawn = max < 0 ? 3 : max;
      for (int i = 0; i < 3; i++) {
        ASSERT_EQ(meshes[i]->mDraws.size(), i < drawn ? 2u : 0u) << "mesh " << i;
        // The second draw belongs to the instance farther along, so both strategies must draw in
        // list order and at the instance's own place.
        if (i < drawn) { EXPECT_EQ(meshes[i]->mDraws[1].xfm.v, Vector3(2, 8, 0)); }
      }
      // Deleted by hand so the next round can make a widget of the same name in the same
      // directory.
      delete w;
    }
  }
}

TEST_F(TrackWidgetTest, ChangingTheStrategyDropsTheInstances) {
  TrackWidget* w = MakeWidget("gem", MakeTrack());
  // An instance is added afresh for each property, because the one before has already emptied the
  // list.
  for (const char* prop : {"multi_mesh", "allow_rotation"}) {
    w->AddInstance(TrackAt(0, 1, 0), 0);
    w->SetProperty(Symbol(prop), DataNode(1));
    EXPECT_TRUE(w->Instances().empty()) << prop;
  }
  w->AddInstance(TrackAt(0, 1, 0), 0);
  w->Handle(Message(Symbol("clear")), true);
  EXPECT_TRUE(w->Instances().empty());
}

TEST_F(TrackWidgetTest, ImmediateDrawingKeepsConstraintsBonesAndRotation) {
  TrackDir* t = MakeTrack();
  Transform at = TrackAt(1, 6, 0);
  at.m.y.y = 3;  // stretched

  // A billboard: the instance becomes the mesh's local transform, so the constraint still acts.
  DrawnMesh* board = Make<DrawnMesh>("board.mesh", t);
  board->SetTransConstraint(RndTransformable::kBillboardZ, nullptr, false);
  // A skinned mesh: lengthened by its first bone.
  DrawnMesh* skinned = Make<DrawnMesh>("skinned.mesh", t);
  RndTransformable* bone = Make<RndTransformable>("bone", t);
  // The bone is reached through the mesh's bone list. It carries the stretch in place of the
  // mesh's own transform.
  skinned->Bones().push_back(RndBone(skinned));
  skinned->Bones()[0].bone = bone;
  // A turned mesh: with allow_rotation it keeps its turn and only moves.
  DrawnMesh* turned = Make<DrawnMesh>("turned.mesh", t);
  Transform turn;
  turn.Reset();
  // A quarter turn about z: the x axis points along y, and the y axis along negative x.
  turn.m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  turned->SetLocalXfm(turn);

  TrackWidget* w = MakeWidget("gem", t, {board, skinned, turned});
  w->AddInstance(at, 0);
  w->DrawShowing();
  EXPECT_EQ(board->LocalXfm(), at);
  ASSERT_EQ(skinned->mDraws.size(), 1u);
  // The mesh itself is drawn at scale 1. The instance's stretch of 3 goes into the bone's
  // position, three units along y, so the skin lengthens without being scaled a second time.
  EXPECT_EQ(skinned->mDraws[0].xfm.m.y.y, 1.0f);
  EXPECT_EQ(bone->LocalXfm().v, Vector3(0, 3, 0));
  ASSERT_EQ(turned->mDraws.size(), 1u);
  EXPECT_EQ(turned->mDraws[0].xfm, at) << "without allow_rotation the instance's own transform";

  // Switching this on drops the instances, which is why the same one is added again below.
  w->SetAllowRotation(true);
  // The draw above left the instance's transform on the mesh as its world transform. Marking it
  // dirty makes it be worked out from the local turn again.
  turned->SetDirty();  // its own transform again
  w->AddInstance(at, 0);
  w->DrawShowing();
  ASSERT_EQ(turned->mDraws.size(), 2u);
  // The matrix is the mesh's own, so the instance's stretch of 3 is not applied here; just the
  // position is taken from it.
  EXPECT_EQ(turned->mDraws[1].xfm.m, turn.m);
  EXPECT_EQ(turned->mDraws[1].xfm.v, at.v);
}

TEST_F(TrackWidgetTest, MaterialsTakeTheShaderOfTheStrategy) {
  TrackDir* t = MakeTrack();
  RndMesh* plain = Make<RndMesh>("plain.mesh", t);
  RndMesh* board = Make<RndMesh>("board.mesh", t);
  RndMesh* bare = Make<RndMesh>("bare.mesh", t);
  plain->SetMat(Make<RndMat>("plain.mat", t));
  board->SetMat(Make<RndMat>("board.mat", t));
  board->SetTransConstraint(RndTransformable::kFastBillboardXYZ, nullptr, false);
  TrackWidget* w = MakeWidget("gem", t, {plain, board, bare});
  struct Case {
    bool multi;
    // Drawn one at a time, both materials use the standard shader. With multi-mesh the billboarded
    // mesh needs a shader of its own, chosen by the constraint set on the mesh and not by its
    // material.
    int plainShader, boardShader;
  } cases[] = {{false, kStandardShader, kStandardShader}, {true, kMultimeshShader, kMultimeshBBShader}};
  for (const Case& c : cases) {
    // The same widget and materials go through both cases, so the second pass must replace the
    // shaders that the first one set.
    w->SetMultiMesh(c.multi);
    std::list<RndMat*> mats;
    w->Mats(mats, true);
    ASSERT_EQ(mats.size(), 2u) << "a mesh without a material is skipped";
    EXPECT_EQ(plain->Mat()->ShaderOptions().ShaderType(), c.plainShader);
    EXPECT_EQ(board->Mat()->ShaderOptions().ShaderType(), c.boardShader);
  }
}

TEST_F(TrackWidgetTest, ATintIsSeenOnlyByItsOwnDraw) {
  TrackDir* t = MakeTrack();
  DrawnMesh* mesh = Make<DrawnMesh>("gem.mesh", t);
  RndMat* mat = Make<RndMat>("gem.mat", t);
  RndTex* own = Make<RndTex>("own.tex", t);
  RndTex* swap = Make<RndTex>("swap.tex", t);
  mat->SetColor(Cvn::Color(0.2f, 0.3f, 0.4f));
  // Differs from the widget's alpha of 0.5, so the drawn 0.7 proves that the tint leaves the
  // material's alpha alone.
  mat->SetAlpha(0.7f);
  mat->SetDiffuseTex(own);
  mesh->SetMat(mat);
  auto* w = MakeWidget<TrackWidgetColored>("tinted", t, {mesh});
  w->TintMats().push_back(mat);
  w->SetColor(Cvn::Color(1, 0, 0, 0.5f));
  w->AddInstance(TrackAt(0, 1, 0), 0);
  // With no texture set the material's own must stay in use during the draw; with one set it is
  // swapped in for the draw alone. The cast gives both list entries one type.
  for (RndTex* tex : {static_cast<RndTex*>(nullptr), swap}) {
    w->SetTex(tex);
    mesh->mDraws.clear();
    w->DrawShowing();
    ASSERT_EQ(mesh->mDraws.size(), 1u);
    EXPECT_EQ(mesh->mDraws[0].color, Cvn::Color(1, 0, 0, 0.7f)) << "red, green and blue only";
    EXPECT_EQ(mesh->mDraws[0].tex, tex ? swap : own);
    EXPECT_EQ(mat->GetColor(), Cvn::Color(0.2f, 0.3f, 0.4f, 0.7f)) << "the colour is put back";
    EXPECT_EQ(mat->GetDiffuseTex(), own) << "and the texture";
  }
}

TEST_F(TrackWidgetTest, ASixthTintedMaterialIsToldAndLeftAsItIs) {
  TrackDir* t = MakeTrack();
  DrawnMesh* mesh = Make<DrawnMesh>("gem.mesh", t);
  auto* w = MakeWidget<TrackWidgetColored>("tinted", t, {mesh});
  std::vector<RndMat*> mats;
  NoticeCatcher notices;
  for (int i = 0; i < 6; i++) {
    mats.push_back(Make<RndMat>(("m" + std::to_string(i) + ".mat").c_str(), t));
    // The property path names the list and an index, the way an edit from outside would reach it.
    // Indexes 0 to 4 are accepted quietly, and index 5 gives the single notice.
    w->InsertProperty(DataArrayPtr(Symbol("mats"), DataNode(i)).Ptr(), DataNode(mats.back()));
  }
  EXPECT_EQ(notices.Count(), 1);
  w->SetColor(Cvn::Color(0, 1, 0));
  mesh->SetMat(mats[5]);
  w->AddInstance(TrackAt(0, 1, 0), 0);
  w->DrawShowing();
  ASSERT_EQ(mesh->mDraws.size(), 1u);
  EXPECT_EQ(mesh->mDraws[0].color, Cvn::Color(1, 1, 1, 1)) << "the sixth is not tinted";
  // The fifth material is the last one inside the limit. The draws were not cleared, so its colour
  // is read from the second record.
  mesh->SetMat(mats[4]);
  w->DrawShowing();
  EXPECT_EQ(mesh->mDraws[1].color, Cvn::Color(0, 1, 0, 1));
}

// ---- The stored forms -----------------------------------------------------------------------

// A widget of a revision as an older program wrote it, then a marker.
void OldWidget(MemStream& s, int32_t rev, TrackWidget& parts) {
  // Fields are written in stored order, which isn't the order they were introduced in: the base
  // length of revision 3 comes before the multi-mesh byte of revision 2. The list holds one mesh,
  // so its count of 1 precedes the name. The base-class parts are saved through qualified calls,
  // so that the current widget form isn't written in their place.
  s << rev;
  parts.Cvn::Object::Save(s);
  if (rev >= 1) parts.RndDrawable::Save(s);
  s << int32_t(1) << "gem.mesh" << "track.env";
  if (rev >= 3) s << 4.0f;
  if (rev >= 2) s << uint8_t(1);
  // 2 rather than 1, to check that the byte is read as zero or not zero.
  if (rev >= 4) s << uint8_t(2);
}

TEST_F(TrackWidgetTest, WidgetsOfEveryRevisionLoad) {
  TrackDir* t = MakeTrack();
  RndMesh* mesh = Make<RndMesh>("gem.mesh", t);
  RndEnviron* env = Make<RndEnviron>("track.env", t);
  TrackWidget parts;
  for (int32_t rev : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    TrackWidget* w = MakeWidget("old", t);
    // Put in beforehand so that the empty list after loading means something.
    w->AddInstance(TrackAt(0, 1, 0), 0);
    MemStream s;
    Bytes(s, [&](MemStream& m) {
      OldWidget(m, rev, parts);
      // If Load read a byte too few or too many, this marker would not read back whole.
      m << "after";
    });
    w->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after");
    ASSERT_EQ(w->Meshes().size(), 1);
    EXPECT_EQ(*w->Meshes().begin(), mesh);
    EXPECT_EQ(w->Property(Symbol("environ"), true)->GetObj(), env);
    // Fields a revision lacks take their defaults: a base length of 1, and both flags off.
    EXPECT_EQ(w->BaseLength(), rev >= 3 ? 4.0f : 1.0f);
    EXPECT_EQ(w->MultiMesh(), rev >= 2);
    EXPECT_EQ(w->AllowRotation(), rev >= 4) << "any non-zero byte is true";
    EXPECT_TRUE(w->Instances().empty()) << "loading rebuilds the strategy";
    delete w;
  }
  // Coloured widgets: revision 0 has no texture.
  RndMat* mat = Make<RndMat>("gem.mat", t);
  RndTex* tex = Make<RndTex>("gem.tex", t);
  for (int32_t rev : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "coloured revision " << rev);
    auto* w = MakeWidget<TrackWidgetColored>("old", t);
    MemStream s;
    Bytes(s, [&](MemStream& m) {
      m << rev;
      // A coloured widget stores its own revision first, then a whole plain widget with a revision
      // of its own, then its materials, colour and texture. The two numbers move independently.
      OldWidget(m, 4, parts);
      m << int32_t(1) << "gem.mat" << 0.5f << 0.25f << 1.0f << 0.75f;
      if (rev >= 1) m << "gem.tex";
      m << "after";
    });
    w->Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after");
    EXPECT_EQ(*w->TintMats().begin(), mat);
    EXPECT_EQ(w->Color(), Cvn::Color(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(w->Property(Symbol("tex"), true)->GetObj(), rev >= 1 ? tex : nullptr);
    delete w;
  }
}

TEST_F(TrackWidgetTest, SavedWidgetsReadBackByteForByteAndRefuseTheFuture) {
  TrackDir* t = MakeTrack();
  RndMesh* mesh = Make<RndMesh>("gem.mesh", t);
  auto* w = MakeWidget<TrackWidgetColored>("gem", t, {mesh});
  w->SetBaseLength(3);
  w->SetMultiMesh(true);
  w->TintMats().push_back(Make<RndMat>("gem.mat", t));
  w->SetColor(Cvn::Color(0.1f, 0.2f, 0.3f, 0.4f));
  w->SetTex(Make<RndTex>("gem.tex", t));
  MemStream first;
  w->Save(first);
  first.Seek(0, BinStream::kSeekBegin);
  // The second widget has another name but must save the same bytes, so fields that differ from
  // the defaults are set above; one lost in loading would show up as a difference.
  auto* back = MakeWidget<TrackWidgetColored>("back", t);
  back->Load(first);
  MemStream second;
  back->Save(second);
  EXPECT_EQ(std::string(first.Buffer(), size_t(first.BufferSize())),
            std::string(second.Buffer(), size_t(second.BufferSize())));
  EXPECT_TRUE(back->MultiMesh());

  NoticeCatcher notices;
  MemStream future;
  // One past revision 4, the newest form written above, with nothing after it.
  Bytes(future, [](MemStream& m) { m << int32_t(5); });
  // The qualified call loads just the plain widget's part, whose revision is the one number the
  // stream holds. The override would take it for the coloured widget's own.
  back->TrackWidget::Load(future);
  EXPECT_GE(notices.Count(), 1);
  EXPECT_TRUE(back->MultiMesh()) << "nothing of an unknown revision is taken";
}

}  // namespace
