/*
 * Tests textures from size checks to saved forms: blank bitmaps, images made in memory, converted
 * files on a temporary disc, every kind of message, and the built-in default images. Most tests
 * make a texture, change it through SetBitmap, a message or Load, and then compare size, format
 * and single pixels. ConvertedFile and TexPart write the input bytes, so that older layouts can be
 * tested although Save writes one layout. The fixture does the render setup once and requires
 * after each test that the load manager holds no loader.
 */
#include "render/Tex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "math/Color.h"
#include "platform/Debug.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "render/Pixels.h"
#include "support/CachedMemStream.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/StringStream.h"
#include "support/TempDisc.h"
#include "util/BufStream.h"
#include "util/FileStream.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// Counts the hooks, and checks that every change is bracketed.
class CountingTex : public RndTex {
 public:
  // A change must not begin while another is open, so nested calls fail here, and a sync without a
  // presync fails in SyncBitmap.
  void PresyncBitmap() override {
    EXPECT_FALSE(mOpen);
    mOpen = true;
    mPresyncs++;
  }
  void SyncBitmap() override {
    EXPECT_TRUE(mOpen);
    mOpen = false;
    mSyncs++;
  }
  // Counts the call and still passes the value on, so the texture behaves as usual.
  void SetMipMapK(float k) override {
    mSetK++;
    RndTex::SetMipMapK(k);
  }
  bool mOpen = false;
  int mPresyncs = 0, mSyncs = 0, mSetK = 0;
};

// The bytes of a converted file: a w x h RGBA8 image whose pixel (x, y) is (x, y, 7, 255).
std::string ConvertedFile(int w, int h) {
  // The image is painted in plain 32-bit order and then converted to the tiled order before
  // saving. Since each pixel stores its own coordinates, a test that reads one back also detects
  // swapped axes or a wrong tile order. Coordinates are cut to 8 bits, so they are unique up to
  // 256 pixels a side.
  RndBitmap src, tiled;
  src.Create(w, h, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) src.SetPixelColor(x, y, uint8_t(x), uint8_t(y), 7, 255);
  tiled.Create(src, 32, kOrderTiled, nullptr);
  MemStream s(true);
  tiled.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

// A texture's saved part at a revision, written field by field as that revision holds them.
struct TexPart {
  // OlderRevisionsReadTheirFields fills these fields by position, so their order must match its
  // rows.
  uint32_t rev = RndTex::kRev;
  int32_t width = 0, height = 0, bpp = 32;
  std::string path;
  uint32_t oldFlags = 0;
  float mipMapK = -8;
  int32_t oldK = 0;
  int32_t type = RndTex::kRegular;
  bool hasMips = false;

  void Write(BinStream& s) const {
    s << rev;
    // The object part exists from revision 9 on.
    if (rev >= 9) {
      Cvn::Object o;
      o.Save(s);
    }
    // Revision 1 has 16-bit sizes, later ones 32-bit.
    if (rev == 1) s << int16_t(width) << int16_t(height);
    else s << width << height;
    s << bpp << path.c_str();
    if (rev < 5) s << oldFlags;
    // Revisions 1 and 2 have one more byte here, and a reader that misses it is off by one for all
    // that follows.
    if (rev == 1 || rev == 2) s << uint8_t(0);
    // The constant is a float from 8 on and an integer in 4 to 7. Revisions before 4 store none,
    // so the texture keeps its default.
    if (rev >= 8) s << mipMapK;
    else if (rev >= 4) s << oldK;
    // The type takes four bytes from revision 6 on and one byte in 5. Earlier revisions have no
    // type.
    if (rev >= 6) s << type;
    else if (rev == 5) s << uint8_t(type);
    if (rev >= 8) s << uint8_t(hasMips);
  }
};

class TexTest : public testing::Test {
 protected:
  void SetUp() override {
    // The flag is static because the fixture is built anew for each test, while the setup must run
    // once per process.
    static bool sRegistered = false;
    if (!sRegistered) RndUtlPreInit();
    sRegistered = true;
  }
  // A loader left behind would carry over into the next test, so each test must finish the loads
  // it starts.
  void TearDown() override { EXPECT_TRUE(TheLoadMgr.Loaders().empty()); }
  TempDisc mDisc;
};
}  // namespace

TEST_F(TexTest, ANewTexturePrintsItsDefaults) {
  RndTex t;
  StringTextStream out;
  TheDebug.SetReflect(&out);
  t.Print();
  // Detached before out goes away, so that later debug output does not go to a dead stream.
  TheDebug.SetReflect(nullptr);
  EXPECT_EQ(out.mText, "   width: 0\n   height: 0\n   bpp: 32\n   mipMapK: -8.00\n   file: \n   type: Regular\n");
}

TEST_F(TexTest, SizeChecks) {
  // Sizes are in bytes of the top level: 512 x 512 at 16 bits is 524,288, which is 16 over the
  // limit, while 512 x 256 at 16 bits is half that. A movie needs multiples of 16, so 360 (22.5 x
  // 16) fails and 368 (23 x 16) passes. The strict check lowers the side limit from 2048 to 1024.
  // It reports 1500 as no power of 2, though that is also no multiple of 8 and over 1024. The last
  // three types pass at sizes that others could not have.
  struct Case {
    int w, h, bpp, mips, type;
    bool strict;
    // The text is returned as a format with its %s still unfilled, and null means that the size is
    // accepted.
    const char* problem;
  } cases[] = {
      {256, 256, 32, 0, RndTex::kRegular, false, nullptr},
      {100, 64, 32, 0, RndTex::kRegular, false, "%s: dimensions not multiple of 8"},
      {360, 16, 8, 0, RndTex::kMovie, false, "%s: dimensions not multiple of 16"},
      {368, 16, 8, 0, RndTex::kMovie, false, nullptr},
      {512, 512, 16, 0, RndTex::kRegular, false, "%s: size over 524,272 bytes"},
      {512, 256, 32, 0, RndTex::kRegular, false, "%s: size over 524,272 bytes"},
      {512, 256, 16, 0, RndTex::kRegular, false, nullptr},
      {3000, 8, 4, 0, RndTex::kRegular, false, "%s: dimensions greater than 2048"},
      {2048, 8, 4, 0, RndTex::kRegular, false, nullptr},
      {1500, 8, 4, 0, RndTex::kRegular, true, "%s: dimensions are not power-of-2"},
      {2048, 8, 4, 0, RndTex::kRegular, true, "%s: dimensions greater than 1024"},
      {8, 8, 12, 0, RndTex::kRegular, false, "%s: invalid bpp"},
      {64, 64, 32, 7, RndTex::kRegular, false, "%s: more than 6 mip levels"},
      {0, 0, 32, 0, RndTex::kRegular, false, nullptr},
      {4000, 4000, 32, 9, RndTex::kDepthVolumeMap, false, nullptr},
      {4000, 4000, 32, 9, RndTex::kDensityMap, false, nullptr},
      {4000, 4000, 32, 9, RndTex::kDeviceTexture, false, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = RndTex::CheckSize(c.w, c.h, c.bpp, c.mips, c.type, c.strict);
    EXPECT_STREQ(got, c.problem) << c.w << "x" << c.h << "x" << c.bpp << " type " << c.type;
  }
}

TEST_F(TexTest, EmptyTexturesOfEachKind) {
  CountingTex t;
  t.SetBitmap(640, 480, 32, RndTex::kRendered, true, nullptr);
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
  EXPECT_EQ(t.NumMips(), 5);  // 320x240 ... 20x15
  // 100 is no multiple of 8, so the check fails: the texture gets no pixels but keeps the width it
  // was asked for.
  t.SetBitmap(100, 64, 32, RndTex::kRegular, false, nullptr);
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
  EXPECT_EQ(t.Width(), 100);
  // A regular one gets a blank bitmap of the translucent platform format.
  t.SetBitmap(64, 32, 32, RndTex::kRegular, true, nullptr);
  EXPECT_EQ(t.Bitmap().Bpp(), 8);
  EXPECT_EQ(t.Bitmap().Order(), 0x148);
  EXPECT_EQ(t.NumMips(), 1);
  t.SetBitmap(64, 32, 32, RndTex::kMovie, false, nullptr);
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
  // Screen buffers take the screen's size and depth.
  Rnd rnd;
  // The global is put back right after the call, so the later checks and tests do not see the
  // local Rnd.
  Rnd* old = TheRnd;
  TheRnd = &rnd;
  t.SetBitmap(8, 8, 32, RndTex::kFrontBuffer, false, nullptr);
  TheRnd = old;
  EXPECT_EQ(t.Width(), 640);
  EXPECT_EQ(t.Height(), 480);
  EXPECT_EQ(t.Bpp(), 16);
  // Five calls were made above, and each must be bracketed once, including the one whose size was
  // refused.
  EXPECT_EQ(t.mPresyncs, 5);
  EXPECT_EQ(t.mSyncs, 5);
}

TEST_F(TexTest, AnImageMadeInMemoryTakesThePlatformFormatUnlessKept) {
  RndBitmap opaque, clear;
  // The two images differ only in alpha, 255 against 100, and that alone decides between the 4-bit
  // format and the 8-bit one with alpha.
  opaque.Create(16, 16, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  clear.Create(16, 16, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      opaque.SetPixelColor(x, y, 200, 10, 10, 255);
      clear.SetPixelColor(x, y, 200, 10, 10, 100);
    }
  RndTex t;
  t.SetBitmap(opaque, nullptr, false);
  EXPECT_EQ(t.Bitmap().Order(), 0x48);
  EXPECT_EQ(t.Bitmap().Bpp(), 4);
  t.SetBitmap(clear, nullptr, false);
  EXPECT_EQ(t.Bitmap().Order(), 0x148);
  std::vector<uint8_t> shown(16 * 16 * 4);
  t.Bitmap().ReadRGBA(shown.data());
  // The platform format is lossy, so the colours are compared with a tolerance.
  EXPECT_NEAR(shown[3], 100, 2);
  EXPECT_NEAR(shown[0], 200, 4);
  // The last argument keeps the bitmap's own order, so here the pixel must match exactly.
  t.SetBitmap(clear, nullptr, true);
  EXPECT_EQ(t.Bitmap().Order(), int(kOrderRGB));
  EXPECT_EQ(Color(t.Bitmap(), 3, 3), (Rgba{200, 10, 10, 100}));
  // A size that fails the check leaves no pixels.
  RndBitmap odd;
  odd.Create(12, 8, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  t.SetBitmap(odd, nullptr, true);
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
  EXPECT_EQ(t.Width(), 12);
}

TEST_F(TexTest, ASceneTextureLoadsItsConvertedFileThroughTheLoadManager) {
  // The scene names textures/wall.png, and what is read is the converted file in the gen folder
  // beside it, with _wii added to the name.
  mDisc.Write("textures/gen/wall.png_wii", ConvertedFile(16, 8));
  TexPart part;
  // The saved 1 x 1 is deliberately wrong: the size must come from the file, which is 16 x 8.
  part.width = 1, part.height = 1;
  part.path = "textures/wall.png";
  MemStream s;
  part.Write(s);
  s.Seek(0, BinStream::kSeekBegin);
  CountingTex t;
  // PreLoad reads the saved part and starts the file load. PostLoad completes it, so the size and
  // pixels are checked only after it.
  t.PreLoad(s);
  EXPECT_EQ(TheLoadMgr.Loaders().size(), 1u);  // the file loads beside the rest of the scene
  t.PostLoad(s);
  EXPECT_STREQ(t.File().c_str(), "textures/wall.png");
  EXPECT_EQ(t.Width(), 16);
  EXPECT_EQ(t.Height(), 8);
  EXPECT_EQ(t.Bpp(), 32);
  EXPECT_EQ(Color(t.Bitmap(), 11, 5), (Rgba{11, 5, 7, 255}));
  EXPECT_EQ(t.mSyncs, 1);
  // The message loads another file, and a missing one empties the texture.
  mDisc.Write("textures/gen/floor.bmp_wii", ConvertedFile(8, 8));
  Send(&t, {S("set_bitmap"), "textures/floor.bmp"});
  EXPECT_EQ(t.Width(), 8);
  EXPECT_STREQ(Send(&t, {S("file_path")}).Str(), "textures/floor.bmp");
  Send(&t, {S("set_bitmap"), "textures/none.png"});
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Bpp(), 32);
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
}

TEST_F(TexTest, DistanceMapsAreReadAsAlphaOverWhite) {
  // The file is a width of 8 and a height of 4, each four bytes with the low byte first, then one
  // byte per pixel. Pixel (2, 3) is byte 3 x 8 + 2 = 26, whose value 130 becomes the alpha.
  std::string map = {8, 0, 0, 0, 4, 0, 0, 0};
  for (int i = 0; i < 32; i++) map += char(i * 5);
  mDisc.Write("world/gen/fog_distmap.png_wii", map);
  RndTex t;
  t.SetBitmap(FilePath("world/fog_distmap.png"));
  EXPECT_EQ(t.Width(), 8);
  EXPECT_EQ(t.Height(), 4);
  EXPECT_EQ(t.Bitmap().Order(), 0xC0);
  EXPECT_EQ(Color(t.Bitmap(), 2, 3), (Rgba{255, 255, 255, 26 * 5}));
  // A header that claims more than the file holds leaves the texture empty.
  NoticeCatcher notices;
  // 100 x 100 needs 10,000 bytes and two follow. The texture must stay empty, with a single
  // notice.
  mDisc.Write("world/gen/bad_distmap.png_wii", std::string({100, 0, 0, 0, 100, 0, 0, 0, 1, 2}));
  t.SetBitmap(FilePath("world/bad_distmap.png"));
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(TexTest, TexturePathsNeverLeaveTheDataRoot) {
  // A file beside the disc's root, which a path of the disc's climbing out would reach.
  TempDir outside;
  std::string up = "../" + std::filesystem::path(outside.Path()).filename().string();
  // Both files hold valid 8 x 8 images, so a width of 0 below means that the file was not read,
  // not that it was unreadable.
  outside.Write("gen/secret.png_wii", ConvertedFile(8, 8));
  outside.Write("secret.dat", ConvertedFile(8, 8));
  NoticeCatcher notices;
  RndTex t;
  for (const std::string& path : {up + "/secret.png", up + "/secret.dat"}) {
    // Climbs many levels and then names the full path from there, unlike the first form, which
    // climbs only one.
    std::string rel = "../../../../../../../../../.." + std::filesystem::path(outside.Path()).string() + "/" +
                      std::filesystem::path(path).filename().string();
    // An absolute name is the disc's own: nothing there.
    std::string absolute = std::filesystem::path(outside.Path()).string() + "/" + std::filesystem::path(path).filename().string();
    for (const std::string& p : {path, rel, absolute}) {
      Send(&t, {S("set_bitmap"), p.c_str()});
      EXPECT_EQ(t.Width(), 0) << p;
      EXPECT_EQ(t.Bitmap().Pixels(), nullptr) << p;
    }
  }
  // Read from a scene, the same.
  TexPart part;
  part.path = up + "/secret.png";
  MemStream s;
  part.Write(s);
  s.Seek(0, BinStream::kSeekBegin);
  t.Load(s);
  EXPECT_EQ(t.Width(), 0);
  EXPECT_TRUE(notices.Saw("outside the data root"));
}

TEST_F(TexTest, OlderRevisionsReadTheirFields) {
  struct Case {
    const char* what;
    TexPart part;
    // In the cached form the bitmap follows the texture's part in the stream. Otherwise there is
    // none.
    bool cached;
    const char* path;
    // The old integer constant counts sixteenths: 24 loads as 1.5 and 16 as 1.0. Revision 8 stores
    // the float itself. Revisions before 4 give the default of -8, whatever the row holds for it.
    float mipMapK;
    // In revision 6 the stored number is an index into a table, not the type's value: 4 gives the
    // front buffer, and 9, past the table, falls back to regular.
    int type;
    int width;
  } cases[] = {
      {"rev 4, old flags 0x12", {4, 8, 8, 32, "tex/wood.bmp", 0x12, 0, 24, 1}, true, "tex/wood_tb.bmp", 1.5f, 1, 8},
      {"rev 4, old flags 0x11", {4, 8, 8, 32, "tex/wood.bmp", 0x11, 0, 24, 1}, true, "tex/wood.bmp", 1.5f, 1, 8},
      {"rev 3, old flags 0x20", {3, 8, 8, 32, "tex/wood.bmp", 0x20, 0, 24, 1}, true, "tex/wood_gw.bmp", -8, 1, 8},
      // Before revision 10 no file load starts: the texture ends up empty.
      {"rev 4 from a file", {4, 8, 8, 32, "tex/wood.bmp", 0x12, 0, 24, 1}, false, "", 1.5f, 1, 0},
      {"rev 1, 16-bit sizes", {1, 8, 8, 32, "", 0, 0, 0, 1}, true, "", -8, 1, 8},
      {"rev 5, rendered", {5, 8, 8, 32, "", 0, 0, 24, 1}, false, "", 1.5f, RndTex::kRendered, 8},
      {"rev 6, type index 4", {6, 8, 8, 32, "", 0, 0, 16, 4}, false, "", 1.0f, RndTex::kFrontBuffer, 8},
      {"rev 6, type index 9", {6, 8, 8, 32, "", 0, 0, 16, 9}, false, "", 1.0f, RndTex::kRegular, 8},
      {"rev 8", {8, 8, 8, 32, "", 0, -3.5f, 0, RndTex::kRenderedNoZ, true}, false, "", -3.5f, RndTex::kRenderedNoZ, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CachedMemStream cached;
    MemStream plain;
    BinStream& s = c.cached ? static_cast<BinStream&>(cached) : plain;
    c.part.Write(s);
    RndBitmap bitmap;
    bitmap.Create(8, 8, 0, 32, 0, nullptr, nullptr, nullptr);
    if (c.cached) bitmap.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    RndTex t;
    t.Load(s);
    EXPECT_FALSE(s.Fail());
    // Reaching the end shows that no field of the revision was skipped or left unread.
    EXPECT_TRUE(s.Eof());
    EXPECT_STREQ(t.File().c_str(), c.path);
    EXPECT_FLOAT_EQ(t.MipMapK(), c.mipMapK);
    EXPECT_EQ(t.GetType(), c.type);
    EXPECT_EQ(t.Width(), c.width);
    if (c.cached) { EXPECT_EQ(t.Bitmap().Width(), 8); }
  }
}

TEST_F(TexTest, TheCurrentRevisionRoundTrips) {
  mDisc.Write("tex/gen/a.png_wii", ConvertedFile(16, 16));
  RndTex t;
  t.SetBitmap(FilePath("tex/a.png"));
  t.SetMipMapK(2.5f);
  // Runs once for each form the helper offers, so the same texture is saved and loaded both with
  // and without cached data.
  ForEachSceneForm([&](BinStream& s, bool cached) {
    SCOPED_TRACE(cached);
    t.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    RndTex back;
    back.Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_STREQ(back.File().c_str(), "tex/a.png");
    EXPECT_FLOAT_EQ(back.MipMapK(), 2.5f);
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(Color(back.Bitmap(), 9, 2), (Rgba{9, 2, 7, 255}));
  });
}

TEST_F(TexTest, MessagesAndProperties) {
  CountingTex t;
  Send(&t, {S("set_bitmap"), 256, 256, 4, RndTex::kRendered, 0});
  // 256 x 256 pixels at 4 bits are 32,768 bytes, which is 32 KB.
  EXPECT_EQ(Send(&t, {S("size_kb")}).Int(), 32);
  EXPECT_EQ(Send(&t, {S("tex_type")}).Int(), RndTex::kRendered);
  Send(&t, {S("set_file_path"), "a/b.png"});
  EXPECT_STREQ(Send(&t, {S("file_path")}).Str(), "a/b.png");
  EXPECT_EQ(t.Bitmap().Pixels(), nullptr);
  // Size and depth are read only; the constant is set without the hook.
  const DataNode* w = t.Property(Symbol("width"), true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Int(), 256);
  DataNode v(7);
  DataArrayPtr path;
  // A path with the property's name as its only node; the set must be refused with false.
  path->Resize(1);
  path->Node(0) = S("width");
  EXPECT_FALSE(t.SyncProperty(v, path.Ptr(), 0, kPropSet));
  t.SetProperty(Symbol("mip_map_k"), DataNode(3.0f));
  EXPECT_FLOAT_EQ(t.MipMapK(), 3.0f);
  EXPECT_EQ(t.mSetK, 0);
  // save_bmp writes what the texture shows as a BMP with its alpha.
  RndBitmap img;
  img.Create(8, 8, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  img.SetPixelColor(1, 2, 10, 20, 30, 40);
  // The order is kept because the pixel is compared exactly after the BMP round trip, which a
  // lossy format would spoil.
  t.SetBitmap(img, nullptr, true);
  Send(&t, {S("save_bmp"), "shot.bmp"});
  std::string bmp = mDisc.Read("shot.bmp");
  BufStream s(bmp.data(), int(bmp.size()), true);
  RndBitmap back;
  ASSERT_TRUE(back.LoadBmp(&s));
  EXPECT_EQ(Color(back, 1, 2), (Rgba{10, 20, 30, 40}));
}

TEST_F(TexTest, CopiesAndLocks) {
  RndBitmap img;
  img.Create(16, 16, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) img.SetPixelColor(x, y, 0, 0, 0, 255);
  img.SetPixelColor(4, 4, 250, 5, 5, 255);
  RndTex a, b, c;
  a.SetBitmap(img, nullptr, false);  // compressed
  a.SetMipMapK(1.0f);
  b.Copy(&a, Cvn::Object::kCopyFull);
  EXPECT_FLOAT_EQ(b.MipMapK(), 1.0f);
  EXPECT_EQ(b.Bitmap().Order(), 0x48);
  // The copy owns its pixels, so changing one texture does not touch the other.
  EXPECT_NE(b.Bitmap().Pixels(), a.Bitmap().Pixels());
  // A content-only copy between textures of other types takes nothing.
  c.SetBitmap(8, 8, 32, RndTex::kRendered, false, nullptr);
  // The source is regular and this one is rendered, so even the constant of 1.0 is not taken over.
  c.Copy(&a, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(c.GetType(), RndTex::kRendered);
  EXPECT_FLOAT_EQ(c.MipMapK(), -8.0f);
  // Locking a compressed bitmap gives a 32-bit copy; an uncompressed one a view.
  RndBitmap locked;
  a.LockBitmap(locked, 1);
  EXPECT_EQ(locked.Bpp(), 32);
  EXPECT_EQ(locked.Order(), 0);
  EXPECT_NEAR(Color(locked, 4, 4)[0], 250, 12);
  a.SetBitmap(img, nullptr, true);
  a.LockBitmap(locked, 1);
  // The view shares the texture's pixels, so it must not be used once the texture has replaced
  // them.
  EXPECT_EQ(locked.Pixels(), a.Bitmap().Pixels());
}

TEST_F(TexTest, TheDefaultTexturesHaveTheirPixels) {
  // Computes each image a second way, by formula, so that the comparison does not lean on the code
  // under test.
  auto expected = [](int type, int x, int y) -> Rgba {
    switch (type) {
      case 0: return {0, 0, 0, 255};
      case 1: return {255, 255, 255, 255};
      case 2: return {255, 255, 255, 0};
      case 3: return {127, 127, 255, 255};
      case 4: {
        // Integer division fixes the steps: x = 0 gives 255, x = 1 gives 255 - 4 = 251, and x = 63
        // gives 0.
        uint8_t g = uint8_t(255 - (255 * x) / 63);
        return {g, g, g, 255};
      }
      case 5: {
        Cvn::Color c;
        MakeColor(float(x) / 255.0f, 1.0f, 0.5f, c);
        // The channels are cut down to whole numbers, not rounded; rounding here could be off by
        // one from the image.
        return {uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 255};
      }
      default: return (x + y) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    }
  };
  // One row of width and height per type, in type order. A new type needs a row here and a case
  // above.
  const int sizes[kNumDefaultTextures][2] = {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {64, 64}, {256, 8}, {8, 8}};
  for (int type = 0; type < kNumDefaultTextures; type++) {
    SCOPED_TRACE(type);
    RndBitmap b;
    MakeDefaultTextureBitmap(type, b);
    ASSERT_EQ(b.Width(), sizes[type][0]);
    ASSERT_EQ(b.Height(), sizes[type][1]);
    EXPECT_EQ(b.Bpp(), 32);
    std::vector<uint8_t> shown(size_t(b.Width()) * b.Height() * 4);
    b.ReadRGBA(shown.data());
    for (int y = 0; y < b.Height(); y++)
      for (int x = 0; x < b.Width(); x++) {
        ASSERT_EQ(Color(b, x, y), expected(type, x, y)) << x << "," << y;
        // The same pixel is checked through the whole-image read, whose rows are packed with four
        // bytes per pixel and no padding.
        ASSERT_EQ(0, std::memcmp(&shown[(size_t(y) * b.Width() + x) * 4], expected(type, x, y).data(), 4));
      }
    // A texture takes it as it is.
    RndTex t;
    t.SetBitmap(b, nullptr, true);
    EXPECT_EQ(t.Bitmap().Width(), b.Width());
  }
  // The ramp's ends and the strip's red, green and blue.
  RndBitmap ramp, strip;
  MakeDefaultTextureBitmap(4, ramp);
  MakeDefaultTextureBitmap(5, strip);
  EXPECT_EQ(Color(ramp, 0, 9), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Color(ramp, 63, 9), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Color(strip, 0, 0), (Rgba{255, 0, 0, 255}));
  RndBitmap none;
  // 7 is one past the last type, and the bitmap must stay without pixels.
  MakeDefaultTextureBitmap(7, none);
  EXPECT_EQ(none.Pixels(), nullptr);
}
