// A scene of multi-meshes, blur trails, wind and texture blenders written by the scene-file writer
// and read back by the loader, in both byte orders: every object comes back by its class name
// with what it held.
#include <gtest/gtest.h>

#include <string>

#include "RenderTestUtil.h"
#include "render/Blur.h"
#include "render/MultiMesh.h"
#include "render/TexBlender.h"
#include "render/Wind.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
const char* kConfig =
    "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (Mesh (types)) (Mat (types))"
    " (MultiMesh (types)) (Blur (types)) (Wind (types)) (TexBlender (types)) (TexBlendController (types)))"
    " (rnd (shadow_plane 0 0 1 0))";

// Each test runs once per byte order; the parameter sets the order of both the writing and the
// reading stream, so the two agree.
class MultiMeshSceneTest : public SceneTest, public testing::WithParamInterface<bool> {
 protected:
  // SaveObjects stores class names and LoadObjects creates objects from them, so a class added to
  // a scene here needs its factory in this list.
  MultiMeshSceneTest() : mConfig(kConfig) {
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndMultiMesh);
    REGISTER_OBJ_FACTORY(RndBlur);
    REGISTER_OBJ_FACTORY(RndWind);
    REGISTER_OBJ_FACTORY(RndTexBlender);
    REGISTER_OBJ_FACTORY(RndTexBlendController);
  }
  // Holds after refused loads as well as complete ones: a loader left in TheLoadMgr would outlive
  // the test that started it.
  ~MultiMeshSceneTest() override { EXPECT_TRUE(TheLoadMgr.Loaders().empty()); }

  // The scene written in the parameter's byte order (true: little-endian), then loaded.
  ObjectDir* SavedAndLoaded() {
    const bool little = GetParam();
    MemStream out(little);
    DirLoader::SaveObjects(out, mDir);
    // The bytes are kept in a member because ACutFileIsRefused cuts them after this method has
    // returned.
    mBytes.assign(out.Buffer(), size_t(out.BufferSize()));
    BufStream in(mBytes.data(), int(mBytes.size()), little);
    return DirLoader::LoadObjects(FilePath("fz/multimesh.vesk"), nullptr, &in);
  }

  ScopedConfig mConfig;
  std::string mBytes;
};

TEST_P(MultiMeshSceneTest, EveryObjectComesBack) {
  RndMesh* mesh = Make<RndMesh>("rock");
  RndMat* mat = Make<RndMat>("rock.mat");
  mat->SetAlpha(0.5f);
  mesh->SetMat(mat);
  RndMultiMesh* mm = Make<RndMultiMesh>("rocks");
  mm->SetMesh(mesh);
  mm->SetModulateColor(true);
  for (int i = 0; i < 3; i++) mm->mInstances.push_back(RndMultiMesh::Instance(At(float(i), 2, -float(i))));
  // Only the last instance is tinted; the first keeps blue 1, which shows below that colours are
  // stored per instance.
  mm->mInstances.back().color = Cvn::Color(0.25f, 0.5f, 0.75f, 1);
  RndBlur* blur = Make<RndBlur>("trail");
  blur->SetMesh(mesh);
  blur->SetLength(6);
  blur->SetRate(2);
  blur->SetFalloff(0.5f);
  RndWind* wind = Make<RndWind>("wind");
  wind->SetPrevailing(Vector3(1, 2, 3));
  wind->SetTimeLoop(20);
  RndTransformable* a = Make<RndTransformable>("a");
  RndTexBlendController* c = Make<RndTexBlendController>("ctrl");
  c->SetProperty(Symbol("mesh"), DataNode(static_cast<Cvn::Object*>(mesh)));
  c->SetProperty(Symbol("reference_object_1"), DataNode(static_cast<Cvn::Object*>(a)));
  RndTexBlender* blender = Make<RndTexBlender>("blender");
  blender->SetProperty(Symbol("owner"), DataNode(static_cast<Cvn::Object*>(mm)));
  blender->SetProperty(Symbol("controller_influence"), DataNode(0.25f));
  // The property path is controller_list, 0: the controller goes in at the head of a list that is
  // still empty.
  DataArrayPtr list(Symbol("controller_list"), 0);
  blender->InsertProperty(list.Ptr(), DataNode(static_cast<Cvn::Object*>(c)));

  NoticeCatcher notices;
  ObjectDir* back = SavedAndLoaded();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(notices.Count(), 0);
  // The original scene is still alive in mDir, so references are compared with the objects found
  // in back; a pointer to the original rock would fail.
  RndMesh* mesh2 = back->Find<RndMesh>("rock", false);
  RndMultiMesh* mm2 = back->Find<RndMultiMesh>("rocks", false);
  ASSERT_TRUE(mesh2 && mm2);
  EXPECT_EQ(mm2->Mesh(), mesh2);
  EXPECT_TRUE(mm2->ModulateColor());
  ASSERT_EQ(mm2->mInstances.size(), 3);
  ExpectVec(mm2->mInstances.back().xfm.v, 2, 2, -2);
  EXPECT_EQ(mm2->mInstances.back().color.b, 0.75f);
  EXPECT_EQ(mm2->mInstances.front().color.b, 1.0f);

  RndBlur* blur2 = back->Find<RndBlur>("trail", false);
  ASSERT_NE(blur2, nullptr);
  EXPECT_EQ(blur2->Mesh(), mesh2);
  EXPECT_EQ(blur2->Length(), 6);
  EXPECT_EQ(blur2->Rate(), 2);
  EXPECT_EQ(blur2->Falloff(), 0.5f);

  RndWind* wind2 = back->Find<RndWind>("wind", false);
  ASSERT_NE(wind2, nullptr);
  ExpectVec(wind2->Prevailing(), 1, 2, 3);
  EXPECT_EQ(wind2->TimeLoop(), 20);
  // The rate is not set directly here. It follows from the time loop of 20: x gets 1 / 20 = 0.05,
  // y about 0.0387 and z about 0.0692.
  ExpectVec(wind2->TimeRate(), 1 / 20.0f, 0.773437f / 20, 1.38484f / 20);

  RndTexBlender* blender2 = back->Find<RndTexBlender>("blender", false);
  RndTexBlendController* c2 = back->Find<RndTexBlendController>("ctrl", false);
  ASSERT_TRUE(blender2 && c2);
  EXPECT_EQ(blender2->Owner(), mm2);
  EXPECT_EQ(blender2->ControllerInfluence(), 0.25f);
  ASSERT_EQ(blender2->Controllers().size(), 1);
  EXPECT_EQ(blender2->Controllers().front(), c2);
  EXPECT_EQ(c2->Mesh(), mesh2);
  EXPECT_EQ(c2->Reference1(), back->Find<RndTransformable>("a", false));
  // The loaded directory belongs to the caller; it is separate from mDir, which stays.
  delete back;
}

// Cut anywhere inside the multi-mesh's instances, the file is refused with a notice.
TEST_P(MultiMeshSceneTest, ACutFileIsRefused) {
  RndMultiMesh* mm = Make<RndMultiMesh>("rocks");
  for (int i = 0; i < 4; i++) mm->mInstances.push_back(RndMultiMesh::Instance(At(float(i), 0, 0)));
  // The loaded scene is not needed; the call is made to fill mBytes with a complete file.
  delete SavedAndLoaded();
  const std::string full = mBytes;
  // A stored instance takes 64 bytes: twelve floats of transform and four of colour. The cuts drop
  // 1, 17 and 67 bytes and then half the file, so the third takes off more than one whole
  // instance's worth.
  for (size_t cut : {full.size() - 1, full.size() - 17, full.size() - 64 - 3, full.size() / 2}) {
    SCOPED_TRACE(cut);
    NoticeCatcher notices;
    std::string bytes = full.substr(0, cut);
    BufStream in(bytes.data(), int(bytes.size()), GetParam());
    // A refused load returns null, not a directory holding what was read so far, so there is
    // nothing to delete.
    EXPECT_EQ(DirLoader::LoadObjects(FilePath("fz/multimesh.vesk"), nullptr, &in), nullptr);
    EXPECT_EQ(notices.Count(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MultiMeshSceneTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Little" : "Big"; });
}  // namespace
