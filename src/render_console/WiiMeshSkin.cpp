// Skinning of meshes with two to four bones. On the console the sources go by DMA into the
// locked cache in chunks of 118 vertices while the previous chunk is skinned, and the results go
// through the write-gather pipe; here the chunks are copied into a scratch area of the same
// layout and the results written straight into the frame's GPU memory.
#include <algorithm>
#include <cstring>

#include "render/Trans.h"
#include "render_console/GPUQueue.h"
#include "render_console/WiiMesh.h"

namespace {

// The locked cache's layout: four bone transforms, then four slots of source vertices, each
// followed by its weights.
constexpr int kBoneCacheBytes = 0x100;
constexpr int kSlotBytes = 1888;
constexpr int kSlotStride = 2 * kSlotBytes;
constexpr int kChunkVerts = kSlotBytes / 16;  // 118
constexpr int kSlots = 4;
alignas(32) uint8_t sLockedCache[kBoneCacheBytes + kSlots * kSlotStride];

// A transform as twelve floats: the 3 x 3 rows, then the position.
struct Blend {
  float m[12];
};

inline Blend Flat(const Transform& t) {
  return Blend{{t.m.x.x, t.m.x.y, t.m.x.z, t.m.y.x, t.m.y.y, t.m.y.z, t.m.z.x, t.m.z.y, t.m.z.z, t.v.x, t.v.y, t.v.z}};
}

inline int8_t Quantise(float v) { return int8_t(std::clamp(v * 64.0f, -128.0f, 127.0f)); }

// One record: position p x M + M.position (row vectors), normal n x M (not renormalised).
inline void Emit(const VPosNrm& s, const float* m, VPosNrm& o) {
  float px = LoadBeFloat(s.pos), py = LoadBeFloat(s.pos + 4), pz = LoadBeFloat(s.pos + 8);
  float nx = s.nrm[0] * (1 / 64.0f), ny = s.nrm[1] * (1 / 64.0f), nz = s.nrm[2] * (1 / 64.0f);
  StoreBeFloat(o.pos, px * m[0] + py * m[3] + pz * m[6] + m[9]);
  StoreBeFloat(o.pos + 4, px * m[1] + py * m[4] + pz * m[7] + m[10]);
  StoreBeFloat(o.pos + 8, px * m[2] + py * m[5] + pz * m[8] + m[11]);
  o.nrm[0] = Quantise(nx * m[0] + ny * m[3] + nz * m[6]);
  o.nrm[1] = Quantise(nx * m[1] + ny * m[4] + nz * m[7]);
  o.nrm[2] = Quantise(nx * m[2] + ny * m[5] + nz * m[8]);
  o.pad = 0;
}

}  // namespace

void SkinMesh_2B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1) {
  Blend a = Flat(b0), d = Flat(b1);
  for (int k = 0; k < 12; k++) d.m[k] -= a.m[k];
  for (int i = 0; i < count; i++, weights += 2) {
    float w = weights[1];
    float m[12];
    for (int k = 0; k < 12; k++) m[k] = a.m[k] + w * d.m[k];
    Emit(src[i], m, out[i]);
  }
}

void SkinMesh_3B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2) {
  Blend a = Flat(b0), b = Flat(b1), c = Flat(b2);
  for (int i = 0; i < count; i++, weights += 3) {
    float w0 = weights[0], w1 = weights[1], w2 = weights[2];
    float m[12];
    for (int k = 0; k < 12; k++) m[k] = w0 * a.m[k] + w1 * b.m[k] + w2 * c.m[k];
    Emit(src[i], m, out[i]);
  }
}

void SkinMesh_4B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2, const Transform& b3) {
  const Blend bones[4] = {Flat(b0), Flat(b1), Flat(b2), Flat(b3)};
  for (int i = 0; i < count; i++, weights += 4) {
    float m[12] = {};
    for (int j = 0; j < 4; j++) {
      float w = weights[j];
      if (w == 0) continue;
      for (int k = 0; k < 12; k++) m[k] += w * bones[j].m[k];
    }
    Emit(src[i], m, out[i]);
  }
}

void SkinChunked(const VPosNrm* src, const float* weights, int count, int numBones, const Transform* bones,
                 VPosNrm* out) {
  if (numBones < 2 || numBones > WiiMesh::kMaxSkinBones) return;
  int slot = 0;
  for (int done = 0; done < count; done += kChunkVerts, slot = (slot + 1) % kSlots) {
    int n = std::min(kChunkVerts, count - done);
    auto* verts = reinterpret_cast<VPosNrm*>(sLockedCache + kBoneCacheBytes + slot * kSlotStride);
    auto* w = reinterpret_cast<float*>(sLockedCache + kBoneCacheBytes + slot * kSlotStride + kSlotBytes);
    std::memcpy(verts, src + done, size_t(n) * sizeof(VPosNrm));
    std::memcpy(w, weights + size_t(done) * size_t(numBones), size_t(n) * size_t(numBones) * sizeof(float));
    VPosNrm* o = out + done;
    switch (numBones) {
      case 2: SkinMesh_2B(verts, o, w, n, bones[0], bones[1]); break;
      case 3: SkinMesh_3B(verts, o, w, n, bones[0], bones[1], bones[2]); break;
      default: SkinMesh_4B(verts, o, w, n, bones[0], bones[1], bones[2], bones[3]); break;
    }
  }
}

VPosNrm* WiiMesh::Skin(const WiiMesh* g) {
  static Transform sBoneCache[kMaxSkinBones];
  for (int j = 0; j < mNumBones; j++) {
    const RndBone& b = Bones()[size_t(j)];
    // A bone without its transformable contributes the identity.
    if (b.bone) {
      Multiply(b.offset, b.bone->WorldXfm(), sBoneCache[j]);
    } else {
      sBoneCache[j].Reset();
    }
  }
  if (!GPUMem || !g->mNumVerts) return nullptr;
  auto* out = static_cast<VPosNrm*>(GPUMem->Acquire(16 * g->mNumVerts));
  if (!out) return nullptr;
  SkinChunked(g->mPosNrm, g->mWeights, g->mNumVerts, mNumBones, sBoneCache, out);
  return out;
}
