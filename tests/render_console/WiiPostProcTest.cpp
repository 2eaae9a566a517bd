// The console's post-processing without pixels: depth of field's parameters, the posterize
// lookup's bands, and the output scale the final composite picks for a colour transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "render/Cam.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiDOFProc.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiSplitPostProc.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "sdk/gx/GXInternal.h"

namespace {

class WiiPostProcLinearCam : public RndCam {
 public:
  // Depth runs in a straight line from 0 at distance 0 to 16777215 at 100, so 50 gives 8388607.
  // The clamp keeps negative and far distances within 24 bits, where the conversion to unsigned is
  // defined.
  unsigned ProjectZ(float d) override { return unsigned(std::clamp(d / 100.0f, 0.0f, 1.0f) * 16777215.0f); }
};

class WiiPostProcTest : public RndTest {
 protected:
  // The selected settings and the override are static state: without this, a depth scale of 2 set
  // by one test would still apply in the next.
  void TearDown() override {
    RndPostProc::Reset();
    RndPostProc::sDOFOverride = DOFOverrideParams();
    RndTest::TearDown();
  }
  // A frame with the settings selected: the passes and the final composite run.
  void FrameWith(WiiPostProc& pp) {
    pp.Select();
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.EndDrawing();
  }
};

TEST_F(WiiPostProcTest, TheRendererMakesTheConsolesClassesAndTheirOrder) {
  EXPECT_NE(dynamic_cast<WiiDOFProc*>(DOFProc::Params()), nullptr);
  Cvn::Object* o = Cvn::Object::NewObject(Symbol("PostProc"));
  EXPECT_NE(dynamic_cast<WiiPostProc*>(o), nullptr);
  delete o;
  WiiPostProc pp;
  pp.Select();
  std::vector<float> order;
  for (PostProcessor* p : TheWiiRnd.PostProcessors()) order.push_back(p->Priority());
  EXPECT_EQ(order, (std::vector<float>{1.1f, 1.2f, 10.0f}));
}

TEST_F(WiiPostProcTest, DepthOfFieldKeepsItsParametersInBounds) {
  auto* dof = dynamic_cast<WiiDOFProc*>(DOFProc::Params());
  ASSERT_NE(dof, nullptr);
  WiiPostProcLinearCam cam;
  struct Case {
    float blurDepth, maxBlur, minBlur;
    bool enabled;
    float wantDepth, wantMax, wantMin;
  } cases[] = {
      {0.5f, 1, 0, true, 0.5f, 1, 0},
      {0.5f, 0, 0, false, 0.5f, 0, 0},        // no maximum blur
      {0, 0.6f, 0.2f, true, 0.001f, 0.6f, 0.2f},  // no blur depth
      {-1, 2, -1, true, 0.001f, 1, 0},        // held to their ranges
  };
  // One object takes every row in turn, so each Set must work out the enabled state afresh: the
  // third row has to switch on what the second switched off.
  for (const Case& c : cases) {
    dof->Set(&cam, 50, c.blurDepth, c.maxBlur, c.minBlur);
    EXPECT_EQ(dof->Enabled(), c.enabled);
    EXPECT_FLOAT_EQ(dof->BlurDepth(), c.wantDepth);
    EXPECT_FLOAT_EQ(dof->MaxBlur(), c.wantMax);
    EXPECT_FLOAT_EQ(dof->MinBlur(), c.wantMin);
  }
  // A focal plane no farther than the ramp's start is moved just behind it.
  dof->Set(&cam, 0, 0.5f, 1, 0);
  EXPECT_GE(dof->FarDepth(), dof->NearDepth());
  // The override acts on top of the arguments: a blur depth of 0.25 times 2 gives 0.5, and a
  // maximum blur of 1 plus -0.5 gives 0.5.
  RndPostProc::sDOFOverride.mDepthScale = 2;
  RndPostProc::sDOFOverride.mMaxOffset = -0.5f;
  dof->Set(&cam, 50, 0.25f, 1, 0);
  EXPECT_FLOAT_EQ(dof->BlurDepth(), 0.5f);
  EXPECT_FLOAT_EQ(dof->MaxBlur(), 0.5f);
  dof->UnSet();
  EXPECT_FALSE(dof->Enabled());
}

// The lookup exists once levels times minimum intensity reaches 1: 4 x 0.25 does, 4 x 0.2 does
// not. The same object is drawn again after its properties change, so the lookup has to follow
// them.
TEST_F(WiiPostProcTest, PosterizeBandsTheLookupByLevels) {
  WiiPostProc pp;
  pp.SetProperty(Symbol("num_levels"), DataNode(4.0f));
  pp.SetProperty(Symbol("min_intensity"), DataNode(0.2f));
  FrameWith(pp);
  EXPECT_EQ(pp.PosterizeTex(), nullptr) << "4 x 0.2 is below 1: no posterize";
  // Reads the red of the given texels in the lookup's first row. The texture must exist, hence the
  // ASSERT before the first use.
  auto bands = [&](std::vector<int> xs) {
    RndBitmap bm;
    pp.PosterizeTex()->LockBitmap(bm, 1);
    std::vector<int> out;
    for (int x : xs) {
      uint8_t r, g, b, a;
      bm.PixelColor(x, 0, r, g, b, a);
      out.push_back(r);
    }
    pp.PosterizeTex()->UnlockBitmap();
    return out;
  };
  pp.SetProperty(Symbol("min_intensity"), DataNode(0.25f));
  FrameWith(pp);
  ASSERT_NE(pp.PosterizeTex(), nullptr);
  // Four levels split 128 texels into bands of 32. Band k holds k x 255 / 4 rounded down, so the
  // top band is 191 and not 255.
  EXPECT_EQ(bands({0, 31, 32, 63, 64, 96, 127}), (std::vector<int>{0, 0, 63, 63, 127, 191, 191}));
  pp.SetProperty(Symbol("num_levels"), DataNode(3.0f));
  pp.SetProperty(Symbol("min_intensity"), DataNode(0.4f));
  FrameWith(pp);
  // 42 texels a band; the two left at the bright end keep the brightest.
  EXPECT_EQ(bands({0, 41, 42, 84, 125, 126, 127}), (std::vector<int>{0, 0, 85, 170, 170, 170, 170}));
}

TEST_F(WiiPostProcTest, TheColourTransformPicksItsOutputScale) {
  struct Case {
    const char* prop;
    DataNode value;
    uint8_t scale;
  } cases[] = {
      {"saturation", DataNode(-60.0f), GX_CS_SCALE_1},
      {"in_hi", DataNode(0x999999), GX_CS_SCALE_2},  // gains of 1.67
      {"in_hi", DataNode(0x666666), GX_CS_SCALE_4},  // gains of 2.5
  };
  for (const Case& c : cases) {
    WiiPostProc pp;
    pp.SetProperty(Symbol(c.prop), c.value);
    ASSERT_TRUE(pp.ColorXfmEnabled());
    pp.PrepareFinalTEV();
    const gx::State& s = gx::Rec().cpu;
    // The last active stage gives the output, so it is found from the stage count; a transform may
    // take several stages.
    EXPECT_EQ(s.tev[s.numTevStages - 1].colorScale, c.scale) << c.prop;
    EXPECT_EQ(s.tev[s.numTevStages - 1].colorClamp, 1);
    pp.ClearFinalTEV();
  }
  WiiPostProc plain;
  plain.PrepareFinalTEV();
  EXPECT_EQ(gx::Rec().cpu.numTevStages, 1u) << "without a transform one stage shows the picture";
}

TEST_F(WiiPostProcTest, KaleidoscopeRingsStopAtTheScreensCorners) {
  // Sizes that ask for no end of rings: the screen's reach bounds them.
  for (float size : {0.0f, 1e-6f, 0.01f}) {
    WiiPostProc pp;
    pp.SetProperty(Symbol("kaleidoscope_complexity"), DataNode(8.0f));
    pp.SetProperty(Symbol("kaleidoscope_size"), DataNode(size));
    // How far the write position moves stands for the number of rings drawn. It must stay under
    // 65536 even for size 0, where no ring would ever reach the corners by its own width.
    uint64_t before = gx::WritePosition();
    pp.DrawKaleidoscope();
    EXPECT_LT(gx::WritePosition() - before, 64u * 1024) << size;
  }
}

TEST_F(WiiPostProcTest, TheCompositorCapturesByTheSlicingMask) {
  WiiSplitPostProc* split = TheWiiRnd.SplitPostProc();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(TheWiiRnd.PostProcessTexture(), nullptr) << "no previous picture before the first";
  Frame();
  EXPECT_TRUE(split->FinalCaptured());
  EXPECT_FALSE(split->WorldCaptured()) << "mask 7 never writes the world textures";
  EXPECT_EQ(TheWiiRnd.PostProcessTexture(), split->FinalTex());
  // The first in-game frame is still a full pass, so it takes a second one before ProcCmds reads
  // 1.
  TheWiiRnd.SetInGame(true);
  Frame();  // the cycle's full pass
  Frame();  // 1
  EXPECT_EQ(TheWiiRnd.ProcCmds(), 1);
  EXPECT_TRUE(split->WorldCaptured());
  TheWiiRnd.SetInGame(false);
}

// The cheat display: notes the texts it is shown.
class Display : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    // Node 2 is the first argument, behind the selector.
    if (Cvn::MsgSelector(msg) == Symbol("show")) mShown.push_back(msg->Str(2));
    return DataNode(0);
  }
  std::vector<std::string> mShown;
};

TEST_F(WiiPostProcTest, TheDebugPresetsStepTheOverride) {
  Display display;
  display.SetName("cheat_display", ObjectDir::sMainDir);
  auto call = [](const char* name) { return DataFindFunc(Symbol(name))(nullptr); };
  EXPECT_EQ(call("pp_bloom"), DataNode(0));
  EXPECT_TRUE(display.mShown.empty()) << "nothing without an override";
  call("pp_override");
  WiiPostProc* o = WiiPostProc::Override();
  ASSERT_NE(o, nullptr);
  const auto& procs = TheWiiRnd.PostProcessors();
  // The list holds pointers to the PostProcessor base, whose address can differ from that of the
  // whole object, so the override is converted before the search.
  EXPECT_NE(std::find(procs.begin(), procs.end(), static_cast<PostProcessor*>(o)), procs.end());
  call("pp_bloom");
  // The first call steps to Average and the second to Bright; the values checked below belong to
  // the second.
  call("pp_bloom");
  EXPECT_EQ(o->BloomIntensity(), 2.0f);
  EXPECT_EQ(o->BloomThreshold(), 0.0f);
  call("pp_chromatic");
  EXPECT_EQ(o->ChromaticAberrationOffset(), 2.0f);
  call("pp_kaleido");
  EXPECT_EQ(o->KaleidoscopeComplexity(), 8.0f);
  call("pp_override");
  EXPECT_EQ(WiiPostProc::Override(), nullptr);
  EXPECT_EQ(display.mShown, (std::vector<std::string>{"PP OVERRIDE: Enabled", "PP BLOOM: Average", "PP BLOOM: Bright",
                                                      "PP CHROMATIC ABBERATION: Average", "PP KALEIDOSCOPE: 4 slices",
                                                      "PP OVERRIDE: Disabled"}));
  // The display is a local object, so its name is dropped while it is still alive.
  display.SetName(nullptr, nullptr);
}

}  // namespace
