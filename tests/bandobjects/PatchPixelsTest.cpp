// A patch drawn into a texture on the software rasteriser, as a character would wear it: four
// stickers of an asymmetric glyph placed, turned, scaled, mirrored and coloured from the sticker
// palette over a background material, then the texture shown on screen, against a golden picture.
#include <gtest/gtest.h>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "render/Bitmap.h"
#include "render/Group.h"
#include "render/TransAnim.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiTex.h"
#include "script/Task.h"
#include "render/FacingQuad.h"
#include "support/Golden.h"
#include "support/ScopedConfig.h"

namespace {

class PatchPixels : public RndPixelTest {
 protected:
  void TearDown() override {
    PatchLayer::ClearResources();
    PatchLayer::UnloadAllStickers();
    PatchLayer::sSynchLoaded = false;
    delete mResource;
    RndPixelTest::TearDown();
  }
  RndDir* mResource = nullptr;
};

// A 16 by 16 "F": a glyph whose mirror images and turns all differ.
WiiTex* GlyphTexture() {
  RndBitmap bm;
  bm.Create(16, 16, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      const bool stem = x >= 3 && x < 6 && y >= 2 && y < 14;
      const bool top = y >= 2 && y < 5 && x >= 3 && x < 13;
      const bool mid = y >= 7 && y < 10 && x >= 3 && x < 10;
      const bool lit = stem || top || mid;
      bm.SetPixelColor(x, y, lit ? 255 : 40, lit ? 255 : 40, lit ? 255 : 40, 255);
    }
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}

TEST_F(PatchPixels, StickersDrawnIntoATexture) {
  if (IsSkipped()) return;
  ScopedConfig config(
      "(rnd (gpu_queue 4096) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
      " (objects (CompositeCharacter (types) (patch (stickers (glyphs 1)))))");
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  BandInit();

  // What every sticker draws with: a unit quad lying flat in the patch's plane.
  mResource = new RndDir;
  mResource->SetName("patch_layer", mResource);
  auto* mat = new WiiMat;
  mat->SetName("patch.mat", mResource);
  mat->SetProperty(Symbol("use_environ"), DataNode(0));
  mat->SetProperty(Symbol("cull"), DataNode(0));
  mat->SetZMode(RndMat::kZModeDisable);
  // Mirrored stickers flip their texture through the texture transform.
  mat->SetProperty(Symbol("tex_gen"), DataNode(RndMat::kTexGenXfm));
  auto* quad = new WiiMesh;
  quad->SetName("sticker.mesh", mResource);
  MakeFacingQuad(quad, 0, 0, 1, 1, mat);
  quad->SetTransParent(mResource, false);
  (new RndTransAnim)->SetName("root.tnm", mResource);
  (new RndGroup)->SetName("warp.grp", mResource);
  auto* pal = new ColorPalette;
  pal->SetName("sticker.pal", mResource);
  pal->Colors() = {{1, 0.3f, 0.2f}, {0.3f, 0.9f, 0.3f}, {0.3f, 0.5f, 1}, {1, 0.9f, 0.2f}};
  mResource->SyncObjects();
  ASSERT_TRUE(PatchLayer::UseResources(mResource));

  PatchLayer::sSynchLoaded = true;
  PatchLayer::LoadSticker(Symbol("glyphs"));
  PatchLayer::StickerCategory* glyphs = PatchLayer::FindStickerCategory(Symbol("glyphs"));
  ASSERT_NE(glyphs, nullptr);
  glyphs->mStickers[0]->mTex = GlyphTexture();
  glyphs->mStickers[0]->mSizeX = glyphs->mStickers[0]->mSizeY = 1.6f;

  // Upright; turned a quarter; mirrored; small and squashed, each in its own colour.
  PatchDir* patch = Own(new PatchDir);
  DataArray* layers = DataReadString(
      "((glyphs 0 0 -14 0 14 0 1 1 0) (glyphs 0 1 14 0 14 90 1 1 0) (glyphs 0 2 -14 0 -14 0 -1 1 0)"
      " (glyphs 0 3 14 0 -14 30 0.6 1.2 0))");
  patch->LoadArray(layers->Array(0));
  layers->Release();

  auto* target = Own(new WiiTex);
  target->SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(1, 1000, 0.5f);
  Transform at;
  at.Reset();
  at.v.Set(0, -90, 0);
  cam->SetWorldXfm(at);
  auto* renderer = Own(new PatchRenderer);
  renderer->SetProperty(Symbol("cam"), DataNode(static_cast<Cvn::Object*>(cam)));
  renderer->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(target)));
  renderer->SetBackMat(Mat({{"use_environ", DataNode(0)}, {"color", DataNode(0x402010)}}));
  renderer->SetPatch(patch);

  TheWiiRnd.BeginDrawing();
  renderer->DrawToTexture();
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 128, 128), Cvn::Color(1, 1, 1, 1),
                     Mat({{"diffuse_tex", DataNode(static_cast<Cvn::Object*>(target))}, {"use_environ", DataNode(0)}}),
                     nullptr, nullptr);
  EXPECT_TRUE(MatchesGolden("patch_stickers", Efb(0, 0, 128, 128)));
  TheWiiRnd.EndDrawing();
}

}  // namespace
