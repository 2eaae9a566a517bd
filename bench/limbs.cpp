// Limb solvers: one hand IK solve of a shoulder, elbow and hand toward a target that moves every
// frame (the elbow bent, the shoulder turned, the hand placed and oriented), after the arm is
// posed as the animation would; the same with a finger landing on the target and the wrist bend
// limited.
#include <benchmark/benchmark.h>

#include "character/Char.h"
#include "character/CharIKHand.h"
#include "character/Character.h"
#include "render/Trans.h"
#include "support/ScopedConfig.h"

namespace {
const char* kLimbBenchConfig = "(objects (Object (types)) (Trans (types)) (Character (types)) (CharIKHand (types)))"
                               " (rnd (shadow_plane 0 0 1 0))";

RndTransformable* LimbBone(Character* c, const char* name, const Vector3& pos, RndTransformable* parent) {
  auto* t = new RndTransformable;
  t->SetName(name, c);
  t->SetLocalPos(pos);
  if (parent) t->SetTransParent(parent, false);
  return t;
}

void LimbHandSolve(benchmark::State& state, bool finger) {
  ScopedConfig config(kLimbBenchConfig);
  RndTransformable::Init();
  CharInit();
  auto* c = new Character;
  c->SetName("bench", c);
  RndTransformable* shoulder = LimbBone(c, "shoulder", Vector3(0, 0, 0), nullptr);
  RndTransformable* elbow = LimbBone(c, "elbow", Vector3(10, 0, 0), shoulder);
  RndTransformable* hand = LimbBone(c, "hand", Vector3(10, 0, 0), elbow);
  RndTransformable* target = LimbBone(c, "target", Vector3(), nullptr);
  auto* ik = new CharIKHand;
  ik->SetName("hand.ik", c);
  ik->SetHand(hand);
  ik->Targets().push_back(target);
  ik->SetStretch(false);
  RndTransformable* tip = hand;
  if (finger) {
    tip = LimbBone(c, "finger", Vector3(2, 0, 0), hand);
    ik->SetFinger(tip);
    ik->SetConstrainWrist(true, 0.3f);
  }
  const Vector3 spots[2] = {Vector3(8, 9, 2), Vector3(3, 12, -5)};
  int i = 0;
  Transform rest;
  rest.Reset();
  for (auto _ : state) {
    // The animation poses the arm every frame before the solve.
    shoulder->SetLocalXfm(rest);
    target->SetLocalPos(spots[i ^= 1]);
    ik->Poll();
    benchmark::DoNotOptimize(hand->WorldXfm().v.x);
  }
  if (Distance(tip->WorldXfm().v, spots[i]) > 1e-3f) state.SkipWithError("the hand missed");
  delete c;
}

void BM_HandIKSolve(benchmark::State& state) { LimbHandSolve(state, false); }
BENCHMARK(BM_HandIKSolve);

void BM_HandIKSolveFingerWrist(benchmark::State& state) { LimbHandSolve(state, true); }
BENCHMARK(BM_HandIKSolveFingerWrist);
}  // namespace
