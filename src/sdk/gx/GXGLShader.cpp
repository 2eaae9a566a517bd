// GLSL from the graphics processor's state.
//
// The colour stages are computed in whole units of 1/255 as their formula reads: each stage's
// a, b and c inputs are 8-bit (held to 0..255), d is signed; a stage gives
//   (d +/- (a (1 - c) + b c) + bias) * scale, with c taken as c / 255,
// worked exactly and rounded once, half up, at the end, then held to 0..255 or, unclamped, to
// the registers' -1024..1023; compare stages give d + (a compared with b ? c : 0). Textures and
// rasterised colours enter rounded to 8 bits. The CPU evaluator of the tests computes the same.
#include "sdk/gx/GXGLShader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace gx {

// True when the draw stores its own colour and alpha over what the target holds: no blending, or a
// blend of ONE and ZERO. The flag goes into the program key, where it makes FragmentShader write
// alpha 1.0 in place of the computed one, so a change of blend mode alone can select another
// program.
bool WritesWholeAlpha(const State& s) {
  bool replace = s.blendType == GX_BM_NONE ||
                 (s.blendType == GX_BM_BLEND && s.blendSrc == GX_BL_ONE && s.blendDst == GX_BL_ZERO);
  return replace && s.pixelFmt != GX_PF_RGBA6_Z24 && s.colorUpdate && !s.dstAlphaEnable;
}

// Keeps only the state that changes the shader text, and brings equivalent states to the same
// bytes. The key is zeroed first because HashKey reads it as raw memory: a stray byte in an unused
// generator or channel would split one program into several.
void MakeProgramKey(const State& s, ProgramKey& k) {
  std::memset(&k, 0, sizeof(k));
  k.numTexGens = uint8_t(std::min<uint32_t>(s.numTexGens, 8));
  k.numChans = uint8_t(std::min<uint32_t>(s.numChans, 2));
  // At least one stage is kept, even for a count of 0, because FragmentShader reads tev[numTev -
  // 1] for its final alpha.
  k.numTev = uint8_t(std::clamp<uint32_t>(s.numTevStages, 1, 16));
  k.fogType = uint8_t(s.fogType & 15);
  k.alphaComp0 = s.alphaComp0, k.alphaOp = s.alphaOp, k.alphaComp1 = s.alphaComp1;
  k.wholeAlpha = WritesWholeAlpha(s);
  for (int i = 0; i < k.numTexGens; i++) {
    const TexGen& g = s.texGen[i];
    k.gen[i] = ProgramKey::Gen{g.type, g.src, g.normalize, g.postMtx};
  }
  for (int c = 0; c < 4; c++) {
    // Entries 0 and 1 are the colour halves of the two channels and 2 and 3 their alpha halves, so
    // c % 2 is the channel. With numChans 1, entries 0 and 2 are filled and 1 and 3 stay zero.
    bool used = (c % 2) < k.numChans;
    if (!used) continue;
    const ChanCtrl& ch = s.chan[c];
    // A disabled channel gives its material colour alone, so its light mask and functions are
    // stored as zero. Two states that differ only in those leftovers then share a program.
    k.chan[c] = ProgramKey::Chan{ch.enable, ch.ambSrc, ch.matSrc, ch.enable ? ch.diffFn : uint8_t(0),
                                 ch.enable ? ch.attnFn : uint8_t(0), ch.enable ? uint8_t(ch.lightMask) : uint8_t(0)};
  }
  for (int i = 0; i < k.numTev; i++) {
    const TevStage& t = s.tev[i];
    ProgramKey::Stage& o = k.tev[i];
    // The indirect offset stands in for a missing coordinate.
    uint32_t indSlot = t.indMtx >= GX_ITM_0 && t.indMtx <= GX_ITM_2 ? t.indMtx - GX_ITM_0 : 0xFF;
    // A repeating stage has no indirect matrix of its own and samples at the coordinate the last
    // textured stage ended with, which the pixel shader carries in lastUV.
    bool repeat = t.indAddPrev && t.indMtx == GX_ITM_OFF && t.indWrapS == GX_ITW_0;
    bool warp = indSlot != 0xFF && t.indStage < s.numIndStages && s.ind[t.indStage].texMap < 8;
    // A stage samples only if it has a valid map and some source for its coordinate: its own, an
    // indirect offset or the previous one. With texMap 2, texCoord 0xFF and neither indirect case,
    // tex is false, texMap is stored as 0xFF and the shader uses a zero texel.
    bool tex = t.texMap < 8 && (t.texCoord < 8 || warp || repeat);
    o.texCoord = tex && t.texCoord < 8 ? t.texCoord : 0xFF;
    if (warp && tex) {
      const IndStage& is = s.ind[t.indStage];
      o.indMtx = uint8_t(indSlot), o.indMap = is.texMap, o.indCoord = is.texCoord < 8 ? is.texCoord : 0;
      o.indSigned = t.indBias != GX_ITB_NONE;
      o.indReplace = t.indWrapS == GX_ITW_0;
    } else {
      o.indMtx = 0xFF;
    }
    o.indRepeat = tex && repeat && !warp;
    o.texMap = tex ? t.texMap : 0xFF;
    o.channel = t.channel;
    o.kcsel = t.kcsel, o.kasel = t.kasel;
    std::memcpy(o.colorIn, t.colorIn, 4);
    std::memcpy(o.alphaIn, t.alphaIn, 4);
    o.colorOp = t.colorOp, o.colorBias = t.colorBias, o.colorScale = t.colorScale, o.colorClamp = t.colorClamp;
    o.colorOut = t.colorOut;
    o.alphaOp = t.alphaOp, o.alphaBias = t.alphaBias, o.alphaScale = t.alphaScale, o.alphaClamp = t.alphaClamp;
    o.alphaOut = t.alphaOut;
    // The contents of the swap table are stored, not its number, so stages that name different
    // tables with equal entries give equal keys.
    std::memcpy(o.rasSwap, s.swap[t.rasSwap & 3], 4);
    std::memcpy(o.texSwap, s.swap[t.texSwap & 3], 4);
  }
  k.zTexReplace = s.zTexOp == GX_ZT_REPLACE;
}

// Only the stages in use: the rest of the key is zero. Eight bytes at a time, as a draw looks its
// program up on every state change.
uint64_t HashKey(const ProgramKey& key) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&key);
  // The hashed range ends after the last stage in use, so the hash covers only fields laid out
  // before tev and the stages themselves. A new key field placed after tev would not take part in
  // it.
  size_t used = offsetof(ProgramKey, tev) + sizeof(ProgramKey::Stage) * std::min<size_t>(key.numTev, 16);
  uint64_t h = 0xCBF29CE484222325ull ^ used;
  size_t i = 0;
  for (; i + 8 <= used; i += 8) {
    uint64_t w;
    // The copy reads the word without asking for alignment or breaking the aliasing rules, which a
    // cast to uint64_t* could do.
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    // Multiplication carries differences only towards the high bits; this shift brings them back
    // down, so that the low bits also depend on the whole word.
    h ^= h >> 29;
  }
  for (; i < used; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

namespace {
// Leaves the components in 0..255. Callers that need 0..1, as for the lighting colours, divide
// afterwards.
void Color4(const GXColor& c, float* o) { o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a; }
}  // namespace

// Writes the part of the block that SlotAccessors reads: position and normal matrices, channel
// colours, colour registers and konstants. FillSharedUniforms writes other fields, so neither call
// depends on the other having run, and a caller that needs the whole block must make both.
void FillSlotUniforms(const State& s, UniformBlock& u) {
  std::memcpy(u.xf, s.xf, sizeof(u.xf));
  for (int r = 0; r < 32; r++) {
    for (int c = 0; c < 3; c++) u.nrm[r][c] = s.nrm[r][c];
    u.nrm[r][3] = 0;
  }
  for (int i = 0; i < 2; i++) {
    Color4(s.ambColor[i], u.amb[i]);
    Color4(s.matColor[i], u.mat[i]);
    // Lighting works in 0..1, so these two are scaled down. The registers and konstants below stay
    // in whole units, because the colour stages compute in 0..255.
    for (int c = 0; c < 4; c++) u.amb[i][c] /= 255.0f, u.mat[i][c] /= 255.0f;
  }
  for (int i = 0; i < 4; i++) {
    const GXColorS10& r = s.tevReg[i];
    u.tevReg[i][0] = r.r, u.tevReg[i][1] = r.g, u.tevReg[i][2] = r.b, u.tevReg[i][3] = r.a;
    Color4(s.konst[i], u.konst[i]);
  }
}

// Expands the six stored projection numbers to four rows, which the vertex shader multiplies by
// dot products. In perspective the second number of each pair in x and y multiplies z and w
// becomes -z, so a point at z = -10 gets w = 10. In the orthographic case those numbers are plain
// offsets and w stays 1.
void ProjectionRows(const State& s, float proj[4][4]) {
  std::memset(proj, 0, sizeof(float[4][4]));
  const float* p = s.proj;
  if (s.projType == GX_PERSPECTIVE) {
    proj[0][0] = p[0], proj[0][2] = p[1];
    proj[1][1] = p[2], proj[1][2] = p[3];
    proj[2][2] = p[4], proj[2][3] = p[5];
    proj[3][2] = -1;
  } else {
    proj[0][0] = p[0], proj[0][3] = p[1];
    proj[1][1] = p[2], proj[1][3] = p[3];
    proj[2][2] = p[4], proj[2][3] = p[5];
    proj[3][3] = 1;
  }
}

void FillSharedUniforms(const State& s, UniformBlock& u) {
  std::memcpy(u.post, s.post, sizeof(u.post));
  ProjectionRows(s, u.proj);
  for (int i = 0; i < 8; i++) {
    const GXLightObj& l = s.lights[i];
    for (int c = 0; c < 3; c++) {
      u.lightPos[i][c] = l.pos[c], u.lightDir[i][c] = l.dir[c];
      u.lightA[i][c] = l.a[c], u.lightK[i][c] = l.k[c];
    }
    u.lightPos[i][3] = u.lightDir[i][3] = u.lightA[i][3] = u.lightK[i][3] = 0;
    Color4(l.color, u.lightColor[i]);
    // Light colours are scaled to 0..1 for the lighting sum. The alpha references and the fog
    // colour below are not, since the pixel shader compares and mixes them with results in 0..255.
    for (float& c : u.lightColor[i]) c /= 255.0f;
  }
  u.alphaRef[0] = s.alphaRef0, u.alphaRef[1] = s.alphaRef1, u.alphaRef[2] = u.alphaRef[3] = 0;
  u.fog[0] = s.fogStart, u.fog[1] = s.fogEnd, u.fog[2] = s.fogNear, u.fog[3] = s.fogFar;
  Color4(s.fogColor, u.fogColor);
  for (int m = 0; m < 3; m++) {
    for (int r = 0; r < 2; r++) {
      for (int c = 0; c < 3; c++) u.indMtx[m * 2 + r][c] = s.indMtx[m].m[r][c];
      // The matrix's power-of-two scale sits in the spare fourth component: an exponent of -2
      // gives 0.25. Both rows get it, though the pixel shader reads it from the first row only.
      u.indMtx[m * 2 + r][3] = std::ldexp(1.0f, s.indMtx[m].scaleExp);
    }
  }
}

namespace {

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  // Text beyond 511 characters is silently cut, so long shader parts are appended to a string and
  // not formatted in one call. The longest argument grows in Channel, where eight lights add 29
  // characters each for colour, 232 in all, with single-digit function numbers.
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  return buf;
}

// What the vertex stage reads: the shared block, and the draw's slot, which its vertices name
// (so that a batch of draws that differ only there is one draw), with the colour registers it
// hands on to the pixel stage as flat values. A draw that changes a matrix or a colour register
// then leaves the pixel stage's constants alone, which the software rasteriser would otherwise
// copy with its whole pixel state for every such draw.
const std::string kVertexBlock = R"(
layout(std140, binding = 0) uniform XF {
  vec4 post[64];
  vec4 proj[4];
  vec4 lightPos[8];
  vec4 lightDir[8];
  vec4 lightColor[8];
  vec4 lightA[8];
  vec4 lightK[8];
};
layout(std140, binding = 2) uniform Slots {
  vec4 slots[)" + std::to_string(kSlotBufferBytes / 16) + R"(];
};
int gSlot;
)";

// The slot's rows by name.
std::string SlotAccessors() {
  // The slot buffer is an array of vec4, so a byte offset divided by 16 is a row number; the
  // fields named here must start on 16-byte bounds. Because the rows come from offsetof, these
  // accessors follow a reordering of UniformBlock, whereas the XF and TEV blocks spell their order
  // out by hand.
  auto row = [](size_t offset) { return int(offset / 16); };
  return Fmt("vec4 TevReg(int i) { return slots[gSlot + %d + i]; }\n", row(offsetof(UniformBlock, tevReg))) +
         Fmt("vec4 Konst(int i) { return slots[gSlot + %d + i]; }\n", row(offsetof(UniformBlock, konst))) +
         Fmt("vec4 Amb(int i) { return slots[gSlot + %d + i]; }\n", row(offsetof(UniformBlock, amb))) +
         Fmt("vec4 Mat(int i) { return slots[gSlot + %d + i]; }\n", row(offsetof(UniformBlock, mat))) +
         Fmt("vec4 Xf(int r) { return slots[gSlot + %d + r]; }\n", row(offsetof(UniformBlock, xf))) +
         Fmt("vec4 NrmMtx(int r) { return slots[gSlot + %d + r]; }\n", row(offsetof(UniformBlock, nrm)));
}

const char* kPixelBlock = R"(
layout(std140, binding = 1) uniform TEV {
  vec4 alphaRef;
  vec4 fog;
  vec4 fogColor;
  vec4 indMtx[6];
};
)";

// The lit colour of one channel half (colour or alpha) as GLSL.
std::string Channel(const ProgramKey::Chan& c, int index, bool alpha) {
  const char* comp = alpha ? "a" : "rgb";
  std::string vtx = Fmt("aClr%d.%s", index, comp);
  std::string matC = c.matSrc == GX_SRC_VTX ? vtx : Fmt("Mat(%d).%s", index, comp);
  if (!c.enable) return matC;
  std::string ambC = c.ambSrc == GX_SRC_VTX ? vtx : Fmt("Amb(%d).%s", index, comp);
  std::string lit = ambC;
  for (int l = 0; l < 8; l++) {
    // The mask is resolved while the text is built, so unused lights cost nothing in the shader: a
    // mask of 5 emits calls for lights 0 and 2 only.
    if (!(c.lightMask & (1 << l))) continue;
    lit += Fmt(" + Light(%d, eye, N, %d, %d).%s", l, c.diffFn, c.attnFn, comp);
  }
  // The sum of ambient and lights is clamped before the material multiplies it. Ambient 0.2 plus
  // light 1.1 therefore gives exactly the material colour, and a negative sum from signed diffuse
  // gives black.
  return Fmt("(%s) * clamp(%s, 0.0, 1.0)", matC.c_str(), lit.c_str());
}

// Diffuse function 0 is constant, 1 keeps the sign and others cut it off at zero; an attenuation
// function other than 0 or 1 leaves the light unattenuated. A light at the vertex itself and a
// denominator that is not positive have fixed results, so neither divides by zero. It reads the
// light arrays, so it must follow kVertexBlock in the source.
const char* kLight = R"(
vec4 Light(int l, vec3 P, vec3 N, int diffFn, int attnFn) {
  vec3 L = lightPos[l].xyz - P;
  float d = length(L);
  vec3 Ln = d > 0.0 ? L / d : vec3(0.0, 0.0, 1.0);
  float nl = dot(N, Ln);
  float diffuse = diffFn == 0 ? 1.0 : diffFn == 1 ? nl : max(nl, 0.0);
  float attn = 1.0;
  if (attnFn == 1) {
    // Spot: the angle from the light's direction, then the distance.
    float c = max(dot(-Ln, lightDir[l].xyz), 0.0);
    float spot = max(lightA[l].x + lightA[l].y * c + lightA[l].z * c * c, 0.0);
    float dist = lightK[l].x + lightK[l].y * d + lightK[l].z * d * d;
    attn = dist > 0.0 ? spot / dist : 0.0;
  } else if (attnFn == 0) {
    // Specular: the half-angle vector the direction holds.
    float c = nl > 0.0 ? max(dot(N, lightDir[l].xyz), 0.0) : 0.0;
    float num = max(lightA[l].x + lightA[l].y * c + lightA[l].z * c * c, 0.0);
    float den = lightK[l].x + lightK[l].y * c + lightK[l].z * c * c;
    attn = den > 0.0 ? num / den : 0.0;
  }
  return lightColor[l] * (attn * diffuse);
}
)";

std::string TexGenSource(uint8_t src) {
  switch (src) {
    case GX_TG_POS: return "vec4(aPos, 1.0)";
    case GX_TG_NRM: return "vec4(aNrm, 1.0)";
    case GX_TG_BINRM: return "vec4(aBin, 1.0)";
    case GX_TG_TANGENT: return "vec4(aTan, 1.0)";
    default:
      if (src >= GX_TG_TEX0 && src <= GX_TG_TEX7) {
        // Two coordinate sets share one vec4 attribute. GX_TG_TEX3 gives t = 3, which is pair 1
        // and the second half: aTex23.zw. The third component is filled with 1.
        int t = src - GX_TG_TEX0;
        static const char* kPairs[4] = {"aTex01", "aTex23", "aTex45", "aTex67"};
        return Fmt("vec4(%s.%s, 1.0, 1.0)", kPairs[t / 2], t % 2 ? "zw" : "xy");
      }
      return "vec4(0.0, 0.0, 1.0, 1.0)";
  }
}

// What the pixel stage reads of the vertex stage's outputs, one bit each: the software
// rasteriser sets up and interpolates every output for every triangle, read or not.
struct Varyings {
  uint32_t coords = 0, chans = 0, regs = 0, konst = 0;
};

// Colour arguments up to GX_CC_A2 alternate the rgb and alpha of the four registers, so halving
// gives the register: GX_CC_A0 is 3, which sets bit 1, for r0. The alpha arguments have one entry
// per register and need no halving.
uint32_t RegOfColorArg(uint8_t a) { return a <= GX_CC_A2 ? 1u << (a / 2) : 0; }
uint32_t RegOfAlphaArg(uint8_t a) { return a <= GX_CA_A2 ? 1u << a : 0; }
// Selectors 12 to 15 name a whole konstant, and those from 16 up one component of one, in groups
// of four per component. Selector 22 is konstant 2, component 1, so it needs vKonst2 and KColor
// reads its g. Smaller selectors are constants and need no output.
uint32_t KonstOf(uint8_t sel) {
  if (sel >= 12 && sel <= 15) return 1u << (sel - 12);
  if (sel >= 16) return 1u << ((sel - 16) % 4);
  return 0;
}

// The outputs in use: coordinates, colours, registers and konstants, by kind and index.
enum OutputKind { kOutCoord, kOutChan, kOutReg, kOutKonst };
// Indexed by OutputKind, as are the masks in ForEachOutput and the source expressions at the end
// of VertexShader; a new kind needs an entry in each at the same place.
const char* const kOutName[] = {"vTex", "vClr", "vTevReg", "vKonst"};
template <typename F>
void ForEachOutput(const Varyings& v, F f) {
  const uint32_t masks[] = {v.coords, v.chans, v.regs, v.konst};
  for (int kind = kOutCoord; kind <= kOutKonst; kind++) {
    for (int i = 0; i < 8; i++) {
      if (masks[kind] & (1u << i)) f(kind, i);
    }
  }
}

// The declarations of the outputs in use, `dir` "out" in the vertex stage, "in" in the pixel
// stage; the registers and konstants flat.
std::string OutputDecls(const Varyings& v, const char* dir) {
  std::string s;
  // The two stages link these by name, so both must declare the same set and types. Coordinates
  // keep three components because the division by the third is done per pixel.
  ForEachOutput(v, [&](int kind, int i) {
    s += Fmt("%s%s %s %s%d;\n", kind >= kOutReg ? "flat " : "", dir, kind == kOutCoord ? "vec3" : "vec4",
             kOutName[kind], i);
  });
  return s;
}

// Both shader builders call this with the same key, which keeps their interfaces alike. It may
// mark too much: a register counts as read even where an earlier stage has already overwritten it.
// A repeating stage needs no coordinate output, as it uses lastUV.
Varyings UsedVaryings(const ProgramKey& k) {
  Varyings v;
  for (int i = 0; i < k.numTev; i++) {
    const ProgramKey::Stage& t = k.tev[i];
    if (t.texMap < 8 && !t.indRepeat) {
      if (t.texCoord < 8) v.coords |= 1u << t.texCoord;
      if (t.indMtx < 3) v.coords |= 1u << t.indCoord;
    }
    if (t.channel == GX_COLOR0A0) v.chans |= 1;
    if (t.channel == GX_COLOR1A1) v.chans |= 2;
    for (int j = 0; j < 4; j++) v.regs |= RegOfColorArg(t.colorIn[j]) | RegOfAlphaArg(t.alphaIn[j]);
    v.konst |= KonstOf(t.kcsel) | KonstOf(t.kasel);
  }
  return v;
}

}  // namespace

std::string VertexShader(const ProgramKey& k) {
  std::string s = "#version 450 core\n";
  s += R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec3 aBin;
layout(location = 3) in vec3 aTan;
layout(location = 4) in vec4 aClr0;
layout(location = 5) in vec4 aClr1;
layout(location = 6) in vec4 aTex01;
layout(location = 7) in vec4 aTex23;
layout(location = 8) in vec4 aTex45;
layout(location = 9) in vec4 aTex67;
layout(location = 10) in uvec4 aIdx0;
layout(location = 11) in uvec4 aIdx1;
layout(location = 12) in uvec4 aIdx2;
)";
  // The pieces that follow go in by dependence, since GLSL needs a name declared before its use:
  // the blocks and gSlot, then the accessors over them, then Light, then main.
  const Varyings used = UsedVaryings(k);
  s += OutputDecls(used, "out");
  s += kVertexBlock;
  s += SlotAccessors();
  s += kLight;
  s += R"(
vec3 Rows(int r, vec4 v) { return vec3(dot(Xf(r), v), dot(Xf(r + 1), v), dot(Xf(r + 2), v)); }
void main() {
  // The slot: two bytes after the last texture matrix index.
  gSlot = int(aIdx2.y | (aIdx2.z << 8u)) * )";
  // Completes the product left open above, turning a slot number into its first row. Index bytes y
  // = 2 and z = 1 name slot 2 + 256 = 258. It has to be the first statement of main, as every
  // accessor adds gSlot.
  s += Fmt("%d;\n", int(kSlotBytes / 16));
  // The position index counts matrix rows, not matrices: Rows reads r to r + 2, and the normal
  // matrix uses the same index. Adding w to z moves depth from -w..0 to 0..w.
  s += R"(  uint texIdx[8] = uint[8](aIdx0.y, aIdx0.z, aIdx0.w, aIdx1.x, aIdx1.y, aIdx1.z, aIdx1.w, aIdx2.x);
  int pn = int(aIdx0.x);
  vec3 eye = Rows(pn, vec4(aPos, 1.0));
  vec3 N = vec3(dot(NrmMtx(pn).xyz, aNrm), dot(NrmMtx(pn + 1).xyz, aNrm), dot(NrmMtx(pn + 2).xyz, aNrm));
  vec4 e = vec4(eye, 1.0);
  vec4 clip = vec4(dot(proj[0], e), dot(proj[1], e), dot(proj[2], e), dot(proj[3], e));
  // The graphics processor's depth runs from -w at the near plane to 0 at the far one, and its
  // rows from the top.
  clip.z += clip.w;
  clip.y = -clip.y;
  gl_Position = clip;
  vec4 clr0 = vec4(0.0), clr1 = vec4(0.0);
  vec3 tc[8] = vec3[8](vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
)";
  // The channels are worked out before the coordinates because a GX_TG_SRTG generator below takes
  // its coordinates from clr0 or clr1.
  for (int c = 0; c < k.numChans; c++) {
    s += Fmt("  clr%d.rgb = %s;\n", c, Channel(k.chan[c], c, false).c_str());
    s += Fmt("  clr%d.a = %s;\n", c, Channel(k.chan[2 + c], c, true).c_str());
  }
  for (int i = 0; i < 8; i++) {
    // A stage can name a coordinate beyond the generator count, so all eight entries get a value;
    // the third component of 1 makes the later division harmless.
    if (i >= k.numTexGens) {
      s += Fmt("  tc[%d] = vec3(0.0, 0.0, 1.0);\n", i);
      continue;
    }
    const ProgramKey::Gen& g = k.gen[i];
    s += "  {\n";
    if (g.type == GX_TG_SRTG) {
      s += Fmt("    vec3 st = vec3(%s.rg, 1.0);\n", g.src == GX_TG_COLOR1 ? "clr1" : "clr0");
    } else if (g.type >= GX_TG_BUMP0 && g.type <= GX_TG_BUMP7) {
      // Embossing offsets are left out: the coordinates of the source stand.
      s += Fmt("    vec3 st = tc[%d];\n", std::min<int>(g.src >= GX_TG_TEXCOORD0 ? g.src - GX_TG_TEXCOORD0 : 0, i > 0 ? i - 1 : 0));
    } else {
      s += Fmt("    vec4 src = %s;\n", TexGenSource(g.src).c_str());
      s += Fmt("    int r = int(texIdx[%d]);\n", i);
      // The 2x4 form fixes the third component at 1, so the pixel stage's division changes
      // nothing. The other form computes it from a third row, which gives projected coordinates.
      if (g.type == GX_TG_MTX2x4) {
        s += "    vec3 st = vec3(dot(Xf(r), src), dot(Xf(r + 1), src), 1.0);\n";
      } else {
        s += "    vec3 st = Rows(r, src);\n";
      }
    }
    if (g.normalize) s += "    st = normalize(st);\n";
    // post is a row number counted from GX_PTTEXMTX0, and the identity's number means that no post
    // transform is emitted. The transform comes after the normalisation, so it works on the unit
    // vector.
    if (g.post != uint8_t(GX_PTIDENTITY - GX_PTTEXMTX0)) {
      s += Fmt("    vec4 q = vec4(st, 1.0);\n    st = vec3(dot(post[%d], q), dot(post[%d], q), dot(post[%d], q));\n",
               g.post, g.post + 1, g.post + 2);
    }
    s += Fmt("    tc[%d] = st;\n  }\n", i);
  }
  ForEachOutput(used, [&](int kind, int i) {
    static const char* const kFrom[] = {"tc[", "clr", "TevReg(", "Konst("}, *const kTo[] = {"]", "", ")", ")"};
    s += Fmt("  %s%d = %s%d%s;\n", kOutName[kind], i, kFrom[kind], i, kTo[kind]);
  });
  s += "}\n";
  return s;
}

namespace {

const char* kSwz = "rgba";

std::string Swizzle(const uint8_t* table) {
  std::string s;
  for (int i = 0; i < 4; i++) s += kSwz[table[i] & 3];
  return s;
}

std::string ColorArg(uint8_t a) {
  switch (a) {
    case GX_CC_CPREV: return "prev.rgb";
    case GX_CC_APREV: return "prev.aaa";
    case GX_CC_C0: return "r0.rgb";
    case GX_CC_A0: return "r0.aaa";
    case GX_CC_C1: return "r1.rgb";
    case GX_CC_A1: return "r1.aaa";
    case GX_CC_C2: return "r2.rgb";
    case GX_CC_A2: return "r2.aaa";
    case GX_CC_TEXC: return "tex.rgb";
    case GX_CC_TEXA: return "tex.aaa";
    case GX_CC_RASC: return "ras.rgb";
    case GX_CC_RASA: return "ras.aaa";
    case GX_CC_ONE: return "vec3(255.0)";
    // Half is 128, not 127.5, because every stage input must be a whole number for the exact
    // rounding to hold.
    case GX_CC_HALF: return "vec3(128.0)";
    case GX_CC_KONST: return "k.rgb";
    default: return "vec3(0.0)";
  }
}

std::string AlphaArg(uint8_t a) {
  switch (a) {
    case GX_CA_APREV: return "prev.a";
    case GX_CA_A0: return "r0.a";
    case GX_CA_A1: return "r1.a";
    case GX_CA_A2: return "r2.a";
    case GX_CA_TEXA: return "tex.a";
    case GX_CA_RASA: return "ras.a";
    case GX_CA_KONST: return "k.a";
    default: return "0.0";
  }
}

// The konstant colour a selector gives, as GLSL (0..255).
std::string KColor(uint8_t sel) {
  // Selectors 0 to 7 run from full down to one eighth, rounded to whole units: 0 gives 255, 4
  // gives 127.5 and so 128, and 7 gives 31.875 and so 32.
  if (sel < 8) return Fmt("vec3(%.1f)", std::round(255.0 * (8 - sel) / 8.0));
  if (sel >= 12 && sel <= 15) return Fmt("vKonst%d.rgb", sel - 12);
  if (sel >= 16) return Fmt("vec3(vKonst%d.%c)", (sel - 16) % 4, kSwz[(sel - 16) / 4]);
  return "vec3(0.0)";
}

std::string KAlpha(uint8_t sel) {
  if (sel < 8) return Fmt("%.1f", std::round(255.0 * (8 - sel) / 8.0));
  if (sel >= 16) return Fmt("vKonst%d.%c", (sel - 16) % 4, kSwz[(sel - 16) / 4]);
  return "0.0";
}

const char* kRegs[4] = {"prev", "r0", "r1", "r2"};

// An 8-bit input held to 0..255. Only the registers can lie outside: textures, rasterised
// colours and konstants enter in whole units of 0..255 already, and the software rasteriser
// pays for every clamp on every pixel.
std::string Held(const std::string& arg, bool inRange) {
  return inRange ? arg : Fmt("clamp(%s, 0.0, 255.0)", arg.c_str());
}

// One half (colour or alpha) of a stage.
std::string StageOp(bool alpha, const uint8_t* in, const uint8_t* colorIn, uint8_t op, uint8_t bias, uint8_t scale, uint8_t clamp, uint8_t out) {
  const char* t = alpha ? "float" : "vec3";
  auto arg = [&](int i) { return alpha ? AlphaArg(in[i]) : ColorArg(in[i]); };
  auto held = [&](int i) { return Held(arg(i), alpha ? in[i] > GX_CA_A2 : in[i] > GX_CC_A2); };
  std::string s;
  // The inputs are copied to locals before the result is written, so a stage may write a register
  // it also reads. The braces keep the names of the two halves apart. d is passed without a clamp,
  // since it may be negative or above 255.
  s += Fmt("    { %s a = %s, b = %s, c = %s, d = %s;\n", t, held(0).c_str(), held(1).c_str(), held(2).c_str(),
           arg(3).c_str());
  std::string result;
  // Operations from 8 up are the compares, whose lowest bit chooses equality over greater-than.
  // They use neither bias nor scale, but their result still goes through the final clamp.
  if (op >= 8) {
    const char* cmp;
    bool eq = op & 1;
    if (alpha && (op & ~1) == GX_TEV_COMP_A8_GT) {
      cmp = eq ? "(a == b ? c : 0.0)" : "(a > b ? c : 0.0)";
      result = Fmt("d + %s", cmp);
    } else if (alpha) {
      // The other alpha compares weigh the colour half's a and b, as the colour compares do.
      s += Fmt("      vec3 ca = %s, cb = %s;\n", Held(ColorArg(colorIn[0]), colorIn[0] > GX_CC_A2).c_str(),
               Held(ColorArg(colorIn[1]), colorIn[1] > GX_CC_A2).c_str());
      // The weights pack the channels into one number with red lowest: red 2 and green 1 give 258.
      // The largest, 16777215, is still exact in a 32-bit float, so the equality test is sound.
      const char* w = (op & ~1) == GX_TEV_COMP_R8_GT ? "vec3(1.0, 0.0, 0.0)"
                      : (op & ~1) == GX_TEV_COMP_GR16_GT ? "vec3(1.0, 256.0, 0.0)" : "vec3(1.0, 256.0, 65536.0)";
      result = Fmt("d + (dot(ca, %s) %s dot(cb, %s) ? c : 0.0)", w, eq ? "==" : ">", w);
    } else {
      switch (op & ~1) {
        case GX_TEV_COMP_R8_GT: result = eq ? "d + (a.r == b.r ? c : vec3(0.0))" : "d + (a.r > b.r ? c : vec3(0.0))"; break;
        case GX_TEV_COMP_GR16_GT:
          result = eq ? "d + (a.g * 256.0 + a.r == b.g * 256.0 + b.r ? c : vec3(0.0))"
                      : "d + (a.g * 256.0 + a.r > b.g * 256.0 + b.r ? c : vec3(0.0))";
          break;
        case GX_TEV_COMP_BGR24_GT:
          result = eq ? "d + (dot(a, vec3(1.0, 256.0, 65536.0)) == dot(b, vec3(1.0, 256.0, 65536.0)) ? c : vec3(0.0))"
                      : "d + (dot(a, vec3(1.0, 256.0, 65536.0)) > dot(b, vec3(1.0, 256.0, 65536.0)) ? c : vec3(0.0))";
          break;
        default:
          result = eq ? "d + vec3(equal(a, b)) * c" : "d + vec3(greaterThan(a, b)) * c";
          break;
      }
    }
  } else {
    const char* biased = bias == GX_TB_ADDHALF ? "(d + 128.0)" : bias == GX_TB_SUBHALF ? "(d - 128.0)" : "d";
    const char* sign = op == GX_TEV_SUB ? "-" : "+";
    const char* times = scale == GX_CS_SCALE_2 ? " * 2.0" : scale == GX_CS_SCALE_4 ? " * 4.0" : "";
    // Every value is whole, so where c is 0 or 255, or a and b are both 0, the lerp is 255 times
    // a, b or nothing and the rounding gives the sum itself; unless the scale halves it.
    const uint8_t zero = alpha ? uint8_t(GX_CA_ZERO) : uint8_t(GX_CC_ZERO);
    // Null means that the general lerp is needed, an empty string that the lerp adds nothing, and
    // otherwise it names the input that the lerp equals.
    const char* whole = nullptr;
    if (scale != GX_CS_DIVIDE_2) {
      if (in[2] == zero || (in[0] == zero && in[1] == zero)) whole = in[0] == zero ? "" : "a";
      else if (!alpha && in[2] == GX_CC_ONE) whole = in[1] == zero ? "" : "b";
    }
    if (whole) {
      result = *whole ? Fmt("(%s %s %s)%s", biased, sign, whole, times) : Fmt("%s%s", biased, times);
    } else {
      // The lerp in units of 1/(255 * 255), whole numbers all the way to the one rounding.
      s += Fmt("      %s l = a * (255.0 - c) + b * c;\n", t);
      // With d = 10, a = 100, b = 200 and c = 51, l is 30600 and the sum 33150, which TevRound
      // turns into 130. The scale multiplies before rounding, so there is only one rounding. The
      // largest size, with d at -1024, a bias of -128 and scale 4, is 1435140, within TevRound's
      // limit of 2^21.
      result = Fmt("%s * 255.0 %s l", biased, sign);
      result = Fmt("%s((%s)%s)", scale == GX_CS_DIVIDE_2 ? "TevRoundHalf" : "TevRound", result.c_str(), times);
    }
  }
  const char* lo = clamp ? "0.0" : "-1024.0";
  const char* hi = clamp ? "255.0" : "1023.0";
  s += Fmt("      %s.%s = clamp(%s, %s, %s); }\n", kRegs[out & 3], alpha ? "a" : "rgb", result.c_str(), lo, hi);
  return s;
}

std::string AlphaTest(uint8_t comp, int ref) {
  // The result and the references are whole numbers in 0..255 by now, so equality can be tested
  // exactly.
  const char* r = ref == 0 ? "alphaRef.x" : "alphaRef.y";
  switch (comp) {
    case GX_NEVER: return "false";
    case GX_LESS: return Fmt("(a < %s)", r);
    case GX_EQUAL: return Fmt("(a == %s)", r);
    case GX_LEQUAL: return Fmt("(a <= %s)", r);
    case GX_GREATER: return Fmt("(a > %s)", r);
    case GX_NEQUAL: return Fmt("(a != %s)", r);
    case GX_GEQUAL: return Fmt("(a >= %s)", r);
    default: return "true";
  }
}

}  // namespace

std::string FragmentShader(const ProgramKey& k) {
  std::string s = "#version 450 core\n";
  const Varyings used = UsedVaryings(k);
  s += OutputDecls(used, "in");
  s += R"(
out vec4 oColor;
layout(binding = 0) uniform sampler2D uTex0;
layout(binding = 1) uniform sampler2D uTex1;
layout(binding = 2) uniform sampler2D uTex2;
layout(binding = 3) uniform sampler2D uTex3;
layout(binding = 4) uniform sampler2D uTex4;
layout(binding = 5) uniform sampler2D uTex5;
layout(binding = 6) uniform sampler2D uTex6;
layout(binding = 7) uniform sampler2D uTex7;
)";
  s += kPixelBlock;
  s += R"(
vec4 Units(vec4 v) { return floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5); }
// Every texture is of normalised formats: its texels lie in 0..1 already.
vec4 TexUnits(vec4 v) { return floor(v * 255.0 + 0.5); }
// floor(n / 255 + 1/2) for whole n below 2^21 in size, exact: (2n + 255) / 510 is never whole
// and lies further from a whole number than a product by the reciprocal can stray.
float TevRound(float n) { return floor((2.0 * n + 255.0) * (1.0 / 510.0)); }
vec3 TevRound(vec3 n) { return floor((2.0 * n + 255.0) * (1.0 / 510.0)); }
// floor(n / 510 + 1/2), exact however the product rounds.
float TevRoundHalf(float n) {
  float m = 2.0 * n + 510.0;
  float q = floor(m * (1.0 / 1020.0)), r = m - q * 1020.0;
  return q + (r >= 1020.0 ? 1.0 : 0.0) - (r < 0.0 ? 1.0 : 0.0);
}
vec3 TevRoundHalf(vec3 n) { return vec3(TevRoundHalf(n.x), TevRoundHalf(n.y), TevRoundHalf(n.z)); }
void main() {
)";
  // Registers no stage reads start at zero, as nothing reads them.
  for (int i = 0; i < 4; i++) {
    if (used.regs & (1u << i)) s += Fmt("  vec4 %s = vTevReg%d;\n", kRegs[i], i);
    else s += Fmt("  vec4 %s = vec4(0.0);\n", kRegs[i]);
  }
  for (int c = 0; c < 2; c++) {
    if (used.chans & (1u << c)) s += Fmt("  vec4 c%d = Units(vClr%d);\n", c, c);
  }
  // lastUV passes the final coordinate from stage to stage. The zTex start value of 255 in each
  // channel makes the replaced depth exactly 1.0 if no stage samples a texture.
  s += "  vec2 lastUV = vec2(0.0);\n  vec4 zTex = vec4(255.0);\n";
  uint8_t last = 0;
  for (int i = 0; i < k.numTev; i++) {
    const ProgramKey::Stage& t = k.tev[i];
    s += Fmt("  {  // stage %d\n", i);
    if (t.texMap < 8) {
      if (t.indRepeat) {
        s += "    vec2 uv = lastUV;\n";
      } else {
        if (t.texCoord < 8) {
          s += Fmt("    vec3 st = vTex%d;\n", t.texCoord);
          // The division makes projected coordinates work per pixel; a third component of zero
          // counts as 1.
          s += "    vec2 uv = st.xy / (st.z != 0.0 ? st.z : 1.0);\n";
        } else {
          s += "    vec2 uv = vec2(0.0);\n";
        }
        if (t.indMtx < 3) {
          // The indirect texel's channels feed the matrix's columns as (green, red, blue), so a
          // depth copy gives (middle byte, high byte, low byte); the offset is in texels of the
          // stage's texture.
          s += Fmt("    vec3 ist = vTex%d;\n", t.indCoord);
          s += Fmt("    vec4 it = TexUnits(texture(uTex%d, ist.xy / (ist.z != 0.0 ? ist.z : 1.0)));\n", t.indMap);
          s += Fmt("    vec3 ic = it.grb - vec3(%s);\n", t.indSigned ? "128.0" : "0.0");
          s += Fmt("    vec2 off = vec2(dot(indMtx[%d].xyz, ic), dot(indMtx[%d].xyz, ic)) * indMtx[%d].w;\n",
                   t.indMtx * 2, t.indMtx * 2 + 1, t.indMtx * 2);
          // The offset is in texels, so it is divided by the size of the sampled texture: 8 texels
          // on a width of 64 move the coordinate by 0.125.
          s += Fmt("    uv = %soff / vec2(textureSize(uTex%d, 0));\n", t.indReplace ? "" : "uv + ", t.texMap);
        }
      }
      // Stored after the indirect offset, so a repeating stage inherits the moved coordinate.
      // Stages without a texture leave it as it was.
      s += "    lastUV = uv;\n";
      s += Fmt("    vec4 tex = TexUnits(texture(uTex%d, uv)).%s;\n", t.texMap, Swizzle(t.texSwap).c_str());
      if (k.zTexReplace) s += "    zTex = tex;\n";
    } else {
      s += "    vec4 tex = vec4(0.0);\n";
    }
    switch (t.channel) {
      case GX_COLOR0A0: s += Fmt("    vec4 ras = c0.%s;\n", Swizzle(t.rasSwap).c_str()); break;
      case GX_COLOR1A1: s += Fmt("    vec4 ras = c1.%s;\n", Swizzle(t.rasSwap).c_str()); break;
      default: s += "    vec4 ras = vec4(0.0);\n"; break;
    }
    s += Fmt("    vec4 k = vec4(%s, %s);\n", KColor(t.kcsel).c_str(), KAlpha(t.kasel).c_str());
    // The colour half goes first because it can read a register's alpha, such as prev.aaa, which
    // the alpha half may then overwrite.
    s += StageOp(false, t.colorIn, t.colorIn, t.colorOp, t.colorBias, t.colorScale, t.colorClamp, t.colorOut);
    s += StageOp(true, t.alphaIn, t.colorIn, t.alphaOp, t.alphaBias, t.alphaScale, t.alphaClamp, t.alphaOut);
    s += "  }\n";
    last = t.colorOut;
  }
  // The last stage's colour register, with the alpha of its alpha register.
  uint8_t lastAlpha = k.tev[k.numTev - 1].alphaOut;
  // Both registers are outputs of the last stage, so they have been written by now even if
  // UsedVaryings did not ask for their starting values.
  s += Fmt("  vec4 result = clamp(vec4(%s.rgb, %s.a), 0.0, 255.0);\n", kRegs[last & 3], kRegs[lastAlpha & 3]);
  // Two GX_ALWAYS compares pass every pixel only under AND or OR. Under XOR, true against true is
  // false and discards them all, so that test has to stay.
  bool test = !(k.alphaComp0 == GX_ALWAYS && k.alphaComp1 == GX_ALWAYS &&
                (k.alphaOp == GX_AOP_AND || k.alphaOp == GX_AOP_OR));
  if (test) {
    std::string t0 = AlphaTest(k.alphaComp0, 0), t1 = AlphaTest(k.alphaComp1, 1);
    const char* op = k.alphaOp == GX_AOP_AND ? "&&" : k.alphaOp == GX_AOP_OR ? "||" : k.alphaOp == GX_AOP_XOR ? "!=" : "==";
    s += "  float a = result.a;\n";
    s += Fmt("  if (!(%s %s %s)) discard;\n", t0.c_str(), op, t1.c_str());
  }
  // The low three bits choose the curve, with 0 for no fog, and bit 3 marks an orthographic
  // projection. Fog comes after the alpha test and changes only the colour.
  if ((k.fogType & 7) != 0) {
    bool ortho = k.fogType & 8;
    s += "  float z = gl_FragCoord.z;\n";
    if (ortho) {
      s += "  float ze = fog.z + z * (fog.w - fog.z);\n";
    } else {
      // Perspective depth is not linear in distance, so it is inverted here: depth 0 gives the
      // near value and depth 1 the far one. With near 1 and far 3, depth 0.5 gives 3 / 2 = 1.5. In
      // the orthographic case a plain interpolation is enough.
      s += "  float den = fog.w - z * (fog.w - fog.z);\n  float ze = den != 0.0 ? fog.z * fog.w / den : fog.w;\n";
    }
    // Equal start and end would divide by zero, so the fog becomes a step: none before the end
    // distance and full from there on.
    s += "  float span = fog.y - fog.x;\n  float t = span != 0.0 ? clamp((ze - fog.x) / span, 0.0, 1.0) : (ze >= fog.y ? 1.0 : 0.0);\n";
    switch (k.fogType & 7) {
      // The curve starts at exactly 0 and reaches 1 - 1/256 at t = 1, with 0.9375 halfway. The two
      // reversed curves, 6 and 7, end at exactly 1 but start at 1/256.
      case 4: s += "  float f = 1.0 - exp2(-8.0 * t);\n"; break;
      case 5: s += "  float f = 1.0 - exp2(-8.0 * t * t);\n"; break;
      case 6: s += "  float f = exp2(-8.0 * (1.0 - t));\n"; break;
      case 7: s += "  float f = exp2(-8.0 * (1.0 - t) * (1.0 - t));\n"; break;
      default: s += "  float f = t;\n"; break;
    }
    s += "  result.rgb = floor(mix(result.rgb, fogColor.rgb, f) + 0.5);\n";
  }
  // Red is the high byte and blue the low one of a 24-bit depth, taken from the last stage that
  // sampled a texture, after its swap. The write is emitted only on request, since a shader that
  // sets its depth generally rules out early depth testing.
  if (k.zTexReplace) s += "  gl_FragDepth = dot(zTex.rgb, vec3(65536.0, 256.0, 1.0)) / 16777215.0;\n";
  s += k.wholeAlpha ? "  oColor = vec4(result.rgb / 255.0, 1.0);\n}\n" : "  oColor = result / 255.0;\n}\n";
  return s;
}

}  // namespace gx
