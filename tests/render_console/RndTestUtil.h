// The console renderer brought up for a test: its configuration, the graphics processor and the
// retraces either stepped by the test or run by the stand-ins' own threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "render_console/WiiRnd.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/ScopedConfig.h"
#include "support/SoftwareGL.h"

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
    // The renderer's modal message takes over every notice; the tests' notices stay printed.
    Debug::ModalCallbackFunc* modal = TheDebug.ModalCallback();
    TheWiiRnd.Init();
    TheDebug.SetModalCallback(modal);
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

// The console renderer drawing on the software rasteriser, its disc the build's data root (the
// ROM font, the boot textures): frames run by the graphics thread and the retraces by
// themselves.
class RndPixelTest : public RndTest {
 protected:
  RndPixelTest() : RndTest(false) {}
  static void SetUpTestSuite() { UseSoftwareGL(); }

  void SetUp() override {
    mOldRoot = DVDRoot();
    const char* root = std::getenv("ZORA_DATA_ROOT");
    DVDSetRoot(root ? root : ZORA_BUILD_DIR "/data");
    RndTest::SetUp();
    if (GXHostRunningExecutor() != kGXHostGL) GTEST_SKIP() << "OpenGL cannot be had: " << GXHostExecutorError();
  }

  void TearDown() override {
    RndTest::TearDown();
    DVDSetRoot(mOldRoot.c_str());
  }

  // The embedded frame buffer as drawn so far, or a rectangle of it.
  static GXHostImage Efb(int x = 0, int y = 0, int w = 608, int h = 456) {
    GXDrawDone();
    GXHostImage efb;
    EXPECT_TRUE(GXHostReadEfb(efb));
    return Crop(efb, x, y, w, h);
  }

  static const uint8_t* At(const GXHostImage& img, int x, int y) {
    return &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
  }

  std::string mOldRoot;
};
