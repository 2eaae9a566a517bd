// Secondary motion: one hair step of 10 strands of 8 points, each point against 3 collision
// shapes (a keep-out sphere, a capsule and a keep-in sphere), the strands linked as cloth; and one
// sleeve poll. Each counts the heap allocations made inside its timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "character/Char.h"
#include "character/CharCollide.h"
#include "character/CharHair.h"
#include "character/CharSleeve.h"
#include "character/Character.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Counts calls to the plain form of operator new from the whole process, not just the code under
// test, so the benchmarks use only the difference between two readings. Relaxed order is enough
// because the number guards no other data.
std::atomic<long> gSecondaryAllocs{0};
}  // namespace

// Replaces the global allocator for the whole binary this is linked into. A request for 0 bytes is
// passed on as 1, because malloc(0) may return null and would then be taken for a failure. When
// memory runs out it aborts and never throws, so no caller sees bad_alloc.
void* operator new(std::size_t n) {
  gSecondaryAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  std::abort();
}
// Memory now comes from malloc, so both forms of delete must hand it to free. The compiler may
// pick the sized form, hence the pair.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
const char* kSecondaryConfig =
    "(objects (Object (types)) (Trans (types)) (Character (types)) (CharHair (types)) (CharCollide (types))"
    " (CharSleeve (types)))"
    " (rnd (shadow_plane 0 0 1 0))";

// The position is local to the parent; with a null parent the bone stays a root. The bone is named
// into c, and the benchmarks delete only c at their end.
RndTransformable* SecondaryBone(Character* c, const char* name, const Vector3& pos, RndTransformable* parent) {
  auto* t = new RndTransformable;
  t->SetName(name, c);
  t->SetLocalPos(pos);
  if (parent) t->SetTransParent(parent, false);
  return t;
}

CharCollide* SecondaryShape(Character* c, const char* name, int shape, const Vector3& at, float r,
                            RndTransformable* parent) {
  auto* s = new CharCollide;
  s->SetName(name, c);
  s->SetShape(shape);
  s->SetLocalPos(at);
  s->SetRadius(r);
  // The same value as the strands' hookupFlags below; change both together, or the count of tests
  // after Hookup may no longer come out.
  s->SetFlags(1);
  s->SetTransParent(parent, false);
  return s;
}

void BM_HairStep10Strands8Points3Shapes(benchmark::State& state) {
  ScopedConfig config(kSecondaryConfig);
  RndTransformable::Init();
  CharInit();
  auto* c = new Character;
  c->SetName("bench", c);
  RndTransformable* head = SecondaryBone(c, "head", Vector3(0, 0, 50), nullptr);
  SecondaryShape(c, "skull.coll", CharCollide::kCollideSphere, Vector3(0, 0, 0), 4, head);
  CharCollide* neck = SecondaryShape(c, "neck.coll", CharCollide::kCollideCigar, Vector3(0, 0, -20), 3, head);
  // A quarter turn about y: that axis stays put while x and z trade places, one with its sign
  // flipped. The determinant is 1, so the capsule is neither scaled nor mirrored.
  neck->DirtyLocalXfm().m.Set(0, 0, 1, 0, 1, 0, -1, 0, 0);
  neck->SetLength(0, 16);
  SecondaryShape(c, "reach.coll", CharCollide::kCollideInsideSphere, Vector3(0, 0, 0), 30, head);
  auto* hair = new CharHair;
  hair->SetName("hair.hair", c);
  for (int s = 0; s < 10; s++) {
    // 0.628 is about a tenth of a full turn (2π / 10), which spreads the roots evenly on a circle
    // of radius 4. Strand 5 gets 3.14 and sits opposite strand 0, near (-4, 0, 1).
    const float a = float(s) * 0.628f;
    RndTransformable* root = SecondaryBone(c, MakeString("hair%d_0", s), Vector3(4 * std::cos(a), 4 * std::sin(a), 1), head);
    RndTransformable* parent = root;
    // Each bone hangs from the one before it, so seven bones and the root make a chain of 8, its
    // tip 7 × 2.5 = 17.5 along y from the root.
    for (int p = 1; p < 8; p++) parent = SecondaryBone(c, MakeString("hair%d_%d", s, p), Vector3(0, 2.5f, 0), parent);
    hair->Strands().push_back(hair->Strands().MakeElem());
    CharHair::Strand& strand = hair->Strands().back();
    strand.SetRoot(root);
    strand.hookupFlags = 1;
    for (auto& pt : strand.points) pt.radius = 0.5f, pt.outerRadius = 1;
  }
  hair->SetCloth(true);
  hair->Hookup();
  long tests = 0;
  for (const auto& s : hair->Strands()) {
    for (const auto& p : s.points) tests += p.collides.size();
  }
  // 10 strands × 8 points × 3 shapes is 240. On any other total the timed loop runs no passes, but
  // the code after it still runs and deletes c.
  if (tests != 10 * 8 * 3) state.SkipWithError("not every point holds the three shapes");
  int frame = 0;
  long allocs = 0;
  for (auto _ : state) {
    // The head sways, as the animation would move it (marking the transforms below it dirty
    // allocates; the step itself must not).
    const float t = float(frame++) / 60;
    head->SetLocalPos(Vector3(3 * std::sin(t), 2 * std::cos(t * 1.3f), 50));
    // Read after the head has moved, so the allocations of SetLocalPos stay out of the count,
    // though its time is part of the pass.
    const long before = gSecondaryAllocs.load(std::memory_order_relaxed);
    hair->Simulate(60);
    allocs += gSecondaryAllocs.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(hair->Strands()[9].points[7].pos.z);
  }
  // A total over all passes, not a figure per step; point_shape_tests is for a single step.
  state.counters["allocs"] = double(allocs);
  state.counters["point_shape_tests"] = double(tests);
  delete c;
}
BENCHMARK(BM_HairStep10Strands8Points3Shapes)->Unit(benchmark::kMicrosecond);

void BM_SleevePoll(benchmark::State& state) {
  ScopedConfig config(kSecondaryConfig);
  RndTransformable::Init();
  CharInit();
  TheTaskMgr.Init();
  // The same 1/60 s by which the sway's t grows each pass, so the arm's movement and the task time
  // step agree.
  TheTaskMgr.SetDeltaTime(kTaskSeconds, 1.0f / 60);
  auto* c = new Character;
  c->SetName("bench", c);
  RndTransformable* arm = SecondaryBone(c, "arm", Vector3(0, 0, 40), nullptr);
  // The two bones are siblings under the arm, so both follow its sway: with the arm at height 40
  // they start at 38 and 39.
  RndTransformable* bone = SecondaryBone(c, "sleeve", Vector3(0, 0, -2), arm);
  RndTransformable* top = SecondaryBone(c, "top", Vector3(0, 0, -1), arm);
  auto* sleeve = new CharSleeve;
  sleeve->SetName("arm.sleeve", c);
  sleeve->SetBones(bone, top);
  sleeve->SetLimits(0.5f, 0.5f, 0.5f);
  int frame = 0;
  long allocs = 0;
  for (auto _ : state) {
    const float t = float(frame++) / 60;
    arm->SetLocalPos(Vector3(3 * std::sin(t), 0, 40));
    const long before = gSecondaryAllocs.load(std::memory_order_relaxed);
    sleeve->Poll();
    allocs += gSecondaryAllocs.load(std::memory_order_relaxed) - before;
    // Reading the world transform comes after the second count, so anything it allocates is left
    // out, while its time is included.
    benchmark::DoNotOptimize(bone->WorldXfm().v.z);
  }
  state.counters["allocs"] = double(allocs);
  delete c;
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_SleevePoll)->Unit(benchmark::kNanosecond);
}  // namespace
