// The renderer's screenshot on the console back-end, drawn by the software rasteriser: the BMP
// holds the frame on screen, as the console's screen copies do (half size), and is written only
// inside the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RndTestUtil.h"
#include "render/Bitmap.h"
#include "sdk/dvd/DVD.h"
#include "support/Messages.h"
#include "support/TempDir.h"
#include "util/BufStream.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

class ScreenDump : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    mOldOut = DVDHostOutputRoot();
    DVDHostSetOutputRoot(mOut.Path().c_str());
  }
  void TearDown() override {
    DVDHostSetOutputRoot(mOldOut.c_str());
    RndPixelTest::TearDown();
  }

  bool ReadBmp(const std::string& name, RndBitmap& out) {
    std::string bytes = mOut.Read(name);
    BufStream s(bytes.data(), int(bytes.size()), true);
    return !bytes.empty() && out.LoadBmp(&s);
  }

  static Rgb At(const RndBitmap& b, int x, int y) {
    uint8_t r, g, bl, a;
    b.PixelColor(x, y, r, g, bl, a);
    return {r, g, bl};
  }

  TempDir mOut;
  std::string mOldOut;
};

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

}  // namespace

// Red on the left half, blue on the right, a green block low on the right: the picture's edges
// show that rows are neither flipped nor scrambled.
TEST_F(ScreenDump, WritesTheFrameOnScreenAsABmp) {
  for (int i = 0; i < 4; i++) {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0, 0, 1, 1), nullptr, nullptr, nullptr);
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 304, 456), Cvn::Color(1, 0, 0, 1), nullptr, nullptr, nullptr);
    TheWiiRnd.DrawRect(Cvn::Rect(400, 300, 80, 60), Cvn::Color(0, 1, 0, 1), nullptr, nullptr, nullptr);
    TheWiiRnd.EndDrawing();
  }
  // Waits until the frames drawn have reached the screen.
  GXHostImage shown;
  ASSERT_TRUE(VIHostScanout(shown));
  ASSERT_EQ(shown.width, 608);

  Send(&TheWiiRnd, {S("screen_dump"), "shots/frame.bmp"});
  RndBitmap bmp;
  ASSERT_TRUE(ReadBmp("shots/frame.bmp", bmp));
  ASSERT_EQ(bmp.Width(), 304);
  ASSERT_EQ(bmp.Height(), 228);
  EXPECT_EQ(bmp.Bpp(), 32);
  EXPECT_EQ(At(bmp, 0, 0), kRed);
  EXPECT_EQ(At(bmp, 151, 227), kRed);
  EXPECT_EQ(At(bmp, 152, 0), kBlue);
  EXPECT_EQ(At(bmp, 303, 227), kBlue);
  EXPECT_EQ(At(bmp, 220, 165), kGreen);
  EXPECT_EQ(At(bmp, 220, 60), kBlue);
  int green = 0;
  for (int y = 0; y < 228; y++) {
    for (int x = 0; x < 304; x++) green += At(bmp, x, y) == kGreen;
  }
  // 40 x 30 texels, give or take the block's filtered edges.
  EXPECT_NEAR(green, 1200, 120);

  Send(&TheWiiRnd, {S("screen_dump_unique"), S("shot")});
  RndBitmap unique;
  ASSERT_TRUE(ReadBmp("shot_1.bmp", unique));
  EXPECT_EQ(At(unique, 220, 165), kGreen);
}

TEST_F(ScreenDump, ANameThatClimbsOutOfTheOutputFolderWritesNothing) {
  Frame();
  Send(&TheWiiRnd, {S("screen_dump"), "../escape.bmp"});
  Send(&TheWiiRnd, {S("screen_dump"), "shots/../../escape.bmp"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mOut.Path()).parent_path() / "escape.bmp"));
  EXPECT_TRUE(std::filesystem::is_empty(mOut.Path()));
}
