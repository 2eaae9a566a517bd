// The program's frames as a player sees them: 120 frames headless on the software rasteriser,
// the scanned-out frame of the last written at the exit; and what a run without pixels writes.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "sdk/gx/GXHost.h"
#include "sdk/tpl/TPL.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"

namespace {
void FramesRecordNothing() {}
// Which executor drew the frames.
void RecordExecutor() { std::ofstream(gAppRunResult) << (GXHostRunningExecutor() == kGXHostGL ? "gl" : "null") << "\n"; }
}  // namespace

TEST(Frames, AHeadlessRunOfOneHundredAndTwentyFramesWritesTheScannedOutFrame) {
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("frame.png");
  std::vector<std::string> drew =
      RunAppRecording({"-host_frames", "120", "-host_headless", "-host_shot", shot.c_str()}, RecordExecutor);
  EXPECT_EQ(drew, std::vector<std::string>{"gl"});
  std::string png = dir.Read("frame.png");
  TPLPalette* image = TPLBind(png.data(), uint32_t(png.size()));
  ASSERT_NE(image, nullptr);
  const TPLTexture* t = TPLGet(image, 0);
  // The video frame buffer of the 608 x 456 screen, cleared to the program's black.
  ASSERT_EQ(t->width, 608);
  ASSERT_EQ(t->height, 456);
  int other = 0;
  for (size_t i = 0; i < size_t(t->width) * t->height; i++) {
    const uint8_t* p = t->rgba + i * 4;
    if (p[0] || p[1] || p[2] || p[3] != 255) other++;
  }
  EXPECT_EQ(other, 0);
  TPLRelease(image);
  EXPECT_FALSE(dir.Exists("frame.png.part"));
}

TEST(Frames, WithTheNullExecutorTheScreenshotIsBlackAndSaysSo) {
  TempDir dir;
  std::string shot = dir.File("frame.png");
  RunAppRecording({"-host_frames", "2", "-host_headless", "-host_gfx", "null", "-host_shot", shot.c_str()},
                  FramesRecordNothing, 0, "host_shot: .*frame.png holds no drawn frame");
  EXPECT_TRUE(dir.Exists("frame.png"));
}
