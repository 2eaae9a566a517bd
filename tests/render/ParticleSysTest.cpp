// Particle systems: the pools, the clock and the draw cadence, emission, bursts and pre-spawn,
// each particle's update (colours, sizes, drag, bounce), particle space and the bounds, and the
// births of a seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ParticleTestUtil.h"
#include "math/Trig.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"

namespace {
using ParticleSysPS = RndParticleSys;

void ExpectColor(const Cvn::Color& c, float r, float g, float b, float a, float tol = 1e-4f) {
  EXPECT_NEAR(c.r, r, tol);
  EXPECT_NEAR(c.g, g, tol);
  EXPECT_NEAR(c.b, b, tol);
  EXPECT_NEAR(c.a, a, tol);
}
}  // namespace

// ---- Pools ------------------------------------------------------------------------------------

TEST_F(ParticleTest, AFreshSystemEmitsNothingUntilItHasAMaximum) {
  ParticleSysPS* p = Make<ParticleSysPS>("fresh");
  p->SetFrameDrive(true);
  p->SetFrame(10, 1);
  EXPECT_EQ(p->NumActiveParticles(), 0);
  EXPECT_EQ(p->MaxParticles(), 0);
  // A shared-pool system keeps at most 250 live.
  p->SetPool(300, ParticleSysPS::kPlain);
  EXPECT_EQ(p->MaxParticles(), 250);
  p->SetFrame(20, 1);
  EXPECT_EQ(p->NumActiveParticles(), 10);
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart - 10);
  // The live list runs newest first, each record linked both ways.
  std::vector<RndParticle*> live = Live(p);
  ASSERT_EQ(live.size(), 10u);
  EXPECT_EQ(live[0]->prev, nullptr);
  for (size_t i = 1; i < live.size(); i++) EXPECT_EQ(live[i]->prev, live[i - 1]);
}

TEST_F(ParticleTest, FreeingWhileWalkingGoesOnWithTheSuccessor) {
  ParticleSysPS* p = System("walk");
  p->ExplicitParticles(6, true);
  std::vector<RndParticle*> before = Live(p);
  // Every second one, the head among them.
  int i = 0;
  for (RndParticle* q = p->ActiveParticles(); q; i++) q = i % 2 == 0 ? p->FreeParticle(q) : q->next;
  std::vector<RndParticle*> after = Live(p);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(p->NumActiveParticles(), 3);
  for (size_t k = 0; k < 3; k++) EXPECT_EQ(after[k], before[2 * k + 1]);
  EXPECT_EQ(after[0]->prev, nullptr);
  EXPECT_EQ(after[2]->prev, after[1]);
  EXPECT_EQ(p->FreeParticle(nullptr), nullptr);
  p->FreeAllParticles();
  EXPECT_EQ(p->NumActiveParticles(), 0);
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart);
}

TEST_F(ParticleTest, AnEmptySharedPoolStopsEmissionAndDropsTheCarry) {
  std::vector<RndParticle*> taken;
  while (RndParticle* r = gParticlePool->AllocateParticle()) taken.push_back(r);
  ParticleSysPS* p = System("dry");
  p->SetEmitRate(5, 5);
  p->SetFrame(1, 1);
  EXPECT_EQ(p->NumActiveParticles(), 0);
  EXPECT_EQ(p->EmitCount(), 0);
  // Two records back: two of the five owed emerge, the rest are not owed later.
  gParticlePool->FreeParticle(taken.back());
  taken.pop_back();
  gParticlePool->FreeParticle(taken.back());
  taken.pop_back();
  p->SetFrame(2, 1);
  EXPECT_EQ(p->NumActiveParticles(), 2);
  EXPECT_EQ(p->EmitCount(), 0);
  p->FreeAllParticles();
  for (RndParticle* r : taken) gParticlePool->FreeParticle(r);
}

TEST_F(ParticleTest, PreservedSystemsKeepAPrivatePoolOfTheirOwn) {
  ParticleSysPS* p = Make<ParticleSysPS>("kept");
  p->SetPreserveParticles(true);
  p->SetPool(400, ParticleSysPS::kFancy);
  EXPECT_TRUE(p->UsesPrivatePool());
  EXPECT_EQ(p->MaxParticles(), 400);
  p->ExplicitParticles(400, true);
  EXPECT_EQ(p->NumActiveParticles(), 400);
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart);
  EXPECT_EQ(p->AllocParticle(), nullptr);
  // Frozen: no update moves them or frees them.
  p->SetFrame(1000, 1);
  EXPECT_EQ(p->NumActiveParticles(), 400);
  // Preserve changed while shared records live: they still go back to the shared pool.
  ParticleSysPS* q = System("switch");
  q->ExplicitParticles(5, true);
  q->SetPreserveParticles(true);
  q->FreeAllParticles();
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart - 0);
  q->ExplicitParticles(5, true);
  q->SetPool(10, ParticleSysPS::kPlain);  // now private: the shared records return first
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart);
  EXPECT_TRUE(q->UsesPrivatePool());
}

TEST_F(ParticleTest, APreservedPoolIsNoLargerThanTheSharedOne) {
  ParticleSysPS* p = Make<ParticleSysPS>("huge");
  NoticeCatcher notices;
  p->SetPersistentPool(1 << 30, ParticleSysPS::kFancy);
  EXPECT_EQ(p->MaxParticles(), ParticleCommonPool::kNumParticles);
  EXPECT_TRUE(notices.Saw("cut to 3072"));
  p->SetPersistentPool(-5, ParticleSysPS::kPlain);
  EXPECT_EQ(p->MaxParticles(), 0);
  EXPECT_EQ(p->AllocParticle(), nullptr);
}

// ---- Emission ---------------------------------------------------------------------------------

TEST_F(ParticleTest, TheCarryEmitsFractionsOfAParticleLater) {
  ParticleSysPS* p = System("half");
  p->SetEmitRate(0.5f, 0.5f);
  std::vector<int> counts;
  for (int f = 1; f <= 6; f++) {
    p->SetFrame(float(f), 1);
    counts.push_back(p->NumActiveParticles());
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 2, 3}));
  EXPECT_FLOAT_EQ(p->EmitCount(), 0);
}

TEST_F(ParticleTest, NothingToEmitDrawsNothingButParticlesStillMove) {
  ParticleSysPS* p = System("still");
  p->SetFrame(3, 1);
  ASSERT_EQ(p->NumActiveParticles(), 3);
  p->SetEmitRate(0, 0);
  RndParticle* oldest = Live(p).back();
  Vector3 before = oldest->pos;
  SeedRand(99);
  p->SetFrame(5, 1);
  // Not one value was drawn from the shared generator.
  Rand fresh(99);
  EXPECT_EQ(RandomInt(), fresh.Int());
  EXPECT_EQ(p->NumActiveParticles(), 3);
  ExpectVec(oldest->pos, before.x, before.y + 2, before.z);
}

TEST_F(ParticleTest, LaunchedParticlesComeAtOnceOrWithTheNextUpdate) {
  ParticleSysPS* p = System("launch", 20);
  p->SetEmitRate(0, 0);
  Send(p, {S("launch_parts"), 10});
  EXPECT_EQ(p->ExplicitQueued(), 10);
  EXPECT_EQ(p->NumActiveParticles(), 0);
  p->SetFrame(1, 1);
  EXPECT_EQ(p->NumActiveParticles(), 10);
  EXPECT_EQ(p->ExplicitQueued(), 0);
  Send(p, {S("launch_parts"), 5, 1});
  EXPECT_EQ(p->NumActiveParticles(), 15);
  Send(p, {S("launch_part")});
  EXPECT_EQ(p->ExplicitQueued(), 1);
}

// A count past what the system may hold would drain the pool every other system shares.
TEST_F(ParticleTest, LaunchingPastTheMaximumIsBounded) {
  ParticleSysPS* p = System("flood", 20);
  p->SetEmitRate(0, 0);
  NoticeCatcher notices;
  Send(p, {S("launch_parts"), 5000, 1});
  EXPECT_EQ(p->NumActiveParticles(), 20);
  EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart - 20);
  EXPECT_TRUE(notices.Saw("5000 particles launched where 20 fit"));
  p->FreeAllParticles();
  Send(p, {S("launch_parts"), 5000});
  EXPECT_EQ(p->ExplicitQueued(), 20);
  Send(p, {S("launch_parts"), -3});
  EXPECT_EQ(p->ExplicitQueued(), 20);
  EXPECT_TRUE(notices.Saw("-3 particles cannot be launched"));
}

TEST_F(ParticleTest, BurstsRiseToTheirPeakAndFallBack) {
  ParticleSysPS* p = System("burst");
  p->SetEmitRate(0, 0);
  p->mMaxBurst = 1;
  p->mDuration.Set(20, 20);
  p->mPeakRate.Set(4, 4);
  p->mTimeBetween.Set(1000, 1000);
  std::vector<int> perFrame;
  int last = 0;
  for (int f = 1; f <= 24; f++) {
    p->SetFrame(float(f), 1);
    perFrame.push_back(p->NumActiveParticles() - last);
    last = p->NumActiveParticles();
  }
  // About the rate's integral (half the peak over the duration), most of them mid-burst.
  EXPECT_NEAR(last, 40, 1);
  int middle = 0;
  for (int i = 6; i < 16; i++) middle += perFrame[size_t(i)];
  EXPECT_GT(middle, 28);
  EXPECT_LE(perFrame[1], 1);
  EXPECT_TRUE(p->Bursts().empty());
}

TEST_F(ParticleTest, ABurstAdvancesAtMostAFrameAStep) {
  ParticleSysPS* p = System("jump");
  p->SetEmitRate(0, 0);
  p->mMaxBurst = 2;
  p->mDuration.Set(20, 20);
  p->mTimeBetween.Set(1000, 1000);
  p->SetFrame(10, 1);
  ASSERT_EQ(p->Bursts().size(), 1u);
  p->SetFrame(30, 1);
  EXPECT_FLOAT_EQ(p->Bursts()[0].remaining, 19);
  // A burst of no duration never starts, and the timer restarts all the same.
  ParticleSysPS* q = System("none");
  q->SetEmitRate(0, 0);
  q->mMaxBurst = 1;
  q->mDuration.Set(0, 0);
  q->SetFrame(1, 1);
  EXPECT_TRUE(q->Bursts().empty());
}

TEST_F(ParticleTest, PreSpawnStartsTheSystemFull) {
  ParticleSysPS* p = System("full");
  p->SetEmitRate(2, 2);
  p->mPreSpawn = true;
  p->Enter();
  EXPECT_TRUE(p->PreSpawnPending());
  p->SetFrame(1000, 1);
  EXPECT_FALSE(p->PreSpawnPending());
  // The last 100 frames in steps of one: two born a frame, those of the first step dead.
  EXPECT_EQ(p->NumActiveParticles(), 200);
  float oldest = 1e9f;
  for (RndParticle* q : Live(p)) oldest = std::min(oldest, q->birthFrame);
  EXPECT_FLOAT_EQ(oldest, 901);
  // A rate too small to matter fills nothing.
  ParticleSysPS* q = System("slow");
  q->SetEmitRate(0.00001f, 0.00001f);
  q->mPreSpawn = true;
  q->Enter();
  q->SetFrame(1000, 1);
  EXPECT_EQ(q->NumActiveParticles(), 0);
  EXPECT_FALSE(q->PreSpawnPending());
  // Enter on a system with particles leaves it as it is.
  p->Enter();
  EXPECT_FALSE(p->PreSpawnPending());
}

// ---- The clock ----------------------------------------------------------------------------------

TEST_F(ParticleTest, OnlyAFrameDrivenSystemUpdatesFromItsFrame) {
  ParticleSysPS* p = System("driven");
  p->SetFrame(5, 1);
  EXPECT_EQ(p->NumActiveParticles(), 5);
  EXPECT_FLOAT_EQ(p->LastUpdateFrame(), 5);
  p->SetFrameDrive(false);
  p->SetFrame(50, 1);
  EXPECT_EQ(p->NumActiveParticles(), 5);
  EXPECT_FLOAT_EQ(p->CalcFrame(), 0);
  // Its own clock runs with the song's seconds, 30 frames a second, while it is polled.
  PollSeconds(0.5f);
  p->Poll();
  EXPECT_NEAR(p->OwnClock(), 15, 1e-4);
  p->SetRate(RndAnimatable::k30_fps_ui);
  TheTaskMgr.SetDeltaTime(kTaskUISeconds, 1);
  p->Poll();
  EXPECT_NEAR(p->OwnClock(), 45, 1e-4);
  p->Enter();
  EXPECT_EQ(p->OwnClock(), 0);
  EXPECT_FLOAT_EQ(p->EndFrame(), 100);
}

TEST_F(ParticleTest, PollsUpdateOnlyWhileTheSystemIsDrawn) {
  ParticleSysPS* p = System("seen");
  p->SetFrameDrive(false);
  p->mLife.Set(30, 30);
  PollSeconds(1.0f / 30);
  for (int i = 0; i < 10; i++) {
    p->Poll();
    p->DrawShowing();
  }
  // The first poll after a draw updates; the others leave the system as it is.
  p->Poll();
  const int before = p->NumActiveParticles();
  EXPECT_NEAR(before, 11, 1);
  RndParticle* newest = p->ActiveParticles();
  Vector3 pos = newest->pos;
  // Not drawn: the dead are culled on the 60th poll since the draw, no sooner.
  for (int i = 1; i < 60; i++) p->Poll();
  EXPECT_EQ(p->NumActiveParticles(), before);
  ExpectVec(newest->pos, pos.x, pos.y, pos.z, 0);
  EXPECT_EQ(p->PollsSinceDraw(), 60);
  p->Poll();
  EXPECT_EQ(p->NumActiveParticles(), 0);
  // A hidden system owes no time when it shows again.
  ParticleSysPS* q = System("hidden");
  q->SetFrameDrive(false);
  q->SetShowing(false);
  for (int i = 0; i < 10; i++) {
    q->Poll();
    q->DrawShowing();
  }
  EXPECT_EQ(q->NumActiveParticles(), 0);
  EXPECT_NEAR(q->LastUpdateFrame(), 10, 1e-3);
}

TEST_F(ParticleTest, DeadParticlesAreCulledWithoutMovingTheOthers) {
  ParticleSysPS* p = System("cull");
  p->SetFrameDrive(false);
  PollSeconds(1.0f / 30);
  p->Poll();
  p->DrawShowing();
  p->Poll();  // emits about one
  p->DrawShowing();
  p->SetEmitRate(0, 0);
  ASSERT_GE(p->NumActiveParticles(), 1);
  std::vector<RndParticle*> live = Live(p);
  // One short-lived, one long-lived.
  p->ExplicitParticles(1, true);
  RndParticle* shortLived = p->ActiveParticles();
  shortLived->deathFrame = shortLived->birthFrame + 30;
  RndParticle* longLived = live[0];
  longLived->deathFrame = 1e6f;
  p->Poll();
  Vector3 pos = longLived->pos;
  for (int i = 1; i < 61; i++) p->Poll();
  EXPECT_EQ(p->NumActiveParticles(), int(live.size()));
  ExpectVec(longLived->pos, pos.x, pos.y, pos.z, 0);
}

class OffscreenCatchUp : public ParticleTest, public testing::WithParamInterface<bool> {};

// 100 polls unseen (the first of them still updating, as the system was drawn before it), then
// the draw catches up: 4 frames when paused offscreen, the other 95 going to the paused time,
// otherwise all 99 in one step.
TEST_P(OffscreenCatchUp, TheDrawCatchesUpTheTimeOwed) {
  const bool pause = GetParam();
  ParticleSysPS* p = System("away");
  p->SetFrameDrive(false);
  p->SetPauseOffscreen(pause);
  p->mLife.Set(500, 500);
  PollSeconds(1.0f / 30);
  for (int i = 0; i < 5; i++) {
    p->Poll();
    p->DrawShowing();
  }
  p->SetEmitRate(0, 0);
  RndParticle* q = p->ActiveParticles();
  ASSERT_NE(q, nullptr);
  const float y = q->pos.y;
  for (int i = 0; i < 100; i++) p->Poll();
  EXPECT_NEAR(q->pos.y - y, 1, 1e-3);
  p->DrawShowing();
  EXPECT_NEAR(q->pos.y - y, pause ? 5 : 100, 1e-3);
  EXPECT_NEAR(p->PauseOffset(), pause ? 95 : 0, 1e-3);
  EXPECT_EQ(p->PollsSinceDraw(), 0);
}
INSTANTIATE_TEST_SUITE_P(Paused, OffscreenCatchUp, testing::Bool());

// ---- Each particle ------------------------------------------------------------------------------

TEST_F(ParticleTest, PlainColoursFollowASmoothStepAndMayLeaveTheRange) {
  ParticleSysPS* p = System("plain");
  p->SetEmitRate(0, 0);
  p->SetStartColor(Cvn::Color(0, 0, 0, 1), Cvn::Color(0, 0, 0, 1));
  p->SetEndColor(Cvn::Color(2, 1, -1, 0), Cvn::Color(2, 1, -1, 0));
  p->mDeltaSize.Set(4, 4);
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  // Half way, the smooth step is at a half.
  for (int f = 1; f <= 50; f++) p->SetFrame(float(f), 1);
  ExpectColor(q->col, 1, 0.5f, -0.5f, 0.5f, 0.02f);
  EXPECT_NEAR(q->size, 3, 0.05f);
  for (int f = 51; f <= 99; f++) p->SetFrame(float(f), 1);
  ExpectColor(q->col, 2, 1, -1, 0, 0.02f);
  EXPECT_NEAR(q->size, 5, 0.05f);
}

TEST_F(ParticleTest, FancyColoursPassTheMidColourAndStayInRange) {
  ParticleSysPS* p = System("fancy", 250, ParticleSysPS::kFancy);
  p->SetEmitRate(0, 0);
  p->SetStartColor(Cvn::Color(0, 0, 0, 1), Cvn::Color(0, 0, 0, 1));
  p->mMidColorLow = p->mMidColorHigh = Cvn::Color(1, 0, 0, 1);
  p->mMidColorRatio = 0.5f;
  p->SetEndColor(Cvn::Color(3, 1, 0, 1), Cvn::Color(3, 1, 0, 1));
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  for (int f = 1; f <= 50; f++) p->SetFrame(float(f), 1);
  ExpectColor(q->col, 1, 0, 0, 1, 0.02f);
  for (int f = 51; f <= 99; f++) p->SetFrame(float(f), 1);
  // Red is clamped at 1 on the way to 3.
  ExpectColor(q->col, 1, 1, 0, 1, 0.02f);
}

TEST_F(ParticleTest, FancySizesGrowHoldAndShrink) {
  ParticleSysPS* p = System("grow", 250, ParticleSysPS::kFancy);
  p->SetEmitRate(0, 0);
  p->SetStartSize(2, 2);
  p->SetShrinkRatio(0.5f);
  p->SetGrowRatio(0.25f);
  // Refused: they would break grow ≤ shrink ≤ 1.
  p->SetGrowRatio(0.8f);
  p->SetShrinkRatio(0.2f);
  p->SetShrinkRatio(1.5f);
  EXPECT_FLOAT_EQ(p->mGrowRatio, 0.25f);
  EXPECT_FLOAT_EQ(p->mShrinkRatio, 0.5f);
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  EXPECT_EQ(q->size, 0);
  for (int f = 1; f <= 25; f++) p->SetFrame(float(f), 1);
  EXPECT_NEAR(q->size, 2, 0.05f);
  for (int f = 26; f <= 50; f++) p->SetFrame(float(f), 1);
  EXPECT_NEAR(q->size, 2, 0.05f);
  for (int f = 51; f <= 99; f++) p->SetFrame(float(f), 1);
  EXPECT_NEAR(q->size, 0, 0.05f);
}

TEST_F(ParticleTest, DragAndSpinActOnFancyParticlesOnly) {
  for (ParticleSysPS::Type type : {ParticleSysPS::kPlain, ParticleSysPS::kFancy}) {
    ParticleSysPS* p = System(type == ParticleSysPS::kFancy ? "fancy" : "plain", 250, type);
    p->SetEmitRate(0, 0);
    p->mDrag = 0.5f;
    p->mSpin = true;
    p->mRPM.Set(60, 60);
    p->mRandomDirection = false;
    p->ExplicitParticles(1, true);
    RndParticle* q = p->ActiveParticles();
    const float angle = q->angle;
    for (int f = 1; f <= 30; f++) p->SetFrame(float(f), 1);
    if (type == ParticleSysPS::kFancy) {
      // Half the speed lost over 30 frames; 60 revolutions a minute turn once in 30 frames.
      EXPECT_NEAR(Length(q->vel), 0.5f, 0.01f);
      EXPECT_NEAR(q->angle - angle, kTwoPi, 1e-3);
    } else {
      EXPECT_NEAR(Length(q->vel), 1, 1e-5);
      EXPECT_EQ(q->angle, angle);
    }
  }
}

TEST_F(ParticleTest, ParticlesBelowTheBouncePlaneMovingDownAreReflected) {
  ParticleSysPS* p = System("bounce");
  p->SetEmitRate(0, 0);
  RndTransformable* floor = Make<RndTransformable>("floor");
  floor->SetLocalPos(Vector3(0, 0, -1));
  p->SetBounce(floor);
  p->ExplicitParticles(2, true);
  std::vector<RndParticle*> live = Live(p);
  live[0]->pos.Set(0, 0, -2);
  live[0]->vel.Set(0, 0, -1);
  live[1]->pos.Set(0, 0, -2);
  live[1]->vel.Set(0, 0, 1);
  p->MoveParticles(1, 1);
  ExpectVec(live[0]->vel, 0, 0, 1);
  ExpectVec(live[1]->vel, 0, 0, 1);
  // Above the plane nothing bounces.
  live[0]->pos.Set(0, 0, 5);
  live[0]->vel.Set(0, 0, -1);
  p->MoveParticles(2, 1);
  ExpectVec(live[0]->vel, 0, 0, -1);
}

TEST_F(ParticleTest, TheForceIsInWorldUnitsAFramePerFrame) {
  ParticleSysPS* p = System("fall");
  p->SetEmitRate(0, 0);
  p->mForceDir.Set(0, 0, -0.1f);
  p->SetSpeed(0, 0);
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  for (int f = 1; f <= 10; f++) p->SetFrame(float(f), 1);
  ExpectVec(q->vel, 0, 0, -1);
  EXPECT_NEAR(q->pos.z, -4.5f, 1e-4);
}

// ---- Particle space --------------------------------------------------------------------------------

TEST_F(ParticleTest, FullRelativeMotionCarriesTheParticlesWithTheSystem) {
  ParticleSysPS* p = System("carried");
  p->SetEmitRate(0, 0);
  p->SetSpeed(0, 0);
  p->SetRelativeMotion(1, nullptr);
  p->mBoxExtent1 = p->mBoxExtent2 = Vector3(1, 0, 0);
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  // In the system's own space.
  ExpectVec(q->pos, 1, 0, 0);
  p->SetLocalXfm(Turned(10, 0, 0));
  p->DrawShowing();
  Vector3 world;
  Multiply(q->pos, p->RelativeXfm(), world);
  ExpectVec(world, 10, 1, 0);
}

TEST_F(ParticleTest, WithoutRelativeMotionParticlesStayInTheWorld) {
  ParticleSysPS* p = System("left");
  p->SetEmitRate(0, 0);
  p->SetSpeed(0, 0);
  p->SetLocalXfm(At(5, 0, 0));
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  ExpectVec(q->pos, 5, 0, 0);
  p->SetLocalXfm(At(50, 0, 0));
  p->UpdateRelativeXfm();
  Vector3 world;
  Multiply(q->pos, p->RelativeXfm(), world);
  ExpectVec(world, 5, 0, 0);
}

// Half relative motion follows half of each move and each turn of the parent, turning about the
// parent's own place: a parent that stands still, wherever it stands, moves nothing.
TEST_F(ParticleTest, HalfRelativeMotionFollowsHalfOfTheParentsMotion) {
  ParticleSysPS* p = System("half");
  p->SetEmitRate(0, 0);
  p->SetSpeed(0, 0);
  RndTransformable* parent = Make<RndTransformable>("parent");
  parent->SetLocalXfm(At(10, 0, 0));
  p->mBoxExtent1 = p->mBoxExtent2 = Vector3(12, 0, 0);
  p->SetRelativeMotion(0.5f, parent);
  p->ExplicitParticles(1, true);
  RndParticle* q = p->ActiveParticles();
  auto world = [&] {
    Vector3 w;
    Multiply(q->pos, p->RelativeXfm(), w);
    return w;
  };
  for (int i = 0; i < 5; i++) p->UpdateRelativeXfm();
  ExpectVec(world(), 12, 0, 0);
  // A quarter turn about z at the parent's place turns the particle an eighth about it.
  parent->SetLocalXfm(Turned(10, 0, 0));
  p->UpdateRelativeXfm();
  const float r = std::sqrt(0.5f);
  ExpectVec(world(), 10 + 2 * r, 2 * r, 0, 1e-3f);
  // A move of 4 moves it 2.
  parent->SetLocalXfm(Turned(14, 0, 0));
  p->UpdateRelativeXfm();
  ExpectVec(world(), 12 + 2 * r, 2 * r, 0, 1e-3f);
  // The parent deleted: the system is its own relative parent again.
  delete parent;
  EXPECT_EQ(p->RelativeParent(), p);
}

TEST_F(ParticleTest, SubSamplesSpreadTheBirthsAlongTheEmittersPath) {
  ParticleSysPS* p = System("trail");
  p->SetSpeed(0, 0);
  p->SetEmitRate(4, 4);
  p->SetSubSamples(4);
  p->SetFrame(1, 1);
  p->FreeAllParticles();
  p->SetLocalXfm(At(8, 0, 0));
  p->Poll();  // the system is frame-driven: the poll only notes where the emitter was
  p->SetFrame(2, 1);
  std::vector<float> xs;
  for (RndParticle* q : Live(p)) xs.push_back(q->pos.x);
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_FLOAT_EQ(xs.back(), 8);
  EXPECT_LT(xs.front(), 4);
}

TEST_F(ParticleTest, FilesCannotMakeAnUpdateEndless) {
  // A sub-sample count from a file is used up to a bound, with a notice.
  ParticleSysPS* p = System("fine");
  p->SetEmitRate(4, 4);
  NoticeCatcher notices;
  p->SetSubSamples(1 << 30);
  EXPECT_TRUE(notices.Saw("emitted as 256"));
  p->SetFrame(1, 1);
  EXPECT_EQ(p->NumActiveParticles(), 4);
  // A pre-spawn far out on the clock, where a float frame does not move by one.
  ParticleSysPS* q = System("far");
  q->SetEmitRate(2, 2);
  q->mPreSpawn = true;
  q->Enter();
  q->SetFrame(1e9f, 1);
  EXPECT_FALSE(q->PreSpawnPending());
  EXPECT_LE(q->NumActiveParticles(), q->MaxParticles());
}

TEST_F(ParticleTest, AMeshEmitterEmitsFromItsSurfaceAlongItsNormals) {
  RndMesh* mesh = Make<RndMesh>("emitter.mesh");
  mesh->Verts().resize(3, true);
  mesh->Verts()[0].pos.Set(0, 0, 3);
  mesh->Verts()[1].pos.Set(1, 0, 3);
  mesh->Verts()[2].pos.Set(0, 1, 3);
  for (RndMesh::Vert& v : mesh->Verts()) v.norm.Set(0, 0, 1);
  mesh->Faces().resize(1);
  mesh->Faces()[0].Set(0, 1, 2);
  mesh->SetLocalXfm(At(0, 0, 10));
  ParticleSysPS* p = System("spray");
  p->SetEmitRate(0, 0);
  Send(p, {S("set_mesh"), DataNode(static_cast<Cvn::Object*>(mesh))});
  EXPECT_EQ(p->TransParent(), mesh);
  EXPECT_EQ(p->TransConstraint(), RndTransformable::kParentWorld);
  p->ExplicitParticles(5, true);
  for (RndParticle* q : Live(p)) {
    EXPECT_NEAR(q->pos.z, 13, 1e-4);
    EXPECT_GE(q->pos.x + q->pos.y, -1e-4);
    EXPECT_LE(q->pos.x + q->pos.y, 1 + 1e-4);
    ExpectVec(q->vel, 0, 0, 1);
  }
  p->SetMesh(nullptr);
  EXPECT_EQ(p->TransParent(), nullptr);
  EXPECT_EQ(p->TransConstraint(), RndTransformable::kNone);
}

// ---- Bounds and materials ----------------------------------------------------------------------------

TEST_F(ParticleTest, TheSphereHoldsEveryParticle) {
  ParticleSysPS* p = System("round");
  p->SetEmitRate(0, 0);
  p->SetLocalXfm(At(0, 0, 10));
  p->ExplicitParticles(2, true);
  std::vector<RndParticle*> live = Live(p);
  live[0]->pos.Set(-4, 0, 10);
  live[1]->pos.Set(4, 0, 10);
  live[0]->size = live[1]->size = 2;
  Sphere s;
  EXPECT_FALSE(p->MakeWorldSphere(s, false));
  EXPECT_TRUE(p->MakeWorldSphere(s, true));
  ExpectVec(s.center, 0, 0, 10);
  EXPECT_NEAR(s.radius, 5, 1e-4);
  p->UpdateSphere();
  ExpectVec(p->GetSphere().center, 0, 0, 0);
  EXPECT_TRUE(p->MakeWorldSphere(s, false));
  ExpectVec(s.center, 0, 0, 10);
}

TEST_F(ParticleTest, ItsMaterialDrawsWithTheParticlesShader) {
  ParticleSysPS* p = System("lit");
  RndMat* mat = Make<RndMat>("spark.mat");
  std::list<RndMat*> mats;
  p->Mats(mats, false);
  EXPECT_TRUE(mats.empty());
  p->SetMat(mat);
  p->Mats(mats, false);
  ASSERT_EQ(mats.size(), 1u);
  EXPECT_EQ(mat->ShaderOptions().ShaderType(), kParticlesShader);
  EXPECT_EQ(GetDefaultMatShaderOpts(p, Make<RndMat>("other.mat")).ShaderType(), MatShaderOptions().ShaderType());
}

// ---- The births of a seeded generator --------------------------------------------------------------------

struct Birth {
  float death;
  Vector3 pos, vel;
  Cvn::Color col;
  float size;
};

// The draws of each birth, in order: the life, the box's x, y and z, pitch, yaw, speed, the
// start colour's four channels, the size, the size change and the end colour's four channels.
// Each emission step draws its rate first.
TEST_F(ParticleTest, TheFirstBirthsOfASeededGeneratorAreAlwaysTheSame) {
  const int seed = 20240607;
  LookRand().Seed(seed);
  ParticleSysPS* p = System("trace");
  p->mLife.Set(60, 90);
  p->mBoxExtent1.Set(-1, -2, 0);
  p->mBoxExtent2.Set(1, 2, 0.5f);
  p->SetSpeed(0.5f, 1.5f);
  p->mPitch.Set(0, 0.5f);
  p->mYaw.Set(-1, 1);
  p->SetStartColor(Cvn::Color(0.2f, 0.4f, 0.6f, 0.5f), Cvn::Color(0.8f, 1, 1, 1));
  p->SetStartSize(1, 3);
  p->SetEmitRate(3, 3);
  p->SetFrame(1, 1);
  std::vector<RndParticle*> live = Live(p);
  ASSERT_EQ(live.size(), 3u);
  std::reverse(live.begin(), live.end());
  const Birth golden[] = {
      {68.630463f, {-0.838806f, 1.279358f, 0.213791f}, {-0.929957f, 0.621378f, 0.463277f},
       {0.758508f, 0.980902f, 0.860181f, 0.927498f}, 2.058136f},
      {75.991760f, {-0.827484f, -0.493225f, 0.449852f}, {-0.286109f, 0.505053f, 0.257301f},
       {0.593503f, 0.697656f, 0.760230f, 0.704674f}, 1.748962f},
      {63.758484f, {-0.291534f, -0.290955f, 0.217934f}, {0.137213f, 0.925013f, 0.414517f},
       {0.576154f, 0.725021f, 0.997296f, 0.574265f}, 1.657440f},
  };
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const RndParticle* q = live[i];
    EXPECT_EQ(q->birthFrame, 1);
    EXPECT_NEAR(q->deathFrame, golden[i].death, 1e-4);
    ExpectVec(q->pos, golden[i].pos.x, golden[i].pos.y, golden[i].pos.z, 1e-5f);
    ExpectVec(q->vel, golden[i].vel.x, golden[i].vel.y, golden[i].vel.z, 1e-5f);
    ExpectColor(q->col, golden[i].col.r, golden[i].col.g, golden[i].col.b, golden[i].col.a, 1e-5f);
    EXPECT_NEAR(q->size, golden[i].size, 1e-5);
  }
  // The first birth worked out from a generator of the same seed, draw by draw.
  Rand r(seed);
  r.Float(3, 3);
  float death = 1 + r.Float(60, 90);
  // One draw a statement: the order of a call's arguments is the compiler's.
  Vector3 pos;
  pos.x = r.Float(-1, 1);
  pos.y = r.Float(-2, 2);
  pos.z = r.Float(0, 0.5f);
  float pitch = r.Float(0, 0.5f), yaw = r.Float(-1, 1);
  float speed = r.Float(0.5f, 1.5f);
  Vector3 dir(-FastSin(pitch + kHalfPi) * FastSin(yaw), FastSin(pitch + kHalfPi) * FastSin(yaw + kHalfPi),
              FastSin(pitch));
  EXPECT_FLOAT_EQ(live[0]->deathFrame, death);
  ExpectVec(live[0]->pos, pos.x, pos.y, pos.z, 0);
  ExpectVec(live[0]->vel, dir.x * speed, dir.y * speed, dir.z * speed, 1e-6f);
  EXPECT_FLOAT_EQ(live[0]->col.r, r.Float(0.2f, 0.8f));
}

// Births draw from the look's generator: the shared sequence, which the mix and the automatic
// players follow, goes on as if no particle had been born, whether or not anybody draws them.
TEST_F(ParticleTest, BirthsLeaveTheSharedSequenceAsItWas) {
  SeedRand(31);
  Rand shared(31);
  LookRand().Seed(31);
  Rand look(31);
  look.Float(3, 3);
  ParticleSysPS* p = System("apart");
  p->mLife.Set(60, 90);
  p->SetEmitRate(3, 3);
  p->SetFrame(1, 1);
  ASSERT_EQ(p->NumActiveParticles(), 3);
  EXPECT_EQ(RandomInt(), shared.Int());
  EXPECT_FLOAT_EQ(Live(p).back()->deathFrame, 1 + look.Float(60, 90));
}
