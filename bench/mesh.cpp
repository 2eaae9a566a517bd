// Mesh hot paths: compact patching of 10,000 faces (a grid in face order, and the same faces
// shuffled), ordered patching of the same, and a morph blending five poses of 2,000 vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "math/Rand.h"
#include "render/Mesh.h"
#include "render/Morph.h"

namespace {

// 71 × 71 squares: 10,082 faces over 5,184 vertices; shuffled, the faces come in no order.
void MakeSheet(RndMesh& m, bool shuffled) {
  constexpr int n = 71;
  m.Verts().resize((n + 1) * (n + 1), true);
  for (int y = 0; y <= n; y++) {
    for (int x = 0; x <= n; x++) m.Verts()[y * (n + 1) + x].pos.Set(float(x), float(y), 0.1f * float((x * y) % 7));
  }
  std::vector<RndMesh::Face>& f = m.Faces();
  f.clear();
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
      f.push_back(RndMesh::Face{{a, b, d}});
      f.push_back(RndMesh::Face{{a, d, c}});
    }
  }
  if (shuffled) {
    Rand r(11);
    for (size_t i = f.size() - 1; i > 0; i--) std::swap(f[i], f[size_t(r.Int(0, int(i) + 1))]);
  }
}

void BM_CompactPatching10kFaces(benchmark::State& state) {
  RndMesh m;
  MakeSheet(m, state.range(0) != 0);
  const std::vector<RndMesh::Face> faces = m.Faces();
  for (auto _ : state) {
    state.PauseTiming();
    m.Faces() = faces;
    state.ResumeTiming();
    m.Sync(RndMesh::kSyncAll);
  }
  state.counters["patches"] = double(m.Patches().size());
}
BENCHMARK(BM_CompactPatching10kFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OrderedPatching10kFaces(benchmark::State& state) {
  RndMesh m;
  MakeSheet(m, false);
  for (auto _ : state) m.Sync(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches);
}
BENCHMARK(BM_OrderedPatching10kFaces)->Unit(benchmark::kMicrosecond);

// Five poses of 2,000 vertices into a target, normals blended too, at a frame between keys.
void BM_Morph5Poses2000Verts(benchmark::State& state) {
  constexpr int kVerts = 2000, kPoses = 5;
  RndMesh target;
  target.Verts().resize(kVerts, true);
  std::vector<RndMesh*> poses;
  RndMorph morph;
  morph.SetTarget(&target);
  morph.Poses().resize(kPoses);
  morph.SetNormals(state.range(0) != 0);
  Rand r(5);
  for (int p = 0; p < kPoses; p++) {
    auto* m = new RndMesh;
    m->Verts().resize(kVerts, true);
    for (RndMesh::Vert& v : m->Verts()) {
      v.pos.Set(r.Float(-1, 1), r.Float(-1, 1), r.Float(-1, 1));
      v.norm.Set(r.Float(-1, 1), r.Float(-1, 1), 1);
    }
    poses.push_back(m);
    morph.Poses()[size_t(p)].mesh = m;
    morph.SetPoseWeight(p, 0, 0);
    morph.SetPoseWeight(p, 30, 0.2f);
  }
  float frame = 0;
  for (auto _ : state) {
    morph.SetFrame(frame, 1);
    frame = frame < 30 ? frame + 0.5f : 0;
  }
  for (RndMesh* m : poses) delete m;
}
BENCHMARK(BM_Morph5Poses2000Verts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
