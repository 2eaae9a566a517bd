// The console renderer brought up for a test: its configuration, the graphics processor and the
// retraces either stepped by the test or run by the stand-ins' own threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Bitmap.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OS.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/ScopedConfig.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "support/TestEnv.h"

// The objects a test makes, deleted newest first at its end, when the current camera and
// environment are let go too.
class OwnedObjects {
 protected:
  template <class T>
  T* Own(T* o) {
    mOwned.push_back(o);
    return o;
  }
  // A console material of these properties.
  WiiMat* Mat(std::initializer_list<std::pair<const char*, DataNode>> props) {
    auto* m = Own(new WiiMat);
    for (auto& [name, value] : props) m->SetProperty(Symbol(name), value);
    return m;
  }
  void DeleteOwned() {
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
    mOwned.clear();
    RndEnviron::sCurrent = nullptr;
    RndCam::sCurrent = nullptr;
  }

 private:
  std::vector<Cvn::Object*> mOwned;
};

// 8 x 8 textures of one colour in the console's layouts: 32-bit tiles, 8-bit intensities, and
// compressed blocks with their alpha in a second image's green.
inline WiiTex* SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  RndBitmap bm;
  bm.Create(8, 8, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) bm.SetPixelColor(x, y, r, g, b, a);
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}

inline WiiTex* IntensityTexture(uint8_t i) {
  RndBitmap bm;
  bm.Create(8, 8, 0, 8, kOrderTiled | kOrderAlphaOnly, nullptr, nullptr, nullptr);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) bm.SetPixelColor(x, y, 255, 255, 255, i);
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}

// The colour is kept to 5:6:5 bits (pick values it holds exactly), the alpha to the green's 6.
inline WiiTex* SplitAlphaTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  RndBitmap bm;
  bm.Create(8, 8, 0, 8, kOrderTiled | kOrderDXT1 | kOrderSplitAlpha, nullptr, nullptr, nullptr);
  uint16_t color = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)), alpha = uint16_t((a >> 2) << 5);
  for (int block = 0; block < 8; block++) {
    uint8_t* p = bm.Pixels() + block * 8;
    uint16_t c = block < 4 ? color : alpha;
    p[0] = p[2] = uint8_t(c >> 8);
    p[1] = p[3] = uint8_t(c);
  }
  auto* tex = new WiiTex;
  tex->SetBitmap(bm, nullptr, true);
  return tex;
}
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

// The console renderer drawing on the software rasteriser, its disc the build's data root (the
// ROM font, the boot textures): frames run by the graphics thread and the retraces by
// themselves.
class RndPixelTest : public GLRndTest, protected OwnedObjects {
 protected:
  void SetUp() override {
    mOldRoot = DVDRoot();
    DVDSetRoot(TestBuiltDataRoot());
    GLRndTest::SetUp();
  }

  // The test's objects go before the renderer does.
  void TearDown() override {
    DeleteOwned();
    GLRndTest::TearDown();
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
