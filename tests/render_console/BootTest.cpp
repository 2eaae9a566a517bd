// The console renderer started as the program starts it (its pre-init, the boot splash's video
// pre-init, its init) on the software rasteriser, 120 frames drawn, and the scanned-out frame
// written as a PNG file whose pixels are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "RndTestUtil.h"
#include "sdk/gx/GX.h"
#include "sdk/png/Png.h"
#include "sdk/tpl/TPL.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"

namespace {
class Boot : public RndTest {
 protected:
  Boot() : RndTest(false) {}
  static void SetUpTestSuite() { UseSoftwareGL(); }
  void SetUp() override {
    RndTest::SetUp();
    if (GXHostRunningExecutor() != kGXHostGL) GTEST_SKIP() << "OpenGL cannot be had: " << GXHostExecutorError();
  }
};

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
}  // namespace

TEST_F(Boot, OneHundredAndTwentyFramesEndInTheScannedOutFrame) {
  // A picture of the boot splash's kind: 8 x 6 texels, red with a green texel at the top left.
  std::vector<uint8_t> rgba(8 * 6 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 1] = 0, rgba[i + 2] = 0, rgba[i + 3] = 255;
  rgba[0] = 0, rgba[1] = 255;
  TPLTexture picture{8, 6, rgba.data()};
  TheWiiRnd.SetClearColor(Cvn::Color(0.2f, 0.4f, 0.6f));
  for (int i = 0; i < 120; i++) {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.SetFullScrProj();
    // Each texel 10 x 10 pixels, from (100, 50).
    TheWiiRnd.DrawTexture(picture, 100, 50, 80, 60, 255);
    TheWiiRnd.EndDrawing();
  }
  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  ASSERT_EQ(shot.width, 608);
  ASSERT_EQ(shot.height, 456);
  auto at = [&](int x, int y) {
    const uint8_t* p = shot.At(x, y);
    return Pixel{p[0], p[1], p[2], p[3]};
  };
  // The clear colour, each channel times 256 held to a byte.
  const Pixel clear{51, 102, 153, 255};
  EXPECT_EQ(at(0, 0), clear);
  EXPECT_EQ(at(607, 455), clear);
  EXPECT_EQ(at(99, 75), clear);
  EXPECT_EQ(at(180, 75), clear);
  EXPECT_EQ(at(140, 48), clear);
  EXPECT_EQ(at(140, 111), clear);
  EXPECT_EQ(at(150, 90), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(102, 52), (Pixel{0, 255, 0, 255}));
  // The render mode's vertical filter softens the copy: the line above and the line below lend
  // a quarter each.
  for (int y : {49, 110}) {
    Pixel p = at(140, y);
    EXPECT_NEAR(p.r, 102, 1) << y;
    EXPECT_NEAR(p.g, 77, 1) << y;
    EXPECT_NEAR(p.b, 115, 1) << y;
  }
}

// The disc-error screen: its picture over the middle of a black screen, in a frame of its own.
TEST_F(Boot, TheDiscErrorScreenShowsItsPictureInTheMiddle) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 30, rgba[i + 1] = 200, rgba[i + 2] = 90;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PngEncode(4, 4, rgba.data(), png));
  TPLPalette* picture = TPLBind(png.data(), uint32_t(png.size()));
  ASSERT_NE(picture, nullptr);
  TheWiiRnd.SetClearColor(Cvn::Color(0.2f, 0.4f, 0.6f));
  for (int i = 0; i < 3; i++) TheWiiRnd.DiscErrorDraw(picture);
  TheWiiRnd.DrawDone();
  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  auto at = [&](int x, int y) {
    const uint8_t* p = shot.At(x, y);
    return Pixel{p[0], p[1], p[2], p[3]};
  };
  // 608 x 456: the picture from (152, 114) to (456, 342).
  EXPECT_EQ(at(304, 228), (Pixel{30, 200, 90, 255}));
  EXPECT_EQ(at(160, 120), (Pixel{30, 200, 90, 255}));
  EXPECT_EQ(at(100, 228), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(304, 60), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(500, 400), (Pixel{0, 0, 0, 255}));
  TPLRelease(picture);
}
