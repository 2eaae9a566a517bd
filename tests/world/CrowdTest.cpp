// The crowd: fullness and its exact restore, the 3-D members chosen by index, the draw (one
// impostor render per definition, then the billboards; the 3-D members at their feet), the
// turning modes, "iterate_frac", and the stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/DataRead.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "world/Crowd.h"
#include "WorldTestUtil.h"

namespace {

// Both logging classes append here because the texture factory and the draw calls carry no pointer
// to the fixture. It outlives a test, so the fixture's constructor empties it.
std::vector<std::string> gCrowdLog;

// A render target that says when its drawing is taken.
class CrowdLogTex : public RndTex {
 public:
  // Has the signature of a factory function, so it can stand in for RndTex::NewObject under the
  // name "Tex".
  static Cvn::Object* NewObject() { return new CrowdLogTex; }
  // The size in the entry tells which level of detail was drawn: the draw test, at lod 1, expects
  // 64x128.
  void FinishDrawTarget() override { gCrowdLog.push_back(MakeString("impostor %dx%d", Width(), Height())); }
};

// A template that says where it is drawn.
class CrowdLogChar : public Character {
 public:
  // Logs the world position at the moment of drawing and does not call Character's own drawing, so
  // a bare template is enough.
  void DrawShowing() override {
    const Vector3& p = WorldXfm().v;
    gCrowdLog.push_back(MakeString("%s at %g %g %g", Name(), p.x, p.y, p.z));
  }
};

class CrowdTest : public WorldTest {
 protected:
  CrowdTest() {
    // Registered before MakeWorld, so textures that the world or a crowd makes through the factory
    // are logging ones.
    Cvn::Object::RegisterFactory(Symbol("Tex"), CrowdLogTex::NewObject);
    gCrowdLog.clear();
    mWorld = MakeWorld();
  }
  // The registration outlasts the fixture. Without putting the plain factory back, tests run later
  // would still get logging textures.
  ~CrowdTest() override { Cvn::Object::RegisterFactory(Symbol("Tex"), RndTex::NewObject); }

  // The positions (x) of a definition's shown billboards, then of its hidden ones.
  static std::vector<int> Shown(const WorldCrowd::CharData& d) {
    // The tests use x as a placement's original index, so the order of the result shows the order
    // of the instances themselves.
    std::vector<int> out;
    for (const RndMultiMesh::Instance& i : d.mMMesh->mInstances) out.push_back(int(i.xfm.v.x));
    return out;
  }
  // Keeps the order of mHidden as it is stored, which the fullness test compares too.
  static std::vector<int> Hidden(const WorldCrowd::CharData& d) {
    std::vector<int> out;
    for (const RndMultiMesh::Instance& i : d.mHidden) out.push_back(int(i.xfm.v.x));
    return out;
  }
  // The definitions' templates replaced by logging ones of the same names.
  void LoggingTemplates(WorldCrowd* crowd) {
    for (WorldCrowd::CharData& d : crowd->Chars()) {
      // The name is copied first, because after the delete there is no template left to ask.
      // Deleting before Make also means two templates of the same name are not in mWorld together.
      std::string name = d.mChar->Name();
      delete d.mChar.Ptr();
      d.mChar = Make<CrowdLogChar>(name.c_str(), mWorld);
    }
  }

  WorldDir* mWorld;
};

TEST_F(CrowdTest, FullnessHidesTheFirstPlacementsAndRestoresTheirOrder) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {7, 4});
  WorldCrowd::CharData& d = crowd->Chars().front();
  struct Case {
    float fullness;
    std::vector<int> shown, hidden;
  };
  // The cases run in order on one crowd, each starting from what the one before left, so hiding
  // more and bringing back are both covered. With 7 placements, 0.75 gives 5.25, so 5 are shown,
  // and 0.3 gives 2.1, so 2 are shown.
  const Case cases[] = {
      {0.5f, {4, 5, 6}, {0, 1, 2, 3}},  // 3.5 truncates to 3
      {0.75f, {2, 3, 4, 5, 6}, {0, 1}},  // 5.25: the last hidden come back first
      {0.3f, {5, 6}, {0, 1, 2, 3, 4}},
      {0.0f, {}, {0, 1, 2, 3, 4, 5, 6}},
      {1.0f, {0, 1, 2, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullness);
    crowd->SetFullness(c.fullness, 1);
    EXPECT_EQ(Shown(d), c.shown);
    EXPECT_EQ(Hidden(d), c.hidden);
  }
  crowd->SetFullness(0.5f, 1);
  // The second definition has 4 placements, so half of it is 2, whatever the first one shows.
  EXPECT_EQ(crowd->Chars().back().mMMesh->mInstances.size(), 2) << "each definition by its own count";
  // The same change through the script message, whose arguments are the billboards' fullness and
  // then the 3-D members'.
  Send(crowd, {S("set_fullness"), DataNode(1.0f), DataNode(1.0f)});
  EXPECT_EQ(Shown(d), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(CrowdTest, ChosenPlacementsLeaveTheBillboardsAndComeBackInPlace) {
  // The first definition's placements at x 0 to 3 are the A to D of the messages below.
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {4, 3});
  WorldCrowd::CharData& d = crowd->Chars().front();
  // Given out of order on purpose: index 2 before index 0, to show that the stored members end up
  // sorted.
  crowd->Set3DCharList({{0, 2}, {0, 0}}, nullptr);
  EXPECT_EQ(Shown(d), (std::vector<int>{1, 3})) << "B and D stay billboards";
  ASSERT_EQ(d.m3DChosen.size(), 2u);
  EXPECT_EQ(d.m3DChosen[0].index, 0) << "A, then C: sorted by index";
  EXPECT_EQ(d.m3DChosen[0].xfm.v.x, 0);
  EXPECT_EQ(d.m3DChosen[1].index, 2);
  EXPECT_EQ(d.m3DChosen[1].xfm.v.x, 2);
  EXPECT_EQ(crowd->Chars3D(), (WorldCrowd::CharList{{0, 0}, {0, 2}}));

  // A new list: the old members go back first, so the indices are against the full list.
  crowd->Set3DCharList({{0, 3}, {1, 1}}, nullptr);
  EXPECT_EQ(Shown(d), (std::vector<int>{0, 1, 2}));
  // The second definition has 3 placements and gives up index 1, which leaves the outer two.
  EXPECT_EQ(Shown(crowd->Chars().back()), (std::vector<int>{0, 2}));
  // 3-D fullness shows the first of the chosen.
  crowd->Set3DCharList({{0, 0}, {0, 1}, {0, 2}}, nullptr);
  // Half of 3 chosen is 1.5, which truncates to 1. The chosen list keeps all 3, so raising the
  // fullness again needs no new list.
  crowd->SetFullness(1, 0.5f);
  EXPECT_EQ(d.m3DShown.size(), 1u);
  EXPECT_EQ(d.m3DChosen.size(), 3u);
  crowd->SetFullness(1, 1);
  EXPECT_EQ(d.m3DShown.size(), 3u);

  // An empty list chooses nothing, and each former member returns to its old position among the
  // billboards, not to the end.
  crowd->Set3DCharList({}, nullptr);
  EXPECT_EQ(Shown(d), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(crowd->Chars3D().empty());
}

TEST_F(CrowdTest, PairsAScenesStaleListNamesAreSkippedWithANotice) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {3});
  // A definition without a template has no placements to name: skipped without a word.
  crowd->Chars().push_back(crowd->Chars().MakeElem());
  NoticeCatcher notices;
  // With 3 placements, {0, 3} is one past the end and {0, -1} is below it; 5 and -1 name no
  // definition. Those make the 4 notices. {1, 0} falls on the definition without a template and is
  // silent, and {0, 1} is good.
  crowd->Set3DCharList({{0, 3}, {0, -1}, {5, 0}, {-1, 0}, {1, 0}, {0, 1}}, nullptr);
  EXPECT_EQ(notices.Count(), 4);
  EXPECT_EQ(crowd->Chars3D(), (WorldCrowd::CharList{{0, 1}})) << "the pair in range still counts";
  EXPECT_EQ(Shown(crowd->Chars().front()), (std::vector<int>{0, 2}));
}

TEST_F(CrowdTest, EachDefinitionRendersOneImpostorAFrameBeforeItsBillboards) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {3, 2});
  // Done before anything is drawn, so that each template drawing reaches the log.
  LoggingTemplates(crowd);
  crowd->SetProperty(Symbol("lod"), DataNode(1));
  // Definition 1 gives up its placement at x 1 to the 3-D members, and its other placement stays a
  // billboard, so its template is drawn twice: once as a member and once for the impostor.
  crowd->Set3DCharList({{1, 1}}, nullptr);
  RndCam* cam = mWorld->Cam();
  cam->SetLocalXfm(WorldAt(0, -100, 40));
  cam->Select();
  crowd->DrawShowing();
  // The order matters as much as the entries: the impostors are taken with the template at the
  // origin, and each drawing comes before its texture is finished.
  const std::vector<std::string> want = {
      // The 3-D member first, at its feet: half of the height of 75 below the placement.
      "pit.char1 at 1 0 -37.5",
      "pit.char0 at 0 0 0", "impostor 64x128",
      "pit.char1 at 0 0 0", "impostor 64x128",
  };
  EXPECT_EQ(gCrowdLog, want);
  // The index is the lod set above, so the material shows the texture of that level.
  EXPECT_EQ(WorldCrowd::ImpostorMat()->GetDiffuseTex(), WorldCrowd::ImpostorTex(1));
  EXPECT_EQ(RndCam::sCurrent, cam) << "the real camera is back";
  // The impostor camera stands back along the real one's view, far enough for the height.
  RndCam* imp = WorldCrowd::ImpostorCam();
  // The distance runs from the camera at (0, -100, 40) to half the height of 75 above the origin:
  // the root of 100 squared plus 2.5 squared, about 100.03.
  EXPECT_NEAR(imp->WorldXfm().v.y, -Length(Vector3(0, -100, 40 - 37.5f)), 1e-3f);
  // Half the height over that distance is the tangent of half the angle, so the figure just fills
  // the view: about 0.717 radians.
  EXPECT_NEAR(imp->YFov(), 2 * std::atan(37.5f / Length(Vector3(0, -100, 2.5f))), 1e-5f);

  gCrowdLog.clear();
  // The billboards drop out, and with them the impostor renders, so the one member's drawing is
  // the whole log.
  crowd->SetProperty(Symbol("show_3d_only"), DataNode(1));
  crowd->DrawShowing();
  EXPECT_EQ(gCrowdLog, (std::vector<std::string>{"pit.char1 at 1 0 -37.5"}));
  gCrowdLog.clear();
  crowd->SetProperty(Symbol("placement_mesh"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  crowd->DrawShowing();
  EXPECT_TRUE(gCrowdLog.empty()) << "nothing without a placement mesh";
}

TEST_F(CrowdTest, TheRotateModesTurnTheTemplateAboutThePlacementsUpAxis) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {1});
  RndMesh* place = crowd->PlacementMesh();
  // A quarter turn about z: the mesh's x axis points along world +y and its y axis along world -x.
  // The up axis stays world z, so the modes differ in x and y alone.
  Transform tilted = WorldAt(0, 0, 0);
  tilted.m.x.Set(0, 1, 0);
  tilted.m.y.Set(-1, 0, 0);
  place->SetLocalXfm(tilted);
  RndCam* cam = mWorld->Cam();
  cam->SetLocalXfm(WorldAt(0, -10, 0));  // looking along +y
  cam->Select();
  struct Case {
    int mode;
    Vector3 x, y;
  };
  // In mode 1 the template's y axis points back at the camera, and in mode 2 it points away along
  // the view. Mode 7 gives the same result as mode 2.
  const Case cases[] = {
      {0, {0, 1, 0}, {-1, 0, 0}},  // the placement mesh's own rotation
      {1, {-1, 0, 0}, {0, -1, 0}},
      {2, {1, 0, 0}, {0, 1, 0}},
      {7, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    crowd->SetRotateMode(c.mode);
    Cvn::Matrix3 m = crowd->TurnedRotation();
    ExpectNear(m.x, c.x);
    ExpectNear(m.y, c.y);
    ExpectNear(m.z, Vector3(0, 0, 1));
  }
}

TEST_F(CrowdTest, IterateFracRunsEachGroupOnItsShareOfTheTemplates) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {1, 1, 1});
  struct Case {
    const char* args;
    std::vector<std::string> log;
  };
  // Three definitions give three templates to share out. In the first case 0.5 of 1 is 1.5
  // templates, so a runs once and b gets the remaining two; in the second, 2 of 3 and 1 of 3
  // divide evenly.
  const Case cases[] = {
      {"(0.5 {world_log a}) (0.5 {world_log b})", {"a", "b", "b"}},
      {"(2 {world_log a}) (1 {world_log b})", {"a", "a", "b"}},
      {"(0 {world_log a}) (-1 {world_log b})", {}},
      // A negative fraction takes its share from the groups after it.
      {"(1 {world_log a}) (-1 {world_log b}) (1 {world_log c})", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Emptied for each case, so that the log holds this message's runs alone.
    mLog.clear();
    DataArray* args = DataReadString(c.args);
    DataArrayPtr msg(DataNode(crowd), S("iterate_frac"));
    // The first two nodes are the target and the message name, so the groups start at node 2.
    msg->Resize(2 + args->Size());
    for (int i = 0; i < args->Size(); i++) msg->Node(2 + i) = args->Node(i);
    // Released once its nodes have been copied into the message; the loop above still reads from
    // it.
    args->Release();
    EXPECT_EQ(crowd->Handle(msg.Ptr(), true).Int(), 0);
    EXPECT_EQ(WorldLog(), c.log);
  }
}

TEST_F(CrowdTest, LodIsClampedAndRebuildDoesNothing) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {2});
  // 5 comes down to 2 and -1 comes up to 0, while 1 is within the range and is kept.
  for (auto [set, want] : {std::pair{5, 2}, {-1, 0}, {1, 1}}) {
    crowd->SetProperty(Symbol("lod"), DataNode(set));
    EXPECT_EQ(crowd->Property(Symbol("lod"), true)->Int(), want);
  }
  // The message is answered with 0 and the two billboards are still there afterwards.
  EXPECT_EQ(Send(crowd, {S("rebuild")}).Int(), 0);
  EXPECT_EQ(crowd->Chars().front().mMMesh->mInstances.size(), 2);
}

TEST_F(CrowdTest, SavingRestoresEveryPlacementAndReadsBackTheSame) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {4, 2});
  RndEnviron* env = Make<RndEnviron>("crowd.env", mWorld);
  crowd->SetProperty(Symbol("environ"), DataNode(env));
  crowd->SetProperty(Symbol("num"), DataNode(40));
  crowd->SetModifyStamp(7);
  // Values unlike those a new crowd has, so a field left out of the stored form would show up
  // after loading.
  crowd->Chars().front().mHeight = 60;
  crowd->Chars().front().mDensity = 2;
  crowd->Chars().front().mMMesh->mInstances.front().color = Cvn::Color(0.5f, 0.25f, 1, 1);
  // The crowd is saved with one member in 3-D and part of the billboards hidden, so Save has to
  // undo both before it writes the placements.
  crowd->Set3DCharList({{0, 1}}, nullptr);
  crowd->SetFullness(0.5f, 1);
  MemStream s;
  crowd->Save(s);
  EXPECT_TRUE(crowd->Chars3D().empty()) << "saving puts the 3-D members back";
  EXPECT_EQ(crowd->Fullness(), 1);
  EXPECT_EQ(Shown(crowd->Chars().front()), (std::vector<int>{0, 1, 2, 3}));

  WorldCrowd* back = Make<WorldCrowd>("back", mWorld);
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(back->PlacementMesh(), crowd->PlacementMesh());
  ASSERT_EQ(back->Chars().size(), 2u);
  const WorldCrowd::CharData& d = back->Chars().front();
  EXPECT_EQ(d.mChar, crowd->Chars().front().mChar);
  EXPECT_EQ(d.mHeight, 60);
  EXPECT_EQ(d.mDensity, 2);
  EXPECT_EQ(Shown(d), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(d.mMMesh->mInstances.front().color, Cvn::Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(back->ModifyStamp(), 7);
  // "environ" was set but "environ_3d" was not, and the current form keeps them apart. A revision
  // 9 stream is treated differently, as the next test shows.
  EXPECT_EQ(back->Property(Symbol("environ_3d"), true)->GetObj(), nullptr);
  MemStream again;
  back->Save(again);
  // Comparing the whole streams also covers stored fields that have no check of their own above.
  EXPECT_EQ(std::string(again.Buffer(), size_t(again.BufferSize())), std::string(s.Buffer(), size_t(s.BufferSize())));
}

TEST_F(CrowdTest, ARevisionNineCrowdTakesItsEnvironmentForTheThreeDMembers) {
  WorldCrowd* crowd = MakeCrowd("pit", mWorld, {2});
  RndEnviron* env = Make<RndEnviron>("crowd.env", mWorld);
  // Revision 9 by hand: no 3-D environment after "environ".
  MemStream s;
  // The revision comes first, since Load has to know it before it can tell which fields follow.
  s << uint32_t(9);
  // The qualified call writes just the drawable part; an unqualified one would go to the crowd's
  // own Save and write the current form.
  static_cast<RndDrawable*>(crowd)->RndDrawable::Save(s);
  // One definition, named by its template, with a height of 75. The last byte is the random colour
  // flag checked below.
  s << "pit.place" << int32_t(0) << uint32_t(1) << "pit.char0" << 75.0f << 1.0f << 10.0f << uint8_t(1);
  s << "crowd.env" << uint32_t(1);
  // The single placement is at x 3, a place MakeCrowd's two do not have, so the final check cannot
  // pass on leftovers.
  RndMultiMesh::Instance inst(WorldAt(3, 0, 0));
  inst.Save(s);
  s << int32_t(2) << uint8_t(0);
  static_cast<Cvn::Object*>(crowd)->Cvn::Object::Save(s);
  // A marker right behind the crowd's data. If Load read a field too many or too few, ReadString
  // would not find "end" here.
  s << "end";
  s.Seek(0, BinStream::kSeekBegin);
  WorldCrowd* back = Make<WorldCrowd>("back", mWorld);
  back->Load(s);
  char rest[8];
  s.ReadString(rest, sizeof(rest));
  EXPECT_STREQ(rest, "end");
  EXPECT_EQ(back->Property(Symbol("environ_3d"), true)->GetObj(), env);
  EXPECT_TRUE(back->Chars().front().mUseRandomColor);
  EXPECT_EQ(Shown(back->Chars().front()), (std::vector<int>{3}));
}

}  // namespace
