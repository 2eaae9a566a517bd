// The crowd's fullness and 3-D choice over 2,000 placements in two definitions: SetFullness
// swinging between half and full (each step splices a thousand placements aside or back), and
// Set3DCharList swapping between two lists of ten members (the old ones put back in place, the
// new ones taken out, the fullness applied around it).
#include <benchmark/benchmark.h>

#include "character/Character.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "world/Crowd.h"

namespace {

struct BenchCrowd {
  BenchCrowd() {
    dir.SetName("venue", &dir);
    crowd = new WorldCrowd;
    crowd->SetName("pit", &dir);
    for (int d = 0; d < 2; d++) {
      chars[d].SetName(d ? "b.char" : "a.char", &dir);
      crowd->Chars().push_back(crowd->Chars().MakeElem());
      crowd->Chars().back().mChar = &chars[d];
    }
    crowd->CreateMeshes();
    for (WorldCrowd::CharData& d : crowd->Chars()) {
      for (int k = 0; k < 1000; k++) {
        Transform t;
        t.Reset();
        t.v.Set(float(k % 50), float(k / 50), 0);
        d.mMMesh->mInstances.push_back(RndMultiMesh::Instance(t));
      }
    }
  }
  ~BenchCrowd() {
    delete crowd;
    for (Character& c : chars) c.SetName(nullptr, nullptr);
  }
  ObjectDir dir;
  Character chars[2];
  WorldCrowd* crowd;
};

void BM_CrowdSetFullness(benchmark::State& state) {
  BenchCrowd b;
  bool half = false;
  for (auto _ : state) {
    half = !half;
    b.crowd->SetFullness(half ? 0.5f : 1.0f, 1);
  }
  b.crowd->SetFullness(1, 1);
  if (b.crowd->Chars().front().mMMesh->mInstances.size() != 1000) state.SkipWithError("placements lost");
}
BENCHMARK(BM_CrowdSetFullness);

void BM_CrowdSet3DCharList(benchmark::State& state) {
  BenchCrowd b;
  b.crowd->SetFullness(0.8f, 1);
  WorldCrowd::CharList lists[2];
  for (int i = 0; i < 10; i++) {
    lists[0].push_back({i % 2, 100 + i * 37});
    lists[1].push_back({(i + 1) % 2, 40 + i * 91});
  }
  int which = 0;
  for (auto _ : state) {
    b.crowd->Set3DCharList(lists[which], nullptr);
    which ^= 1;
  }
  if (b.crowd->Chars3D().size() != 10) state.SkipWithError("members lost");
}
BENCHMARK(BM_CrowdSet3DCharList);

}  // namespace
