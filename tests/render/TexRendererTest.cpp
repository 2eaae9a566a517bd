// Texture renderers: when they render and how often, the pre-clear list, the texture they rebuild
// with mip levels, the imposter camera, and the saved form of older revisions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "RenderTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

class TexRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    mOld = TheRnd;
    TheRnd = &mRnd;
    mTarget.SetBitmap(32, 32, 32, RndTex::kRendered, false, nullptr);
    mRenderer.SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(&mDrawn)));
    mRenderer.SetProperty(Symbol("cam"), DataNode(static_cast<Cvn::Object*>(&mCam)));
    mRenderer.SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(&mTarget)));
  }
  void TearDown() override {
    RndCam::sCurrent = nullptr;
    TheRnd = mOld;
  }

  Rnd mRnd;
  Rnd* mOld = nullptr;
  RndTex mTarget;
  RndCam mCam;
  TestDrawable mDrawn;
  RndTexRenderer mRenderer;
};

TEST_F(TexRendererTest, ItRendersOncePerChangeUnlessForcedAndPrimesItsFirstRender) {
  // A new renderer draws before the clear: its own draw does nothing.
  EXPECT_TRUE(mRenderer.DrawPreClearOn());
  mRenderer.UpdatePreClearState();
  EXPECT_NE(mRnd.PreClearDraws().find(&mRenderer), mRnd.PreClearDraws().end());
  mRenderer.DrawShowing();
  EXPECT_EQ(mDrawn.mDraws, 0);

  mRenderer.SetProperty(Symbol("prime_draw"), DataNode(1));
  mRenderer.DrawPreClear();
  EXPECT_EQ(mDrawn.mDraws, 2);
  EXPECT_EQ(mCam.TargetTex(), nullptr);
  mRenderer.DrawPreClear();
  EXPECT_EQ(mDrawn.mDraws, 2);  // nothing changed
  mRenderer.SetFrame(3, 1);
  mRenderer.DrawPreClear();
  EXPECT_EQ(mDrawn.mDraws, 3);  // primed only once

  mRenderer.SetProperty(Symbol("force"), DataNode(1));
  mRenderer.DrawPreClear();
  mRenderer.DrawPreClear();
  EXPECT_EQ(mDrawn.mDraws, 5);

  mRenderer.SetProperty(Symbol("draw_pre_clear"), DataNode(0));
  EXPECT_EQ(mRnd.PreClearDraws().find(&mRenderer), mRnd.PreClearDraws().end());
  mRenderer.DrawShowing();
  EXPECT_EQ(mDrawn.mDraws, 6);
}

TEST_F(TexRendererTest, ATextureThatIsNoRenderTargetIsTriedAgainAtEveryDraw) {
  RndTex plain;
  plain.SetBitmap(32, 32, 32, RndTex::kRegular, false, nullptr);
  mRenderer.SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(&plain)));
  mRenderer.DrawToTexture();
  EXPECT_EQ(mDrawn.mDraws, 0);
  EXPECT_TRUE(mRenderer.IsDirty());
  // Without an output texture there is nothing to do: the change is taken as done.
  mRenderer.SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  mRenderer.DrawToTexture();
  EXPECT_FALSE(mRenderer.IsDirty());
}

TEST_F(TexRendererTest, ForceMipsRebuildsTheTextureWithLevels) {
  RndTex big;
  big.SetBitmap(256, 256, 32, RndTex::kRendered, false, nullptr);
  mRenderer.SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(&big)));
  mRenderer.SetProperty(Symbol("force_mips"), DataNode(1));
  EXPECT_EQ(big.NumMips(), 4);
}

TEST_F(TexRendererTest, OlderRevisionsKeepTheDefaultsOfWhatTheyLack) {
  mRenderer.SetProperty(Symbol("draw_responsible"), DataNode(0));
  mRenderer.SetProperty(Symbol("draw_pre_clear"), DataNode(1));
  MemStream saved;
  mRenderer.Save(saved);
  std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  struct Case {
    int rev;
    size_t cut;  // bytes of the tail the revision lacks
    bool responsible, preClear;
  };
  // The tail: draw responsible, draw pre-clear, draw world only, prime draw, force mips.
  for (const Case& c : {Case{4, 5, true, false}, Case{6, 3, false, true}, Case{9, 0, false, true}}) {
    std::string b = bytes.substr(0, bytes.size() - c.cut);
    b[3] = char(c.rev);
    MemStream s;
    s.Write(b.data(), int(b.size()));
    s.Seek(0, BinStream::kSeekBegin);
    RndTexRenderer loaded;
    loaded.Load(s);
    EXPECT_FALSE(s.Fail()) << c.rev;
    EXPECT_EQ(s.Tell(), int(b.size())) << c.rev;
    std::list<RndDrawable*> children;
    loaded.SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(&mDrawn)));
    loaded.ListDrawChildren(children);
    EXPECT_EQ(children.size(), c.responsible ? 1u : 0u) << c.rev;
    EXPECT_EQ(loaded.DrawPreClearOn(), c.preClear) << c.rev;
    EXPECT_EQ(loaded.OutputTexture(), nullptr) << "named outside any directory";
  }
}

TEST_F(TexRendererTest, ADrawnObjectLeadingBackToTheRendererIsRefusedHoweverItComes) {
  RndDir dir;
  dir.SetName("dir", &dir);
  auto* r = new RndTexRenderer;
  r->SetName("r.trend", &dir);
  auto* g = new RndGroup;
  g->SetName("g.grp", &dir);
  g->AddObject(r);
  auto* other = new RndTexRenderer;
  other->SetName("other.trend", &dir);
  other->SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(r)));
  NoticeCatcher notices;
  // Itself, a group holding it, a renderer drawing it, the directory it lies in.
  for (Cvn::Object* loop : std::initializer_list<Cvn::Object*>{r, g, other, &dir}) {
    r->SetProperty(Symbol("draw"), DataNode(&mDrawn));
    r->SetProperty(Symbol("draw"), DataNode(loop));
    EXPECT_EQ(r->Drawn(), nullptr) << loop->Name();
    r->SetFrame(2, 1);  // would recurse without end
  }
  EXPECT_EQ(notices.CountOf("inside itself"), 4);

  // Loaded: the saved name is looked up in its own directory.
  MemStream saved;
  auto* named = new TestDrawable;
  named->SetName("named", &dir);
  r->SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(named)));
  r->Save(saved);
  std::string bytes(saved.Buffer(), size_t(saved.BufferSize()));
  const std::string drawn("\0\0\0\x05named", 9);
  ASSERT_NE(bytes.find(drawn), std::string::npos);
  bytes.replace(bytes.find(drawn), drawn.size(), std::string("\0\0\0\x07r.trend", 11));
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  r->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(r->Drawn(), nullptr);
  r->SetFrame(1, 1);

  // Copied: other cannot take on the settings of a renderer drawing other.
  r->SetProperty(Symbol("draw"), DataNode(&mDrawn));
  RndTexRenderer drawsOther;
  drawsOther.SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(other)));
  other->Copy(&drawsOther, Cvn::Object::kCopyFull);
  EXPECT_EQ(other->Drawn(), nullptr);
  EXPECT_EQ(notices.CountOf("inside itself"), 6);
  EXPECT_EQ(r->Drawn(), &mDrawn);

  // The group side: a renderer drawing a group cannot join it.
  RndGroup* h = new RndGroup;
  h->SetName("h.grp", &dir);
  r->SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(h)));
  h->AddObject(r);
  EXPECT_TRUE(h->Objects().empty());
  EXPECT_EQ(r->Drawn(), h);
  r->SetFrame(1, 1);
}

}  // namespace
