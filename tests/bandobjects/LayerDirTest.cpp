// Texture layer directories: what a refresh gives the layer's material (alpha, packed colour,
// palette colour, the first matching bitmap), the texture renderers told to render again, the
// editor's bitmap list, the shared camera, the stored form at each layer position and damage.
#include <gtest/gtest.h>

#include <string>

#include "ColoursTestUtil.h"
#include "bandobjects/LayerDir.h"
#include "math/Rand.h"
#include "render/TexRenderer.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

class LayerDirTest : public ColoursTest {
 protected:
  LayerDirTest() {
    mDir = MakeRoot<LayerDir>("skin.layers");
    mMat = Make<RndMat>("skin.mat", mDir);
    mMat->SetAlpha(0.3f);
    mTex = Make<RndTex>("skin.tex", mDir);
    mMat->SetDiffuseTex(mTex);
    mDir->Layers().push_back(LayerDir::Layer(mDir));
    Layer().mMat = mMat;
    Layer().mName = "base";
  }
  LayerDir::Layer& Layer(int i = 0) { return mDir->Layers()[i]; }
  float MatAlpha() { return mMat->Alpha(); }
  int MatColor() { return mMat->Property(Symbol("color"), true)->Int(); }

  LayerDir* mDir;
  RndMat* mMat;
  RndTex* mTex;
};

TEST_F(LayerDirTest, ARefreshGivesTheMaterialItsAlphaAndPackedColour) {
  const struct {
    bool active, allowAlpha;
    float min, max, alpha;
    float want;
  } cases[] = {
      {true, true, 0.2f, 0.6f, 0.5f, 0.4f},  // between alpha min and max
      {true, true, 0.2f, 0.6f, 0.0f, 0.2f},
      {true, false, 0.2f, 0.6f, 0.5f, 1.0f},  // without allow alpha: opaque
      {false, true, 0.2f, 0.6f, 0.5f, 0.0f},  // inactive: invisible
  };
  for (const auto& c : cases) {
    Layer().mActive = c.active;
    Layer().mAllowAlpha = c.allowAlpha;
    Layer().mAlphaMin = c.min;
    Layer().mAlphaMax = c.max;
    Layer().mAlpha = c.alpha;
    mDir->RefreshLayer(Layer(), false);
    EXPECT_NEAR(MatAlpha(), c.want, 1e-6) << c.active << c.allowAlpha << c.alpha;
  }
  Layer().mActive = true;
  Layer().mColor = Cvn::Color(1, 0.5f, 0, 0.25f);
  mDir->RefreshLayer(Layer(), false);
  EXPECT_EQ(MatColor(), 0x7FFF);
  // Without allow colour the material keeps its colour.
  Layer().mAllowColor = false;
  Layer().mColor = Cvn::Color(0, 0, 1);
  mDir->RefreshLayer(Layer(), false);
  EXPECT_EQ(MatColor(), 0x7FFF);
  // A layer without a material does nothing at all.
  Layer().mMat = nullptr;
  Layer().mActive = false;
  mDir->RefreshLayer(Layer(), false);
  EXPECT_NEAR(MatAlpha(), 0.4f, 1e-6);
}

TEST_F(LayerDirTest, TheFirstBitmapOfTheListThatMatchesReachesTheTexture) {
  NoticeCatcher notices;  // the bitmaps are not there to read
  const struct {
    const char* bitmap;
    std::vector<const char*> list;
    const char* want;  // null: the texture keeps its file
  } cases[] = {
      {"skin", {"x/other.png", "a/skin_spec.bmp", "b/skin.png"}, "a/skin_spec.bmp"},
      {"skin", {"b/skin.png", "a/skin_spec.bmp"}, "b/skin.png"},
      {"skin", {"c/skin_norm.png"}, "c/skin_norm.png"},
      {"skin", {"c/skin.tga", "c/skinny.png", "c/askin.png", "skin.png/x.png"}, nullptr},  // whole names only
  };
  for (const auto& c : cases) {
    mTex->SetBitmap(FilePath("keep/this.png"));
    Layer().mBitmap = c.bitmap;
    Layer().mBitmapList.clear();
    for (const char* p : c.list) Layer().mBitmapList.push_back(FilePath(p));
    mDir->RefreshLayer(Layer(), false);
    const std::string file = mTex->File().c_str();
    const std::string want = c.want ? c.want : "keep/this.png";
    ASSERT_GE(file.size(), want.size()) << c.list[0];
    EXPECT_EQ(file.substr(file.size() - want.size()), want) << c.list[0];
  }
}

TEST_F(LayerDirTest, AColourIndexTakesThePaletteColourWhenInRange) {
  ColorPalette* pal = MakePalette("skin.pal", {});
  (void)pal;
  // Any object with a "colors" array will do: here a typed value.
  Cvn::Object* palette = Make<RndMat>("palette.obj", mDir);
  DataArray* colors = DataReadString("(0x0000FF 0x00FF00 0xFF0000)");
  palette->SetProperty(Symbol("colors"), DataNode(colors->Array(0), kDataArray));
  colors->Release();
  Layer().mColorPalette = palette;
  Layer().mColor = Cvn::Color(0, 0, 0);
  mDir->SetProperty(PropPath("(layers 0 color_idx)"), DataNode(2));
  EXPECT_EQ(MatColor(), 0xFF0000);
  EXPECT_EQ(Layer().mColor.a, 1.0f);
  mDir->SetProperty(PropPath("(layers 0 color_idx)"), DataNode(3));  // past the end: kept
  EXPECT_EQ(MatColor(), 0xFF0000);
  mDir->SetProperty(PropPath("(layers 0 color_idx)"), DataNode(-1));
  EXPECT_EQ(MatColor(), 0xFF0000);
  // A plain colour change pushes the colour without consulting the index.
  mDir->SetProperty(PropPath("(layers 0 color)"), DataNode(0x00FF00));
  EXPECT_EQ(MatColor(), 0x00FF00);
  // Options that do not refresh.
  mDir->SetProperty(PropPath("(layers 0 alpha_min)"), DataNode(0.5f));
  mDir->SetProperty(PropPath("(layers 0 allow_alpha)"), DataNode(1));
  EXPECT_FLOAT_EQ(MatAlpha(), 1.0f);
  mDir->SetProperty(PropPath("(layers 0 alpha)"), DataNode(0.0f));
  EXPECT_FLOAT_EQ(MatAlpha(), 0.5f);

  // Random colours come from the palette; layers that do not allow colour keep theirs.
  mDir->Layers().push_back(LayerDir::Layer(mDir));
  Layer(1).mColorPalette = palette;
  Layer(1).mAllowColor = false;
  Layer(1).mColor = Cvn::Color(0.5f, 0.5f, 0.5f);
  LookRand().Seed(3);
  for (int k = 0; k < 10; k++) {
    EXPECT_EQ(mDir->Handle(PropPath("(skin.layers randomize_colors)"), false), DataNode(0));
    const int c = MatColor();
    EXPECT_TRUE(c == 0xFF || c == 0xFF00 || c == 0xFF0000) << c;
    EXPECT_FLOAT_EQ(Layer(1).mColor.r, 0.5f);
  }
  // An empty palette: a notice, and the colour stays.
  DataArray* none = DataReadString("()");
  palette->SetProperty(Symbol("colors"), DataNode(none->Array(0), kDataArray));
  none->Release();
  const int before = MatColor();
  NoticeCatcher notices;
  mDir->RandomizeColors(nullptr);
  EXPECT_EQ(MatColor(), before);
  EXPECT_TRUE(notices.Saw("no colours to choose from"));
}

TEST_F(LayerDirTest, ARefreshHasEveryTextureRendererOfTheDirectoryRenderAgain) {
  RndDir* outer = MakeRoot<RndDir>("outer");
  RndTexRenderer* a = Make<RndTexRenderer>("a.rndtex", outer);
  RndTexRenderer* b = Make<RndTexRenderer>("b.rndtex", outer);
  a->SetDrawn(mDir);
  b->SetDrawn(mDir);
  RndTexRenderer* other = Make<RndTexRenderer>("other.rndtex", outer);
  for (RndTexRenderer* r : {a, b, other}) r->DrawToTexture();
  for (RndTexRenderer* r : {a, b, other}) ASSERT_FALSE(r->IsDirty());
  mDir->SetProperty(PropPath("(layers 0 active)"), DataNode(0));
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(b->IsDirty());
  EXPECT_FALSE(other->IsDirty());
  // Without a material there is no re-render either.
  for (RndTexRenderer* r : {a, b}) r->DrawToTexture();
  Layer().mMat = nullptr;
  mDir->SetProperty(PropPath("(layers 0 active)"), DataNode(1));
  EXPECT_FALSE(a->IsDirty());
  // The shared orthographic camera, unless the free camera is on.
  ASSERT_NE(LayerDir::sCam, nullptr);
  EXPECT_EQ(LayerDir::sCam->YFov(), 0);
  EXPECT_EQ(mDir->CamOverride(), LayerDir::sCam);
  mDir->SetProperty(Symbol("use_free_cam"), DataNode(5));
  EXPECT_EQ(*mDir->Property(Symbol("use_free_cam"), true), DataNode(1));
  EXPECT_EQ(mDir->CamOverride(), nullptr);
}

TEST_F(LayerDirTest, TheBitmapListOfTheLayerTheEditorPointsAt) {
  mDir->Layers().push_back(LayerDir::Layer(mDir));
  Layer(1).mName = "tattoo";
  for (const char* p : {"x/skin.png", "y/skin_norm.png"}) Layer(1).mBitmapList.push_back(FilePath(p));
  const struct {
    const char* path;
    std::vector<std::string> want;
  } cases[] = {
      {"(layers 1 bitmap)", {"skin", "skin_norm"}},
      {"(layers 0 bitmap)", {}},
      {"(layers 7 bitmap)", {}},  // no such layer
      {"(layers)", {}},           // too short a path
  };
  for (const auto& c : cases) {
    DataArray* path = DataReadString(c.path);
    *DataVariable(Symbol("vesk_prop_path")) = DataNode(path->Array(0), kDataArray);
    DataNode r = mDir->Handle(PropPath("(skin.layers get_bitmap_list)"), false);
    ASSERT_EQ(r.Type(), kDataArray) << c.path;
    DataArray* a = r.Array();
    ASSERT_EQ(a->Size(), int(c.want.size())) << c.path;
    for (int k = 0; k < a->Size(); k++) EXPECT_EQ(a->Str(k), c.want[k]);
    if (path->Array(0)->Size() > 2) { EXPECT_EQ(path->Array(0)->Str(2), std::string("bitmap")); }
    path->Release();
  }
  *DataVariable(Symbol("vesk_prop_path")) = DataNode(0);
}

TEST_F(LayerDirTest, TheStoredFormKeepsTheLayersWhereEachRevisionPutsThem) {
  Layer().mColor = Cvn::Color(0.25f, 0.5f, 0.75f, 1);
  Layer().mColorIndex = 4;
  Layer().mAllowAlpha = true;
  Layer().mBitmap = "skin";
  Layer().mBitmapList.push_back(FilePath("char/skin.png"));
  mDir->SetUseFreeCam(true);
  const std::string bytes = SavedPart(mDir);
  EXPECT_EQ(bytes.substr(0, 5), std::string("\0\0\0\7\1", 5));

  LayerDir* back = MakeRoot<LayerDir>("skin.layers");
  RndMat* mat = Make<RndMat>("skin.mat", back);
  // Loaded through the scene code, the directory is its own root.
  {
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    back->PreLoad(s);
    back->PostLoad(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), int(bytes.size()));
  }
  EXPECT_TRUE(back->UseFreeCam());
  ASSERT_EQ(back->Layers().size(), 1u);
  const LayerDir::Layer& l = back->Layers()[0];
  EXPECT_EQ(l.mName, "base");
  EXPECT_EQ(l.mMat.Ptr(), mat);
  EXPECT_EQ(l.mColor, Layer().mColor);
  EXPECT_EQ(l.mColorIndex, 4);
  EXPECT_TRUE(l.mAllowAlpha);
  EXPECT_EQ(l.mBitmap, "skin");
  ASSERT_EQ(l.mBitmapList.size(), 1u);
  EXPECT_EQ(l.mBitmapList[0], Layer().mBitmapList[0]);
  EXPECT_EQ(SavedPart(back), bytes);
  EXPECT_FLOAT_EQ(mat->Alpha(), 1.0f);  // loading does not refresh

  // Copying takes the free-camera flag only.
  LayerDir* copy = MakeRoot<LayerDir>("copy.layers");
  copy->Copy(back, Cvn::Object::kCopyFull);
  EXPECT_TRUE(copy->UseFreeCam());
  EXPECT_TRUE(copy->Layers().empty());
}

// One layer as revision rev stores it (name "old", no material).
std::string OldLayer(int rev) {
  MemStream s;
  s << int32_t(1) << "old" << "" << uint8_t(1) << 0.5f << 0.5f << 0.5f << 1.0f;
  if (rev >= 4) s << "";
  s << 1.0f << "bmp" << uint8_t(1) << uint8_t(1) << uint8_t(0) << 0.0f << 1.0f << int32_t(0);
  if (rev == 1) s << uint8_t(0xAB);
  if (rev >= 2) s << "";
  if (rev >= 7) s << int32_t(2);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(LayerDirTest, OlderRevisionsReadTheLayersBeforeOrAfterTheDirectoryPart) {
  // The directory part of an empty render directory, as the current revision writes it.
  RndDir* empty = MakeRoot<RndDir>("empty");
  const std::string dirPart = SavedPart(empty);
  for (int rev : {0, 1, 2, 4, 5, 6}) {
    MemStream s;
    s << int32_t(rev);
    std::string tail;
    if (rev <= 4) s.Write(OldLayer(rev).data(), int(OldLayer(rev).size()));
    if (rev >= 1) s << uint8_t(1);
    s.Write(dirPart.data(), int(dirPart.size()));
    if (rev >= 5) s.Write(OldLayer(rev).data(), int(OldLayer(rev).size()));
    const int size = s.Tell();
    s.Seek(0, BinStream::kSeekBegin);
    LayerDir* d = MakeRoot<LayerDir>(MakeString("rev%d.layers", rev));
    d->Layers().resize(3);
    d->Layers()[0].mColorIndex = 9;
    d->PreLoad(s);
    d->PostLoad(s);
    EXPECT_FALSE(s.Fail()) << rev;
    EXPECT_EQ(s.Tell(), size) << rev;
    ASSERT_EQ(d->Layers().size(), 1u) << rev;
    EXPECT_EQ(d->Layers()[0].mName, "old") << rev;
    EXPECT_EQ(d->Layers()[0].mBitmap, "bmp") << rev;
    EXPECT_EQ(d->Layers()[0].mColorIndex, 9) << rev;  // kept where the revision has none
    EXPECT_EQ(d->UseFreeCam(), rev >= 1) << rev;
  }
}

TEST_F(LayerDirTest, DamagedRecordsAreRefusedWithANotice) {
  for (const std::string& bytes : {std::string("\0\0\0\x08", 4), std::string("\0\0\0\0\xff\xff\xff\xff", 8)}) {
    NoticeCatcher notices;
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    mDir->PreLoad(s);
    mDir->PostLoad(s);
    EXPECT_GT(notices.Count(), 0);
    EXPECT_EQ(mDir->Layers().size(), 1u);
    EXPECT_EQ(Layer().mMat.Ptr(), mMat);
  }
}

}  // namespace
