// Console mesh skinning: 4,096 vertices of two, three and four bones through the chunked path
// (each chunk of 118 copied into the scratch, then skinned), and the mesh's own per-vertex
// skinning beside it for scale. Items are vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/Rand.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "render_console/WiiMesh.h"

namespace {

constexpr int kVerts = 4096;

struct Source {
  std::vector<VPosNrm> verts;
  std::vector<float> weights;
  std::vector<Transform> bones;
  std::vector<VPosNrm> out;

  explicit Source(int numBones) : verts(kVerts), weights(size_t(kVerts) * size_t(numBones)), bones(size_t(numBones)), out(kVerts) {
    Rand r(7);
    for (int i = 0; i < kVerts; i++) {
      verts[size_t(i)].SetPos(Vector3(r.Float(-5, 5), r.Float(-5, 5), r.Float(-5, 5)));
      verts[size_t(i)].SetNormal(Vector3(0.6f, 0, 0.8f));
      float sum = 0;
      for (int j = 0; j < numBones; j++) sum += weights[size_t(i * numBones + j)] = r.Float(0.1f, 1);
      for (int j = 0; j < numBones; j++) weights[size_t(i * numBones + j)] /= sum;
    }
    for (int j = 0; j < numBones; j++) {
      float a = 0.3f * float(j + 1);
      bones[size_t(j)] = {Cvn::Matrix3(Vector3(std::cos(a), std::sin(a), 0), Vector3(-std::sin(a), std::cos(a), 0),
                                       Vector3(0, 0, 1)),
                          Vector3(float(j), 1, 2)};
    }
  }
};

void BM_SkinChunked(benchmark::State& state) {
  int bones = int(state.range(0));
  Source s(bones);
  for (auto _ : state) {
    SkinChunked(s.verts.data(), s.weights.data(), kVerts, bones, s.bones.data(), s.out.data());
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVerts);
}
BENCHMARK(BM_SkinChunked)->Arg(2)->Arg(3)->Arg(4);

// The platform-neutral mesh's skinning of one vertex at a time (it also inverts for the normal).
void BM_NeutralSkinVertex(benchmark::State& state) {
  RndMesh m;
  RndTransformable t0, t1;
  m.Verts().resize(kVerts, true);
  Rand r(7);
  for (RndMesh::Vert& v : m.Verts()) {
    v.pos.Set(r.Float(-5, 5), r.Float(-5, 5), r.Float(-5, 5));
    float w = r.Float(0, 1);
    v.color = Cvn::Color(1 - w, w, 0, 0);
  }
  m.Bones().resize(2);
  m.SetBone(0, &t0, true);
  m.SetBone(1, &t1, true);
  Transform moved;
  moved.Reset();
  moved.v.Set(1, 2, 3);
  t1.SetLocalXfm(moved);
  for (auto _ : state) {
    for (const RndMesh::Vert& v : m.Verts()) {
      Vector3 n;
      benchmark::DoNotOptimize(m.SkinVertex(v, &n));
    }
  }
  state.SetItemsProcessed(state.iterations() * kVerts);
}
BENCHMARK(BM_NeutralSkinVertex);

}  // namespace
