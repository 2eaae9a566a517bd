// The console renderer brought up for a test: its configuration, the graphics processor and the
// retraces either stepped by the test or run by the stand-ins' own threads.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render_console/WiiRnd.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "sdk/tpl/TPL.h"
#include "support/ScopedConfig.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"

// With `stepped`, nothing runs by itself: the graphics processor runs when a sleeping main
// thread's hook (or the test) steps it, and a retrace happens when the hook finds it halted.
class RndTest : public testing::Test {
 protected:
  explicit RndTest(bool stepped = true) : mStepped(stepped), mConfig("(rnd (gpu_queue 4096) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))") {}

  void SetUp() override {
    GXHostSetManualGpu(mStepped);
    VIHostSetRetraceMode(mStepped ? kVIRetraceVirtual : kVIRetraceAuto);
    OSHostSetSleepHook(mStepped ? &Advance : nullptr);
    VISetPaced(false);
    VISetTvFormat(VI_NTSC);
    VISetScanMode(VI_INTERLACE);
    sEvents.clear();
    sSleep = ~uint64_t(0);
    TheWiiRnd.ResetForTest();
    TheWiiRnd.SetAspect(Rnd::kRegular);
    TheWiiRnd.WiiPreInit();
    TheWiiRnd.PreInit();
    TheWiiRnd.Init();
  }

  void TearDown() override {
    OSHostSetSleepHook(nullptr);
    TheWiiRnd.ResetForTest();
    GXHostSetManualGpu(false);
    VIHostSetRetraceMode(kVIRetraceAuto);
    VISetPaced(true);
  }

  void Frame() {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.EndDrawing();
  }

  // While the main thread sleeps: the graphics processor runs as far as it can; when that did
  // not wake the main thread and it is halted, the next retrace comes.
  static void Advance(OSThreadQueue* queue) {
    uint64_t wakes = queue->mWakes.load();
    if (wakes != sSleep) {
      sSleep = wakes;
      sEvents.push_back("sleep");
    }
    if (GXHostStepGpu() > 0) sEvents.push_back("gpu");
    if (queue->mWakes.load() != wakes || !GXHostGpuHalted()) return;
    sEvents.push_back("retrace");
    VIHostRetrace();
  }
  static inline uint64_t sSleep = ~uint64_t(0);

  static inline std::vector<std::string> sEvents;
  bool mStepped;
  ScopedConfig mConfig;
};

// The console renderer on OpenGL (Mesa's software rasteriser), its frames run by the stand-ins'
// own threads; the test is skipped when OpenGL cannot be had.
class GLRndTest : public RndTest {
 protected:
  GLRndTest() : RndTest(false) {}
  static void SetUpTestSuite() {
    TestEnvInit();
    UseSoftwareGL();
  }
  void SetUp() override {
    RndTest::SetUp();
    if (GXHostRunningExecutor() != kGXHostGL) GTEST_SKIP() << "OpenGL cannot be had: " << GXHostExecutorError();
  }
};

// The scanned-out frame as the PNG file the host writes, read back: 8-bit RGBA rows from the top.
struct ScannedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

inline bool ReadScannedFrame(ScannedFrame& out) {
  TempDir dir;
  std::string path = dir.File("frame.png");
  if (!VIHostWriteScanout(path.c_str())) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPLPalette* png = TPLBind(file.data(), uint32_t(file.size()));
  if (!png) return false;
  const TPLTexture* shot = TPLGet(png, 0);
  out.width = shot->width;
  out.height = shot->height;
  out.rgba.assign(shot->rgba, shot->rgba + size_t(shot->width) * size_t(shot->height) * 4);
  TPLRelease(png);
  return true;
}
