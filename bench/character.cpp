// Characters: ordering a character's poll list when its objects are synced (60 parts over a
// 60-bone skeleton, each reading its bone and writing the next, named against that order,
// beside the transform parents), and a frame's planar shadow through 60 shadow bones.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "character/Char.h"
#include "character/CharPollable.h"
#include "character/Character.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
constexpr int kBones = 60;

// A part that reads one bone and writes another, as IK, twists and look-ats do.
class BenchPart : public CharPollable {
  OBJ_CLASS(BenchPart)
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {
    changedBy.push_back(mReads);
    change.push_back(mWrites);
  }
  Cvn::Object* mReads = nullptr;
  Cvn::Object* mWrites = nullptr;
};
BEGIN_HANDLERS(BenchPart)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(BenchPart)
END_PROPSYNCS

const char* kBenchConfig = "(objects (Object (types)) (Trans (types)) (Group (types)) (Character (types)))"
                           " (rnd (shadow_plane 0 0 1 0))";

// A skeleton of five limbs of twelve bones, the parts named against the order they must run in.
Character* MakeCharacter() {
  RndTransformable::Init();
  auto* c = new Character;
  c->SetName("bench", c);
  std::vector<RndTransformable*> bones;
  for (int i = 0; i < kBones; i++) {
    auto* t = new RndTransformable;
    t->SetName(MakeString("bone_%02d", i), c);
    t->SetTransParent(i % 12 == 0 ? static_cast<RndTransformable*>(c) : bones.back(), false);
    bones.push_back(t);
  }
  for (int i = 0; i < kBones; i++) {
    auto* p = new BenchPart;
    p->SetName(MakeString("part_%02d", kBones - 1 - i), c);
    p->mReads = bones[size_t(i)];
    p->mWrites = i + 1 < kBones ? bones[size_t(i + 1)] : nullptr;
  }
  return c;
}

void BM_CharacterPollOrder(benchmark::State& state) {
  ScopedConfig config(kBenchConfig);
  Character* c = MakeCharacter();
  for (auto _ : state) {
    c->SyncObjects();
    benchmark::DoNotOptimize(c->Polls().size());
  }
  if (c->Polls().size() != kBones) state.SkipWithError("the parts are not all polled");
  delete c;
}
BENCHMARK(BM_CharacterPollOrder)->Unit(benchmark::kMicrosecond);

// A frame's planar shadow: a shadow group of one mesh skinned to all 60 bones, each of its
// shadow bones projected from its bone's world transform.
void BM_CharacterShadow(benchmark::State& state) {
  ScopedConfig config(kBenchConfig);
  REGISTER_OBJ_FACTORY(RndMesh);
  Character* c = MakeCharacter();
  auto* mesh = new RndMesh;
  mesh->SetName("body.mesh", c);
  mesh->Bones().resize(kBones);
  for (int i = 0; i < kBones; i++) mesh->SetBone(i, c->Find<RndTransformable>(MakeString("bone_%02d", i), false), false);
  auto* shadow = new RndGroup;
  shadow->SetName("shadow.grp", c);
  shadow->AddObject(mesh);
  c->SetShadow(shadow);
  c->SyncObjects();
  Transform light;
  light.m.Set(1, 0, 0, 0, 0.6f, -0.8f, 0, 0.8f, 0.6f);
  light.v.Set(0, 0, 100);
  for (auto _ : state) {
    c->Find<RndTransformable>("bone_00", false)->SetDirty();
    c->DrawShadow(light, Plane(0, 0, 1, 0));
  }
  if (c->ShadowBones().size() != kBones) state.SkipWithError("the shadow bones were not made");
  delete c;
}
BENCHMARK(BM_CharacterShadow)->Unit(benchmark::kMicrosecond);
}  // namespace
