// The program's frames as a player sees them: 120 frames headless on the software rasteriser
// (the front end's title), the scanned-out frame of the last written at the exit; and what a run
// without pixels writes.
#include <gtest/gtest.h>

#include <cstdio>

#include "AppRun.h"
#include "sdk/gx/GXHost.h"
#include "sdk/tpl/TPL.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"

namespace {
void FramesRecordNothing() {}
// Which executor drew the frames.
void RecordExecutor() { std::ofstream(gAppRunResult) << (GXHostRunningExecutor() == kGXHostGL ? "gl" : "null") << "\n"; }
// The display copies the executor has made since it last started afresh.
void RecordCopies() {
  std::ofstream(gAppRunResult) << (GXHostRunningExecutor() == kGXHostGL ? "gl" : "null") << " " << GXHostGetStats().copies
                               << "\n";
}
}  // namespace

// With a lead of 5, OpenGL draws passes 55 to 60 for the picture of pass 60, the null executor
// the passes after it, and OpenGL, starting afresh, the last ones and the exit's picture: at the
// exit OpenGL runs, its display copies far fewer than the run's 120 passes.
TEST(Frames, WithALeadOnlyThePassesBeforeEachPictureAreDrawn) {
  PinSoftwareRasteriser();
  TempDir dir;
  std::string at = dir.File("at.png"), shot = dir.File("exit.png");
  std::vector<std::string> drew = RunAppRecording({"-host_frames", "120", "-host_headless", "-host_shot_at", "60",
                                                   at.c_str(), "-host_shot", shot.c_str(), "-host_shot_lead", "5"},
                                                  RecordCopies);
  ASSERT_EQ(drew.size(), 1u);
  int copies = -1;
  ASSERT_EQ(std::sscanf(drew[0].c_str(), "gl %d", &copies), 1) << drew[0];
  EXPECT_GE(copies, 1);
  EXPECT_LT(copies, 60);
  for (const std::string& path : {at, shot}) {
    std::string png = dir.Read(path == at ? "at.png" : "exit.png");
    TPLPalette* image = TPLBind(png.data(), uint32_t(png.size()));
    ASSERT_NE(image, nullptr) << path;
    EXPECT_EQ(TPLGet(image, 0)->width, 608);
    TPLRelease(image);
  }
}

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
  // The video frame buffer of the 608 x 456 screen, showing the front end's title: little of it
  // is left the program's black.
  ASSERT_EQ(t->width, 608);
  ASSERT_EQ(t->height, 456);
  int black = 0;
  for (size_t i = 0; i < size_t(t->width) * t->height; i++) {
    const uint8_t* p = t->rgba + i * 4;
    if (!p[0] && !p[1] && !p[2]) black++;
  }
  EXPECT_LT(black, t->width * t->height / 10);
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
