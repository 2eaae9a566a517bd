/*
 * Runs the built mkbitmap tool as a separate process and judges it by its exit status and the
 * files it leaves. Source pictures are computed pixel by pixel, written to a temporary directory
 * and converted. The result is then checked in two ways: loaded into an RndBitmap to see its
 * layout, and turned back by the tool into a PNG or BMP to compare pixels or bytes. The last test
 * converts nothing and reads two textures from the built data root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "sdk/png/Png.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
using Image = std::vector<uint8_t>;  // RGBA rows from the top

// Returns the raw status of std::system, so callers compare it only with 0. The arguments go to
// the shell unquoted, so a path in them must hold no spaces or shell characters.
int RunMkbitmap(const std::string& args) {
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/mkbitmap " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

// Calls f once a pixel, row by row, with a pointer to that pixel's four bytes. The image starts
// zeroed, so a channel f leaves alone is 0.
Image Draw(int w, int h, const std::function<void(int, int, uint8_t*)>& f) {
  Image img(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f(x, y, &img[(size_t(y) * w + x) * 4]);
  return img;
}

// A failed ASSERT here marks the test as failed but returns only from this helper; the caller
// carries on without the file.
void WritePngFile(const TempDir& dir, const std::string& name, int w, int h, const Image& img) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(PngEncode(w, h, img.data(), png));
  dir.Write(name, std::string(png.begin(), png.end()));
}

// Gives an empty image when the bytes do not decode, so callers check the size before they index
// into it.
Image ReadPngFile(const TempDir& dir, const std::string& name, int& w, int& h) {
  std::string bytes = dir.Read(name);
  Image rgba;
  std::string error;
  if (!PngDecode(bytes.data(), bytes.size(), w, h, rgba, error)) return {};
  return rgba;
}

// A converted file read as a texture reads it; false when it does not read.
bool ReadConvertedFile(const std::string& path, RndBitmap& b) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // The bytes move to a MemAlloc block because the local vector dies on return. Nothing here frees
  // the block once Create has been given it.
  void* image = MemAlloc(int(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  return b.Create(image, int(bytes.size()), path.c_str());
}

// A smooth picture, translucent in one quarter when asked.
Image Picture(int w, int h, bool translucent) {
  // Red rises from 0 to 255 across and green falls from 255 to 0 down; the divisions need a width
  // and height of at least 2. In the translucent quarter of a 32-wide picture alpha climbs from 0
  // to 120, in steps of 8.
  return Draw(w, h, [=](int x, int y, uint8_t* p) {
    p[0] = uint8_t(x * 255 / (w - 1)), p[1] = uint8_t(255 - y * 255 / (h - 1)), p[2] = uint8_t((x + y) * 2);
    p[3] = translucent && x < w / 2 && y < h / 2 ? uint8_t(x * 8) : 255;
  });
}
}  // namespace

TEST(Mkbitmap, EveryLayoutComesBackAsItsSource) {
  const int w = 32, h = 16;
  struct Case {
    const char* format;
    int bpp, order;
    Image source;
    int colorError, alphaError;  // the most any channel may differ; -1: that part is not kept
  } cases[] = {
      {"rgba8", 32, 0x40, Picture(w, h, true), 0, 0},
      // Colours the console's palette holds exactly, at most 256 of them.
      // Colours the console's palette holds exactly (4 bits with 3 of alpha, or 5 bits opaque),
      // at most 256 of them.
      {"ci8", 8, 0x40,
       Draw(w, h,
            [](int x, int y, uint8_t* p) {
              // Widens a 5-bit value to 8 bits by repeating its top three bits below it: 7 becomes
              // 56 | 1 = 57, and 31 would become 255.
              auto five = [](int q) { return uint8_t(q << 3 | q >> 2); };
              // The four clear columns give 4 x 16 = 64 colours and the opaque ones 16 x 8 = 128,
              // so 192 in all fit a palette of 256.
              bool clear = x < 4;
              // A multiple of 17 is a 4-bit value repeated in both halves of the byte, as 2 x 17 =
              // 34 = 0x22, so dropping to 4 bits and back loses nothing.
              p[0] = clear ? uint8_t((x % 8) * 17) : five(x % 16);
              p[1] = clear ? uint8_t((y % 16) * 17) : five(y % 8);
              p[2] = clear ? 34 : five(7);
              // 146 is the 3-bit value 4 repeated across the byte (100 100 10), so 3 bits of alpha
              // hold it exactly.
              p[3] = clear ? 146 : 255;
            }),
       0, 0},
      {"i8", 8, 0xC0, Draw(w, h, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(x * 8 + y), p[3] = 255; }), 0, -1},
      {"dxt1", 4, 0x48, Picture(w, h, false), 20, 0},
      {"dxt1a", 8, 0x148, Picture(w, h, true), 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // A fresh directory for each case, so a file left by an earlier format cannot pass for this
    // one's output.
    TempDir dir;
    WritePngFile(dir, "in.png", w, h, c.source);
    ASSERT_EQ(RunMkbitmap("convert " + dir.File("in.png") + " " + dir.File("gen/in.png_wii") + " --format " + c.format), 0);
    RndBitmap b;
    ASSERT_TRUE(ReadConvertedFile(dir.File("gen/in.png_wii"), b));
    EXPECT_EQ(b.Bpp(), c.bpp);
    EXPECT_EQ(b.Order(), c.order);
    EXPECT_EQ(b.Width(), w);
    ASSERT_EQ(RunMkbitmap("png " + dir.File("gen/in.png_wii") + " " + dir.File("out.png")), 0);
    int ow = 0, oh = 0;
    Image out = ReadPngFile(dir, "out.png", ow, oh);
    // Catches a PNG that did not decode, which comes back empty, and must hold before the loop
    // indexes both images together.
    ASSERT_EQ(out.size(), c.source.size());
    int colorWorst = 0, alphaWorst = 0;
    for (size_t i = 0; i < out.size(); i++) {
      int d = std::abs(out[i] - c.source[i]);
      // Every fourth byte is alpha. Its worst error is kept apart from the colours' because the
      // two have different limits.
      if (i % 4 == 3) alphaWorst = std::max(alphaWorst, d);
      else colorWorst = std::max(colorWorst, d);
    }
    EXPECT_LE(colorWorst, c.colorError);
    if (c.alphaError >= 0) { EXPECT_LE(alphaWorst, c.alphaError); }
  }
}

TEST(Mkbitmap, IntensityKeepsTheAlphaOfATranslucentImage) {
  TempDir dir;
  // White everywhere with alpha from 0 to 240 across, so only the alpha tells one column from the
  // next.
  WritePngFile(dir, "glyphs.png", 16, 4, Draw(16, 4, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = 255, p[3] = uint8_t(x * 16); }));
  ASSERT_EQ(RunMkbitmap("convert " + dir.File("glyphs.png") + " " + dir.File("g.bin") + " --format i8"), 0);
  ASSERT_EQ(RunMkbitmap("png " + dir.File("g.bin") + " " + dir.File("g.png")), 0);
  int w, h;
  Image out = ReadPngFile(dir, "g.png", w, h);
  ASSERT_EQ(out.size(), 16u * 4 * 4);
  for (int x = 0; x < 16; x++) EXPECT_EQ(out[size_t(x) * 4 + 3], x * 16);
}

TEST(Mkbitmap, AutoChoosesThePlatformsFormatAndMipsHalveToSixteen) {
  TempDir dir;
  WritePngFile(dir, "opaque.png", 64, 32, Picture(64, 32, false));
  WritePngFile(dir, "clear.png", 64, 32, Picture(64, 32, true));
  // No format is given for either picture, so the tool has to choose from the pixels. The orders
  // expected below are those of dxt1 for the opaque one and dxt1a for the translucent one.
  ASSERT_EQ(RunMkbitmap("convert " + dir.File("opaque.png") + " " + dir.File("o.bin") + " --mips"), 0);
  ASSERT_EQ(RunMkbitmap("convert " + dir.File("clear.png") + " " + dir.File("c.bin")), 0);
  RndBitmap o, c;
  ASSERT_TRUE(ReadConvertedFile(dir.File("o.bin"), o));
  ASSERT_TRUE(ReadConvertedFile(dir.File("c.bin"), c));
  EXPECT_EQ(o.Order(), 0x48);
  EXPECT_EQ(c.Order(), 0x148);
  // Counts the levels below the full picture: 64x32 gives 32x16, and 16x8 is not made. It is an
  // ASSERT because NextMip is dereferenced next.
  ASSERT_EQ(o.NumMips(), 1);
  EXPECT_EQ(o.NextMip()->Width(), 32);
  EXPECT_EQ(o.NextMip()->Height(), 16);
  EXPECT_EQ(c.NumMips(), 0);
}

TEST(Mkbitmap, ABmpSourceAndABmpOfWhatTheConsoleShows) {
  TempDir dir;
  // A BMP source of our own kind, with alpha.
  RndBitmap src, bgra;
  src.Create(8, 8, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  // Red and green step by 30 along their own axes and alpha runs from 100 to 107, so swapped axes
  // or channels would show.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) src.SetPixelColor(x, y, uint8_t(x * 30), uint8_t(y * 30), 5, uint8_t(100 + x));
  // The picture is drawn in kOrderRGB and converted to order 0 before SaveBmp writes it.
  bgra.Create(src, 32, 0, nullptr);
  MemStream s(true);
  bgra.SaveBmp(&s);
  dir.Write("in.bmp", std::string(s.Buffer(), size_t(s.BufferSize())));
  ASSERT_EQ(RunMkbitmap("convert " + dir.File("in.bmp") + " " + dir.File("gen/in.bmp_wii") + " --format rgba8"), 0);
  ASSERT_EQ(RunMkbitmap("bmp " + dir.File("gen/in.bmp_wii") + " " + dir.File("out.bmp")), 0);
  std::string out = dir.Read("out.bmp");
  // Compares whole files, so the tool's BMP must match SaveBmp's in its header and row layout as
  // well as its pixels.
  EXPECT_EQ(out, std::string(s.Buffer(), size_t(s.BufferSize())));
}

TEST(Mkbitmap, WhatCannotBeConvertedMakesNoFile) {
  TempDir dir;
  WritePngFile(dir, "odd.png", 12, 8, Picture(12, 8, false));
  WritePngFile(dir, "halves.png", 72, 72, Picture(72, 72, false));  // its second level is 18 wide
  // Red follows x and green follows y, so each of the 32 x 32 pixels has a colour of its own;
  // alpha runs from 0 to 62.
  WritePngFile(dir, "busy.png", 32, 32, Draw(32, 32, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 0, p[3] = uint8_t(x + y); }));
  dir.Write("text.png", "not an image");
  struct Case {
    const char* what;
    std::string args;
  } cases[] = {
      {"a size that is not whole tiles", "convert " + dir.File("odd.png") + " " + dir.File("o.bin") + " --format i8"},
      {"a mip level that is not whole blocks", "convert " + dir.File("halves.png") + " " + dir.File("o.bin") + " --format dxt1 --mips"},
      {"a translucent image of 1,024 colours as CI8", "convert " + dir.File("busy.png") + " " + dir.File("o.bin") + " --format ci8"},
      {"no image", "convert " + dir.File("text.png") + " " + dir.File("o.bin")},
      {"no file", "convert " + dir.File("none.png") + " " + dir.File("o.bin")},
      {"no such format", "convert " + dir.File("busy.png") + " " + dir.File("o.bin") + " --format dxt5"},
      {"no converted file", "png " + dir.File("busy.png") + " " + dir.File("o.png")},
  };
  // The cases share one directory and both output names are checked after each, so a file left by
  // a refused conversion also fails the cases after it.
  for (const Case& c : cases) {
    EXPECT_NE(RunMkbitmap(c.args), 0) << c.what;
    EXPECT_FALSE(dir.Exists("o.bin")) << c.what;
    EXPECT_FALSE(dir.Exists("o.png")) << c.what;
  }
}

TEST(Mkbitmap, TheDataRootHoldsTheBootTextures) {
  const char* root = TestBuiltDataRoot();
  RndBitmap gradient, vignette;
  ASSERT_TRUE(ReadConvertedFile(std::string(root) + "/world/gen/gradient64x64_keep.bmp_wii", gradient));
  ASSERT_TRUE(ReadConvertedFile(std::string(root) + "/world/gen/vignette_keep.png_wii", vignette));
  // The fade's green runs from 255 at its start to 0 at its end.
  EXPECT_EQ(gradient.Width(), 64);
  EXPECT_EQ(gradient.Height(), 64);
  // One row is read and must match exactly, with integer division: at x 21 the green is 255 - 5355
  // / 63 = 170.
  for (int x = 0; x < 64; x++) {
    uint8_t r, g, b, a;
    gradient.PixelColor(x, 30, r, g, b, a);
    EXPECT_EQ(g, 255 - 255 * x / 63) << x;
    EXPECT_EQ(a, 255);
  }
  // The vignette darkens nothing in the middle, most in the corners, the same on every side.
  auto green = [&](int x, int y) {
    // Green stands for the amount of darkening, 0 being none. It is returned as an int so a
    // failure prints a number and not a character.
    uint8_t r, g, b, a;
    vignette.PixelColor(x, y, r, g, b, a);
    return int(g);
  };
  int w = vignette.Width(), h = vignette.Height();
  EXPECT_EQ(green(w / 2, h / 2), 0);
  EXPECT_GT(green(0, 0), 240);
  EXPECT_EQ(green(0, 0), green(w - 1, h - 1));
  EXPECT_EQ(green(3, h / 2), green(w / 2, 3));
  EXPECT_LT(green(w / 4, h / 2), green(2, h / 2));
}
