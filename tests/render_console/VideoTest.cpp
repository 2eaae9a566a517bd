// The console's video set-up: the render mode for each TV format, overscan and aspect, the frame
// buffers it sizes, and the projections over the screen.
#include <gtest/gtest.h>

#include "RndTestUtil.h"
#include "platform/PlatformMgr.h"
#include "sdk/gx/GX.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"

namespace {
class Video : public RndTest {};
}  // namespace

TEST_F(Video, ConfigureRenderModeGivesEveryRowOfTheTable) {
  struct Case {
    unsigned tv;
    bool overscan;
    Rnd::Aspect aspect;
    uint16_t lines, width, x, y;
  } cases[] = {
      {VI_NTSC, false, Rnd::kRegular, 456, 668, 26, 12},    {VI_NTSC, false, Rnd::kWidescreen, 456, 668, 26, 12},
      {VI_NTSC, true, Rnd::kRegular, 480, 704, 8, 0},       {VI_NTSC, true, Rnd::kWidescreen, 480, 703, 9, 0},
      {VI_PAL, false, Rnd::kRegular, 540, 658, 31, 17},     {VI_PAL, false, Rnd::kWidescreen, 540, 658, 31, 17},
      {VI_PAL, true, Rnd::kRegular, 570, 695, 13, 0},       {VI_PAL, true, Rnd::kWidescreen, 570, 695, 13, 0},
      {VI_EURGB60, true, Rnd::kWidescreen, 480, 703, 9, 0}, {VI_MPAL, false, Rnd::kRegular, 540, 658, 31, 17},
  };
  for (const Case& c : cases) {
    VISetTvFormat(c.tv);
    TheWiiRnd.SetAspect(c.aspect);
    TheWiiRnd.SetOverscan(c.overscan);
    TheWiiRnd.ConfigureRenderMode();
    const GXRenderModeObj& m = TheWiiRnd.RenderMode();
    std::string what = std::to_string(c.tv) + (c.overscan ? " overscan " : " ") + std::to_string(int(c.aspect));
    EXPECT_EQ(m.fbWidth, 608) << what;
    EXPECT_EQ(m.efbHeight, 456) << what;
    EXPECT_EQ(m.xfbHeight, c.lines) << what;
    EXPECT_EQ(m.viHeight, c.lines) << what;
    EXPECT_EQ(m.viWidth, c.width) << what;
    EXPECT_EQ(m.viXOrigin, c.x) << what;
    EXPECT_EQ(m.viYOrigin, c.y) << what;
  }
}

TEST_F(Video, PreInitChoosesTheTemplateOfTheTvFormatAndRunsOnce) {
  struct Case {
    unsigned tv, scan;
    uint32_t tvMode;
    uint16_t xfbLines;
  } cases[] = {
      {VI_NTSC, VI_INTERLACE, VI_TVMODE_NTSC_INT, 456},
      {VI_NTSC, VI_PROGRESSIVE, VI_TVMODE_NTSC_PROG, 456},
      {VI_PAL, VI_INTERLACE, VI_TVMODE_PAL_INT, 540},
      // The progressive template, with PAL's line counts.
      {VI_PAL, VI_PROGRESSIVE, VI_TVMODE_EURGB60_PROG, 540},
      {VI_EURGB60, VI_INTERLACE, VI_TVMODE_EURGB60_INT, 456},
      {VI_EURGB60, VI_PROGRESSIVE, VI_TVMODE_EURGB60_PROG, 456},
  };
  for (const Case& c : cases) {
    TheWiiRnd.ResetForTest();
    VISetTvFormat(c.tv);
    VISetScanMode(c.scan);
    TheWiiRnd.PreInit();
    const GXRenderModeObj& m = TheWiiRnd.RenderMode();
    EXPECT_EQ(m.viTVmode, c.tvMode) << c.tv << " " << c.scan;
    EXPECT_EQ(TheWiiRnd.GetProgressiveScan(), c.scan == VI_PROGRESSIVE);
    // The embedded frame buffer stays 456 lines on every TV; the video frame buffer takes the TV's.
    EXPECT_EQ(m.efbHeight, 456);
    EXPECT_EQ(m.xfbHeight, c.xfbLines) << c.tv;
    void* xfb = TheWiiRnd.Xfb(0);
    TheWiiRnd.PreInit();
    EXPECT_EQ(TheWiiRnd.Xfb(0), xfb);
  }
  VISetScanMode(VI_INTERLACE);
}

TEST_F(Video, TheWideScreenSettingMakesTheAspectWide) {
  TheWiiRnd.ResetForTest();
  SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
  TheWiiRnd.PreInit();
  SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
  EXPECT_EQ(TheWiiRnd.GetAspect(), Rnd::kWidescreen);
  EXPECT_FLOAT_EQ(TheWiiRnd.YRatio(), 0.5625f);
  TheWiiRnd.SetAspect(Rnd::kSquare);
  EXPECT_FLOAT_EQ(TheWiiRnd.YRatio(), 0.75f);
}

TEST_F(Video, TheOrthographicProjectionsSpanTheFrameBufferOrThe608WideWorld) {
  float p[7];
  TheWiiRnd.SetOrthoProj();
  GXGetProjectionv(p);
  EXPECT_EQ(p[0], float(GX_ORTHOGRAPHIC));
  EXPECT_FLOAT_EQ(p[1], 2.0f / 608);   // x scale over the frame buffer's width, 608 here
  EXPECT_FLOAT_EQ(p[3], -2.0f / 456);  // rows from the top
  {
    WiiOrthoProj scope;
    GXSetProjectionv(p);  // whatever the scope sets, its end puts back what was before it
  }
  float q[7];
  GXGetProjectionv(q);
  for (int i = 0; i < 7; i++) EXPECT_EQ(q[i], p[i]);
  TheWiiRnd.SetFullScrProj();
  float v[6];
  GXGetViewportv(v);
  EXPECT_EQ(v[2], 608);
  EXPECT_EQ(v[3], 456);
}

// While the player fetches the disc the screen is let dim, through the platform manager.
TEST_F(Video, ADiscErrorLetsTheScreenDim) {
  ThePlatformMgr.SetScreenSaver(false);
  ASSERT_FALSE(VIHostDimming());
  TheWiiRnd.DiscErrorStart();
  EXPECT_TRUE(VIHostDimming());
  ThePlatformMgr.SetScreenSaver(false);
}
