// The whole procedural stack of four band members, as one frame of the venue polls them: each
// character's eyes among ten interests with two eye look-ats and a lid, a head look-at, the face
// servo with the lip-sync driver playing a stream, two hand IKs, fore and upper arm twists on both
// arms, hair of two six-bone strands against a collision sphere, and two sleeves, every part in
// the character's own poll order. Heap allocations made inside the timed loop are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "character/Char.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharCollide.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharForeTwist.h"
#include "character/CharHair.h"
#include "character/CharIKHand.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/CharSleeve.h"
#include "character/CharUpperTwist.h"
#include "character/Character.h"
#include "math/Rand.h"
#include "render/Trans.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Counts allocations of the whole process, setup included, so only the difference between two
// readings means anything.
std::atomic<long> gProceduralAllocs{0};
}  // namespace

// Replaces the global operator for the entire program, not just this benchmark. The default array
// form forwards here and is counted too; forms taking an explicit alignment are not. A request for
// 0 bytes becomes 1, because malloc(0) may return null and operator new must not. When memory runs
// out the program aborts instead of throwing.
void* operator new(std::size_t n) {
  gProceduralAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  std::abort();
}
// Memory from the operator above comes from malloc, so both the plain and the sized delete must
// hand it to free, which accepts null.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
const char* kProceduralConfig =
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Character (types))"
    " (CharEyes (types)) (CharLookAt (types)) (CharInterest (types)) (CharFaceServo (types)) (CharLipSync (types))"
    " (CharLipSyncDriver (types)) (CharClipSet (types)) (CharClipSamples (types)) (CharIKHand (types))"
    " (CharForeTwist (types)) (CharUpperTwist (types)) (CharHair (types)) (CharCollide (types)) (CharSleeve (types)))"
    " (rnd (shadow_plane 0 0 1 0))";

// Names the new object in the directory and returns a bare pointer. Nothing here deletes these
// objects one by one; the benchmark deletes only the characters.
template <class T>
T* ProceduralMake(const char* name, ObjectDir* dir) {
  T* t = new T;
  t->SetName(name, dir);
  return t;
}

// The position is local to the parent. With a null parent the bone is left unattached, as the look
// target and the IK targets are.
RndTransformable* ProceduralBone(Character* c, const char* name, const Vector3& at, RndTransformable* parent) {
  RndTransformable* t = ProceduralMake<RndTransformable>(name, c);
  t->SetLocalPos(at);
  if (parent) t->SetTransParent(parent, false);
  return t;
}

void ProceduralFaceClip(CharClipSet* set, const char* name, const Vector3& jaw, const Vector3& lid) {
  // Both samples are the same, so a clip is one fixed pose however far into it the driver reads.
  // Each clip carries both channels, with zeros for the one it does not move.
  CharClipBuilder b(2);
  for (int i = 0; i < 2; i++) {
    b.Set(Symbol("bone_jaw.pos"), i, jaw);
    b.Set(Symbol("bone_lid.pos"), i, lid);
  }
  CharClipSamples* clip = ProceduralMake<CharClipSamples>(name, set);
  clip->SetStart(0);
  clip->SetEnd(1);
  b.Build(*clip, CharBones::kCompressionOff);
}

// A minute at 30 frames a second, two or three of four visemes moving each frame.
void ProceduralStream(CharLipSync* l) {
  std::vector<String> visemes;
  // The stream refers to visemes by their place in this list, and the names match the face clips
  // made in ProceduralMember. The % 4 below depends on there being four.
  for (const char* v : {"Ah", "Oh", "Blink", "Base"}) visemes.push_back(String(v));
  const int frames = 60 * 30;
  std::vector<unsigned char> data;
  for (int k = 0; k < frames; k++) {
    // A frame is a count byte followed by that many pairs of viseme index and value. Frame 1 has n
    // = 3 and is written as 3, 1, 37, 2, 128, 3, 219. The values wrap at 256 to fit a byte.
    const int n = 2 + k % 2;
    data.push_back((unsigned char)n);
    for (int j = 0; j < n; j++) {
      data.push_back((unsigned char)((k + j) % 4));
      data.push_back((unsigned char)((k * 37 + j * 91) % 256));
    }
  }
  l->SetData(visemes, frames, data);
}

// One arm along x from the shoulder: upper arm, fore arm and hand, with twist bones, an IK
// target, and a sleeve below the fore arm.
void ProceduralArm(Character* c, RndTransformable* spine, float side) {
  const char* s = side < 0 ? "L" : "R";
  RndTransformable* upper = ProceduralBone(c, MakeString("bone_upperarm%s", s), Vector3(6 * side, 0, 10), spine);
  RndTransformable* fore = ProceduralBone(c, MakeString("bone_forearm%s", s), Vector3(10 * side, 0, 0), upper);
  RndTransformable* hand = ProceduralBone(c, MakeString("bone_hand%s", s), Vector3(10 * side, 0, 0), fore);
  // The upper arm is 10 long, so its twist bones sit at 3 and 6 along it. Both are children of the
  // upper arm, not of each other.
  RndTransformable* twist1 = ProceduralBone(c, MakeString("bone_upperTwist1%s", s), Vector3(3 * side, 0, 0), upper);
  RndTransformable* twist2 = ProceduralBone(c, MakeString("bone_upperTwist2%s", s), Vector3(6 * side, 0, 0), upper);
  RndTransformable* foreTwist = ProceduralBone(c, MakeString("bone_foreTwist%s", s), Vector3(6 * side, 0, 0), fore);
  // Made without a parent, so the target does not follow the spine, whose sway each frame changes
  // the distance from shoulder to target.
  RndTransformable* target = ProceduralBone(c, MakeString("ik_target%s", s), Vector3(14 * side, 8, 32), nullptr);
  auto* ik = ProceduralMake<CharIKHand>(MakeString("hand%s.ik", s), c);
  ik->SetHand(hand);
  ik->Targets().push_back(target);
  auto* ft = ProceduralMake<CharForeTwist>(MakeString("fore%s.twist", s), c);
  ft->Set(hand, foreTwist, 0, 1);
  auto* ut = ProceduralMake<CharUpperTwist>(MakeString("upper%s.twist", s), c);
  ut->Set(upper, twist1, twist2);
  RndTransformable* sleeveBone = ProceduralBone(c, MakeString("bone_sleeve%s", s), Vector3(0, 0, -2), fore);
  auto* sleeve = ProceduralMake<CharSleeve>(MakeString("sleeve%s.sleeve", s), c);
  sleeve->SetBones(sleeveBone, nullptr);
  sleeve->SetLimits(0.5f, 0.5f, 0.5f);
}

Character* ProceduralMember(int m) {
  auto* c = new Character;
  c->SetName(MakeString("member%d", m), c);
  // Members stand 40 apart and centred on the origin, at x = -60, -20, 20 and 60.
  c->SetLocalPos(Vector3(float(m) * 40 - 60, 0, 0));
  RndTransformable* pelvis = ProceduralBone(c, "bone_pelvis", Vector3(0, 0, 30), nullptr);
  pelvis->SetTransParent(c, false);
  RndTransformable* spine = ProceduralBone(c, "bone_spine", Vector3(0, 0, 10), pelvis);
  RndTransformable* neck = ProceduralBone(c, "bone_neck", Vector3(0, 0, 12), spine);
  RndTransformable* head = ProceduralBone(c, "bone_head.mesh", Vector3(0, 0, 4), neck);
  RndTransformable* lookTarget = ProceduralBone(c, "eyes_target.mesh", Vector3(0, 100, 50), nullptr);

  // The face: servo, clips, lip sync.
  CharClipSet* clips = ProceduralMake<CharClipSet>("face.clips", c);
  ProceduralFaceClip(clips, "Base", {0, 0, 0}, {0, 0, 0});
  ProceduralFaceClip(clips, "Blink", {0, 0, 0}, {0, 0, -1});
  ProceduralFaceClip(clips, "Ah", {0, -2, 0}, {0, 0, 0});
  ProceduralFaceClip(clips, "Oh", {1, 0, 0}, {0, 0, 0});
  // The returned pointer is not needed, since the servo's channel refers to the jaw by name. The
  // lid's is kept because the eyes take it as well.
  ProceduralBone(c, "bone_jaw", Vector3(0, 1, -1), head);
  RndTransformable* lid = ProceduralBone(c, "bone_lid", Vector3(-2, 1.2f, 0.5f), head);
  auto* servo = ProceduralMake<CharFaceServo>("face.servo", c);
  servo->SetClips(clips);
  servo->AddBones(std::vector<CharBones::Bone>{Symbol("bone_jaw.pos"), Symbol("bone_lid.pos")});
  auto* lipsync = ProceduralMake<CharLipSync>("song.lipsync", c);
  ProceduralStream(lipsync);
  auto* driver = ProceduralMake<CharLipSyncDriver>("song.lipdrv", c);
  driver->SetBones(servo);
  driver->SetClips(clips);
  driver->SetLipSync(lipsync);
  // The stream lasts 60 seconds, or 3,600 frames at 60 a second, and the warm-up uses 300 of them.
  // Looping keeps the lip sync busy in longer runs.
  driver->SetLoop(true);

  // The eyes, the head.
  auto* eyes = ProceduralMake<CharEyes>("CharEyes.eyes", c);
  eyes->SetFaceServo(servo);
  for (float side : {-1.0f, 1.0f}) {
    auto* look = ProceduralMake<CharLookAt>(side < 0 ? "eyeL.lookat" : "eyeR.lookat", c);
    look->SetPivot(ProceduralBone(c, side < 0 ? "bone_eyeL.mesh" : "bone_eyeR.mesh", Vector3(2 * side, 1, 0), head));
    look->SetTarget(lookTarget);
    eyes->Eyes().push_back(eyes->Eyes().MakeElem());
    eyes->Eyes().back().mEye = look;
  }
  // Only the left eye, the first one pushed, gets the lid, which sits at the same x of -2. The
  // loop above must have run, as front() needs an element.
  eyes->Eyes().front().mUpperLid = lid;
  for (int k = 0; k < 10; k++) {
    auto* i = ProceduralMake<CharInterest>(MakeString("interest_%02d", k), c);
    // Spreads the ten interests over an arc from -1.2 to 1.2 radians, 120 units away and centred
    // on the y axis. Heights go from 40 to 60 in steps of 5 and then repeat.
    const float a = (float(k) / 9 - 0.5f) * 2.4f;
    i->SetLocalPos(Vector3(120 * std::sin(a), 120 * std::cos(a), 40 + float(k % 5) * 5));
    i->SetLookTimes(0.3f, 0.9f);
    i->SetRefractoryPeriod(2);
    eyes->AddInterestObject(i);
  }
  auto* headLook = ProceduralMake<CharLookAt>("head.lookat", c);
  headLook->SetPivot(neck);
  headLook->SetSource(head);
  headLook->SetTarget(lookTarget);
  headLook->SetMinYaw(-40);
  headLook->SetMaxYaw(40);

  // Arms, hair.
  for (float side : {-1.0f, 1.0f}) ProceduralArm(c, spine, side);
  auto* skull = ProceduralMake<CharCollide>("skull.coll", c);
  skull->SetRadius(3);
  skull->SetFlags(1);
  // Attached to the head so that the sphere moves with the bones the hair hangs from.
  skull->SetTransParent(head, false);
  auto* hair = ProceduralMake<CharHair>("hair.hair", c);
  for (int s = 0; s < 2; s++) {
    RndTransformable* parent = ProceduralBone(c, MakeString("bone_hair%d_0", s), Vector3(s ? 2.0f : -2.0f, -3, 1), head);
    // Kept apart because parent moves down the chain: after the loop it is the sixth bone, while
    // the strand wants the first.
    RndTransformable* root = parent;
    for (int p = 1; p < 6; p++) parent = ProceduralBone(c, MakeString("bone_hair%d_%d", s, p), Vector3(0, 2, 0), parent);
    hair->Strands().push_back(hair->Strands().MakeElem());
    hair->Strands().back().SetRoot(root);
    hair->Strands().back().hookupFlags = 1;
    // Comes after SetRoot, since it reaches only the points the strand holds by then.
    for (auto& pt : hair->Strands().back().points) pt.radius = 0.5f;
  }
  // Done last, when every part of the character exists and is linked.
  c->SyncObjects();
  c->Enter();
  return c;
}

void BM_ProceduralStackFourMembers(benchmark::State& state) {
  ScopedConfig config(kProceduralConfig);
  RndTransformable::Init();
  CharClipSamples::Init();
  CharInit();
  TheTaskMgr.Init();
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  // A fixed seed makes the random draws start alike on each call.
  SeedRand(80);
  std::vector<Character*> band;
  for (int m = 0; m < 4; m++) band.push_back(ProceduralMember(m));
  float now = 0;
  // One frame is 1/60 second and, at two beats a second, 2/60 beat. The time is captured by
  // reference, so the timed frames carry on from where the warm-up ended.
  auto frame = [&] {
    now += 1 / 60.0f;
    TheTaskMgr.SetSecondsAndBeat(now, now * 2, false);
    TheTaskMgr.SetDeltaTime(kTaskSeconds, 1 / 60.0f);
    TheTaskMgr.SetDeltaTime(kTaskBeats, 2 / 60.0f);
    for (Character* c : band) {
      // The animation places the body each frame before the parts run.
      c->Find<RndTransformable>("bone_spine", false)->SetLocalPos(Vector3(std::sin(now) * 2, 0, 10));
      c->Poll();
    }
  };
  // Five seconds of warm-up let the hair fall and keep allocations made on first use out of the
  // count.
  for (int k = 0; k < 300; k++) frame();
  int parts = 0;
  for (Character* c : band) parts += int(c->Polls().size());
  for (Character* c : band) {
    const CharHair::Strand& s = c->Find<CharHair>("hair.hair", false)->Strands()[0];
    // The negated comparison also catches a position that is not a number, for which a plain
    // "higher than the root" test would be false.
    if (!(s.points.back().pos.z < s.root->WorldXfm().v.z)) state.SkipWithError("the hair did not fall");
  }
  // Read after the setup, the warm-up and the check, so that none of their allocations enter the
  // difference.
  const long before = gProceduralAllocs.load();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(band[3]->Find<RndTransformable>("bone_handR", false)->WorldXfm().v.x);
  }
  // The total is divided by the number of iterations: 500 allocations in 100 iterations would show
  // as 5, for all four members together.
  state.counters["allocs_per_frame"] =
      benchmark::Counter(double(gProceduralAllocs.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["parts"] = double(parts);
  // The characters go first, while the task manager still runs. Terminate pairs with the Init
  // above, which is repeated on each call.
  for (Character* c : band) delete c;
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_ProceduralStackFourMembers)->Unit(benchmark::kMicrosecond);
}  // namespace
