// Faces and gaze: a frame of a character's eyes choosing among 30 interests (the look decision,
// darts, procedural blinks, the target, two eye look-ats and a lid), and lip-sync playback over a
// five-minute stream: one forward step a frame, and the replay from the start that a step
// backwards costs. Each counts the heap allocations made inside its timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "character/Char.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLookAt.h"
#include "character/Character.h"
#include "math/Rand.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Replaces the program's global operator new with one that bumps a single counter, then runs three
// benchmarks that read that counter before and after their loops and report the difference. The
// eye benchmark builds one character in code, runs it until it has settled and then polls it with
// a steadily advancing clock. The two lip-sync benchmarks share one synthetic stream and differ
// only in which way the playback time moves between polls. The counter covers the whole process,
// so each benchmark must finish its own setup before taking its first reading.
std::atomic<long> gFacesAllocs{0};
}  // namespace

// Asks malloc for at least one byte, since malloc(0) may return null and would then look like a
// failure. Running out of memory aborts rather than throwing. Relaxed order is enough because the
// counter guards no other data.
void* operator new(std::size_t n) {
  gFacesAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  std::abort();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
const char* kFacesConfig =
    "(objects (Object (types)) (Trans (types)) (Character (types)) (CharEyes (types)) (CharLookAt (types))"
    " (CharInterest (types)) (CharFaceServo (types)) (CharLipSync (types)))"
    " (rnd (shadow_plane 0 0 1 0))";

// A null parent leaves the bone unparented, as the eyes' target is.
RndTransformable* FacesBone(const char* name, Character* c, RndTransformable* parent, const Vector3& at) {
  auto* t = new RndTransformable;
  t->SetName(name, c);
  t->SetLocalPos(at);
  if (parent) t->SetTransParent(parent, false);
  return t;
}

void BM_EyesPoll30Interests(benchmark::State& state) {
  ScopedConfig config(kFacesConfig);
  RndTransformable::Init();
  CharInit();
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  SeedRand(80);
  auto* c = new Character;
  c->SetName("bench", c);
  RndTransformable* head = FacesBone("bone_head.mesh", c, c, Vector3(0, 0, 50));
  RndTransformable* target = FacesBone("eyes_target.mesh", c, nullptr, Vector3(0, 100, 50));
  RndTransformable* lid = FacesBone("bone_lid.mesh", c, head, Vector3(-2, 1.2f, 0.5f));
  auto* servo = new CharFaceServo;
  servo->SetName("face.servo", c);
  auto* eyes = new CharEyes;
  eyes->SetName("CharEyes.eyes", c);
  eyes->SetFaceServo(servo);
  for (int side : {-1, 1}) {
    auto* look = new CharLookAt;
    look->SetName(side < 0 ? "eyeL.lookat" : "eyeR.lookat", c);
    look->SetPivot(FacesBone(side < 0 ? "bone_eyeL.mesh" : "bone_eyeR.mesh", c, head, Vector3(2.0f * side, 1, 0)));
    look->SetTarget(target);
    eyes->Eyes().push_back(eyes->Eyes().MakeElem());
    eyes->Eyes().back().mEye = look;
  }
  // Has to follow the loop, which fills the list; the front entry is the left eye, pushed first
  // with side -1.
  eyes->Eyes().front().mUpperLid = lid;
  for (int k = 0; k < 30; k++) {
    auto* i = new CharInterest;
    i->SetName(MakeString("interest_%02d", k), c);
    // Spreads the interests evenly over an arc of radius 120: k = 0 gives -1.2 radians and k = 29
    // gives +1.2, with heights cycling from 40 to 60.
    const float a = (float(k) / 29 - 0.5f) * 2.4f;
    i->SetLocalPos(Vector3(120 * std::sin(a), 120 * std::cos(a), 40 + float(k % 5) * 5));
    i->SetLookTimes(0.3f, 0.9f);
    i->SetRefractoryPeriod(2);
    eyes->AddInterestObject(i);
  }
  eyes->Enter();
  float now = 0;
  // Ten simulated seconds of warm-up, so that first-time allocations fall before the count is
  // read.
  for (int k = 0; k < 600; k++) {
    now += 1 / 60.0f;
    TheTaskMgr.SetSecondsAndBeat(now, now * 2, false);
    eyes->Poll();
  }
  const long before = gFacesAllocs.load();
  for (auto _ : state) {
    now += 1 / 60.0f;
    TheTaskMgr.SetSecondsAndBeat(now, now * 2, false);
    eyes->Poll();
    benchmark::DoNotOptimize(eyes->TargetPoint());
  }
  // A total over all iterations, not a figure per frame.
  state.counters["allocs"] = double(gFacesAllocs.load() - before);
  delete c;
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_EyesPoll30Interests)->Unit(benchmark::kMicrosecond);

// Five minutes at 30 frames a second: every frame moves two or three of eight visemes.
CharLipSync* FacesStream() {
  auto* l = new CharLipSync;
  std::vector<String> visemes;
  for (const char* v : {"Ah", "Ee", "Oh", "Oo", "Mm", "Ff", "Th", "Blink"}) visemes.push_back(String(v));
  const int frames = 5 * 60 * 30;
  std::vector<unsigned char> data;
  for (int k = 0; k < frames; k++) {
    // Each frame is a count byte followed by pairs of viseme index and weight. Frame 1 has n = 3
    // and writes visemes 1, 4, 7 with weights 37, 128, 219; the step of 3 modulo 8 keeps the
    // indexes within a frame distinct.
    const int n = 2 + k % 2;
    data.push_back((unsigned char)n);
    for (int j = 0; j < n; j++) {
      data.push_back((unsigned char)((k + j * 3) % 8));
      data.push_back((unsigned char)((k * 37 + j * 91) % 256));
    }
  }
  l->SetData(visemes, frames, data);
  return l;
}

void BM_LipSyncForwardStep(benchmark::State& state) {
  ScopedConfig config(kFacesConfig);
  CharLipSync* l = FacesStream();
  CharLipSync::PlayBack play;
  play.Set(l, nullptr);
  play.Reset();
  int frame = 0;
  const long before = gFacesAllocs.load();
  for (auto _ : state) {
    // Wrapping to frame 0 without the reset would be a backward step and would time a replay.
    // Pausing stops the clock but not the allocation counter.
    if (++frame >= l->Frames()) {
      state.PauseTiming();
      frame = 0;
      play.Reset();
      state.ResumeTiming();
    }
    play.Poll(float(frame) / 30);
    benchmark::DoNotOptimize(play.Weights()[0].weight);
  }
  state.counters["allocs"] = double(gFacesAllocs.load() - before);
  delete l;
}
BENCHMARK(BM_LipSyncForwardStep)->Unit(benchmark::kNanosecond);

void BM_LipSyncBackwardReplay(benchmark::State& state) {
  ScopedConfig config(kFacesConfig);
  CharLipSync* l = FacesStream();
  CharLipSync::PlayBack play;
  play.Set(l, nullptr);
  play.Reset();
  const float end = l->Duration();
  play.Poll(end);
  const long before = gFacesAllocs.load();
  for (auto _ : state) {
    // Back a tenth of a second from the end: the whole stream again.
    play.Poll(end - 0.1f);
    // Returns to the end untimed, so the next timed poll steps backwards again; its allocations
    // still count.
    state.PauseTiming();
    play.Poll(end);
    state.ResumeTiming();
    benchmark::DoNotOptimize(play.Weights()[0].weight);
  }
  state.counters["allocs"] = double(gFacesAllocs.load() - before);
  delete l;
}
BENCHMARK(BM_LipSyncBackwardReplay)->Unit(benchmark::kMicrosecond);
}  // namespace
