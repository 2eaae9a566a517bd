// The renderer's small services: the debug graph, the shadow-map hooks, the high-resolution shot
// and the checks reached through the renderer's messages.
#include <gtest/gtest.h>

#include "RenderTestUtil.h"
#include "render/Graph.h"
#include "render/HiResScreen.h"
#include "render/ShadowMap.h"
#include "support/Messages.h"

namespace {
// Keeps the shadow map it is given.
class ShadowRnd : public NullRnd {
 public:
  void SetShadowMap(RndTex* tex, RndCam* cam, const Cvn::Color* color) override {
    mCalls++;
    mTex = tex;
    mCam = cam;
    mColor = color;
  }
  int mCalls = 0;
  // The pointers start as 1, not null, so finding null later proves that a call passed it. They
  // are compared and never followed.
  RndTex* mTex = reinterpret_cast<RndTex*>(1);
  RndCam* mCam = reinterpret_cast<RndCam*>(1);
  const Cvn::Color* mColor = reinterpret_cast<const Cvn::Color*>(1);
};
}  // namespace

TEST(GraphTest, TheFramesGraphCollectsWhileEnabled) {
  RndGraph::Init();
  RndGraph* g = RndGraph::GetOneFrame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(RndGraph::GetOneFrame(), g) << "one graph a frame";
  EXPECT_EQ(g->Id(), nullptr);
  EXPECT_TRUE(g->Enabled());

  // A writable buffer, changed right after the call: an item that kept only the pointer would read
  // "jello".
  char text[] = "hello";
  g->AddString(text, Vector2(10, 20), Cvn::Color(1, 0, 0, 1));
  text[0] = 'j';
  g->AddSphere(Vector3(1, 2, 3), 4, Cvn::Color(0, 1, 0, 1), 8);
  ASSERT_EQ(g->Items().size(), 2u);
  auto* s = dynamic_cast<RndGraph::DrawString*>(g->Items()[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->mText.c_str(), "hello") << "the text is copied";
  auto* sphere = dynamic_cast<RndGraph::DrawSphere*>(g->Items()[1]);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->mRadius, 4);
  EXPECT_EQ(sphere->mSegments, 8);

  // Disabling stops new items but keeps the two already collected, so the count stays at 2.
  g->SetEnabled(false);
  g->AddString("more", Vector2(0, 0), Cvn::Color());
  g->AddSphere(Vector3(0, 0, 0), 1, Cvn::Color(), 4);
  EXPECT_EQ(g->Items().size(), 2u) << "a disabled graph takes nothing";

  // The graphs end with the run; a later frame's graph is new.
  RndGraph::Terminate();
  // Asked for without another Init, the graph must still be there, and none of the two earlier
  // items may carry over. The pointer g belongs to the graphs just ended and is not used again.
  RndGraph* next = RndGraph::GetOneFrame();
  EXPECT_TRUE(next->Items().empty());
  RndGraph::Terminate();
}

TEST(GraphTest, AStringItemDrawsThroughTheRenderer) {
  ScopedConfig config(RndConfig("").c_str());
  NullRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  // The item is built and drawn without a graph. It reaches the renderer through TheRnd, and the
  // recorded position is the one given here; the 5 passed to DrawFixedZ does not alter it.
  RndGraph::DrawString item(Vector2(30, 40), "label", Cvn::Color(0, 0, 1, 1));
  item.DrawFixedZ(5);
  ASSERT_EQ(rnd.Current().texts.size(), 1u);
  EXPECT_EQ(rnd.Current().texts[0].text, "label");
  EXPECT_EQ(rnd.Current().texts[0].pos, Vector2(30, 40));
  TheRnd = old;
}

TEST(ShadowMapTest, NoPassIsPreparedAndEndingOneClearsTheShadowMap) {
  ShadowRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  // Preparing must refuse both without an environment and with one, and must not touch the shadow
  // map: the single call counted below comes from EndShadow.
  EXPECT_FALSE(RndShadowMap::PrepShadow(nullptr, nullptr));
  RndEnviron env;
  EXPECT_FALSE(RndShadowMap::PrepShadow(nullptr, &env));
  RndShadowMap::EndShadow();
  EXPECT_EQ(rnd.mCalls, 1);
  EXPECT_EQ(rnd.mTex, nullptr);
  EXPECT_EQ(rnd.mCam, nullptr);
  EXPECT_EQ(rnd.mColor, nullptr);
  // Put back before the last EndShadow, so that call no longer reaches the recording renderer.
  TheRnd = old;
  RndShadowMap::EndShadow();  // without a renderer, nothing to clear
}

TEST_F(RndTest, TheShotAndTheChecksAreRenderersMessages) {
  EXPECT_EQ(TheHiResScreen.Tiles(), 3);
  EXPECT_STREQ(TheHiResScreen.FileBase(), "urhigh");
  ObjectDir dir;
  dir.SetName("checked", &dir);
  RndMat mat;
  // Each row is one whole message, its name followed by its arguments. The rows differ in length,
  // which is why they are initializer lists.
  const std::initializer_list<DataNode> msgs[] = {
      {S("hi_res_screen"), 4},
      {S("test_draw_groups"), &dir},
      {S("test_texture_size"), &dir, 1, 64, 64, 32, 32},
      {S("test_texture_paths"), &dir},
      {S("test_material_textures"), &dir},
      {S("test_material_textures"), &mat},  // not a directory: the check sees none
  };
  // Zero is the expected answer to each message, including the one handed a material where a
  // directory belongs.
  for (const auto& m : msgs) EXPECT_EQ(Send(&mRnd, m), DataNode(0));
}
