/*
 * Checks how a cube texture gathers six faces, compares their properties and then either syncs or
 * resets its back-end. Faces are painted in memory, written to a temporary disc in converted form
 * and loaded back through SetBitmap, while a counting subclass records which hook ran. Other cases
 * feed hand-built or saved streams to Load and read the outcome from the same counters. After each
 * test the load manager must hold no loaders.
 */
#include "render/CubeTex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Pixels.h"
#include "render/Utl.h"
#include "support/CachedMemStream.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// Counts the back-end's hooks.
class CountingCube : public RndCubeTex {
 public:
  void Sync() override { mSyncs++; }
  void Reset() override { mResets++; }
  int mSyncs = 0, mResets = 0;
};

// A converted w x h RGBA8 face.
std::string Face(int w, int h) {
  // A pixel stores its own x and y in red and green, so reading one texel back proves that tiling
  // kept its place: (5, 6) must come back as {5, 6, 1, 255}.
  RndBitmap src, tiled;
  Paint(src, w, h, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(y), 1, 255}; });
  tiled.Create(src, 32, kOrderTiled, nullptr);
  MemStream s(true);
  tiled.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// The index is cast straight to CubeFace, so the order must match the enum: entry 3, "bottom", is
// the face later checked as kBottom.
const char* const kNames[] = {"right", "left", "top", "bottom", "front", "back"};

class CubeTexTest : public testing::Test {
 protected:
  void SetUp() override {
    static bool sRegistered = false;
    // SetUp runs before each test, but the static flag lets the registration happen once per
    // process.
    if (!sRegistered) RndUtlPreInit();
    sRegistered = true;
  }
  void TearDown() override { EXPECT_TRUE(TheLoadMgr.Loaders().empty()); }
  // Faces cube/<name>.png, each of the size given.
  void WriteFaces(const std::vector<int>& sizes) {
    for (int f = 0; f < 6; f++) mDisc.Write(std::string("cube/gen/") + kNames[f] + ".png_wii", Face(sizes[size_t(f)], sizes[size_t(f)]));
  }
  void SetFaces(RndCubeTex& c) {
    // The last argument is true for face 5 alone, so the six faces are checked once, when all are
    // in place. That is why one pass gives one sync or one reset.
    for (int f = 0; f < 6; f++) c.SetBitmap(RndCubeTex::CubeFace(f), FilePath((std::string("cube/") + kNames[f] + ".png").c_str()), f == 5);
  }
  TempDisc mDisc;
};
}  // namespace

TEST_F(CubeTexTest, SixLikeFacesReachTheBackEnd) {
  WriteFaces({32, 32, 32, 32, 32, 32});
  CountingCube c;
  SetFaces(c);
  EXPECT_EQ(c.mSyncs, 1);
  EXPECT_EQ(c.mResets, 0);
  EXPECT_EQ(c.Props().width, 32);
  EXPECT_EQ(c.Props().bpp, 32);
  EXPECT_EQ(c.Props().order, int(kOrderTiled));
  EXPECT_EQ(Color(c.Bitmap(RndCubeTex::kTop), 5, 6), (Rgba{5, 6, 1, 255}));
}

TEST_F(CubeTexTest, AnOddFaceIsListedAndTheCubeReset) {
  WriteFaces({32, 32, 32, 16, 32, 32});
  CountingCube c;
  SetFaces(c);
  EXPECT_EQ(c.mSyncs, 0);
  EXPECT_EQ(c.mResets, 1);
  std::vector<RndCubeTex::CubeFace> bad;
  EXPECT_FALSE(c.ValidateBitmapProperties(bad));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], RndCubeTex::kBottom);
  // A face that is not square is refused as it loads.
  NoticeCatcher notices;
  mDisc.Write("cube/gen/wide.png_wii", Face(32, 16));
  RndBitmap b;
  EXPECT_FALSE(c.LoadBitmap(FilePath("cube/wide.png"), b));
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_TRUE(notices.Saw("not square"));
}

TEST_F(CubeTexTest, TooLargeACubeIsReset) {
  CountingCube c;
  MemStream s;
  s << uint32_t(2);
  Cvn::Object o;
  o.Save(s);
  for (int i = 0; i < 7; i++) s << int32_t(32) << int32_t(1024) << int32_t(1024) << int32_t(0) << int32_t(0);
  for (int i = 0; i < 6; i++) s << "";
  // From a cached stream the properties are the file's: 1024 x 1024 x 32 fails the size check.
  CachedMemStream cached;
  cached.Write(s.Buffer(), s.BufferSize());
  RndBitmap empty;
  // Six empty bitmaps fill the pixel part of the cached form, so the stored properties alone
  // decide the result.
  for (int i = 0; i < 6; i++) empty.Save(cached);
  cached.Seek(0, BinStream::kSeekBegin);
  c.Load(cached);
  EXPECT_EQ(c.mResets, 1);
  EXPECT_EQ(c.mSyncs, 0);
}

TEST_F(CubeTexTest, FacesAsPropertiesAndTheSavedForms) {
  WriteFaces({16, 16, 16, 16, 16, 16});
  CountingCube c;
  SetFaces(c);
  // A face set by its property loads and re-checks at once.
  mDisc.Write("cube/gen/sky.png_wii", Face(16, 16));
  c.SetProperty(Symbol("top"), DataNode("cube/sky.png"));
  // One sync came from SetFaces and the second from the property.
  EXPECT_EQ(c.mSyncs, 2);
  EXPECT_STREQ(c.Property(Symbol("top"), true)->Str(), "cube/sky.png");
  ForEachSceneForm([&](BinStream& s, bool cached) {
    SCOPED_TRACE(cached);
    c.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    CountingCube back;
    back.Load(s);
    // Reaching the end shows that Load consumed all that Save wrote.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back.mSyncs, 1);
    EXPECT_EQ(back.Props().width, 16);
    EXPECT_STREQ(back.File(RndCubeTex::kTop).c_str(), "cube/sky.png");
    EXPECT_EQ(Color(back.Bitmap(RndCubeTex::kBack), 3, 9), (Rgba{3, 9, 1, 255}));
  });
  // Revision 1: a size and a depth for the cube, the paths, a byte.
  MemStream old;
  old << uint32_t(1);
  Cvn::Object o;
  o.Save(old);
  old << int32_t(16) << int32_t(32);
  for (const char* n : kNames) old << (std::string("cube/") + n + ".png").c_str();
  old << uint8_t(0);
  old.Seek(0, BinStream::kSeekBegin);
  CountingCube back;
  back.Load(old);
  EXPECT_TRUE(old.Eof());
  EXPECT_EQ(back.mSyncs, 1);
  EXPECT_EQ(back.Props().width, 16);
}
