// Math hot paths: table sines, rotation builders, splines, tempo and beat maps, BSP segments.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "math/BSP.h"
#include "math/BeatMap.h"
#include "math/BoxFaces.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "math/Spline.h"
#include "math/TempoMap.h"

namespace {

// Times math routines one call per iteration, on inputs drawn from fixed seeds before the timed
// loop, so that making them costs nothing in the figures. A loop steps through its array with a
// counter masked by kInputs - 1, which wraps 1023 to 0 only while kInputs is a power of two.
// Results go to DoNotOptimize so that the calls are not dropped. The two tempo benchmarks share
// one map, while the beat map and the BSP tree are built by the benchmark that uses them.
constexpr int kInputs = 1024;  // a power of two

// The generator restarts at the same seed on each call, so two calls with the same range give
// equal arrays.
std::vector<float> Floats(float lo, float hi) {
  Rand r(1);
  std::vector<float> v(kInputs);
  for (float& f : v) f = r.Float(lo, hi);
  return v;
}

std::vector<Vector3> Vectors(float lo, float hi) {
  Rand r(2);
  std::vector<Vector3> v(kInputs);
  for (Vector3& e : v) e.Set(r.Float(lo, hi), r.Float(lo, hi), r.Float(lo, hi));
  return v;
}

void BM_Sine(benchmark::State& state) {
  std::vector<float> x = Floats(-20, 20);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Sine(x[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_Sine);

void BM_FastSin(benchmark::State& state) {
  std::vector<float> x = Floats(-20, 20);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FastSin(x[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_FastSin);

void BM_MakeRotMatrixFast(benchmark::State& state) {
  std::vector<Vector3> e = Vectors(-3, 3);
  Cvn::Matrix3 m;
  size_t i = 0;
  for (auto _ : state) {
    MakeRotMatrix(e[i++ & (kInputs - 1)], m, true);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MakeRotMatrixFast);

void BM_QuatFromEuler(benchmark::State& state) {
  std::vector<Vector3> e = Vectors(-3, 3);
  Cvn::Quat q;
  size_t i = 0;
  for (auto _ : state) {
    q.Set(e[i++ & (kInputs - 1)]);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_QuatFromEuler);

void BM_QuatFromMatrix(benchmark::State& state) {
  std::vector<Vector3> e = Vectors(-3, 3);
  std::vector<Cvn::Matrix3> m(kInputs);
  // The matrices are made up front from Euler angles, so the loop times the conversion alone and
  // its inputs are rotations.
  for (int k = 0; k < kInputs; k++) MakeRotMatrix(e[k], m[k], false);
  Cvn::Quat q;
  size_t i = 0;
  for (auto _ : state) {
    q.Set(m[i++ & (kInputs - 1)]);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_QuatFromMatrix);

void BM_QuatInterp(benchmark::State& state) {
  std::vector<Vector3> e = Vectors(-3, 3);
  std::vector<Cvn::Quat> q(kInputs);
  for (int k = 0; k < kInputs; k++) q[k].Set(e[k]);
  std::vector<float> t = Floats(0.01f, 0.99f);
  Cvn::Quat out;
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kInputs - 1);
    // Each quaternion is blended with its neighbour, and the mask pairs the last, 1023, with 0.
    // The weights stay within 0.01 to 0.99, clear of both ends.
    Interp(q[k], q[(k + 1) & (kInputs - 1)], t[k], out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuatInterp);

void BM_InterpVectorSpline100(benchmark::State& state) {
  Keys<Vector3, Vector3> keys;
  std::vector<Vector3> v = Vectors(-10, 10);
  // Keys lie at frames 0, 2.5, 5 and so on to 247.5. Frames are drawn up to 250 and in no order,
  // so successive lookups jump about and about one in a hundred falls past the last key.
  for (int k = 0; k < 100; k++) keys.push_back({v[k], float(k) * 2.5f});
  std::vector<float> frames = Floats(0, 250);
  Vector3 out, tangent;
  size_t i = 0;
  for (auto _ : state) {
    InterpVector(keys, true, frames[i++ & (kInputs - 1)], out, &tangent);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(tangent);
  }
}
BENCHMARK(BM_InterpVectorSpline100);

void BM_QuatSpline100(benchmark::State& state) {
  Keys<Cvn::Quat, Cvn::Quat> keys;
  std::vector<Vector3> e = Vectors(-3, 3);
  for (int k = 0; k < 100; k++) {
    Cvn::Quat q;
    q.Set(e[k]);
    keys.push_back({q, float(k) * 2.5f});
  }
  std::vector<float> frames = Floats(0, 250);
  Cvn::Quat out;
  size_t i = 0;
  for (auto _ : state) {
    QuatSpline(keys, frames[i++ & (kInputs - 1)], out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuatSpline100);

// 200 tempo changes between 60 and 180 beats per minute, one every two beats.
MultiTempoTempoMap* TempoMap200() {
  // Built on the first call and kept for the life of the process, so callers must not delete it.
  static MultiTempoTempoMap* sMap = [] {
    auto* map = new MultiTempoTempoMap;
    Rand r(3);
    // The lengths are microseconds a beat: 60,000,000 / 1,000,000 gives 60 beats per minute and
    // 60,000,000 / 333,333 gives 180. The last change is at tick 199 * 960 = 191040.
    for (int k = 0; k < 200; k++) map->AddTempoInfoPoint(k * 960, r.Int(333333, 1000000));
    map->Finalize();
    return map;
  }();
  return sMap;
}

void BM_TickToTime200(benchmark::State& state) {
  const TempoMap* map = TempoMap200();
  std::vector<float> ticks = Floats(0, 200 * 960);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map->TickToTime(ticks[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_TickToTime200);

void BM_TimeToTick200(benchmark::State& state) {
  const TempoMap* map = TempoMap200();
  // The upper bound is the map's own time for tick 192000, so these queries span the same stretch
  // as those of BM_TickToTime200.
  std::vector<float> ms = Floats(0, map->TickToTime(200 * 960));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map->TimeToTick(ms[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_TimeToTick200);

void BM_BeatMapBeat200(benchmark::State& state) {
  BeatMap beats;
  // The offset of 0, 7 or 14 ticks makes the beats uneven: they start at 0, 487, 974 and 1440, so
  // dividing a tick by 480 would not find its beat.
  for (int k = 0; k < 200; k++) beats.AddBeat(k * 480 + (k % 3) * 7, k % 4 == 0);
  std::vector<float> t = Floats(0, 200 * 480);
  std::vector<int> ticks(t.begin(), t.end());
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(beats.Beat(ticks[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_BeatMapBeat200);

// A grid of boxes, built into a tree of some 500 nodes.
void BM_BSPSegment(benchmark::State& state) {
  std::list<BSPFace> faces;
  for (int x = 0; x < 7; x++)
    for (int y = 0; y < 6; y++)
      for (int z = 0; z < 4; z++)
        AddBoxFaces(faces, Vector3(x * 4.0f, y * 4.0f, z * 4.0f), Vector3(1, 1.5f, 0.75f));
  int depth = gBSPMaxDepth;
  // The limit is a global, so it is raised for this build only and put back before the result is
  // looked at, on success and failure alike.
  gBSPMaxDepth = 64;
  BSPNode* tree = nullptr;
  bool built = MakeBSPTree(tree, faces, 0);
  gBSPMaxDepth = depth;
  if (!built) {
    state.SkipWithError("the tree did not build");
    delete tree;
    return;
  }
  int nodes, treeDepth;
  NumNodes(tree, nodes, treeDepth);
  // Both arrays come from the same seed and are equal; the indexing in the loop is what makes a
  // segment's ends differ. The range reaches past the grid, whose boxes are placed from 0 to 24 in
  // x.
  std::vector<Vector3> a = Vectors(-2, 26), b = Vectors(-2, 26);
  size_t i = 0;
  float t;
  Plane hit;
  for (auto _ : state) {
    size_t k = i++ & (kInputs - 1);
    // The second index never equals k: that would need 6k + 3 to be a multiple of 1024, and it is
    // odd. For example, k = 0 pairs with 3 and k = 1023 with 1020.
    benchmark::DoNotOptimize(Intersect(Segment{a[k], b[(k * 7 + 3) & (kInputs - 1)]}, tree, t, hit));
  }
  state.counters["nodes"] = nodes;
  state.counters["depth"] = treeDepth;
  delete tree;
}
BENCHMARK(BM_BSPSegment);

}  // namespace
