/*
 * Tests a multi-mesh, which draws one mesh at each transform in a list of instances, and the
 * proxies that tie a transformable object to one of those instances. The fixture supplies a
 * multi-mesh pointed at a recording mesh; tests fill the instance list, act through direct calls
 * or script messages, then read back the list or the recorded draws. Stream tests write stored
 * bytes by hand and hold Load and Save to them. Tests of random arrangement seed LookRand alike
 * twice and compare the result with draws made by hand. Proxy tests change the list under an
 * attached proxy and check that it follows its instance or detaches.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "render/MultiMesh.h"
#include "render/Utl.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"
#include "util/MemStream.h"
#include "util/TextStream.h"

namespace {
using Instance = RndMultiMesh::Instance;

class MultiMeshTest : public SceneTest {
 protected:
  MultiMeshTest() : mMesh(Make<RecordingMesh>("mesh")), mMM(Make<RndMultiMesh>("mm")) { mMM->SetMesh(mMesh); }

  void Add(float x, float y, float z) { mMM->mInstances.push_back(Instance(At(x, y, z))); }
  // Walks the list from its head, so i must be from 0 to the size less one; nothing here checks
  // it.
  Instance& At(int i) { return *std::next(mMM->mInstances.begin(), i); }
  std::vector<Vector3> Positions() const {
    std::vector<Vector3> p;
    for (const Instance& i : mMM->mInstances) p.push_back(i.xfm.v);
    return p;
  }
  // The indexed At above hides the free function of that name inside the class; this overload lets
  // tests keep calling it with coordinates.
  static Transform At(float x, float y, float z) { return ::At(x, y, z); }

  RecordingMesh* mMesh;
  RndMultiMesh* mMM;
};

// The stored form of a transform: rows x, y, z, then the position.
void WriteXfm(MemStream& s, const Transform& t) {
  for (int r = 0; r < 3; r++) s << t.m[r].x << t.m[r].y << t.m[r].z;
  s << t.v.x << t.v.y << t.v.z;
}

// Gives each index its own transform with a stretched y row, so a loader that mixed up instances
// or normalised the basis would be caught. Index 2 is Turned(2, 4, -2) with its y row tripled.
Transform Sample(int i) {
  Transform t = Turned(float(i), float(2 * i), float(-i));
  t.m.y = t.m.y * float(i + 1);
  return t;
}

// The older form held transforms only: each becomes a white instance, and saving writes the
// current form byte for byte: colours after each transform and the modulate byte at the end.
TEST_F(MultiMeshTest, ARevisionOneFileUpgradesToRevisionTwo) {
  MemStream old;
  old << uint32_t(1);
  Cvn::Object().Save(old);
  TestDrawable().RndDrawable::Save(old);
  old << "mesh" << uint32_t(3);
  for (int i = 0; i < 3; i++) WriteXfm(old, Sample(i));
  old.Seek(0, BinStream::kSeekBegin);
  // The target starts with the flag on and an instance of its own, so the load must reset both;
  // the old form stores no flag to overwrite it with.
  mMM->SetModulateColor(true);
  Add(9, 9, 9);
  mMM->Load(old);
  EXPECT_FALSE(old.Fail());
  // Ending exactly at the end of the stream shows that Load did not look for colours or a flag
  // that revision one lacks.
  EXPECT_EQ(old.Tell(), old.BufferSize());
  EXPECT_EQ(mMM->Mesh(), mMesh);
  EXPECT_FALSE(mMM->ModulateColor());
  ASSERT_EQ(mMM->mInstances.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(At(i).xfm, Sample(i));
    EXPECT_EQ(At(i).color, Cvn::Color(1, 1, 1, 1));
  }

  MemStream expected;
  expected << uint32_t(2);
  Cvn::Object().Save(expected);
  TestDrawable().RndDrawable::Save(expected);
  expected << "mesh" << uint32_t(3);
  for (int i = 0; i < 3; i++) {
    WriteXfm(expected, Sample(i));
    expected << 1.0f << 1.0f << 1.0f << 1.0f;
  }
  expected << uint8_t(0);
  MemStream saved;
  RndMultiMesh fresh;
  fresh.Copy(mMM, Cvn::Object::kCopyFull);
  fresh.Save(saved);
  ASSERT_EQ(saved.BufferSize(), expected.BufferSize());
  EXPECT_EQ(std::string(saved.Buffer(), saved.BufferSize()), std::string(expected.Buffer(), expected.BufferSize()));
}

TEST_F(MultiMeshTest, TheCurrentFormKeepsColoursAndTheFlag) {
  Add(1, 2, 3);
  Add(4, 5, 6);
  At(1).color = Cvn::Color(0.5f, 0.25f, 0, 0.75f);
  mMM->SetModulateColor(true);
  mMM->SetShowing(false);
  MemStream s;
  mMM->Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  RndMultiMesh* back = Make<RndMultiMesh>("back");
  back->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->Mesh(), mMesh);
  EXPECT_TRUE(back->ModulateColor());
  EXPECT_FALSE(back->Showing());
  ASSERT_EQ(back->mInstances.size(), 2);
  EXPECT_EQ(back->mInstances.back().color, Cvn::Color(0.5f, 0.25f, 0, 0.75f));
  ExpectVec(back->mInstances.back().xfm.v, 4, 5, 6);
}

// A count larger than the stream keeps what the stream held and grows no further.
TEST_F(MultiMeshTest, ACutFileKeepsTheWholeInstancesItHeld) {
  MemStream s;
  s << uint32_t(2);
  Cvn::Object().Save(s);
  TestDrawable().RndDrawable::Save(s);
  // The count claims 4294967280 instances; one whole instance and the transform of a second
  // follow.
  s << "" << uint32_t(0xFFFFFFF0u);
  WriteXfm(s, At(1, 1, 1));
  s << 1.0f << 1.0f << 1.0f << 1.0f;
  WriteXfm(s, At(2, 2, 2));
  s.Seek(0, BinStream::kSeekBegin);
  mMM->Load(s);
  // The second instance had its 48 transform bytes but no colour, so reading failed and it was
  // dropped; the first stays.
  EXPECT_TRUE(s.Fail());
  ASSERT_EQ(mMM->mInstances.size(), 1);
  ExpectVec(mMM->mInstances.front().xfm.v, 1, 1, 1);
  EXPECT_EQ(mMM->Mesh(), nullptr);
}

TEST_F(MultiMeshTest, CopiesTakeTheMeshExceptForContentOnly) {
  Add(1, 0, 0);
  mMM->SetModulateColor(true);
  RndMultiMesh* full = Make<RndMultiMesh>("full");
  full->Copy(mMM, Cvn::Object::kCopyShared);
  EXPECT_EQ(full->Mesh(), mMesh);
  EXPECT_EQ(full->mInstances.size(), 1);
  EXPECT_TRUE(full->ModulateColor());
  RndMultiMesh* content = Make<RndMultiMesh>("content");
  // A content-only copy takes the instances and leaves the target's own mesh reference alone, null
  // here since content is new.
  content->Copy(mMM, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->Mesh(), nullptr);
  EXPECT_EQ(content->mInstances.size(), 1);
}

TEST_F(MultiMeshTest, DrawsTheMeshAtEveryInstanceInOrder) {
  Add(1, 0, 0);
  Add(0, 2, 0);
  Add(0, 0, 3);
  mMM->Draw();
  ASSERT_EQ(mMesh->mDrawn.size(), 3u);
  ExpectVec(mMesh->mDrawn[0].xfm.v, 1, 0, 0);
  ExpectVec(mMesh->mDrawn[1].xfm.v, 0, 2, 0);
  ExpectVec(mMesh->mDrawn[2].xfm.v, 0, 0, 3);
  mMM->SetMesh(nullptr);
  mMM->Draw();
  EXPECT_EQ(mMesh->mDrawn.size(), 3u);
  std::list<RndDrawable*> kids;
  mMM->ListDrawChildren(kids);
  EXPECT_TRUE(kids.empty());
}

// Each instance carries the mesh's sphere, at its unscaled radius.
TEST_F(MultiMeshTest, TheTotalSphereHoldsEveryInstancesCopyOfTheMesh) {
  Sphere s(Vector3(7, 7, 7), 7);
  RndMultiMesh bare;
  EXPECT_TRUE(bare.MakeWorldSphere(s, true));
  EXPECT_EQ(s, Sphere());
  EXPECT_FALSE(bare.MakeWorldSphere(s, false));

  RndMesh::VertVector& v = mMesh->Verts();
  v.resize(2, true);
  v[0].pos.Set(1, 0, 0);
  v[1].pos.Set(3, 0, 0);
  mMesh->Sync(RndMesh::kSyncAll);
  // Moves the mesh itself far off: an instance's transform replaces the mesh's own, so 100 must
  // not appear in the result.
  mMesh->SetLocalXfm(At(100, 0, 0));
  Add(0, 0, 0);
  Transform scaled = At(10, 0, 0);
  // The stretch moves the centre but not the radius: the mesh's centre at x 2 lands at 2 * 5 + 10
  // = 20.
  scaled.m.x = scaled.m.x * 5;
  mMM->mInstances.push_back(Instance(scaled));
  mMM->UpdateSphere();
  EXPECT_TRUE(mMM->MakeWorldSphere(s, false));
  // Spheres about x 2 and 20, each of radius 1.
  ExpectVec(s.center, 11, 0, 0);
  // The two spheres cover x 1 to 21. Were the second radius scaled to 5, the span would be 1 to 25
  // and the radius 12.
  EXPECT_NEAR(s.radius, 10, 1e-4f);
}

TEST_F(MultiMeshTest, ItsMaterialTakesTheMultiMeshShaderOptions) {
  RndMat* mat = Make<RndMat>("mat");
  RndMat* other = Make<RndMat>("other");
  mMesh->SetMat(mat);
  std::list<RndMat*> mats;
  // Mats does more than list: with true it also sets the shader options on the material it finds,
  // as the next checks show.
  mMM->Mats(mats, true);
  ASSERT_EQ(mats, std::list<RndMat*>{mat});
  EXPECT_EQ(mat->ShaderOptions().ShaderType(), kMultimeshShader);
  EXPECT_FALSE(mat->ShaderOptions().Skinned());
  mMesh->SetTransConstraint(RndTransformable::kFastBillboardXYZ, nullptr, false);
  EXPECT_EQ(GetDefaultMatShaderOpts(mMM, mat).ShaderType(), kMultimeshBBShader);
  EXPECT_EQ(GetDefaultMatShaderOpts(mMM, other), MatShaderOptions());
  EXPECT_EQ(GetDefaultMatShaderOpts(mMM, nullptr), MatShaderOptions());
}

TEST_F(MultiMeshTest, MessagesReadAndEditInstances) {
  Send(mMM, {S("add_xfms"), 2});
  EXPECT_EQ(Send(mMM, {S("num_xfms")}).Int(), 2);
  Send(mMM, {S("set_pos"), 1, 1.0f, 2.0f, 3.0f});
  DataNode x, y, z;
  // The nodes wrap pointers to x, y and z, through which get_pos returns its three answers.
  Send(mMM, {S("get_pos"), 1, DataNode(&x), DataNode(&y), DataNode(&z)});
  EXPECT_EQ(std::vector<float>({x.Float(), y.Float(), z.Float()}), std::vector<float>({1, 2, 3}));

  // Radians in, degrees out.
  Send(mMM, {S("set_rot"), 0, 0.0f, 1.5708f, 0.0f});
  Send(mMM, {S("get_rot"), 0, DataNode(&x), DataNode(&y), DataNode(&z)});
  EXPECT_NEAR(x.Float(), 0, 0.05f);
  EXPECT_NEAR(y.Float(), 90, 0.05f);
  EXPECT_NEAR(z.Float(), 0, 0.05f);

  // The scale is set on an orthonormal basis about the y row.
  At(1).xfm.m.Set(3, 0, 0, 0, 2, 0, 0.5f, 0, 1);
  // The basis above is skewed, x · z = 1.5, and its rows have lengths 3, 2 and about 1.12;
  // multiplying these by 2, 3 and 4 would miss the lengths asked for below.
  Send(mMM, {S("set_scale"), 1, 2.0f, 3.0f, 4.0f});
  Send(mMM, {S("get_scale"), 1, DataNode(&x), DataNode(&y), DataNode(&z)});
  EXPECT_NEAR(x.Float(), 2, 1e-5f);
  EXPECT_NEAR(y.Float(), 3, 1e-5f);
  EXPECT_NEAR(z.Float(), 4, 1e-5f);
  EXPECT_NEAR(Dot(At(1).xfm.m.x, At(1).xfm.m.z), 0, 1e-5f);
  ExpectVec(At(1).xfm.v, 1, 2, 3);

  RndMultiMesh* other = Make<RndMultiMesh>("other");
  other->mInstances.push_back(Instance(At(7, 8, 9)));
  other->mInstances.back().color = Cvn::Color(0, 1, 0, 1);
  Send(mMM, {S("add_xfm"), DataNode(static_cast<Cvn::Object*>(other)), 0});
  ASSERT_EQ(mMM->mInstances.size(), 3);
  EXPECT_EQ(mMM->mInstances.back().color, Cvn::Color(0, 1, 0, 1));
  ExpectVec(mMM->mInstances.back().xfm.v, 7, 8, 9);

  Send(mMM, {S("remove_xfm"), 0});
  EXPECT_EQ(mMM->mInstances.size(), 2);
  ExpectVec(mMM->mInstances.front().xfm.v, 1, 2, 3);
  EXPECT_EQ(Send(mMM, {S("mesh")}).GetObj(), mMesh);
  Send(mMM, {S("set_mesh"), DataNode(static_cast<Cvn::Object*>(nullptr))});
  EXPECT_EQ(mMM->Mesh(), nullptr);
}

// Indices outside the list (any on an empty one), a source that is no multi-mesh and counts of
// none change nothing, with a notice where something was named that is not there.
TEST_F(MultiMeshTest, BadIndicesAndCountsChangeNothing) {
  NoticeCatcher notices;
  EXPECT_EQ(Send(mMM, {S("set_pos"), 0, 1.0f, 1.0f, 1.0f}).Int(), 0);
  Send(mMM, {S("remove_xfm"), 0});
  Send(mMM, {S("add_xfms"), 0});
  Send(mMM, {S("add_xfms"), -3});
  EXPECT_EQ(mMM->mInstances.size(), 0);
  Add(1, 1, 1);
  DataNode x(5.0f), y, z;
  Send(mMM, {S("get_pos"), 1, DataNode(&x), DataNode(&y), DataNode(&z)});
  EXPECT_EQ(x.Float(), 5.0f);
  Send(mMM, {S("remove_xfm"), -1});
  Send(mMM, {S("add_xfm"), DataNode(static_cast<Cvn::Object*>(mMesh)), 0});
  Send(mMM, {S("add_xfm"), DataNode(static_cast<Cvn::Object*>(mMM)), 1});
  Send(mMM, {S("add_xfms"), 1 << 30});
  EXPECT_EQ(mMM->mInstances.size(), 1);
  // Nine bad calls, seven notices: the counts 0 and -3 ask for nothing and pass quietly, while 1
  // << 30 is refused with a notice rather than tried.
  EXPECT_EQ(notices.Count(), 7);
  Send(mMM, {S("remove_xfm"), 0});
  EXPECT_EQ(Send(mMM, {S("num_xfms")}).Int(), 0);
}

TEST_F(MultiMeshTest, PrintsTheMeshInstancesAndFlag) {
  Add(1, 2, 3);
  StringTextStream out;
  TheDebug.SetReflect(&out);
  mMM->Print();
  // Detached before out goes out of scope, since TheDebug would otherwise keep a pointer to a dead
  // stream.
  TheDebug.SetReflect(nullptr);
  StringTextStream want;
  want << "   mesh: mesh\n   instances: (size:1)\n0\t" << At(1, 2, 3) << "\n\t" << Cvn::Color(1, 1, 1, 1)
       << "\n   modulate color: false\n";
  EXPECT_EQ(out.mText, want.mText);
}

// ---- Arrangement ------------------------------------------------------------------------------

TEST_F(MultiMeshTest, SortingPutsTheNearestFirstAndKeepsTies) {
  Add(5, 0, 0);
  Add(0, 1, 0);
  Add(-1, 0, 0);
  Add(0, 0, -3);
  Add(0, 0, 1);
  // Marks the instance at (-1, 0, 0), to show that a colour travels with its transform.
  At(2).color.r = 0.5f;
  // Distances are 5, 1, 1, 3 and 1. The three at distance 1 must come first, in the order they
  // were added.
  Send(mMM, {S("sort_xfms"), 0.0f, 0.0f, 0.0f});
  std::vector<Vector3> p = Positions();
  ExpectVec(p[0], 0, 1, 0);
  ExpectVec(p[1], -1, 0, 0);
  EXPECT_EQ(mMM->mInstances.begin()->color.r, 1);
  EXPECT_EQ(std::next(mMM->mInstances.begin())->color.r, 0.5f);
  ExpectVec(p[2], 0, 0, 1);
  ExpectVec(p[3], 0, 0, -3);
  ExpectVec(p[4], 5, 0, 0);
}

TEST_F(MultiMeshTest, DistributingLaysOutRowsAlongX) {
  for (int i = 0; i < 7; i++) Add(0, 0, 0);
  DistributeXfms(mMM, 3, 2);
  // Instance i goes to x = i % 3 * 2, y = i / 3 * 2: number 5 lands at (4, 2), number 6 starts the
  // third row.
  const float want[7][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}, {0, 4}};
  std::vector<Vector3> p = Positions();
  for (int i = 0; i < 7; i++) ExpectVec(p[size_t(i)], want[i][0], want[i][1], 0);
  Send(mMM, {S("distribute"), 0, 5.0f});
  EXPECT_EQ(Positions(), p);
}

TEST_F(MultiMeshTest, ScramblingTurnsEveryInstanceInPlace) {
  for (int i = 0; i < 20; i++) Add(float(i), 1, 2);
  // A stretched basis to start from: the unit lengths below hold only if the old basis is replaced
  // and not turned further.
  At(3).xfm.m.x = At(3).xfm.m.x * 4;
  LookRand().Seed(77);
  Send(mMM, {S("scramble_xfms")});
  int i = 0;
  for (const Instance& inst : mMM->mInstances) {
    ExpectVec(inst.xfm.v, float(i++), 1, 2);
    // Orthonormal as far as the table's sines are exact.
    const Cvn::Matrix3& m = inst.xfm.m;
    for (int r = 0; r < 3; r++) EXPECT_NEAR(Length(m[r]), 1, 4e-3f);
    EXPECT_NEAR(Dot(m.x, m.y), 0, 4e-3f);
    EXPECT_NEAR(Dot(m.y, m.z), 0, 4e-3f);
    // The third row equal to x cross y rules out a mirrored basis, which the length and angle
    // checks would let through.
    ExpectVec(Cross(m.x, m.y), m.z.x, m.z.y, m.z.z, 8e-3f);
  }
  // The draws are the same on every run: r1, r2, r3, then the angle.
  LookRand().Seed(77);
  // Separate declarators are evaluated left to right; as arguments of one call the draws would
  // have no fixed order.
  float r1 = LookRand().Float(-1, 1), r2 = LookRand().Float(-1, 1), r3 = LookRand().Float(-1, 1);
  Vector3 axis;
  Normalize(Vector3(r3, r2, r1), axis);
  Cvn::Quat q;
  q.Set(axis, LookRand().Float(0, 6.283f));
  Cvn::Matrix3 first;
  MakeRotMatrix(q, first);
  EXPECT_EQ(mMM->mInstances.front().xfm.m, first);
}

TEST_F(MultiMeshTest, ShufflingIsAPermutationDrawnFromTheRemaining) {
  RandomXfms(mMM);
  EXPECT_TRUE(mMM->mInstances.empty());
  Add(1, 0, 0);
  RandomXfms(mMM);
  ExpectVec(mMM->mInstances.front().xfm.v, 1, 0, 0);
  for (int i = 2; i <= 6; i++) Add(float(i), 0, 0);
  LookRand().Seed(5);
  std::vector<float> remaining = {1, 2, 3, 4, 5, 6}, want;
  while (!remaining.empty()) {
    // The upper bound must be exclusive: with one value left, Int(0, 1) has to give 0.
    int k = LookRand().Int(0, int(remaining.size()));
    want.push_back(remaining[size_t(k)]);
    remaining.erase(remaining.begin() + k);
  }
  LookRand().Seed(5);
  Send(mMM, {S("random_xfms")});
  std::vector<float> got;
  for (const Vector3& p : Positions()) got.push_back(p.x);
  EXPECT_EQ(got, want);
}

TEST_F(MultiMeshTest, MovingAndScalingWorkOnEveryInstance) {
  Add(1, 1, 1);
  mMM->mInstances.push_back(Instance(Turned(0, 0, 0)));
  Send(mMM, {S("move_xfms"), 1.0f, 2.0f, 3.0f});
  Send(mMM, {S("scale_xfms"), 2.0f, 3.0f, 4.0f});
  // Moving changes positions only and scaling the rows only: (1, 1, 1) + (1, 2, 3) stays at (2, 3,
  // 4) after the scale.
  ExpectVec(At(0).xfm.v, 2, 3, 4);
  ExpectVec(At(1).xfm.v, 1, 2, 3);
  ExpectVec(At(0).xfm.m.y, 0, 3, 0);
  // Each row is scaled by its own factor. This x row points along world y and becomes 2 long;
  // scaling along world axes would have made it 3.
  ExpectVec(At(1).xfm.m.x, 0, 2, 0);
  ExpectVec(At(1).xfm.m.z, 0, 0, 4);
}

// ---- Proxies ----------------------------------------------------------------------------------

class ProxyTest : public MultiMeshTest {
 protected:
  ProxyTest() : mProxy(Make<RndMultiMeshProxy>("proxy")) {}
  RndMultiMeshProxy* mProxy;
};

TEST_F(ProxyTest, MovingTheProxyMovesItsInstance) {
  Add(0, 0, 0);
  Add(1, 2, 3);
  mProxy->SetMultiMesh(mMM, std::next(mMM->mInstances.begin()));
  ExpectVec(mProxy->LocalXfm().v, 1, 2, 3);
  mProxy->SetLocalPos(Vector3(4, 5, 6));
  // The test calls WorldXfm before reading the instance: that call brings the proxy's transform up
  // to date and passes it on.
  mProxy->WorldXfm();
  ExpectVec(At(1).xfm.v, 4, 5, 6);
  ExpectVec(At(0).xfm.v, 0, 0, 0);
  // Under a parent the instance follows the world transform.
  RndTransformable* parent = Make<RndTransformable>("parent");
  parent->SetLocalPos(Vector3(10, 0, 0));
  // With false the local position is kept, so the world x becomes 10 + 4 = 14.
  mProxy->SetTransParent(parent, false);
  mProxy->WorldXfm();
  ExpectVec(At(1).xfm.v, 14, 5, 6);
  // Reordering keeps the proxy on its instance.
  Send(mMM, {S("sort_xfms"), 100.0f, 0.0f, 0.0f});
  // The instance at x 14 is nearer to x 100 than the one at the origin, so it moved from second to
  // first.
  EXPECT_EQ(mProxy->GetInstance(), &mMM->mInstances.front());

  mProxy->Draw();
  ASSERT_EQ(mMesh->mDrawn.size(), 1u);
  ExpectVec(mMesh->mDrawn[0].xfm.v, 14, 5, 6);
}

TEST_F(ProxyTest, ADetachedProxyDrawsAndMovesNothing) {
  Add(1, 2, 3);
  mProxy->SetLocalPos(Vector3(4, 4, 4));
  mProxy->WorldXfm();
  mProxy->Draw();
  EXPECT_EQ(mProxy->GetInstance(), nullptr);
  mProxy->SetMultiMesh(mMM, mMM->mInstances.begin());
  // Detaching leaves the proxy where the instance had put it, and later moves no longer reach the
  // instance.
  mProxy->SetMultiMesh(nullptr, mMM->mInstances.end());
  ExpectVec(mProxy->LocalXfm().v, 1, 2, 3);
  mProxy->SetLocalPos(Vector3(9, 9, 9));
  mProxy->WorldXfm();
  ExpectVec(At(0).xfm.v, 1, 2, 3);
  mMM->SetMesh(nullptr);
  mProxy->SetMultiMesh(mMM, mMM->mInstances.begin());
  mProxy->Draw();
  EXPECT_TRUE(mMesh->mDrawn.empty());
}

// Whatever takes the instance out from under a proxy leaves the proxy detached with a notice;
// a position that is not one of the multi-mesh's instances is refused.
TEST_F(ProxyTest, ProxiesOfErasedInstancesLetGo) {
  NoticeCatcher notices;
  Add(1, 0, 0);
  Add(2, 0, 0);
  mProxy->SetMultiMesh(mMM, mMM->mInstances.end());
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  RndMultiMesh* other = Make<RndMultiMesh>("other");
  other->mInstances.push_back(Instance());
  mProxy->SetMultiMesh(mMM, other->mInstances.begin());
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  EXPECT_EQ(notices.CountOf("no instance of"), 2);

  RndMultiMeshProxy* second = Make<RndMultiMeshProxy>("second");
  mProxy->SetMultiMesh(mMM, std::next(mMM->mInstances.begin()));
  second->SetMultiMesh(mMM, mMM->mInstances.begin());
  // Erases only mProxy's instance; second, on the instance before it, stays attached.
  Send(mMM, {S("remove_xfm"), 1});
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  EXPECT_EQ(second->MultiMesh(), mMM);
  EXPECT_TRUE(notices.Saw("scene/proxy: its instance of scene/mm was erased"));
  mProxy->SetLocalPos(Vector3(5, 5, 5));
  mProxy->WorldXfm();
  mProxy->Draw();
  EXPECT_TRUE(mMesh->mDrawn.empty());

  // A whole new list (a copy, a load) takes the old instances away too.
  mProxy->SetMultiMesh(mMM, mMM->mInstances.begin());
  // Both proxies sit on the first instance, so this one copy adds two notices: with the removal
  // before and the clear after, four in all.
  mMM->Copy(other, Cvn::Object::kCopyFull);
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  EXPECT_EQ(second->MultiMesh(), nullptr);
  second->SetMultiMesh(mMM, mMM->mInstances.begin());
  mMM->mInstances.clear();
  EXPECT_EQ(second->MultiMesh(), nullptr);
  EXPECT_EQ(notices.CountOf("was erased"), 4);

  // A multi-mesh deleted or replaced leaves its proxies detached, quietly.
  mProxy->SetMultiMesh(other, other->mInstances.begin());
  delete other;
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  Add(3, 0, 0);
  mProxy->SetMultiMesh(mMM, mMM->mInstances.begin());
  RndMultiMesh* fresh = Make<RndMultiMesh>("fresh");
  // The proxy does not follow its reference to fresh, whose list does not hold its instance.
  mMM->VisitRefs([&](ObjRef* r) { r->Replace(mMM, fresh); });
  EXPECT_EQ(mProxy->MultiMesh(), nullptr);
  EXPECT_EQ(notices.CountOf("was erased"), 4);
}

TEST_F(ProxyTest, AProxyAnswersNothingAndKeepsNothing) {
  EXPECT_EQ(Send(mProxy, {S("set_local_pos"), 1.0f, 1.0f, 1.0f}, false).Type(), kDataUnhandled);
  EXPECT_EQ(mProxy->ClassName(), Symbol("RndMultiMeshProxy"));
  MemStream s;
  mProxy->Save(s);
  EXPECT_EQ(s.BufferSize(), 0);
  EXPECT_EQ(mProxy->Property(Symbol("showing"), false), nullptr);
}

// The pool's proxies go at the renderer's end; a proxy still attached lets go of its list.
TEST_F(ProxyTest, TerminateDeletesThePoolsProxies) {
  Add(0, 0, 0);
  RndMultiMeshProxy* pooled = new RndMultiMeshProxy;
  pooled->SetMultiMesh(mMM, mMM->mInstances.begin());
  RndMultiMesh::sProxyPool.push_back({pooled, 3});
  RndMultiMesh::sProxyPool.push_back({nullptr, 4});
  RndMultiMesh::Terminate();
  EXPECT_TRUE(RndMultiMesh::sProxyPool.empty());
  // Would reach a deleted proxy if Terminate had left it tied to this list.
  mMM->mInstances.clear();
}
}  // namespace
