/*
 * Tests the blend controller and the blender through scene properties and messages, the way a
 * scene drives them. The fixture holds two reference objects and one controller, and Calibrated
 * puts them in a known state before a message changes one distance. Saved forms are checked
 * against streams written by hand, then loaded into fresh objects, which find their references by
 * name. The rest covers the owner's sphere and the listing of textures by type.
 */
#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "render/TexBlender.h"
#include "support/Messages.h"
#include "util/MemStream.h"

namespace {
class TexBlenderTest : public SceneTest {
 protected:
  TexBlenderTest()
      : mA(Make<RndTransformable>("a")), mB(Make<RndTransformable>("b")), mC(Make<RndTexBlendController>("c")) {}

  // The references d apart, then the controller calibrated with base, min and max.
  void Calibrated(float d, float base, float min, float max) {
    // The references go in first because setting one recalibrates and would overwrite the three
    // distances, which are therefore written last.
    mC->SetProperty(Symbol("reference_object_1"), DataNode(static_cast<Cvn::Object*>(mA)));
    mC->SetProperty(Symbol("reference_object_2"), DataNode(static_cast<Cvn::Object*>(mB)));
    mB->SetLocalPos(Vector3(0, d, 0));
    mC->SetProperty(Symbol("base_distance"), DataNode(base));
    mC->SetProperty(Symbol("min_distance"), DataNode(min));
    mC->SetProperty(Symbol("max_distance"), DataNode(max));
  }
  void ExpectDistances(float base, float min, float max) {
    EXPECT_FLOAT_EQ(mC->BaseDistance(), base);
    EXPECT_FLOAT_EQ(mC->MinDistance(), min);
    EXPECT_FLOAT_EQ(mC->MaxDistance(), max);
  }

  RndTransformable* mA;
  RndTransformable* mB;
  RndTexBlendController* mC;
};

TEST_F(TexBlenderTest, CalibrationKeepsMinBelowAndMaxAboveTheBase) {
  float d = 5;
  // With no references the call reports false and still writes 0 over the 5 that d starts with.
  EXPECT_FALSE(mC->GetCurrentDistance(d));
  EXPECT_EQ(d, 0);
  Send(mC, {S("set_all_distances")});
  ExpectDistances(0, 0, 0);

  Calibrated(14, 10, 0, 0);
  // The references are 14 apart with a base of 10. The minimum would become 14 but is held down to
  // 10, while the maximum may take 14.
  Send(mC, {S("set_min_distance")});
  Send(mC, {S("set_max_distance")});
  ExpectDistances(10, 10, 14);

  Calibrated(20, 10, 8, 12);
  // The base moves to 20. The minimum of 8 already lies below it and stays, and the maximum of 12
  // is pushed up to 20.
  Send(mC, {S("set_base_distance")});
  ExpectDistances(20, 8, 20);

  Calibrated(4, 10, 8, 12);
  // All three come from the distance of 4: half of it is the minimum, 2, and one and a half times
  // it the maximum, 6.
  Send(mC, {S("set_all_distances")});
  ExpectDistances(4, 2, 6);

  // A reference set recalibrates at once.
  mB->SetLocalPos(Vector3(3, 4, 0));
  // The same object is set again, which is enough to recalibrate. The distance is now the root of
  // 9 + 16, so 5, giving 2.5 and 7.5.
  mC->SetProperty(Symbol("reference_object_1"), DataNode(static_cast<Cvn::Object*>(mA)));
  ExpectDistances(5, 2.5f, 7.5f);
  EXPECT_EQ(mC->Property(Symbol("reference_object_2"), true)->GetObj(), mB);
}

TEST_F(TexBlenderTest, AControllerSavesAndCopies) {
  RndMesh* mesh = Make<RndMesh>("mesh");
  mC->SetProperty(Symbol("mesh"), DataNode(static_cast<Cvn::Object*>(mesh)));
  Calibrated(14, 10, 9, 15);
  MemStream s;
  mC->Save(s);
  MemStream want;
  // The expected layout: revision, object part, mesh and reference names, then base, minimum and
  // maximum. A change of field order fails the byte comparison.
  want << uint32_t(1);
  Cvn::Object().Save(want);
  want << "mesh" << "a" << "b" << 10.0f << 9.0f << 15.0f;
  EXPECT_EQ(std::string(s.Buffer(), s.BufferSize()), std::string(want.Buffer(), want.BufferSize()));
  RndTexBlendController* back = Make<RndTexBlendController>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(back->Mesh(), mesh);
  EXPECT_EQ(back->Reference2(), mB);
  EXPECT_EQ(back->MaxDistance(), 15);
  RndTexBlendController copy;
  copy.Copy(mC, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy.Reference1(), mA);
  EXPECT_EQ(copy.MinDistance(), 9);
}

TEST_F(TexBlenderTest, ABlenderKeepsItsSettings) {
  RndTexBlender* b = Make<RndTexBlender>("blender");
  EXPECT_EQ(b->ControllerInfluence(), 1.0f);
  RndTex* out = Make<RndTex>("out");
  RndTex* base = Make<RndTex>("base");
  TestDrawable* owner = Make<TestDrawable>("owner");
  b->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(out)));
  b->SetProperty(Symbol("base_map"), DataNode(static_cast<Cvn::Object*>(base)));
  b->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(owner)));
  b->SetProperty(Symbol("controller_influence"), DataNode(0.25f));
  // The path is the list's name and index 0, so the controller is inserted at the front.
  DataArrayPtr list(Symbol("controller_list"), 0);
  b->InsertProperty(list.Ptr(), DataNode(static_cast<Cvn::Object*>(mC)));
  ASSERT_EQ(b->Controllers().size(), 1);

  MemStream s;
  b->Save(s);
  RndTexBlender* back = Make<RndTexBlender>("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  // Ending exactly at the stream's size shows that Load reads as much as Save wrote.
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->OutputTexture(), out);
  EXPECT_EQ(back->BaseMap(), base);
  EXPECT_EQ(back->NearMap(), nullptr);
  EXPECT_EQ(back->Owner(), owner);
  EXPECT_EQ(back->Controllers().front(), mC);
  EXPECT_EQ(back->ControllerInfluence(), 0.25f);
  EXPECT_EQ(back->BlendState(), 0u);

  // Revision 1 had no influence: it loads as the square root of one half.
  MemStream old;
  old << uint32_t(1);
  Cvn::Object().Save(old);
  TestDrawable().RndDrawable::Save(old);
  // The list claims two controllers, but no object is called "gone", so only "c" is kept.
  old << "out" << "" << "" << "" << int32_t(2) << "c" << "gone" << "owner";
  RndTexBlender* older = Make<RndTexBlender>("older");
  old.Seek(0, BinStream::kSeekBegin);
  older->Load(old);
  EXPECT_EQ(old.Tell(), old.BufferSize());
  EXPECT_EQ(older->ControllerInfluence(), 0.70710677f);
  EXPECT_EQ(older->Controllers().size(), 1);
  EXPECT_EQ(older->OutputTexture(), out);

  RndTexBlender copy;
  copy.Copy(b, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.Controllers().front(), mC);
  EXPECT_EQ(copy.Owner(), owner);
  EXPECT_EQ(copy.ControllerInfluence(), 0.25f);
}

// The owner's sphere stands for the blender's; owners that lead back to a blender give none.
TEST_F(TexBlenderTest, TheSphereIsTheOwners) {
  RndTexBlender* b = Make<RndTexBlender>("blender");
  Sphere s;
  EXPECT_FALSE(b->MakeWorldSphere(s, true));
  TestDrawable* owner = Make<TestDrawable>("owner");
  owner->SetSphere(Sphere(Vector3(), 2));
  owner->SetLocalPos(Vector3(1, 2, 3));
  b->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(owner)));
  ASSERT_TRUE(b->MakeWorldSphere(s, false));
  ExpectVec(s.center, 1, 2, 3);
  EXPECT_EQ(s.radius, 2);
  // The two blenders now own each other, and below one owns itself. Both must give false and not
  // recurse without end.
  RndTexBlender* other = Make<RndTexBlender>("other");
  other->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(b)));
  b->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(other)));
  EXPECT_FALSE(b->MakeWorldSphere(s, true));
  b->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(b)));
  EXPECT_FALSE(b->MakeWorldSphere(s, true));
}

TEST_F(TexBlenderTest, ItListsTheRenderTargetsWithoutDepth) {
  RndTex* noZ = Make<RndTex>("noz");
  noZ->SetBitmap(8, 8, 32, RndTex::kRenderedNoZ, false, nullptr);
  Make<RndTex>("plain")->SetBitmap(8, 8, 32, RndTex::kRendered, false, nullptr);
  RndTexBlender* b = Make<RndTexBlender>("blender");
  EXPECT_EQ(ObjectsOf(Send(b, {S("get_render_textures")})), std::vector<Cvn::Object*>{noZ});
}
}  // namespace
