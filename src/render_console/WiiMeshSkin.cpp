// Skinning of meshes with two to four bones. On the console the sources go by DMA into the
// locked cache in chunks of 118 vertices while the previous chunk is skinned, and the results go
// through the write-gather pipe; here the host's caches do that work: the sources are read where
// they are, all in one pass, and the results written straight into the frame's GPU memory.
#include <emmintrin.h>

#include "render/Trans.h"
#include "render_console/GPUQueue.h"
#include "render_console/WiiMesh.h"
#include "sdk/gx/GXHost.h"

namespace {

// A transform as four rows of four floats: the 3 x 3 rows (a zero fourth lane), then the
// position.
struct Rows {
  __m128 r[4];
};

inline Rows Load(const Transform& t) {
  return Rows{{_mm_setr_ps(t.m.x.x, t.m.x.y, t.m.x.z, 0), _mm_setr_ps(t.m.y.x, t.m.y.y, t.m.y.z, 0),
               _mm_setr_ps(t.m.z.x, t.m.z.y, t.m.z.z, 0), _mm_setr_ps(t.v.x, t.v.y, t.v.z, 0)}};
}

// The bytes of each 32-bit lane reversed.
inline __m128i Swap32(__m128i v) {
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// One record through M: position p x M + M.position (row vectors), normal n x M (not
// renormalised) saturated to signed bytes x 64, the pad byte 0.
inline void Emit(const VPosNrm& s, const Rows& m, VPosNrm& o) {
  __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s));
  __m128 p = _mm_castsi128_ps(Swap32(raw));
  // The normal's signed bytes (the fourth lane) widened to floats.
  __m128i nb = _mm_unpacklo_epi8(_mm_shuffle_epi32(raw, 0xFF), _mm_shuffle_epi32(raw, 0xFF));
  __m128 nf = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(nb, nb), 24));
  __m128 pos = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, 0x00), m.r[0]),
                                     _mm_mul_ps(_mm_shuffle_ps(p, p, 0x55), m.r[1])),
                          _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, 0xAA), m.r[2]), m.r[3]));
  __m128 nrm = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(nf, nf, 0x00), m.r[0]),
                                     _mm_mul_ps(_mm_shuffle_ps(nf, nf, 0x55), m.r[1])),
                          _mm_mul_ps(_mm_shuffle_ps(nf, nf, 0xAA), m.r[2]));
  // The source normal is x 64 already, so the product is the stored value; clamped before the
  // conversion, whose overflow would wrap.
  nrm = _mm_min_ps(_mm_max_ps(nrm, _mm_set1_ps(-128.0f)), _mm_set1_ps(127.0f));
  __m128i n = _mm_cvttps_epi32(nrm);
  n = _mm_packs_epi16(_mm_packs_epi32(n, n), n);
  __m128 be = _mm_castsi128_ps(Swap32(_mm_castps_si128(pos)));
  // (x, y, z, the normal's four bytes).
  __m128 zn = _mm_shuffle_ps(be, _mm_castsi128_ps(n), _MM_SHUFFLE(0, 0, 2, 2));
  __m128 rec = _mm_shuffle_ps(be, zn, _MM_SHUFFLE(2, 0, 1, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&o), _mm_castps_si128(rec));
}

}  // namespace

void SkinMesh_2B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1) {
  Rows a = Load(b0), d = Load(b1);
  for (int k = 0; k < 4; k++) d.r[k] = _mm_sub_ps(d.r[k], a.r[k]);
  for (int i = 0; i < count; i++, weights += 2) {
    __m128 w = _mm_set1_ps(weights[1]);
    Rows m;
    for (int k = 0; k < 4; k++) m.r[k] = _mm_add_ps(a.r[k], _mm_mul_ps(w, d.r[k]));
    Emit(src[i], m, out[i]);
  }
}

void SkinMesh_3B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2) {
  Rows a = Load(b0), b = Load(b1), c = Load(b2);
  for (int i = 0; i < count; i++, weights += 3) {
    __m128 w0 = _mm_set1_ps(weights[0]), w1 = _mm_set1_ps(weights[1]), w2 = _mm_set1_ps(weights[2]);
    Rows m;
    for (int k = 0; k < 4; k++) {
      m.r[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, a.r[k]), _mm_mul_ps(w1, b.r[k])), _mm_mul_ps(w2, c.r[k]));
    }
    Emit(src[i], m, out[i]);
  }
}

void SkinMesh_4B(const VPosNrm* src, VPosNrm* out, const float* weights, int count, const Transform& b0,
                 const Transform& b1, const Transform& b2, const Transform& b3) {
  const Rows bones[4] = {Load(b0), Load(b1), Load(b2), Load(b3)};
  const __m128 zero = _mm_setzero_ps();
  for (int i = 0; i < count; i++, weights += 4) {
    __m128 w4 = _mm_loadu_ps(weights);
    __m128 w[4] = {_mm_shuffle_ps(w4, w4, 0x00), _mm_shuffle_ps(w4, w4, 0x55), _mm_shuffle_ps(w4, w4, 0xAA),
                   _mm_shuffle_ps(w4, w4, 0xFF)};
    Rows m;
    if (_mm_movemask_ps(_mm_cmpeq_ps(w4, zero)) == 0) {
      for (int k = 0; k < 4; k++) {
        m.r[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w[0], bones[0].r[k]), _mm_mul_ps(w[1], bones[1].r[k])),
                            _mm_add_ps(_mm_mul_ps(w[2], bones[2].r[k]), _mm_mul_ps(w[3], bones[3].r[k])));
      }
    } else {
      // A bone of weight exactly 0 adds nothing, whatever its transform holds.
      m = Rows{{zero, zero, zero, zero}};
      for (int j = 0; j < 4; j++) {
        if (weights[j] == 0) continue;
        for (int k = 0; k < 4; k++) m.r[k] = _mm_add_ps(m.r[k], _mm_mul_ps(w[j], bones[j].r[k]));
      }
    }
    Emit(src[i], m, out[i]);
  }
}

void SkinChunked(const VPosNrm* src, const float* weights, int count, int numBones, const Transform* bones,
                 VPosNrm* out) {
  if (numBones < 2 || numBones > WiiMesh::kMaxSkinBones) return;
  switch (numBones) {
    case 2: SkinMesh_2B(src, out, weights, count, bones[0], bones[1]); break;
    case 3: SkinMesh_3B(src, out, weights, count, bones[0], bones[1], bones[2]); break;
    default: SkinMesh_4B(src, out, weights, count, bones[0], bones[1], bones[2], bones[3]); break;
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
  // Only the graphics processor reads them: in a frame nobody reads, the memory is taken (the
  // queue's counts and the arrays' addresses stay the same) and left as it is.
  if (!GXHostCommandsDiscarded()) SkinChunked(g->mPosNrm, g->mWeights, g->mNumVerts, mNumBones, sBoneCache, out);
  return out;
}
