// A movie played full screen by the console renderer on the software rasteriser: the scanned-out
// frame, written as a PNG file and read back, shows the movie's frame scaled over the screen in
// the card's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RndTestUtil.h"
#include "binkaudio/BinkAudioWriter.h"
#include "binkaudio/BinkTestCard.h"
#include "render_console/Movie.h"
#include "script/DataArray.h"
#include "support/SoftwareGL.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"
#include "util/LoadMgr.h"

namespace {
class MovieDraw : public GLRndTest {
 protected:
  void SetUp() override {
    GLRndTest::SetUp();
    if (IsSkipped()) return;
    Movie::Init();
    OSSetManualClock(true);
  }
  void TearDown() override {
    OSSetManualClock(false);
    GLRndTest::TearDown();
  }

  TempDisc mDisc;
};

struct MovieDrawPixel {
  int r, g, b;
};
}  // namespace

// A 304 × 228 movie fills the 608 × 456 screen at twice its size: each colour bar 64 pixels wide,
// the frame's number in squares of 16 along the bottom.
TEST_F(MovieDraw, TheFrameFillsTheScreenInTheCardsColours) {
  BinkMovieVideo v;
  v.mWidth = 304;
  v.mHeight = 228;
  for (uint32_t n = 0; n < 8; n++) v.mFrames.push_back(BinkTestCard(304, 228, 0, n, 30));
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(BinkMovieWrite(v, {}, BinkAudioOptions(), file, error)) << error;
  mDisc.Write("movies/card.bik", std::string(file.begin(), file.end()));

  Movie m;
  DataArray* entry = new DataArray(2);
  entry->Node(0) = DataNode("movies/card.bik");
  entry->Node(1) = DataNode(0.0f);
  m.Begin(entry, 0, true, false, true, false);
  entry->Release();
  for (int i = 0; i < 6; i++) {
    TheWiiRnd.BeginDrawing();
    TheLoadMgr.Poll();
    m.Poll();
    m.Draw();
    TheWiiRnd.EndDrawing();
    OSAdvanceClock(OS_TIMER_CLOCK / 30);
  }
  ASSERT_TRUE(m.IsOpen());
  // Poll has moved on to the frame after the one it decoded (counted from 1).
  int shown = m.GetFrame() - 2;
  // The frame on screen once the queued frames have been shown.
  for (int i = 0; i < 3; i++) {
    TheWiiRnd.BeginDrawing();
    m.Draw();
    TheWiiRnd.EndDrawing();
  }
  m.End();

  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  ASSERT_EQ(shot.width, 608);
  ASSERT_EQ(shot.height, 456);
  auto at = [&](int x, int y) {
    const uint8_t* p = shot.At(x, y);
    return MovieDrawPixel{p[0], p[1], p[2]};
  };
  const BinkRgb bars[7] = {{180, 180, 180}, {180, 180, 16}, {16, 180, 180}, {16, 180, 16},
                           {180, 16, 180},  {180, 16, 16},  {16, 16, 180}};
  for (int i = 0; i < 7; i++) {
    MovieDrawPixel p = at(64 * i + 32, 40);
    EXPECT_NEAR(p.r, bars[i].r, 4) << "bar " << i;
    EXPECT_NEAR(p.g, bars[i].g, 4) << "bar " << i;
    EXPECT_NEAR(p.b, bars[i].b, 4) << "bar " << i;
  }
  int number = 0;
  for (int bit = 0; bit < 12; bit++) {
    if (at(16 * bit + 8, 448).r > 128) number |= 1 << bit;
  }
  EXPECT_EQ(number, shown);
}
