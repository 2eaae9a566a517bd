// Console materials drawn on the software rasteriser: the colour stages a material programs give,
// on a small quad, what the reference evaluator makes of the same stages; and the pictures of
// rectangles, text and lit, fogged and textured quads against their golden images.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiTex.h"
#include "script/DataArray.h"
#include "sdk/gx/GXInternal.h"
#include "support/TevReference.h"

namespace {

class MatPixels : public RndPixelTest {
 protected:
  void TearDown() override {
    for (Cvn::Object* o : mOwned) delete o;
    mOwned.clear();
    RndPixelTest::TearDown();
  }

  template <class T>
  T* Own(T* o) {
    mOwned.push_back(o);
    return o;
  }

  WiiMat* Mat(std::initializer_list<std::pair<const char*, DataNode>> props) {
    auto* m = Own(new WiiMat);
    for (auto& [name, value] : props) m->SetProperty(Symbol(name), value);
    return m;
  }

  std::vector<Cvn::Object*> mOwned;
};

std::array<int, 4> Bytes(GXColor c) { return {c.r, c.g, c.b, c.a}; }

// What the stages programmed now make of a vertex colour and the textures of the maps.
std::array<int, 4> Reference(const gx::State& s, GXColor vertex, const std::function<std::array<int, 4>(const void*)>& texel) {
  std::vector<TevStageSetup> stages;
  TevInputs in;
  auto channel = [&](int chan) -> std::array<int, 4> {
    if (chan == GX_COLOR_NULL) return {0, 0, 0, 0};
    int i = chan - GX_COLOR0A0;
    std::array<int, 4> out{};
    for (int c = 0; c < 4; c++) {
      const gx::ChanCtrl& ctl = s.chan[c < 3 ? i : 2 + i];
      int mat = ctl.matSrc == GX_SRC_VTX ? Bytes(vertex)[c] : Bytes(s.matColor[i])[c];
      int amb = ctl.ambSrc == GX_SRC_VTX ? Bytes(vertex)[c] : Bytes(s.ambColor[i])[c];
      // No light is loaded in these pictures: an enabled channel is material times ambient.
      out[c] = ctl.enable ? (mat * (amb + (amb >> 7))) >> 8 : mat;
    }
    return out;
  };
  for (uint32_t n = 0; n < s.numTevStages; n++) {
    const gx::TevStage& t = s.tev[n];
    TevStageSetup st;
    std::copy(t.colorIn, t.colorIn + 4, st.colorIn);
    std::copy(t.alphaIn, t.alphaIn + 4, st.alphaIn);
    st.colorOp = t.colorOp, st.colorBias = t.colorBias, st.colorScale = t.colorScale, st.colorClamp = t.colorClamp;
    st.colorOut = t.colorOut, st.alphaOp = t.alphaOp, st.alphaBias = t.alphaBias, st.alphaScale = t.alphaScale;
    st.alphaClamp = t.alphaClamp, st.alphaOut = t.alphaOut, st.kcsel = t.kcsel, st.kasel = t.kasel;
    st.rasSwap = t.rasSwap, st.texSwap = t.texSwap;
    stages.push_back(st);
    in.stageRas.push_back(channel(t.channel));
    in.stageTex.push_back(t.texMap < GX_MAX_TEXMAP ? texel(s.texMap[t.texMap].data) : std::array<int, 4>{});
  }
  for (int r = 0; r < 4; r++) {
    in.reg[r] = {s.tevReg[r].r, s.tevReg[r].g, s.tevReg[r].b, s.tevReg[r].a};
    in.konst[r] = Bytes(s.konst[r]);
    for (int c = 0; c < 4; c++) in.swap[r][c] = s.swap[r][c];
  }
  return TevEvaluate(stages, in);
}

TEST_F(MatPixels, TheStagesAMaterialProgramsDrawWhatTheReferenceMakesOfThem) {
  WiiTex* red = Own(SolidTexture(200, 40, 90, 255));
  WiiTex* blue = Own(SolidTexture(10, 60, 220, 128));
  WiiTex* intensity = Own(IntensityTexture(100));
  WiiTex* split = Own(SplitAlphaTexture(248, 128, 64, 160));
  auto* env = Own(new RndEnviron);
  env->SetAmbientColor(Cvn::Color(0.5f, 0.75f, 1.0f, 1.0f));
  auto tex = [](Cvn::Object* t) { return DataNode(t); };
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, DataNode>> props;
    bool lit;
  };
  const std::vector<Case> cases = {
      {"the colour alone", {{"color", DataNode(0x40C080)}}, false},
      {"a texture times the colour", {{"diffuse_tex", tex(red)}, {"color", DataNode(0x80FFFF)}}, false},
      {"intensified", {{"diffuse_tex", tex(red)}, {"color", DataNode(0x808080)}, {"intensify", DataNode(1)}}, false},
      {"an intensity texture gives alpha only", {{"diffuse_tex", tex(intensity)}, {"color", DataNode(0x3060F0)}, {"alpha_cut", DataNode(1)}}, false},
      {"a separate alpha plane", {{"diffuse_tex", tex(split)}, {"alpha_cut", DataNode(1)}}, false},
      {"an emissive map", {{"diffuse_tex", tex(red)}, {"emissive_map", tex(blue)}, {"emissive_multiplier", DataNode(0.5f)}, {"color", DataNode(0x404040)}}, false},
      {"the diffuse texture as emissive", {{"diffuse_tex", tex(blue)}, {"emissive_map", tex(blue)}, {"emissive_multiplier", DataNode(0.25f)}}, false},
      {"lit by the ambient", {{"use_environ", DataNode(1)}, {"color", DataNode(0xC0C0C0)}}, true},
      {"prelit under the environment", {{"use_environ", DataNode(1)}, {"prelit", DataNode(1)}, {"diffuse_tex", tex(red)}}, true},
  };
  auto texel = [&](const void* data) -> std::array<int, 4> {
    for (WiiTex* t : {red, blue}) {
      if (data == t->Texels()) return t == red ? std::array<int, 4>{200, 40, 90, 255} : std::array<int, 4>{10, 60, 220, 128};
    }
    if (data == intensity->Texels()) return {100, 100, 100, 100};
    if (data == split->Texels()) return {248, 128, 64, 255};
    if (data == split->AlphaObj().data) return {0, 160, 0, 255};
    return {0, 0, 0, 0};
  };
  const GXColor vertex{255, 255, 255, 255};
  TheWiiRnd.BeginDrawing();
  int x = 16;
  std::vector<std::pair<const Case*, std::array<int, 4>>> want;
  for (const Case& c : cases) {
    WiiMat* m = Mat({});
    for (auto& [name, value] : c.props) m->SetProperty(Symbol(name), value);
    m->SetProperty(Symbol("blend"), DataNode(1));
    RndEnviron::sCurrent = c.lit ? env : nullptr;
    m->Select();
    want.emplace_back(&c, Reference(gx::Rec().cpu, vertex, texel));
    // Clean and current: the rectangle draws with the state just read.
    TheWiiRnd.DrawRect(Cvn::Rect(float(x), 16, 4, 4), Cvn::Color(1, 1, 1, 1), m, nullptr, nullptr);
    x += 8;
  }
  RndEnviron::sCurrent = nullptr;
  GXHostImage efb = Efb();
  TheWiiRnd.EndDrawing();
  x = 16;
  for (auto& [c, expected] : want) {
    for (int py = 16; py < 20; py++) {
      for (int px = x; px < x + 4; px++) {
        const uint8_t* p = At(efb, px, py);
        for (int ch = 0; ch < 3; ch++) {
          EXPECT_NEAR(p[ch], expected[ch], 1) << c->name << " at " << px << "," << py << " channel " << ch;
        }
      }
    }
    x += 8;
  }
}

}  // namespace
