// Clip playback: a driver's poll with two clips cross-fading on a 60-bone skeleton of 120
// channels (a position and a rotation a bone) at compression levels 2 and 3; the servo bone
// posing 60 transforms; and the whole character poll of a five-member band (drivers, servos,
// blenders and weight setters; no procedural parts); a song parser's message reaching a MIDI-driven
// driver and starting its clip ahead of the beat, with the frame's poll; a blend bone of three
// bones and a bone offset.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "character/Char.h"
#include "character/CharBlendBone.h"
#include "character/CharBoneOffset.h"
#include "character/CharBonesBlender.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharDriverMidi.h"
#include "character/CharServoBone.h"
#include "character/CharWeightSetter.h"
#include "character/Character.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Each bone gives a position and a rotation channel, 60 * 2 = 120. The two-digit bone_%02d names
// are built separately for the channels, the clips and the transforms, so a change to the pattern
// has to be made in all three.
constexpr int kPlaybackBones = 60;

const char* kPlaybackConfig =
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Character (types))"
    " (CharDriver (types)) (CharServoBone (types)) (CharClipSet (types)) (CharBonesBlender (types))"
    " (CharWeightSetter (types)) (CharWeightable (types)) (CharClipSamples (types)) (CharDriverMidi (types))"
    " (CharBlendBone (types)) (CharBoneOffset (types)) (CharBoneDir (types) (resources)))"
    " (rnd (shadow_plane 0 0 1 0))";

// The plain list has 120 channels; facing appends four more, 124 in all. The servo of a band
// member takes the longer list, the benchmarks that drive a bare CharBonesAlloc the shorter one.
std::vector<CharBones::Bone> PlaybackChannels(bool facing) {
  std::vector<CharBones::Bone> bones;
  for (int i = 0; i < kPlaybackBones; i++) {
    bones.push_back(Symbol(MakeString("bone_%02d.pos", i)));
    bones.push_back(Symbol(MakeString("bone_%02d.quat", i)));
  }
  if (facing) {
    for (const char* f : {"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos", "bone_facing_delta.rotz"}) {
      bones.push_back(Symbol(f));
    }
  }
  return bones;
}

// A wrapping clip of 8 beats, 33 samples, every bone moving and turning.
CharClipSamples* PlaybackClip(const char* name, ObjectDir* in, float phase, CharBones::CompressionType level) {
  CharClipBuilder b(33);
  for (int s = 0; s < 33; s++) {
    // Four samples a beat: sample 0 lies at t = phase and sample 32 at phase + 8, which matches
    // the end set below. Changing the sample count means changing the step or the end with it.
    const float t = float(s) * 0.25f + phase;
    for (int i = 0; i < kPlaybackBones; i++) {
      b.Set(Symbol(MakeString("bone_%02d.pos", i)), s, Vector3(std::sin(t + float(i)), 0.1f * float(i), std::cos(t)));
      // Half the turning angle, since the quaternion holds its sine and cosine. That keeps the
      // quaternion at unit length and turns the bone about x by at most 0.6 radians either way.
      const float a = 0.3f * std::sin(t * 0.5f + float(i));
      b.Set(Symbol(MakeString("bone_%02d.quat", i)), s, Cvn::Quat(std::sin(a), 0, 0, std::cos(a)));
    }
    // Unlike the swinging bones, the facing position runs steadily along x, 8 units over the clip:
    // from 0 to 8 at phase 0, from 1.5 to 9.5 at phase 1.5.
    b.Set(Symbol("bone_facing.pos"), s, Vector3(t, 0, 0));
    b.Set(Symbol("bone_facing.rotz"), s, 0.0f);
  }
  auto* c = new CharClipSamples;
  // The name is what the MIDI benchmark relies on: it drops the returned pointer and refers to its
  // clips only as "a" and "b".
  c->SetName(name, in);
  c->SetEnd(8);
  b.Build(*c, level);
  c->SetDefaultLoop(0x20);
  c->SetBlendWidth(1e6f);  // the newer clip fades in for good: two clips blend every frame
  return c;
}

void PlaybackInit() {
  // The initializer of a static local runs once per process, while the benchmark library may call
  // a benchmark function several times to settle on an iteration count. Later calls therefore skip
  // the registrations.
  static bool sDone = [] {
    RndTransformable::Init();
    CharClipSamples::Init();
    CharInit();
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// One band member: bones, a set of two clips, the main driver on the servo, a blender and a
// weight setter following the driver.
struct PlaybackMember {
  PlaybackMember(int n, CharBones::CompressionType level) {
    chr = new Character;
    chr->SetName(MakeString("member%d", n), chr);
    RndTransformable* parent = chr;
    for (int i = 0; i < kPlaybackBones; i++) {
      auto* t = new RndTransformable;
      t->SetName(MakeString("bone_%02d.trans", i), chr);
      // Every twelfth bone hangs from the character and the others from the bone before, which
      // makes five chains of 12: bone 11 ends the first chain and bone 12 starts the second.
      t->SetTransParent(i % 12 == 0 ? static_cast<RndTransformable*>(chr) : parent, false);
      parent = t;
    }
    auto* pelvis = new RndTransformable;
    pelvis->SetName("bone_pelvis.trans", chr);
    pelvis->SetTransParent(chr, false);
    set = new CharClipSet;
    set->SetName("clips.set", chr);
    CharClip* a = PlaybackClip("a", set, 0, level);
    CharClip* b = PlaybackClip("b", set, 1.5f, level);
    servo = new CharServoBone;
    servo->SetName("servo", chr);
    servo->AddBones(PlaybackChannels(true));
    driver = new CharDriver;
    driver->SetName("main.drv", chr);
    driver->SetClips(set);
    driver->SetBones(servo);
    blender = new CharBonesBlender;
    blender->SetName("blend", chr);
    // Only one channel goes through the blender, and its destination is the same servo that the
    // driver writes to.
    blender->AddBones(std::vector<CharBones::Bone>{Symbol("bone_00.pos")});
    blender->SetDest(servo);
    setter = new CharWeightSetter;
    setter->SetName("weight.ws", chr);
    setter->SetDriver(driver);
    setter->SetFlags(1);
    chr->SyncObjects();
    // Entering comes after all parts are named and linked, and the clips are played only after
    // that, so both are already on the driver at the first poll.
    chr->Enter();
    servo->Enter();
    driver->Play(a, 0, CharDriver::kNoBeat, 0);
    driver->Play(b, 0, CharDriver::kNoBeat, 0);
  }
  // Only the character is deleted here; the other pointers refer to objects named inside it or
  // inside its clip set and are not to be used afterwards.
  ~PlaybackMember() { delete chr; }
  Character* chr;
  CharClipSet* set;
  CharServoBone* servo;
  CharDriver* driver;
  CharBonesBlender* blender;
  CharWeightSetter* setter;
};

struct PlaybackClock {
  float beat = 0;
  void Tick() {
    // Seconds are half the beats, so a tick is 0.05 beat or 0.025 second: 20 ticks make a beat and
    // 40 a second.
    beat += 0.05f;
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false);
  }
};

void BM_DriverPollTwoClips(benchmark::State& state) {
  ScopedConfig config(kPlaybackConfig);
  PlaybackInit();
  const auto level = CharBones::CompressionType(state.range(0));
  ObjectDir dir;
  dir.SetName("bench", &dir);
  auto* set = new CharClipSet;
  set->SetName("clips.set", &dir);
  CharClip* a = PlaybackClip("a", set, 0, level);
  CharClip* b = PlaybackClip("b", set, 1.5f, level);
  CharBonesAlloc bones;
  auto* driver = new CharDriver;
  driver->SetName("drv", &dir);
  driver->SetClips(set);
  driver->SetBones(&bones);
  bones.AddBones(PlaybackChannels(false));
  PlaybackClock clock;
  clock.Tick();
  driver->Play(a, 0, CharDriver::kNoBeat, 0);
  // Polled once between the two plays, so that clip a is already running when clip b comes in on
  // top of it.
  driver->Poll();
  driver->Play(b, 0, CharDriver::kNoBeat, 0);
  for (auto _ : state) {
    clock.Tick();
    driver->Poll();
    benchmark::DoNotOptimize(bones.Start());
  }
  // Checked after the timing: with fewer than two clips left on the driver the figure would
  // describe a cheaper poll than the one meant. The first test also guards the call to Next.
  if (!driver->First() || !driver->First()->Next()) state.SkipWithError("the two clips stopped blending");
  // The driver holds the address of bones, a local declared after dir and so destroyed before it.
  // Deleting the driver here ends its use of that address in time.
  delete driver;
}
BENCHMARK(BM_DriverPollTwoClips)->Arg(2)->Arg(3);

void BM_ServoPose60(benchmark::State& state) {
  ScopedConfig config(kPlaybackConfig);
  PlaybackInit();
  PlaybackMember m(0, CharBones::kCompressionVectors);
  PlaybackClock clock;
  clock.Tick();
  // One driver poll fills the channels. The clock and the driver then stand still, so the loop
  // times the servo alone.
  m.driver->Poll();
  for (auto _ : state) {
    m.servo->Poll();
    benchmark::DoNotOptimize(m.chr->LocalXfm());
  }
}
BENCHMARK(BM_ServoPose60);

void BM_BandCharacterPoll(benchmark::State& state) {
  ScopedConfig config(kPlaybackConfig);
  PlaybackInit();
  std::vector<PlaybackMember*> band;
  // Members 0, 2 and 4 get compression level 2, members 1 and 3 level 3. One iteration polls all
  // five, so the reported time is for the band and not for one member.
  for (int i = 0; i < 5; i++) band.push_back(new PlaybackMember(i, CharBones::CompressionType(2 + i % 2)));
  PlaybackClock clock;
  for (auto _ : state) {
    clock.Tick();
    for (PlaybackMember* m : band) m->chr->Poll();
  }
  for (PlaybackMember* m : band) delete m;
}
BENCHMARK(BM_BandCharacterPoll);

class PlaybackParser : public MsgSource {
  OBJ_CLASS(PlaybackParser)
};

// A frame of a driver following the song: each beat (20 frames) the parser announces the other
// clip two beats ahead, so that two or three clips blend at any time; the driver polls each frame.
void BM_MidiParserMessageAndPoll(benchmark::State& state) {
  ScopedConfig config(kPlaybackConfig);
  PlaybackInit();
  ObjectDir dir;
  dir.SetName("bench", &dir);
  auto* set = new CharClipSet;
  set->SetName("clips.set", &dir);
  PlaybackClip("a", set, 0, CharBones::kCompressionVectors);
  PlaybackClip("b", set, 1.5f, CharBones::kCompressionVectors);
  auto* parser = new PlaybackParser;
  parser->SetName("events", &dir);
  CharBonesAlloc bones;
  bones.AddBones(PlaybackChannels(false));
  auto* driver = new CharDriverMidi;
  driver->SetName("midi.drv", &dir);
  driver->SetClips(set);
  driver->SetBones(&bones);
  // The driver is given the parser's name and not a pointer, so the name must equal the one the
  // parser was given in the same directory above.
  driver->SetParser(Symbol("events"));
  driver->Enter();
  PlaybackClock clock;
  Message msg(Symbol("midi_parser"), Symbol("a"), 2.0f);
  const Symbol names[] = {Symbol("a"), Symbol("b")};
  int i = 0;
  for (auto _ : state) {
    if (i++ % 20 == 0) {
      // The counter has already been incremented here: i = 1 gives 0 and clip a, i = 21 gives 1
      // and clip b, i = 41 gives 2 and clip a again.
      msg.Arg(0) = names[(i / 20) & 1];
      parser->Export(msg, false);
    }
    clock.Tick();
    driver->Poll();
  }
  if (!driver->First()) state.SkipWithError("the parser's clips did not play");
  // Taken down in reverse: the driver leaves and is deleted while the parser and the bones it was
  // given still exist.
  driver->Exit();
  delete driver;
  delete parser;
}
BENCHMARK(BM_MidiParserMessageAndPoll);

void BM_BlendBoneAndOffsetPoll(benchmark::State& state) {
  ScopedConfig config(kPlaybackConfig);
  PlaybackInit();
  ObjectDir dir;
  dir.SetName("bench", &dir);
  std::vector<RndTransformable*> bones;
  for (int i = 0; i < 5; i++) {
    auto* t = new RndTransformable;
    t->SetName(MakeString("bone_%d.trans", i), &dir);
    t->SetLocalRot(Vector3(0, 0, float(40 * i)));
    t->SetLocalPos(Vector3(float(i), 0, 0));
    if (i > 0) t->SetTransParent(bones[0], false);
    bones.push_back(t);
  }
  auto* blend = new CharBlendBone;
  blend->SetName("blend", &dir);
  blend->SetDest(bones[4]);
  blend->SetBlendPositions(true);
  // Bones 1 to 3 go in with the values 1, 2 and 3. The loop stops short of bone 4, which is the
  // destination.
  for (int i = 1; i < 4; i++) blend->AddBone(bones[size_t(i)], float(i));
  auto* offset = new CharBoneOffset;
  offset->SetName("offset", &dir);
  offset->SetDest(bones[3]);
  offset->SetOffset(Vector3(0, 1, 0));
  for (auto _ : state) {
    // The offset writes to bone 3, one of the blend's sources, so it is polled first; the other
    // way round the blend would run before this frame's offset was applied.
    offset->Poll();
    blend->Poll();
    benchmark::DoNotOptimize(bones[4]->WorldXfm());
  }
}
BENCHMARK(BM_BlendBoneAndOffsetPoll);
}  // namespace

BEGIN_HANDLERS(PlaybackParser)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(PlaybackParser)
END_PROPSYNCS
