// The band's colours and patches: a 64-layer patch packed into its stored form and read back (the
// compaction included), and one texture layer pushed into its material from a palette index, with
// two texture renderers told to render again. Aims: at most 10 µs for the patch, 2 µs for the layer.
#include <benchmark/benchmark.h>

#include "bandobjects/BandObjects.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/PatchDir.h"
#include "platform/System.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "script/DataRead.h"
#include "util/MemStream.h"

namespace {

// The sticker categories the patch uses, installed for the benchmark's run.
class ColoursBenchConfig {
 public:
  ColoursBenchConfig() : mSaved(SystemConfig()) {
    if (mSaved) mSaved->AddRef();
    DataArray* c = DataReadString(
        "(rnd (shadow_plane 0 0 1 0)) (objects (Object (types)) (RndDir (types)) (Mat (types)) (Tex (types))"
        " (CompositeCharacter (types) (patch (stickers (shapes 12) (letters 26) (badges 8)))))");
    SetSystemConfig(c);
    c->Release();
  }
  ~ColoursBenchConfig() {
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
  }

 private:
  DataArray* mSaved;
};

void BM_PatchPackAndUnpack64Layers(benchmark::State& state) {
  ColoursBenchConfig config;
  const char* cats[] = {"shapes", "letters", "badges"};
  for (const char* c : cats) PatchLayer::LoadSticker(Symbol(c));
  PatchDir patch(64);
  for (int k = 0; k < 64; k++) {
    PatchLayer& l = patch.Layers()[k];
    l.SetCategory(Symbol(cats[k % 3]));
    l.SetStickerIndex(k % 8);
    l.SetColorIndex(k % 20);
    l.SetPosition(Vector3(float(k * 3 - 96), 0, float(50 - k)));
    l.SetRotation(float(k * 17));
    l.SetScaleX(k % 2 ? 1.5f : -0.75f);
    l.SetDeformFrame(float(k % 50));
  }
  PatchDir back(64);
  MemStream s;
  for (auto _ : state) {
    s.Seek(0, BinStream::kSeekBegin);
    patch.SaveRemote(s);
    s.Seek(0, BinStream::kSeekBegin);
    back.LoadRemote(s);
    benchmark::DoNotOptimize(back.Layers().data());
  }
  if (back.Layers().size() != 64 || back.Layers()[63].StickerIndex() != 7) state.SkipWithError("the patch did not read back");
  PatchLayer::UnloadAllStickers();
}
BENCHMARK(BM_PatchPackAndUnpack64Layers);

void BM_LayerRefreshFromIndex(benchmark::State& state) {
  ColoursBenchConfig config;
  NullRnd rnd;
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  auto* dir = new LayerDir;
  dir->SetName("skin.layers", dir);
  auto* mat = new RndMat;
  mat->SetName("skin.mat", dir);
  auto* tex = new RndTex;
  tex->SetName("skin.tex", dir);
  mat->SetDiffuseTex(tex);
  // The palette: any object whose "colors" is an array of packed colours.
  auto* palette = new RndMat;
  palette->SetName("skin.pal", dir);
  DataArray* colors = DataReadString("(0x102030 0x405060 0x708090 0xA0B0C0 0xD0E0F0 0xFFFFFF)");
  palette->SetProperty(Symbol("colors"), DataNode(colors->Array(0), kDataArray));
  colors->Release();
  dir->Layers().push_back(LayerDir::Layer(dir));
  LayerDir::Layer& layer = dir->Layers()[0];
  layer.mMat = mat;
  layer.mColorPalette = palette;
  layer.mColorIndex = 3;
  layer.mAllowAlpha = true;
  layer.mAlpha = 0.5f;
  layer.mBitmap = "skin";
  // No entry matches: the benchmark measures the search, not a bitmap load.
  for (const char* p : {"char/a/face.png", "char/a/arm_norm.png", "char/b/leg_spec.bmp", "char/b/skin2.png"}) {
    layer.mBitmapList.push_back(FilePath(p));
  }
  auto* outer = new RndDir;
  outer->SetName("outer", outer);
  for (const char* name : {"a.rndtex", "b.rndtex"}) {
    auto* r = new RndTexRenderer;
    r->SetName(name, outer);
    r->SetDrawn(dir);
  }
  for (auto _ : state) {
    dir->RefreshLayer(layer, true);
    benchmark::DoNotOptimize(mat->GetColor());
  }
  delete outer;
  delete dir;
  TheRnd = old;
}
BENCHMARK(BM_LayerRefreshFromIndex);

}  // namespace
