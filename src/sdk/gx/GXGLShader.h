// The OpenGL executor's programs: the part of the graphics processor's state that shapes the
// shaders (texture-coordinate generation, lighting channels, colour stages, indirect offsets,
// alpha compare, fog, depth texturing),
// gathered into a key, and the GLSL generated from a key. Values that change without changing
// the program (matrices, lights, registers, constants) go through uniform blocks: what a draw of
// a batch has of its own through its slot, the rest through blocks the batch shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/gx/GXState.h"

namespace gx {

struct ProgramKey {
  uint8_t numTexGens, numChans, numTev, fogType;
  uint8_t alphaComp0, alphaOp, alphaComp1;
  // The draw replaces colours in a frame buffer without alpha: its alpha is written whole.
  uint8_t wholeAlpha;
  struct Gen {
    uint8_t type, src, normalize, post;
  } gen[8];
  struct Chan {
    uint8_t enable, ambSrc, matSrc, diffFn, attnFn, lightMask;
  } chan[4];
  struct Stage {
    uint8_t texCoord, texMap, channel, kcsel, kasel;
    uint8_t colorIn[4], alphaIn[4];
    uint8_t colorOp, colorBias, colorScale, colorClamp, colorOut;
    uint8_t alphaOp, alphaBias, alphaScale, alphaClamp, alphaOut;
    uint8_t rasSwap[4], texSwap[4];
    // Indirect: the offset's matrix (0 to 2, 0xFF none) read from the indirect stage's map at its
    // coordinate, signed or not, replacing the coordinate or added to it; or the previous
    // stage's coordinate repeated.
    uint8_t indMtx, indMap, indCoord, indSigned, indReplace, indRepeat;
  } tev[16];
  // Depth from the last texture sampled, as a 24-bit depth copy holds it.
  uint8_t zTexReplace;
};

// Whether a draw replaces the colour of a frame buffer that keeps no alpha (no blend, no logic
// op, no constant alpha): its program then writes the alpha whole, so that the whole pixel is
// written and the software rasteriser need not read the one under it to keep its alpha.
bool WritesWholeAlpha(const State& s);

// The key of the state's programs; everything the key does not use is zero.
void MakeProgramKey(const State& s, ProgramKey& key);
uint64_t HashKey(const ProgramKey& key);

// The uniforms of a draw, filled from the state per draw. What one draw of a batch may have of
// its own comes first: its slot, a row of the slot buffer (std140) that its vertices name. The
// rest is shared by the draws of a batch (std140): the vertex stage's block up to `alphaRef`, the
// pixel stage's from there.
struct UniformBlock {
  float tevReg[4][4];  // in units of 1/255, signed
  float konst[4][4];   // 0 to 255
  float amb[2][4];
  float mat[2][4];
  float xf[64][4];
  float nrm[32][4];
  float post[64][4];
  float proj[4][4];  // rows
  float lightPos[8][4];
  float lightDir[8][4];
  float lightColor[8][4];
  float lightA[8][4];
  float lightK[8][4];
  float alphaRef[4];
  float fog[4];        // start, end, near, far
  float fogColor[4];   // 0 to 255
  float indMtx[6][4];  // rows of the three indirect matrices, the scale (2 to the exponent) in w
};
constexpr size_t kSlotBytes = offsetof(UniformBlock, post);
// The slot buffer: a uniform block of the most the software rasteriser takes, 37 slots.
constexpr size_t kSlotBufferBytes = 65536;
constexpr size_t kPixelUniformsAt = offsetof(UniformBlock, alphaRef);
// A draw's slot, and what a batch shares.
void FillSlotUniforms(const State& s, UniformBlock& u);
void FillSharedUniforms(const State& s, UniformBlock& u);
// The projection as the vertex stage's four rows.
void ProjectionRows(const State& s, float proj[4][4]);

std::string VertexShader(const ProgramKey& key);
std::string FragmentShader(const ProgramKey& key);

}  // namespace gx
