// TevReference: the colour stages at one pixel on the CPU, from the stage formula (whole units
// of 1/255; a, b and c held to 8 bits, d signed; (d +/- (a (1 - c) + b c) + bias) * scale worked
// exactly, rounded half up once, then the clamp), to check the shaders the executor generates.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sdk/gx/GXEnum.h"

// As set here, a stage passes the rasterised colour and alpha through: a, b and c are zero, d is
// the rasterised input, and the clamped result goes to the prev register.
struct TevStageSetup {
  uint8_t colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
  uint8_t alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
  uint8_t colorOp = GX_TEV_ADD, colorBias = GX_TB_ZERO, colorScale = GX_CS_SCALE_1, colorClamp = 1,
          colorOut = GX_TEVPREV;
  uint8_t alphaOp = GX_TEV_ADD, alphaBias = GX_TB_ZERO, alphaScale = GX_CS_SCALE_1, alphaClamp = 1,
          alphaOut = GX_TEVPREV;
  uint8_t kcsel = GX_TEV_KCSEL_1, kasel = GX_TEV_KASEL_1;
  uint8_t rasSwap = 0, texSwap = 0;
};

// TevEvaluate takes this by value and works the stages in its `reg`, so a caller can evaluate the
// same inputs again.
struct TevInputs {
  std::array<int, 4> ras{}, tex{};
  // The texel each stage samples, when the stages sample different textures (else tex for all).
  std::vector<std::array<int, 4>> stageTex;
  // Likewise the rasterised colour (stages on another channel, or on none).
  std::vector<std::array<int, 4>> stageRas;
  // The first index is a stage's colorOut or alphaOut used directly, so the rows must stay in the
  // order of the GX register numbers.
  std::array<std::array<int, 4>, 4> reg{};    // prev, 0, 1, 2
  std::array<std::array<int, 4>, 4> konst{};
  // Each row names the source channel for r, g, b and a: row 1 turns (10, 20, 30, 40) into (10,
  // 10, 10, 40).
  uint8_t swap[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
};

inline std::array<int, 4> TevEvaluate(const std::vector<TevStageSetup>& stages, TevInputs in) {
  auto& reg = in.reg;
  int lastColor = 0, lastAlpha = 0;
  for (size_t n = 0; n < stages.size(); n++) {
    const TevStageSetup& st = stages[n];
    // A list shorter than the stages covers only the first ones; later stages fall back to the
    // shared colour.
    const std::array<int, 4>& texIn = n < in.stageTex.size() ? in.stageTex[n] : in.tex;
    const std::array<int, 4>& rasIn = n < in.stageRas.size() ? in.stageRas[n] : in.ras;
    std::array<int, 4> ras, tex;
    for (int i = 0; i < 4; i++) {
      ras[i] = rasIn[in.swap[st.rasSwap][i]];
      tex[i] = texIn[in.swap[st.texSwap][i]];
    }
    std::array<int, 4> k;
    // Eighths counting down from one: selector 0 gives 255, 4 gives 128 (127.5 rounded up) and 7
    // gives 32.
    auto fraction = [](int sel) { return int(std::round(255.0 * (8 - sel) / 8.0)); };
    for (int i = 0; i < 3; i++) {
      int s = st.kcsel;
      // Selectors 12 to 15 take a whole constant colour; from 16 on, one component is spread over
      // r, g and b. So 21 leaves 5 and reads constant 1 (5 % 4), green (5 / 4).
      k[i] = s < 8 ? fraction(s) : s < 16 ? in.konst[s - 12][i] : in.konst[(s - 16) % 4][(s - 16) / 4];
    }
    int sa = st.kasel;
    // Alpha has no whole-colour selectors: past the fractions it picks one component, as 30 leaves
    // 14 and reads constant 2's alpha.
    k[3] = sa < 8 ? fraction(sa) : in.konst[(sa - 16) % 4][(sa - 16) / 4];
    // Registers are read by reference, as the earlier stages left them; this stage's results are
    // stored only after both halves are worked.
    auto colorArg = [&](int a, int ch) {
      switch (a) {
        case GX_CC_CPREV: return reg[0][ch];
        case GX_CC_APREV: return reg[0][3];
        case GX_CC_C0: return reg[1][ch];
        case GX_CC_A0: return reg[1][3];
        case GX_CC_C1: return reg[2][ch];
        case GX_CC_A1: return reg[2][3];
        case GX_CC_C2: return reg[3][ch];
        case GX_CC_A2: return reg[3][3];
        case GX_CC_TEXC: return tex[ch];
        case GX_CC_TEXA: return tex[3];
        case GX_CC_RASC: return ras[ch];
        case GX_CC_RASA: return ras[3];
        case GX_CC_ONE: return 255;
        case GX_CC_HALF: return 128;
        case GX_CC_KONST: return k[ch];
        default: return 0;
      }
    };
    auto alphaArg = [&](int a) {
      switch (a) {
        case GX_CA_APREV: return reg[0][3];
        case GX_CA_A0: return reg[1][3];
        case GX_CA_A1: return reg[2][3];
        case GX_CA_A2: return reg[3][3];
        case GX_CA_TEXA: return tex[3];
        case GX_CA_RASA: return ras[3];
        case GX_CA_KONST: return k[3];
        default: return 0;
      }
    };
    auto apply = [](int a, int b, int c, int d, int op, int bias, int scale, bool clamp) {
      // d is left out on purpose: a register that an unclamped stage left at 300 counts as 255 for
      // a, b or c but stays 300 as d.
      a = std::clamp(a, 0, 255), b = std::clamp(b, 0, 255), c = std::clamp(c, 0, 255);
      // In units of 1/(255 * 255) until the one rounding.
      const int lerp = a * (255 - c) + b * c;
      const int biased = d + (bias == GX_TB_ADDHALF ? 128 : bias == GX_TB_SUBHALF ? -128 : 0);
      const int times = scale == GX_CS_SCALE_2 ? 2 : scale == GX_CS_SCALE_4 ? 4 : 1;
      // Halving doubles the divisor instead of dividing the sum, so nothing is lost before the
      // rounding.
      const int den = scale == GX_CS_DIVIDE_2 ? 510 : 255;
      // With a 100, b 200, c 128 and d 0, lerp is 100 * 127 + 200 * 128 = 38300; over 255 that
      // rounds to 150, and halved, over 510, to 75.
      const int n = (biased * 255 + (op == GX_TEV_SUB ? -lerp : lerp)) * times;
      // The floor rounds halves upward for negative sums too: -0.5 becomes 0, where a plain
      // integer division would truncate toward zero.
      int r = int(std::floor((2.0 * n + den) / (2.0 * den)));
      return clamp ? std::clamp(r, 0, 255) : std::clamp(r, -1024, 1023);
    };
    std::array<int, 3> color;
    for (int ch = 0; ch < 3; ch++) {
      int a = colorArg(st.colorIn[0], ch), b = colorArg(st.colorIn[1], ch), c = colorArg(st.colorIn[2], ch),
          d = colorArg(st.colorIn[3], ch);
      // Operations from here up are compares: the low bit chooses equal over greater, and bias and
      // scale play no part.
      if (st.colorOp >= GX_TEV_COMP_R8_GT) {
        auto ca = [&](int i) { return std::clamp(colorArg(st.colorIn[0], i), 0, 255); };
        auto cb = [&](int i) { return std::clamp(colorArg(st.colorIn[1], i), 0, 255); };
        bool eq = st.colorOp & 1, pass;
        switch (st.colorOp & ~1) {
          case GX_TEV_COMP_R8_GT: pass = eq ? ca(0) == cb(0) : ca(0) > cb(0); break;
          case GX_TEV_COMP_GR16_GT: {
            // Green is the high byte, so green 1 with red 0 (256) beats green 0 with red 255.
            int x = ca(1) * 256 + ca(0), y = cb(1) * 256 + cb(0);
            pass = eq ? x == y : x > y;
            break;
          }
          case GX_TEV_COMP_BGR24_GT: {
            int x = ca(2) * 65536 + ca(1) * 256 + ca(0), y = cb(2) * 65536 + cb(1) * 256 + cb(0);
            pass = eq ? x == y : x > y;
            break;
          }
          // Here each channel is judged by itself; the cases above give one verdict that all three
          // channels share.
          default: pass = eq ? ca(ch) == cb(ch) : ca(ch) > cb(ch); break;
        }
        int r = d + (pass ? std::clamp(c, 0, 255) : 0);
        color[ch] = st.colorClamp ? std::clamp(r, 0, 255) : std::clamp(r, -1024, 1023);
      } else {
        color[ch] = apply(a, b, c, d, st.colorOp, st.colorBias, st.colorScale, st.colorClamp);
      }
    }
    int alpha;
    {
      int a = alphaArg(st.alphaIn[0]), b = alphaArg(st.alphaIn[1]), c = alphaArg(st.alphaIn[2]),
          d = alphaArg(st.alphaIn[3]);
      if (st.alphaOp >= GX_TEV_COMP_R8_GT) {
        bool eq = st.alphaOp & 1;
        // Only the A8 compare weighs alphas; the others weigh the colour half's a and b.
        int x = std::clamp(a, 0, 255), y = std::clamp(b, 0, 255);
        if ((st.alphaOp & ~1) != GX_TEV_COMP_A8_GT) {
          auto ca = [&](int i) { return std::clamp(colorArg(st.colorIn[0], i), 0, 255); };
          auto cb = [&](int i) { return std::clamp(colorArg(st.colorIn[1], i), 0, 255); };
          int op = st.alphaOp & ~1;
          // The wider compares add green, then blue, as higher bytes above red; the 8-bit one
          // weighs red alone.
          x = ca(0) + (op != GX_TEV_COMP_R8_GT ? ca(1) * 256 : 0) + (op == GX_TEV_COMP_BGR24_GT ? ca(2) * 65536 : 0);
          y = cb(0) + (op != GX_TEV_COMP_R8_GT ? cb(1) * 256 : 0) + (op == GX_TEV_COMP_BGR24_GT ? cb(2) * 65536 : 0);
        }
        bool pass = eq ? x == y : x > y;
        int r = d + (pass ? std::clamp(c, 0, 255) : 0);
        alpha = st.alphaClamp ? std::clamp(r, 0, 255) : std::clamp(r, -1024, 1023);
      } else {
        alpha = apply(a, b, c, d, st.alphaOp, st.alphaBias, st.alphaScale, st.alphaClamp);
      }
    }
    // Stored after the alpha half is worked, so that an alpha compare reading the colour inputs
    // sees the registers from before this stage.
    for (int ch = 0; ch < 3; ch++) reg[st.colorOut][ch] = color[ch];
    reg[st.alphaOut][3] = alpha;
    lastColor = st.colorOut, lastAlpha = st.alphaOut;
  }
  std::array<int, 4> out;
  // The pixel comes from wherever the last stage wrote, which need not be prev, and an unclamped
  // last stage can leave -1024 to 1023 there. With no stages it is the prev register as given.
  for (int ch = 0; ch < 3; ch++) out[ch] = std::clamp(reg[lastColor][ch], 0, 255);
  out[3] = std::clamp(reg[lastAlpha][3], 0, 255);
  return out;
}
