// What the particle tests share: the shared pool made once, a scene directory, the task
// manager's clock stepped by hand, the shared generator seeded, and systems made in the scene.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "RenderTestUtil.h"
#include "math/Rand.h"
#include "render/ParticleSys.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"

inline const char* const kParticleConfig =
    "(objects (Object (types)) (ObjectDir (types)) (Trans (types)) (ParticleSys (types)) (ParticleSysAnim (types))"
    " (Mesh (types)) (Mat (types)) (Generator (types)) (TransAnim (types)) (MultiMesh (types)))"
    "(rnd (shadow_plane 0 0 1 0))";

class ParticleTest : public SceneTest {
 protected:
  ParticleTest() : mConfig(kParticleConfig) {
    InitParticleSystem();
    mFreeAtStart = gParticlePool->NumFree();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TheTaskMgr.SetUISeconds(0, true);
    SeedRand(1234);
    LookRand().Seed(1234);
  }
  ~ParticleTest() override {
    TheTaskMgr.ClearTasks();
    TheTaskMgr.Terminate();
  }
  void TearDown() override {
    // Every system deleted by now (the scene goes last): its records went home.
    delete mDir;
    mDir = new ObjectDir;
    EXPECT_EQ(gParticlePool->NumFree(), mFreeAtStart);
  }

  // Frame-driven (so that SetFrame steps the clock exactly) on the shared pool, emitting one a
  // frame from the origin along +y at one unit a frame, living 100 frames.
  RndParticleSys* System(const char* name, int max = 250, RndParticleSys::Type type = RndParticleSys::kPlain) {
    RndParticleSys* p = Make<RndParticleSys>(name);
    p->SetFrameDrive(true);
    p->SetPool(max, type);
    return p;
  }

  // Each poll of the systems sees this many seconds of the song clock go by.
  void PollSeconds(float seconds) { TheTaskMgr.SetDeltaTime(kTaskSeconds, seconds); }

  static std::vector<RndParticle*> Live(const RndParticleSys* p) {
    std::vector<RndParticle*> v;
    for (RndParticle* q = p->ActiveParticles(); q; q = q->next) v.push_back(q);
    return v;
  }

  ScopedConfig mConfig;
  int mFreeAtStart = 0;
};
