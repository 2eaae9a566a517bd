// The mirrored state's defaults, the record reader, and vertex decoding from the graphics
// processor's encoding (shared by immediate draws and display lists).
#include "sdk/gx/GXState.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace gx {

// Clears the whole state first, so a field not set below stays zero; only the defaults that differ
// from zero are written out. The clear has to come first, since it would wipe anything set before
// it.
void DefaultState(State& s) {
  std::memset(static_cast<void*>(&s), 0, sizeof(s));
  for (auto& fmt : s.vat) {
    for (AttrFmt& a : fmt) a = AttrFmt{1, GX_F32, 0, 0};
    // Colour types are numbered separately from component types, so the float format just given to
    // the whole row must be overwritten for the two colours.
    fmt[GX_VA_CLR0] = fmt[GX_VA_CLR1] = AttrFmt{GX_CLR_RGBA, GX_RGBA8, 0, 0};
  }
  // Rows are loaded three at a time as 3x4 identities. The last block starts at row 60; a block at
  // 63 would run past the 64 rows, so the loop stops and row 63 stays zero.
  for (int m = 0; m < 64; m += 3) {
    if (m + 2 >= 64) break;
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 4; c++) s.xf[m + r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  // Ten 3x3 identities fill rows 0 to 29. The last two rows can't hold a whole matrix and stay
  // zero.
  for (int m = 0; m + 2 < 32; m += 3) {
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) s.nrm[m + r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  for (int m = 0; m + 2 < 64; m += 3) {
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 4; c++) s.post[m + r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  // The identity slots: GX_IDENTITY (row 60) and GX_PTIDENTITY (post row 61).
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) s.xf[60 + r][c] = r == c ? 1.0f : 0.0f;
  }
  for (int r = 0; r < 3; r++) {
    // This block starts at row 61, off the three-row grid of the loop above, and overwrites rows
    // 61 and 62 of the block at 60. It has to run after that loop, or the loop would spoil the
    // identity again.
    for (int c = 0; c < 4; c++) s.post[61 + r][c] = r == c ? 1.0f : 0.0f;
  }
  s.curPosMtx = GX_PNMTX0;
  s.projType = GX_ORTHOGRAPHIC;
  s.proj[0] = 1, s.proj[2] = 1, s.proj[4] = 1;
  float vp[6] = {0, 0, 640, 480, 0, 1};
  std::memcpy(s.viewport, vp, sizeof(vp));
  s.scissor[2] = 640, s.scissor[3] = 480;
  s.cull = GX_CULL_BACK;
  s.lineWidth = 6, s.pointSize = 6;
  s.numTexGens = 1;
  for (int i = 0; i < GX_MAX_TEXCOORD; i++) {
    // Texture matrices are kept as plain row numbers, but the post matrix is stored relative to
    // the first post row: GX_PTIDENTITY is 125, and 125 - 64 gives row 61, filled above.
    s.texGen[i] = TexGen{GX_TG_MTX2x4, uint8_t(GX_TG_TEX0 + i), GX_IDENTITY, 0, uint8_t(GX_PTIDENTITY - 64), {}};
  }
  s.numChans = 0;
  for (ChanCtrl& c : s.chan) c = ChanCtrl{0, GX_SRC_REG, GX_SRC_VTX, GX_DF_NONE, GX_AF_NONE, 0, 0};
  s.ambColor[0] = s.ambColor[1] = GXColor{0, 0, 0, 0};
  s.matColor[0] = s.matColor[1] = GXColor{255, 255, 255, 255};
  for (GXLightObj& l : s.lights) l = GXLightObj();
  for (GXTexObj& t : s.texMap) t = GXTexObj();
  s.numTevStages = 1;
  for (int i = 0; i < GX_MAX_TEVSTAGE; i++) {
    TevStage& t = s.tev[i];
    // There are only eight texture coordinates and maps, so stages from 8 on start with none.
    t.texCoord = i < 8 ? uint8_t(i) : uint8_t(GX_TEXCOORD_NULL);
    t.texMap = i < 8 ? uint8_t(i) : uint8_t(GX_TEXMAP_NULL);
    t.channel = GX_COLOR0A0;
    // With the first three inputs zero, the blend contributes nothing and the last input, the
    // texture, passes through unchanged.
    const uint8_t ci[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC};
    const uint8_t ai[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA};
    std::memcpy(t.colorIn, ci, 4);
    std::memcpy(t.alphaIn, ai, 4);
    t.colorClamp = t.alphaClamp = 1;
    t.kcsel = GX_TEV_KCSEL_1;
    t.kasel = GX_TEV_KASEL_1;
  }
  for (GXColor& k : s.konst) k = GXColor{255, 255, 255, 255};
  // Table 0 keeps the channels as they are; tables 1 to 3 spread red, green or blue over all three
  // colour channels and keep alpha.
  const uint8_t swaps[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  std::memcpy(s.swap, swaps, sizeof(swaps));
  s.alphaComp0 = s.alphaComp1 = GX_ALWAYS;
  s.alphaOp = GX_AOP_AND;
  s.zEnable = 1, s.zFunc = GX_LEQUAL, s.zUpdate = 1, s.zCompLoc = 1;
  s.blendType = GX_BM_BLEND, s.blendSrc = GX_BL_SRCALPHA, s.blendDst = GX_BL_INVSRCALPHA, s.logicOp = GX_LO_CLEAR;
  s.colorUpdate = s.alphaUpdate = 1;
  s.dither = 1;
  s.pixelFmt = GX_PF_RGB8_Z24;
  s.fogType = GX_FOG_NONE;
  s.copyClear = GXColor{0, 0, 0, 0};
  // The largest 24-bit depth, so a cleared pixel lies at the far end and passes the less-or-equal
  // test set above.
  s.copyClearZ = 0xFFFFFF;
  s.dispSrc[2] = 640, s.dispSrc[3] = 480;
  s.dispDst[0] = 640, s.dispDst[1] = 480;
  s.dispYScale = 1.0f;
  s.copyClamp = GX_CLAMP_TOP | GX_CLAMP_BOTTOM;
  s.dispGamma = GX_GM_1_0;
  s.texDstFmt = GX_TF_RGBA8;
}

// Steps through the buffer one record at a time. False means either the end or a damaged record;
// mDamaged tells them apart and, once set, makes every later call fail too. The payload handed out
// points into the buffer, so it lives no longer than the buffer does.
bool RecordReader::Next(Record& r) {
  if (mPos >= mSize || mDamaged) return false;
  if (mSize - mPos < 4) {
    mDamaged = true;
    return false;
  }
  uint32_t header;
  // Copied rather than read through a cast pointer, so the header needs no alignment. The
  // operation is in the top eight bits, the payload size in the low ones.
  std::memcpy(&header, mData + mPos, 4);
  uint32_t payload = header & kMaxPayload;
  uint32_t bytes = RecordBytes(payload);
  // Comparing with the bytes left, instead of adding to mPos, can't overflow. Operation 0 is
  // refused, so a zeroed stretch of buffer counts as damage and not as a run of empty records.
  if (bytes > mSize - mPos || (header >> 24) == 0) {
    mDamaged = true;
    return false;
  }
  r.op = Op(header >> 24);
  r.payload = mData + mPos + 4;
  r.size = payload;
  mPos += bytes;
  return true;
}

// Patches a byte range of the state: the payload is a 16-bit offset, a 16-bit size, then the bytes
// themselves. Records therefore depend on the exact layout of State, and moving a field changes
// what a recorded offset means.
bool ApplyState(State& s, const Record& r) {
  if (r.size < 4) return false;
  uint16_t offset = ReadPayload<uint16_t>(r.payload);
  uint16_t size = ReadPayload<uint16_t>(r.payload + 2);
  // Both sums are made in size_t, so two large 16-bit values can't wrap. The payload may be longer
  // than the range needs, but not shorter, and a refused record leaves the state untouched.
  if (size_t(size) + 4 > r.size || size_t(offset) + size > sizeof(State)) return false;
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, r.payload + 4, size);
  return true;
}

// ---- Vertices ---------------------------------------------------------------------------------

namespace {

int CompBytes(uint32_t type) {
  switch (type) {
    case GX_U8:
    case GX_S8: return 1;
    case GX_U16:
    case GX_S16: return 2;
    default: return 4;
  }
}

int ColorBytes(uint32_t type) {
  switch (type) {
    case GX_RGB565:
    case GX_RGBA4: return 2;
    case GX_RGB8:
    case GX_RGBA6: return 3;
    default: return 4;
  }
}

int PosComps(const AttrFmt& f) { return f.cnt == GX_POS_XY ? 2 : 3; }
int NrmComps(const AttrFmt& f) { return f.cnt == GX_NRM_XYZ ? 3 : 9; }
int TexComps(const AttrFmt& f) { return f.cnt == GX_TEX_S ? 1 : 2; }

// Bytes an attribute takes in the stream.
uint32_t AttrBytes(const State& s, uint32_t fmt, int attr) {
  uint32_t mode = s.vcd[attr];
  if (mode == GX_NONE) return 0;
  // Matrix indices are a single byte in the stream whatever their mode says, so this test must
  // precede the one for indexed modes.
  if (attr <= GX_VA_TEX7MTXIDX) return 1;
  const AttrFmt& f = s.vat[fmt][attr];
  if (mode == GX_INDEX8 || mode == GX_INDEX16) {
    int one = mode == GX_INDEX8 ? 1 : 2;
    // Three normals of their own index each take three indices.
    if (attr == GX_VA_NRM && f.cnt == GX_NRM_NBT3) return uint32_t(one * 3);
    return uint32_t(one);
  }
  switch (attr) {
    case GX_VA_POS: return uint32_t(PosComps(f) * CompBytes(f.type));
    case GX_VA_NRM: return uint32_t(NrmComps(f) * CompBytes(f.type));
    case GX_VA_CLR0:
    case GX_VA_CLR1: return uint32_t(ColorBytes(f.type));
    default: return uint32_t(TexComps(f) * CompBytes(f.type));
  }
}

void ReadColor(const uint8_t* p, uint32_t type, uint8_t out[4]) {
  // Fills the low bits with a copy of the top ones, so full scale reaches 255: five bits of 31
  // give 248 | 7 = 255, and 16 gives 128 | 4 = 132.
  auto expand = [](uint32_t v, int bits) { return uint8_t((v << (8 - bits)) | (v >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0))); };
  switch (type) {
    case GX_RGB565: {
      uint32_t v = Be16(p);
      out[0] = expand((v >> 11) & 31, 5), out[1] = expand((v >> 5) & 63, 6), out[2] = expand(v & 31, 5), out[3] = 255;
      break;
    }
    case GX_RGB8:
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
      break;
    case GX_RGBX8:
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
      break;
    case GX_RGBA4: {
      uint32_t v = Be16(p);
      // Multiplying by 17 repeats the four bits in both halves of the byte: 10 becomes 170, 15
      // becomes 255.
      for (int i = 0; i < 4; i++) out[i] = uint8_t(((v >> (12 - 4 * i)) & 15) * 17);
      break;
    }
    case GX_RGBA6: {
      uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      for (int i = 0; i < 4; i++) out[i] = expand((v >> (18 - 6 * i)) & 63, 6);
      break;
    }
    default: std::memcpy(out, p, 4); break;
  }
}

// `n` components of one type: integers times their scale (a power of two, so exact), floats as
// they are.
inline void ReadComps(const uint8_t* p, uint32_t type, int n, float scale, float* out) {
  switch (type) {
    case GX_U8:
      for (int i = 0; i < n; i++) out[i] = float(p[i]) * scale;
      break;
    case GX_S8:
      for (int i = 0; i < n; i++) out[i] = float(int8_t(p[i])) * scale;
      break;
    case GX_U16:
      for (int i = 0; i < n; i++) out[i] = float(Be16(p + 2 * i)) * scale;
      break;
    case GX_S16:
      for (int i = 0; i < n; i++) out[i] = float(int16_t(Be16(p + 2 * i))) * scale;
      break;
    default:
      for (int i = 0; i < n; i++) {
        // The big-endian word is assembled as an integer and its bits copied into the float; the
        // scale isn't applied.
        uint32_t bits = Be32(p + 4 * i);
        std::memcpy(&out[i], &bits, 4);
      }
      break;
  }
}

}  // namespace

// Sums the stream bytes of one vertex. Zero means the format is out of range or there is no
// position, so callers can't step by it unchecked.
uint32_t VertexSize(const State& s, uint32_t fmt) {
  if (fmt >= GX_MAX_VTXFMT || s.vcd[GX_VA_POS] == GX_NONE) return 0;
  uint32_t size = 0;
  for (int a = 0; a <= GX_VA_TEX7; a++) size += AttrBytes(s, fmt, a);
  return size;
}

// Prepares and decodes in one go. A caller with many draws of one layout can keep a VertexDecoder
// and ask Matches before preparing it again.
bool DecodeVertices(const State& s, uint32_t fmt, const uint8_t* data, size_t size, uint32_t count,
                    std::vector<Vertex>& out, size_t at) {
  VertexDecoder decoder;
  return decoder.Prepare(s, fmt) && decoder.Decode(s, data, size, count, out, at);
}

// Turns the vertex description into a list of steps, each with its source offset, destination
// offset and conversion, so Decode needn't look at the formats for every vertex. mFmt is invalid
// until the end, so Decode refuses a decoder whose preparation failed.
bool VertexDecoder::Prepare(const State& s, uint32_t fmt) {
  mFmt = ~0u;
  mCount = mSize = 0;
  if (fmt >= GX_MAX_VTXFMT || s.vcd[GX_VA_POS] == GX_NONE) return false;
  std::memcpy(mVcd, s.vcd, sizeof(mVcd));
  std::memcpy(mVat, s.vat[fmt], sizeof(mVat));
  // Attributes lie in a vertex in the order of their numbers: the matrix indices, the position,
  // the normals, the colours, the texture coordinates.
  for (int attr = 0; attr < GX_VA_MAX_ATTR; attr++) {
    uint32_t mode = s.vcd[attr];
    if (mode == GX_NONE) continue;
    const AttrFmt& f = s.vat[fmt][attr];
    Step& step = mSteps[mCount++];
    step = Step{};
    step.attr = uint8_t(attr);
    // The offset is the size so far. A direct position of three shorts lies at 0, a normal of
    // three bytes at 6 and a 16-bit colour index at 9, for a vertex of 11 bytes.
    step.src = uint16_t(mSize);
    step.type = f.type;
    step.index = mode == GX_INDEX8 ? 1 : mode == GX_INDEX16 ? 2 : 0;
    // With 8 fraction bits the scale is 1/256, so a stored 384 reads as 1.5.
    step.scale = std::ldexp(1.0f, -int(f.frac & 31));
    mSize += AttrBytes(s, fmt, attr);
    if (attr <= GX_VA_TEX7MTXIDX) {
      step.kind = kMatrixIndex;
      // The byte in the stream is the matrix index itself; left as an index mode, Decode would
      // look it up in an array.
      step.index = 0;
      step.dst = uint16_t(attr == GX_VA_PNMTXIDX ? offsetof(Vertex, pnIdx)
                                                  : offsetof(Vertex, texIdx) + size_t(attr - GX_VA_TEX0MTXIDX));
    } else if (attr == GX_VA_POS) {
      step.kind = kComponents;
      step.comps = uint8_t(PosComps(f));
      // A two-component position gets z = 0, just as a lone texture coordinate below gets a zero
      // second one.
      step.fill = uint8_t(3 - step.comps);
      step.dst = uint16_t(offsetof(Vertex, pos));
    } else if (attr == GX_VA_NRM) {
      // Normals: 6 fraction bits as bytes, 14 as shorts, whatever the format says.
      step.scale = std::ldexp(1.0f, f.type == GX_S8 || f.type == GX_U8 ? -6 : -14);
      // Only indexed data can have separate normals; in a direct vertex all nine components follow
      // one another and are read in one go.
      bool nbt3 = step.index && f.cnt == GX_NRM_NBT3;
      step.kind = nbt3 ? kNormals3 : kComponents;
      step.comps = uint8_t(nbt3 ? 3 : NrmComps(f));
      step.dst = uint16_t(offsetof(Vertex, nrm));
    } else if (attr <= GX_VA_CLR1) {
      step.kind = kColor;
      step.dst = uint16_t(offsetof(Vertex, clr) + 4 * size_t(attr - GX_VA_CLR0));
    } else {
      step.kind = kComponents;
      step.comps = uint8_t(TexComps(f));
      step.fill = uint8_t(2 - step.comps);
      step.dst = uint16_t(offsetof(Vertex, tex) + 8 * size_t(attr - GX_VA_TEX0));
    }
  }
  mFmt = fmt;
  return true;
}

// Compares just what Prepare baked into the steps. Array addresses, strides and current matrices
// may change freely, because Decode takes them from the state on each call.
bool VertexDecoder::Matches(const State& s, uint32_t fmt) const {
  return fmt == mFmt && std::memcmp(mVcd, s.vcd, sizeof(mVcd)) == 0 &&
         std::memcmp(mVat, s.vat[fmt], sizeof(mVat)) == 0;
}

bool VertexDecoder::Decode(const State& s, const uint8_t* data, size_t size, uint32_t count, std::vector<Vertex>& out,
                           size_t at) const {
  // The product is made in 64 bits, so a huge count can't wrap and slip under the size. On refusal
  // the output isn't touched.
  if (mFmt == ~0u || uint64_t(mSize) * count > size) return false;
  Vertex blank;
  std::memset(&blank, 0, sizeof(blank));
  // Attributes absent from the stream keep these values: white opaque colours, the current
  // matrices and zero for the rest.
  std::memset(blank.clr, 255, sizeof(blank.clr));
  blank.pnIdx = uint8_t(s.curPosMtx);
  for (int t = 0; t < 8; t++) blank.texIdx[t] = s.texGen[t].mtx;
  // Cutting back to `at` first makes the next resize fill every new slot with the blank. With 10
  // vertices, at = 4 and count = 3, a single resize to 7 would leave old data in slots 4 to 6.
  out.resize(at);
  out.resize(at + count, blank);
  // Where each indexed attribute's array lies, now.
  const uint8_t* bases[GX_VA_MAX_ATTR];
  uint32_t strides[GX_VA_MAX_ATTR];
  for (uint32_t k = 0; k < mCount; k++) {
    bases[k] = static_cast<const uint8_t*>(s.arrays[mSteps[k].attr].base);
    strides[k] = s.arrays[mSteps[k].attr].stride;
  }
  for (uint32_t i = 0; i < count; i++) {
    auto* v = reinterpret_cast<uint8_t*>(&out[at + i]);
    const uint8_t* p = data + size_t(i) * mSize;
    for (uint32_t k = 0; k < mCount; k++) {
      const Step& step = mSteps[k];
      const uint8_t* src = p + step.src;
      if (step.index) {
        // An indexed attribute without an array keeps its blank value, and the other attributes
        // still decode.
        if (!bases[k]) continue;
        if (step.kind == kNormals3) {
          // Three normals, each of its own index.
          float* dst = reinterpret_cast<float*>(v + step.dst);
          for (int n = 0; n < 3; n++) {
            uint32_t index = step.index == 1 ? uint32_t(src[n]) : uint32_t(Be16(src + 2 * n));
            ReadComps(bases[k] + size_t(index) * strides[k], step.type, 3, step.scale, dst + 3 * n);
          }
          continue;
        }
        uint32_t index = step.index == 1 ? uint32_t(src[0]) : uint32_t(Be16(src));
        src = bases[k] + size_t(index) * strides[k];
      }
      switch (step.kind) {
        case kMatrixIndex: v[step.dst] = src[0]; break;
        case kColor: ReadColor(src, step.type, v + step.dst); break;
        default: {
          // Nine is the most one step reads: a normal, binormal and tangent of three components
          // each.
          float comps[9];
          ReadComps(src, step.type, step.comps, step.scale, comps);
          for (int c = step.comps; c < step.comps + step.fill; c++) comps[c] = 0;
          std::memcpy(v + step.dst, comps, sizeof(float) * size_t(step.comps + step.fill));
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace gx
