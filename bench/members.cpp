// Band members: one frame's poll of four members, each playing a stance clip on its main driver
// with a historical outfit and an instrument of a few meshes drawn and polled by the member, a
// head and neck look-at following the eyes' target, kept upright and its sphere made from the
// outfit and the instrument.
#include <benchmark/benchmark.h>

#include <vector>

#include "bandobjects/TqCharacter.h"
#include "character/Char.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharLookAt.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Builds a set of band members in memory, starts a clip group on each, then times frames in which
// the task clock moves on and the members are polled in turn. The configuration has to be in place
// before the classes are initialised and the members made, and it outlives them. Members go before
// the task manager is terminated.
const char* kMemberBenchConfig =
    "(objects (Object (types)) (ObjectDir (types (filtering))) (RndDir (types)) (Character (types))"
    " (TqCharacter (types)) (Trans (types)) (Mesh (types)) (Group (types)) (CharDriver (types))"
    " (CharClipSet (types (filtering))) (CharClipGroup (types)) (CharClipSamples (types)) (CharLookAt (types))"
    " (CharWeightable (types)) (CharBoneDir (types) (resources))) (rnd (shadow_plane 0 0 1 0))";

template <class T>
T* MemberBenchMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

Character* MemberBenchPart(const char* name, TqCharacter* member) {
  Character* c = MemberBenchMake<Character>(name, member);
  for (int i = 0; i < 4; i++) {
    // The meshes are named within the part, not the member, so the outfit and the instrument can
    // both hold a part0.mesh.
    RndMesh* m = MemberBenchMake<RndMesh>(MakeString("part%d.mesh", i), c);
    m->SetSphere(Sphere(Vector3(float(i), 0, 1), 0.5f));
  }
  // As its file would hold it.
  c->SetSphere(Sphere(Vector3(0, 0, 1), 2));
  return c;
}

TqCharacter* MemberBenchMember(int index) {
  TqCharacter* m = new TqCharacter;
  // The member is its own directory, and what is made below is named inside it or its parts.
  m->SetName(TqCharacter::sCharNames[index], m);
  CharClipSet* set = MemberBenchMake<CharClipSet>("main_clips", m);
  CharClipGroup* g = MemberBenchMake<CharClipGroup>("stand", set);
  CharClipBuilder b(2);
  b.Set(Symbol("a.pos"), 0, Vector3(0, 0, 0));
  b.Set(Symbol("a.pos"), 1, Vector3(1, 0, 0));
  CharClipSamples* clip = MemberBenchMake<CharClipSamples>("stand_a", set);
  clip->SetStart(0);
  clip->SetEnd(8);
  b.Build(*clip, CharBones::kCompressionOff);
  clip->SetFlags(0x7F300);
  g->AddClip(clip);
  MemberBenchMake<CharDriver>("main.drv", m)->SetClips(set);
  MemberBenchPart("hist", m);
  m->LoadedInstrument(MemberBenchPart("guitar0", m));
  RndTransformable* target = MemberBenchMake<RndTransformable>("look.target", m);
  for (const char* n : {"head.lookat", "neck.lookat"}) MemberBenchMake<CharLookAt>(n, m)->SetTarget(target);
  // Comes once the clips, driver, parts and look-ats are all in the directory; an object made
  // later would not be there for it.
  m->SyncObjects();
  m->Enter();
  // The name must match the group made above in the driver's clip set.
  m->OverrideGroup("stand", true, 2, 0, kTaskBeats, Symbol());
  return m;
}

void BM_MemberPoll(benchmark::State& state) {
  ScopedConfig config(kMemberBenchConfig);
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndMesh);
  CharClipSamples::Init();
  CharInit();
  TheTaskMgr.Init();
  std::vector<TqCharacter*> members;
  for (int i = 0; i < TqCharacter::kNumMembers; i++) members.push_back(MemberBenchMember(i));
  float beat = 0;
  for (auto _ : state) {
    beat += 0.25f;
    // Half a second a beat is 120 beats per minute: the fourth iteration is at beat 1 and 0.5
    // seconds. The beat is never wound back, so 32 iterations cover the clip's span of 8.
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false);
    for (TqCharacter* m : members) m->Poll();
    benchmark::DoNotOptimize(members[0]->Bounding().radius);
  }
  // Checked after the timing, so that a figure for members whose poll made no bounding sphere is
  // reported as an error.
  if (members[0]->Bounding().radius <= 0) state.SkipWithError("the outfit made no sphere");
  for (TqCharacter* m : members) delete m;
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_MemberPoll)->Unit(benchmark::kMicrosecond);
}  // namespace
