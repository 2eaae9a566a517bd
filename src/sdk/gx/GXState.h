// The graphics processor's state as the GX calls set it, mirrored in one plain record, and the
// recorded command list that carries it to an executor.
//
// The invariant: every state call writes its field of the CPU's State, and before the next other
// record the bytes that differ from what the records so far gave go over as state records (at
// their offsets), so an executor (or a test) that starts from the default State and applies the
// records in order holds, at each draw, exactly the State the CPU had when it recorded that draw. Commands other than state (draws, copies, syncs, palette loads)
// are records of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/gx/GXEnum.h"
#include "sdk/gx/GXStruct.h"

namespace gx {

struct AttrFmt {
  uint8_t cnt, type, frac, pad;
};

struct Array {
  const void* base;
  uint32_t stride;
  uint32_t pad;
};

struct TexGen {
  uint8_t type, src, mtx, normalize, postMtx, pad[3];
};

struct ChanCtrl {
  uint8_t enable, ambSrc, matSrc, diffFn, attnFn, pad;
  uint16_t lightMask;
};

struct TevStage {
  uint8_t texCoord, texMap, channel, pad0;
  uint8_t colorIn[4], alphaIn[4];
  uint8_t colorOp, colorBias, colorScale, colorClamp, colorOut;
  uint8_t alphaOp, alphaBias, alphaScale, alphaClamp, alphaOut;
  uint8_t kcsel, kasel, rasSwap, texSwap;
  // Indirect set-up, recorded only.
  uint8_t indStage, indFormat, indBias, indMtx, indWrapS, indWrapT, indAddPrev, indUtcLod, indAlpha, pad1[3];
};

struct IndStage {
  uint8_t texCoord, texMap, scaleS, scaleT;
};

struct IndMtx {
  float m[2][3];
  int32_t scaleExp;
};

struct State {
  // Vertices: the descriptor, the eight formats, the arrays.
  uint8_t vcd[GX_VA_MAX_ATTR];
  uint8_t pad0[2];
  AttrFmt vat[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
  Array arrays[GX_VA_MAX_ATTR];
  // Matrix memories, in rows of four: positions and textures share xf (rows 60 to 62 always hold
  // the identity), normals have their own rows of three, dual texture matrices theirs.
  float xf[64][4];
  float nrm[32][3];
  float post[64][4];
  uint32_t curPosMtx;
  uint32_t projType;
  float proj[6];
  float viewport[6];
  uint32_t scissor[4];
  int32_t scissorOffset[2];
  uint32_t cull;
  uint32_t lineWidth, pointSize;
  // Texture coordinates, channels, lights.
  uint32_t numTexGens;
  TexGen texGen[GX_MAX_TEXCOORD];
  uint32_t numChans;
  ChanCtrl chan[4];  // GX_COLOR0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1
  GXColor ambColor[2];
  GXColor matColor[2];
  GXLightObj lights[8];
  // Textures as loaded into the eight maps.
  GXTexObj texMap[GX_MAX_TEXMAP];
  // Colour stages.
  uint32_t numTevStages;
  TevStage tev[GX_MAX_TEVSTAGE];
  GXColorS10 tevReg[4];
  GXColor konst[4];
  uint8_t swap[GX_MAX_TEVSWAP][4];
  uint32_t numIndStages;
  IndStage ind[GX_MAX_INDTEXSTAGE];
  IndMtx indMtx[3];
  // Pixel operations.
  uint8_t alphaComp0, alphaRef0, alphaOp, alphaComp1, alphaRef1;
  uint8_t zEnable, zFunc, zUpdate, zCompLoc;
  uint8_t blendType, blendSrc, blendDst, logicOp;
  uint8_t colorUpdate, alphaUpdate, dstAlphaEnable, dstAlpha;
  uint8_t dither, pixelFmt, zFmt;
  uint8_t zTexOp, pad1[3];
  uint32_t zTexFmt, zTexBias;
  uint32_t fogType;
  float fogStart, fogEnd, fogNear, fogFar;
  GXColor fogColor;
  // Copies.
  GXColor copyClear;
  uint32_t copyClearZ;
  uint16_t dispSrc[4];
  uint16_t dispDst[2];
  float dispYScale;
  uint32_t copyClamp;
  uint8_t copyAA, copyVFilterOn, pad2[2];
  uint8_t samplePattern[12][2];
  uint8_t vfilter[8];
  uint32_t dispGamma;
  uint16_t texSrc[4];
  uint16_t texDst[2];
  uint32_t texDstFmt;
  uint32_t texDstMip;
};

// The state GXInit sets.
void DefaultState(State& s);

// ---- Records ----------------------------------------------------------------------------------

enum Op : uint8_t {
  kOpState = 1,       // u16 offset, u16 size, bytes
  kOpDraw,            // u8 primitive, u8 format, u16 vertices, vertex bytes (display-list encoding)
  kOpCallList,        // pointer, u32 size
  kOpLoadTlut,        // u32 name, pointer, u32 format, u32 entries
  kOpInvalidateTex,
  kOpInvalidateVtx,
  kOpDrawSync,        // u32 token
  kOpCopyDisp,        // pointer, u32 clear
  kOpCopyTex,         // pointer, u32 clear
  kOpPixModeSync,
};

// A record is a 32-bit header (op in the high byte, payload bytes below) and its payload,
// padded to four bytes.
constexpr uint32_t kMaxPayload = 0xFFFFFF;
inline uint32_t RecordHeader(Op op, uint32_t payload) { return uint32_t(op) << 24 | payload; }
inline uint32_t RecordBytes(uint32_t payload) { return 4 + ((payload + 3) & ~3u); }

struct Record {
  Op op;
  const uint8_t* payload;
  uint32_t size;  // payload bytes
};

// Walks the records of a command list; stops (Valid false) at the end or at a damaged record.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Next(Record& r);
  size_t Offset() const { return mPos; }
  bool Damaged() const { return mDamaged; }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
  bool mDamaged = false;
};

template <typename T>
T ReadPayload(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Applies one state record; false when it does not fit the State.
bool ApplyState(State& s, const Record& r);

// ---- Vertices ---------------------------------------------------------------------------------

// A vertex as the executors take it, every attribute decoded to floats (colours to bytes).
struct Vertex {
  float pos[3];
  float nrm[3];
  float bin[3];
  float tan[3];
  uint8_t clr[2][4];
  float tex[8][2];
  uint8_t pnIdx;
  uint8_t texIdx[8];
  uint8_t pad[3];
};

// Bytes one vertex of the format takes in a draw or a display list; 0 when the descriptor has no
// position.
uint32_t VertexSize(const State& s, uint32_t fmt);
// Decodes `count` vertices of the stream into out[at, at + count), which `out` is sized to;
// indexed attributes are read from the arrays. False (and `out` untouched) when the stream is
// shorter than the vertices need.
bool DecodeVertices(const State& s, uint32_t fmt, const uint8_t* data, size_t size, uint32_t count,
                    std::vector<Vertex>& out, size_t at = 0);

// One vertex format's decoding worked out once from the descriptor and the format: each present
// attribute's place in the stream and in the vertex, its kind and its scale, so that a vertex is
// decoded without looking at the state's formats again. The arrays, the current matrix and the
// texture coordinates' matrices are read at each decoding.
class VertexDecoder {
 public:
  // False when the descriptor has no position (or the format is out of range).
  bool Prepare(const State& s, uint32_t fmt);
  // Whether it was prepared from the state's descriptor and this format as they are now.
  bool Matches(const State& s, uint32_t fmt) const;
  // Bytes a vertex takes in the stream.
  uint32_t Size() const { return mSize; }
  // As DecodeVertices, for the state it was prepared from.
  bool Decode(const State& s, const uint8_t* data, size_t size, uint32_t count, std::vector<Vertex>& out,
              size_t at) const;

 private:
  enum Kind : uint8_t { kMatrixIndex, kComponents, kColor, kNormals3 };
  struct Step {
    Kind kind;
    uint8_t type;     // the component or colour type
    uint8_t comps;    // components read
    uint8_t fill;     // components after them set to zero
    uint8_t index;    // 0 in the stream, else the index's bytes
    uint8_t attr;
    uint16_t src;     // offset in the stream's vertex
    uint16_t dst;     // offset in gx::Vertex
    float scale;      // of an integer component
  };
  Step mSteps[GX_VA_MAX_ATTR] = {};
  uint32_t mCount = 0;
  uint32_t mSize = 0;
  uint32_t mFmt = ~0u;
  uint8_t mVcd[GX_VA_MAX_ATTR] = {};
  AttrFmt mVat[GX_VA_MAX_ATTR] = {};
};

// Walks the primitives of a display list: calls `draw(primitive, fmt, count, bytes, size)` for
// each; false at an unknown command or a primitive that runs past the list (the rest is skipped).
template <typename F>
bool ForEachListPrimitive(const State& s, const uint8_t* list, uint32_t size, F draw);

// ---- Big-endian helpers -----------------------------------------------------------------------

inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

template <typename F>
bool ForEachListPrimitive(const State& s, const uint8_t* list, uint32_t size, F draw) {
  uint32_t pos = 0;
  while (pos < size) {
    uint8_t cmd = list[pos];
    if (cmd == 0) {  // padding
      pos++;
      continue;
    }
    if (cmd == 0x48) {  // vertex cache invalidation
      pos++;
      continue;
    }
    if (cmd < 0x80 || cmd >= 0xC0) return false;
    if (size - pos < 3) return false;
    uint32_t prim = cmd & 0xF8, fmt = cmd & 7;
    uint32_t count = Be16(list + pos + 1);
    uint32_t vsize = VertexSize(s, fmt);
    uint64_t bytes = uint64_t(vsize) * count;
    if (vsize == 0 || bytes > size - pos - 3) return false;
    draw(prim, fmt, count, list + pos + 3, uint32_t(bytes));
    pos += 3 + uint32_t(bytes);
  }
  return true;
}

}  // namespace gx
