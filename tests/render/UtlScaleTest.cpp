// Rescaling objects in space and time, class by class, through "scale_object"; and the local
// scale of a transformable.
#include <gtest/gtest.h>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "math/BSP.h"
#include "math/Rot.h"
#include "render/CamAnim.h"
#include "render/EnvAnim.h"
#include "render/Generator.h"
#include "render/LightAnim.h"
#include "render/MatAnim.h"
#include "render/MeshAnim.h"
#include "render/Line.h"
#include "render/Morph.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/ParticleSysAnim.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "render/UtlScale.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
// Fixture for the scaling tests. Each object is named in mDir and then scaled by a message sent to
// mRnd, so a test covers the script route as well as the arithmetic behind it.
class ScaleTest : public RndTest {
 protected:
  // Registers the new object in mDir under its name, so it can be looked up again later, as the
  // sharers are through FindObject. The tests keep plain pointers and do not delete the objects
  // themselves.
  template <class T>
  T* Make(const char* name) {
    T* t = new T;
    t->SetName(name, &mDir);
    return t;
  }
  // The message holds its name, the object, then the space factor before the time factor. The
  // object goes in as it is, so a null pointer reaches the handler as a null object.
  void ScaleObject(Cvn::Object* o, float space, float time) {
    Send(&mRnd, {S("scale_object"), DataNode(o), space, time});
  }
  ObjectDir mDir;
};
}  // namespace

// Lengths take the space factor alone: with factor 3, radius 4 becomes 12 and the centre (1, 2, 3)
// becomes (3, 6, 9). The time factor 7 must not show up in any of them.
TEST_F(ScaleTest, EveryDrawableAndTransformableScalesItsSphereAndPosition) {
  TestDrawable* d = Make<TestDrawable>("d");
  d->SetSphere(Sphere(Vector3(1, 2, 3), 4));
  d->SetLocalPos(Vector3(1, 0, -1));
  ScaleObject(d, 3, 7);
  ExpectVec(d->GetSphere().center, 3, 6, 9);
  EXPECT_EQ(d->GetSphere().radius, 12);
  ExpectVec(d->LocalXfm().v, 3, 0, -3);
  // marked dirty
  ExpectVec(d->WorldXfm().v, 3, 0, -3);
  EXPECT_TRUE(d->mFrames.empty());
  // No expectation follows this call. It passes simply by returning.
  ScaleObject(nullptr, 2, 2);  // nothing to scale
}

TEST_F(ScaleTest, CamerasEnvironmentsAndLightsScaleTheirDistances) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetFrustum(2, 500, 0.7f);
  cam->SetLocalPos(Vector3(0, 1, 0));
  // Halving space moves the near plane from 2 to 1 and the far plane from 500 to 250. The field of
  // view is an angle and has no length to scale.
  ScaleObject(cam, 0.5f, 3);
  EXPECT_FLOAT_EQ(cam->NearPlane(), 1);
  EXPECT_FLOAT_EQ(cam->FarPlane(), 250);
  EXPECT_FLOAT_EQ(cam->YFov(), 0.7f) << "the field of view stays";
  ExpectVec(cam->LocalXfm().v, 0, 0.5f, 0);

  // An environment's fog is its owner's.
  RndEnviron* owner = Make<RndEnviron>("owner.env");
  RndEnviron* env = Make<RndEnviron>("env");
  env->SetAmbientFogOwner(owner);
  owner->SetFogRange(10, 100);
  // Scaling the borrower writes through to the owner: its fog goes from 10..100 to 20..200
  // although only env was passed. Shared key frames and shared mesh geometry work the other way,
  // and a borrower leaves them alone.
  ScaleObject(env, 2, 1);
  EXPECT_FLOAT_EQ(owner->FogStart(), 20);
  EXPECT_FLOAT_EQ(owner->FogEnd(), 200);

  RndLight* light = Make<RndLight>("light");
  light->SetRange(40);
  ScaleObject(light, 1.5f, 1);
  EXPECT_FLOAT_EQ(light->Range(), 60);
}

TEST_F(ScaleTest, TextsAndLinesScaleTheirSizes) {
  RndText* text = Make<RndText>("text");
  text->SetSize(12);
  ScaleObject(text, 0.5f, 2);
  EXPECT_FLOAT_EQ(text->Size(), 6);

  RndLine* line = Make<RndLine>("line");
  line->SetWidth(3);
  line->SetNumPoints(2);
  line->SetPointPos(0, Vector3(1, 2, 3));
  line->SetPointPos(1, Vector3(-1, 0, 4));
  // The width and every point position take the space factor 2, so the line keeps its shape. The
  // time factor 5 has nothing to act on here.
  ScaleObject(line, 2, 5);
  EXPECT_FLOAT_EQ(line->Width(), 6);
  ExpectVec(line->GetPoint(0).pos, 2, 4, 6);
  ExpectVec(line->GetPoint(1).pos, -2, 0, 8);
}

TEST_F(ScaleTest, AMeshScalesItsOwnVerticesTreeAndBonesAndNoKeyFrames) {
  RndMesh* mesh = Make<RndMesh>("mesh");
  // The checks below rely on the grid's vertex order: vertex 4 starts at (1, 1, 0) and vertex 8 at
  // (2, 2, 0), so doubling puts them at (2, 2, 0) and (4, 4, 0).
  MakeGrid(mesh, 2, 2);
  mesh->Sync(RndMesh::kSyncAll);
  mesh->SetVolume(RndMesh::kVolumeBox);
  // The next line reads through the tree, so the test has to stop here if there is none.
  ASSERT_NE(mesh->GetBSPTree(), nullptr);
  // Copied by value, because scaling changes the plane inside the mesh and a reference would
  // compare the new value with itself.
  const Plane before = mesh->GetBSPTree()->plane;
  mesh->SetSphere(Sphere(Vector3(1, 1, 0), 1.5f));
  mesh->SetLocalPos(Vector3(5, 0, 0));
  RndTransformable* bone = Make<RndTransformable>("bone");
  bone->SetLocalPos(Vector3(0, 0, 1));
  mesh->Bones().push_back(RndBone(mesh));
  mesh->SetBone(0, bone, true);
  // Taken after SetBone has filled in the offset and before any scaling, as the base for the
  // doubled value expected below.
  const Vector3 offset = mesh->Bones()[0].offset.v;

  // A mesh borrowing this one's geometry scales only its bones.
  RndMesh* borrower = Make<RndMesh>("borrower");
  borrower->SetGeomOwner(mesh);

  ScaleObject(mesh, 2, 1);
  ExpectVec(mesh->Verts()[4].pos, 2, 2, 0);
  ExpectVec(mesh->Verts()[8].pos, 4, 4, 0);
  ExpectVec(mesh->GetSphere().center, 2, 2, 0);
  EXPECT_EQ(mesh->GetSphere().radius, 3);
  ExpectVec(mesh->LocalXfm().v, 10, 0, 0);
  ExpectVec(mesh->Bones()[0].offset.v, offset.x * 2, offset.y * 2, offset.z * 2);
  EXPECT_NE(mesh->GetBSPTree()->plane.d, before.d) << "the tree follows the vertices";

  // If the factor 3 reached the shared geometry, vertex 8 would move on from (4, 4, 0) to (12, 12,
  // 0).
  ScaleObject(borrower, 3, 1);
  // the owner's vertices are not the borrower's to scale
  ExpectVec(mesh->Verts()[8].pos, 4, 4, 0);
}

TEST_F(ScaleTest, AnimationsThatOwnTheirKeysScaleTheirFrames) {
  RndMorph* morph = Make<RndMorph>("morph");
  morph->Poses().push_back(RndMorph::Pose(morph));
  morph->Poses()[0].weightKeys.Add(1, 10, false);
  morph->Poses()[0].weightKeys.Add(0, 30, false);
  // The time factor 0.5 halves the key frames, 10 to 5 and 30 to 15. The space factor 4 has no
  // length to act on in a morph.
  ScaleObject(morph, 4, 0.5f);
  EXPECT_EQ(morph->Poses()[0].weightKeys[0].frame, 5);
  EXPECT_EQ(morph->Poses()[0].weightKeys[1].frame, 15);
  EXPECT_EQ(morph->Poses()[0].weightKeys[1].value, 0) << "weights are no distance";

  RndTransAnim* anim = Make<RndTransAnim>("anim");
  anim->TransKeys().Add(Vector3(1, 2, 3), 8, false);
  anim->TransKeys().Add(Vector3(0, 0, 1), 20, false);
  anim->RotKeys().Add(Cvn::Quat(0, 0, 0, 1), 6, false);
  anim->ScaleKeys().Add(Vector3(1, 1, 1), 30, false);
  RndTransAnim* sharer = Make<RndTransAnim>("sharer");
  sharer->SetKeysOwner(anim);
  // Translation keys change in both ways: frame 8 becomes 4 and the value (1, 2, 3) becomes (2, 4,
  // 6). Rotation and scale keys change in time only, from frame 6 to 3 and from 30 to 15.
  ScaleObject(anim, 2, 0.5f);
  EXPECT_EQ(anim->TransKeys()[0].frame, 4);
  EXPECT_EQ(anim->TransKeys()[1].frame, 10);
  ExpectVec(anim->TransKeys()[0].value, 2, 4, 6);
  EXPECT_EQ(anim->RotKeys()[0].frame, 3);
  EXPECT_EQ(anim->ScaleKeys()[0].frame, 15);
  ExpectVec(anim->ScaleKeys()[0].value, 1, 1, 1);
  // Without the ownership test this second call would scale the same keys again, giving frame 5
  // and the value (4, 8, 12).
  ScaleObject(sharer, 2, 0.5f);
  EXPECT_EQ(anim->TransKeys()[1].frame, 10) << "shared keys are scaled once, through their owner";
  ExpectVec(anim->TransKeys()[0].value, 2, 4, 6);
}

TEST_F(ScaleTest, EveryKeyedAnimationScalesTheFramesItOwnsAndNoOthers) {
  RndCamAnim* cam = Make<RndCamAnim>("cam.anim");
  cam->FovKeys().Add(0.5f, 10, false);
  RndEnvAnim* env = Make<RndEnvAnim>("env.anim");
  env->AmbientColorKeys().Add(Cvn::Color(), 10, false);
  env->FogColorKeys().Add(Cvn::Color(), 10, false);
  env->FogRangeKeys().Add(Vector2(1, 2), 10, false);
  RndLightAnim* light = Make<RndLightAnim>("light.anim");
  light->ColorKeys().Add(Cvn::Color(), 10, false);
  RndMatAnim* mat = Make<RndMatAnim>("mat.anim");
  mat->ColorKeys().Add(Cvn::Color(), 10, false);
  mat->AlphaKeys().Add(1, 10, false);
  // These three tracks share one key type, so a single loop over their addresses can fill them.
  for (auto* k : {&mat->TransKeys(), &mat->ScaleKeys(), &mat->RotKeys()}) k->Add(Vector3(1, 1, 1), 10, false);
  RndMeshAnim* mesh = Make<RndMeshAnim>("mesh.anim");
  mesh->VertPointsKeys().Add({Vector3(1, 2, 3)}, 10, false);
  mesh->VertTexsKeys().Add({Vector2(1, 1)}, 10, false);
  mesh->VertColorsKeys().Add({Cvn::Color()}, 10, false);

  // Animations playing these keys leave them alone.
  Make<RndCamAnim>("cam.sharer")->SetKeysOwner(cam);
  Make<RndEnvAnim>("env.sharer")->SetKeysOwner(env);
  Make<RndLightAnim>("light.sharer")->SetKeysOwner(light);
  Make<RndMatAnim>("mat.sharer")->SetKeysOwner(mat);
  Make<RndMeshAnim>("mesh.sharer")->SetKeysOwner(mesh);
  // The sharers go first, while the owners' keys are still untouched at frame 10. A factor that
  // leaked through to an owner would show in the two checks after the loop.
  for (const char* sharer : {"cam.sharer", "env.sharer", "light.sharer", "mat.sharer", "mesh.sharer"}) {
    ScaleObject(mDir.FindObject(sharer, false), 2, 3);
  }
  EXPECT_EQ(cam->FovKeys()[0].frame, 10);
  ExpectVec(mesh->VertPointsKeys()[0].value[0], 1, 2, 3);

  // The list type is spelled out because the five pointers have different types, from which no
  // common element type would be deduced.
  for (Cvn::Object* o : std::initializer_list<Cvn::Object*>{cam, env, light, mat, mesh}) ScaleObject(o, 2, 3);
  // Every key was added at frame 10 and the time factor is 3, so one expected frame, 30, serves
  // the whole array. A failure prints the index, which names the track by its place here: 9, for
  // instance, is the vertex points. The fog range track is left out, since it stays at frame 10.
  const float scaled[] = {cam->FovKeys()[0].frame,          env->AmbientColorKeys()[0].frame,
                          env->FogColorKeys()[0].frame,     light->ColorKeys()[0].frame,
                          mat->ColorKeys()[0].frame,        mat->AlphaKeys()[0].frame,
                          mat->TransKeys()[0].frame,        mat->ScaleKeys()[0].frame,
                          mat->RotKeys()[0].frame,          mesh->VertPointsKeys()[0].frame,
                          mesh->VertTexsKeys()[0].frame,    mesh->VertColorsKeys()[0].frame};
  for (size_t i = 0; i < std::size(scaled); i++) EXPECT_EQ(scaled[i], 30) << i;
  EXPECT_EQ(env->FogRangeKeys()[0].frame, 10) << "fog ranges keep their frames";
  EXPECT_EQ(cam->FovKeys()[0].value, 0.5f);
  // Vertex point keys hold positions, so their values double along with the space factor, while
  // the frames were tripled.
  ExpectVec(mesh->VertPointsKeys()[0].value[0], 2, 4, 6);
  ExpectVec(mat->TransKeys()[0].value, 1, 1, 1);  // texture transforms are no distance
}

TEST_F(ScaleTest, AMultiMeshScalesItsInstancePositions) {
  RndMultiMesh* mm = Make<RndMultiMesh>("mm");
  Transform t;
  t.Reset();
  t.m.x.Set(2, 0, 0);
  t.v.Set(1, -2, 3);
  mm->mInstances.push_back(RndMultiMesh::Instance(t));
  // Only the translation takes the factor 2. The x row of length 2 would become 4 if the matrix
  // were scaled too.
  ScaleObject(mm, 2, 5);
  const Transform& after = mm->mInstances.front().xfm;
  ExpectVec(after.v, 2, -4, 6);
  ExpectVec(after.m.x, 2, 0, 0);  // the instance's own matrix stays
}

TEST_F(ScaleTest, AnEffectScalesItsParticlesInSpaceAndTime) {
  RndParticleSys* p = Make<RndParticleSys>("fx");
  p->mBubblePeriod.Set(10, 20);
  p->mBubbleSize.Set(1, 2);
  p->mLife.Set(30, 60);
  p->mEmitRate.Set(4, 8);
  p->mForceDir.Set(0, 0, -8);
  p->mBoxExtent1.Set(-1, -2, -3);
  p->mBoxExtent2.Set(1, 2, 3);
  p->mSpeed.Set(1, 3);
  p->mStartSize.Set(2, 4);
  p->mDeltaSize.Set(-1, 1);
  p->SetLocalPos(Vector3(1, 0, 0));
  // Twice as big, twice as slow: a particle covers twice the distance in twice the frames.
  ScaleObject(p, 2, 2);
  ExpectVec(p->LocalXfm().v, 2, 0, 0);
  // Sizes are multiplied by space, so 1..2 becomes 2..4. Durations are multiplied by time, so a
  // life of 30..60 becomes 60..120. The emit rate is divided by time, 4..8 becoming 2..4. Speed is
  // distance over time, so the two factors cancel: 1 * 2 / 2 = 1.
  const std::pair<Vector2, Vector2> ranges[] = {
      {p->mBubblePeriod, Vector2(20, 40)}, {p->mBubbleSize, Vector2(2, 4)}, {p->mLife, Vector2(60, 120)},
      {p->mEmitRate, Vector2(2, 4)},       {p->mSpeed, Vector2(1, 3)},      {p->mStartSize, Vector2(4, 8)},
      {p->mDeltaSize, Vector2(-2, 2)},
  };
  for (size_t i = 0; i < std::size(ranges); i++) {
    EXPECT_FLOAT_EQ(ranges[i].first.x, ranges[i].second.x) << i;
    EXPECT_FLOAT_EQ(ranges[i].first.y, ranges[i].second.y) << i;
  }
  // A force changes speed over time, so it takes space over time squared: -8 * 2 / (2 * 2) = -4.
  ExpectVec(p->mForceDir, 0, 0, -4);
  ExpectVec(p->mBoxExtent1, -2, -4, -6);
  ExpectVec(p->mBoxExtent2, 2, 4, 6);

  // No time at all would make rates infinite: the sizes scale, the timing stays.
  NoticeCatcher notices;
  // The expected values carry on from the first scaling: the start size returns from 8 to 4, while
  // the emit rate stays at 4 and the life at 120.
  ScaleObject(p, 0.5f, 0);
  EXPECT_TRUE(notices.Saw("no time"));
  EXPECT_FLOAT_EQ(p->mStartSize.y, 4);
  EXPECT_FLOAT_EQ(p->mEmitRate.y, 4);
  EXPECT_FLOAT_EQ(p->mLife.y, 120);

  RndGenerator* gen = Make<RndGenerator>("gen");
  gen->SetRateVar(5, 10);
  // The generator's rate range behaves as a duration here: it is multiplied by the time factor,
  // 5..10 becoming 10..20, and ignores the space factor 3.
  ScaleObject(gen, 3, 2);
  EXPECT_FLOAT_EQ(gen->RateVar().x, 10);
  EXPECT_FLOAT_EQ(gen->RateVar().y, 20);

  RndParticleSysAnim* anim = Make<RndParticleSysAnim>("fx.anim");
  anim->StartColorKeys().Add(Cvn::Color(), 10, false);
  anim->EndColorKeys().Add(Cvn::Color(), 10, false);
  for (auto* k : {&anim->EmitRateKeys(), &anim->SpeedKeys(), &anim->LifeKeys(), &anim->StartSizeKeys()}) {
    k->Add(Vector2(1, 2), 10, false);
  }
  RndParticleSysAnim* sharer = Make<RndParticleSysAnim>("fx.sharer");
  sharer->SetKeysOwner(anim);
  // The sharer is scaled before the owner, so the keys must still be at frame 10 afterwards. The
  // owner's own call then takes them to 30.
  ScaleObject(sharer, 2, 3);
  EXPECT_EQ(anim->LifeKeys()[0].frame, 10) << "shared keys are scaled through their owner";
  ScaleObject(anim, 2, 3);
  const float frames[] = {anim->StartColorKeys()[0].frame, anim->EndColorKeys()[0].frame,
                          anim->EmitRateKeys()[0].frame,   anim->SpeedKeys()[0].frame,
                          anim->LifeKeys()[0].frame,       anim->StartSizeKeys()[0].frame};
  for (size_t i = 0; i < std::size(frames); i++) EXPECT_EQ(frames[i], 30) << i;
  EXPECT_EQ(anim->SpeedKeys()[0].value, Vector2(1, 2)) << "the values are the system's to scale";
}

// Calls ScaleFrame directly, without a message or fixture. Factor 1.5 takes frame 2 to 3 and frame
// 6 to 9, and the key values are left as they were.
TEST(ScaleFrame, MultipliesEveryKeysFrame) {
  Keys<Cvn::Color, Cvn::Color> colors;
  colors.Add(Cvn::Color(1, 0, 0, 1), 2, false);
  colors.Add(Cvn::Color(0, 1, 0, 1), 6, false);
  ScaleFrame(colors, 1.5f);
  EXPECT_EQ(colors[0].frame, 3);
  EXPECT_EQ(colors[1].frame, 9);
  EXPECT_EQ(colors[1].value, Cvn::Color(0, 1, 0, 1));
}

TEST_F(ScaleTest, ALocalScaleIsOrthonormalRowsTimesTheScale) {
  RndTransformable* t = Make<RndTransformable>("t");
  // The rows start out neither perpendicular nor of equal length, so the result shows both the
  // straightening and the new scale.
  Transform skewed;
  skewed.Reset();
  skewed.m.x.Set(1, 1, 0);
  skewed.m.y.Set(0, 3, 0);
  skewed.m.z.Set(0.5f, 0, 2);
  skewed.v.Set(1, 2, 3);
  t->SetLocalXfm(skewed);
  // The y row (0, 3, 0) is reduced to the direction (0, 1, 0) and then multiplied by 2, giving (0,
  // 2, 0). The other rows turn to stand perpendicular to it, and the position is not touched.
  SetLocalScale(t, Vector3(2, 2, 2));
  const Cvn::Matrix3& m = t->LocalXfm().m;
  for (int k = 0; k < 3; k++) EXPECT_NEAR(Length(m[k]), 2, 1e-5f) << k;
  EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-5f);
  EXPECT_NEAR(Dot(m.y, m.z), 0, 1e-5f);
  EXPECT_NEAR(Dot(m.x, m.z), 0, 1e-5f);
  // the y row keeps its direction
  ExpectVec(m.y, 0, 2, 0);
  ExpectVec(t->LocalXfm().v, 1, 2, 3);
  // The new scale replaces the old one instead of multiplying it: the y row ends with length 3,
  // not 6.
  SetLocalScale(t, Vector3(1, 3, 0));
  EXPECT_NEAR(Length(t->LocalXfm().m.y), 3, 1e-5f);
  // a zero scale empties its row
  ExpectVec(t->LocalXfm().m.z, 0, 0, 0);
}
