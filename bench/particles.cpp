// Particle hot paths: moving a live particle (plain and fancy records), emitting one (a record
// taken, born and given back), and its camera-facing quad in each drawing mode.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/Rand.h"
#include "render/ParticleSys.h"
#include "render_console/WiiParticleSys.h"

namespace {

constexpr int kLive = 250;  // the most a system on the shared pool keeps

// Seconds per particle, as the tables read them.
benchmark::Counter PerParticle(int n) {
  return benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A system of kLive long-lived particles moving under a force with drag and spin.
RndParticleSys* Full(RndParticleSys::Type type) {
  InitParticleSystem();
  SeedRand(5);
  auto* p = new RndParticleSys;
  p->SetPool(kLive, type);
  p->SetLife(1e9f, 1e9f);
  p->mForceDir.Set(0, 0, -0.01f);
  p->mDrag = 0.1f;
  p->mSpin = true;
  p->mRPM.Set(10, 20);
  p->mRPMDrag = 0.05f;
  p->ExplicitParticles(kLive, true);
  return p;
}

void BM_ParticleMove(benchmark::State& state) {
  RndParticleSys* p = Full(state.range(0) ? RndParticleSys::kFancy : RndParticleSys::kPlain);
  float frame = 1;
  for (auto _ : state) {
    p->MoveParticles(frame, 1);
    frame += 1;
  }
  benchmark::DoNotOptimize(p->ActiveParticles()->pos);
  state.counters["per_particle"] = PerParticle(kLive);
  delete p;
}
BENCHMARK(BM_ParticleMove)->Arg(0)->Arg(1);

void BM_ParticleEmit(benchmark::State& state) {
  RndParticleSys* p = Full(RndParticleSys::kPlain);
  p->FreeAllParticles();
  Transform xfm;
  p->MakeLocToRel(xfm);
  for (auto _ : state) {
    RndParticle* q = p->AllocParticle();
    p->InitParticle(1, q, &xfm);
    benchmark::DoNotOptimize(q->vel);
    p->FreeParticle(q);
  }
  delete p;
}
BENCHMARK(BM_ParticleEmit);

// Mode 0 turned squares, 1 along the velocity, 2 perspective streaks.
void BM_ParticleQuad(benchmark::State& state) {
  InitParticleSystem();
  SeedRand(6);
  std::vector<RndParticle> parts(kLive);
  for (RndParticle& p : parts) {
    p.pos.Set(RandomFloat(-10, 10), RandomFloat(-10, 10), RandomFloat(-10, 10));
    p.vel.Set(RandomFloat(-1, 1), RandomFloat(-1, 1), RandomFloat(-1, 1));
    p.size = RandomFloat(0.5f, 2);
    p.angle = RandomFloat(0.1f, 3);
    p.swingArm = 0.5f;
  }
  WiiParticleSys::QuadBasis b{};
  b.right.Set(0.8f, 0.6f, 0);
  b.up.Set(-0.6f, 0.8f, 0.1f);
  b.velocityAlign = state.range(0) > 0;
  b.stretchWithVelocity = b.perspective = state.range(0) == 2;
  b.stretchScale = 2;
  b.stretch = b.stretchWithVelocity ? b.stretchScale : 0;
  Vector3 c[4];
  for (auto _ : state) {
    for (const RndParticle& p : parts) {
      WiiParticleSys::MakeQuad(p, b, c);
      benchmark::DoNotOptimize(c);
    }
  }
  state.counters["per_particle"] = PerParticle(kLive);
}
BENCHMARK(BM_ParticleQuad)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
