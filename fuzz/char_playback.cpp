// Fuzz target: the records of clip playback (drivers, clip sets, weight setters, bones blenders
// and servo bones, every revision) read from damaged bytes inside a small character, then played:
// requests of every blend and loop mode from the bytes, frames polled through the servo, the
// weight setter and the blender, the chain transferred, clips deleted while they play. Nothing
// may crash or hang, and the load leaves no revisions behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "character/Char.h"
#include "character/CharBonesBlender.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharServoBone.h"
#include "character/CharWeightSetter.h"
#include "character/Character.h"
#include "platform/System.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/BufStream.h"

namespace {

// The work sits in the initialiser of a static local, so it runs once per process and later inputs
// reuse the same renderer and task manager.
void PlaybackSetup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Trans (types))"
               " (CharDriver (types)) (CharServoBone (types)) (CharClipSet (types)) (CharBonesBlender (types))"
               " (CharWeightSetter (types)) (CharWeightable (types)) (CharBonesObject (types)) (CharClipGroup (types))"
               " (CharClipSamples (types (evented (enter {$clip.dude get name}) (hit {{$this dir} get name})))))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    CharClipSamples::Init();
    CharInit();
    TheRnd = new NullRnd;
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// Makes a three-sample clip whose root steps 1 along x and turns 0.2 per sample while the pelvis
// rises from 1 to 1.2. The "hit" event lands halfway, so a clip ending at beat 4 fires it at beat
// 2.
CharClipSamples* PlaybackClip(const char* name, ObjectDir* in, float end, int flags, int playFlags) {
  CharClipBuilder b(3);
  for (int i = 0; i < 3; i++) {
    b.Set(Symbol("bone_pelvis.pos"), i, Vector3(0, 0, 1 + 0.1f * float(i)));
    b.Set(Symbol("bone_facing.pos"), i, Vector3(float(i), 0, 0));
    b.Set(Symbol("bone_facing.rotz"), i, 0.2f * float(i));
  }
  CharClipSamples* c = new CharClipSamples;
  c->SetName(name, in);
  c->SetEnd(end);
  b.Build(*c, CharBones::kCompressionVectors);
  c->SetFlags(flags);
  c->SetPlayFlags(playFlags);
  c->SetBlendWidth(1);
  c->SetType(Symbol("evented"));
  c->AddFrameEvent(Symbol("hit"), end * 0.5f);
  return c;
}

// A character with a set of clips in it, a servo, the main driver, a weight setter and a blender.
struct PlaybackScene {
  // The character is its own directory and everything else is named into it or into the clip set.
  // The set and servo must exist before the driver is pointed at them; the weight setter gets its
  // driver only after the record has loaded.
  PlaybackScene() {
    chr = new Character;
    chr->SetName("char", chr);
    RndTransformable* pelvis = new RndTransformable;
    pelvis->SetName("bone_pelvis.trans", chr);
    pelvis->SetTransParent(chr, false);
    set = new CharClipSet;
    set->SetName("clips.set", chr);
    CharClip* walk = PlaybackClip("walk", set, 4, 1, 0x20);
    CharClip* idle = PlaybackClip("idle", set, 2, 2, 0x4000);
    PlaybackClip("loop", set, 3, 3, 0x30);
    walk->AddNode(idle, CharGraphNode{1, 0.5f});
    CharClipGroup* g = new CharClipGroup;
    g->SetName("moves", set);
    g->AddClip(walk);
    g->AddClip(idle);
    servo = new CharServoBone;
    servo->SetName("servo", chr);
    // The first three channels are the ones the clips fill; no clip built here has the two delta
    // channels.
    servo->AddBones(std::vector<CharBones::Bone>{Symbol("bone_pelvis.pos"), Symbol("bone_facing.pos"),
                                                  Symbol("bone_facing.rotz"), Symbol("bone_facing_delta.pos"),
                                                  Symbol("bone_facing_delta.rotz")});
    driver = new CharDriver;
    driver->SetName("main.drv", chr);
    driver->SetClips(set);
    driver->SetBones(servo);
    setter = new CharWeightSetter;
    setter->SetName("weight.ws", chr);
    blender = new CharBonesBlender;
    blender->SetName("blend", chr);
  }
  ~PlaybackScene() { delete chr; }

  Character* chr;
  CharClipSet* set;
  CharServoBone* servo;
  CharDriver* driver;
  CharWeightSetter* setter;
  CharBonesBlender* blender;
};

// Requests from the bytes, frames polled.
void PlaybackWork(PlaybackScene& sc, CharDriver* d, const uint8_t* data, size_t size) {
  // "moves" is the clip group rather than a clip, and the scene creates nothing called "nothing",
  // so that request exercises a failed lookup.
  const char* names[] = {"walk", "idle", "loop", "moves", "nothing"};
  float beat = 0;
  // The task manager outlives each input, so its clock has to go back to zero before frames are
  // counted.
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  sc.chr->Enter();
  sc.servo->Enter();
  d->SetStarved(Symbol("starved"));
  // Each byte drives one frame, and the cap of 64 bounds the time spent on a long input.
  for (size_t i = 0; i < size && i < 64; i++) {
    const uint8_t b = data[i];
    // Bits of one byte are reused for several choices. 0x93 requests "idle" (36 % 5 = 1) at beat
    // 4.5 with flags 0x9CC3 and a last argument of 0.75, then toggles the servo's self movement
    // and advances the clock by 0.25 beats.
    if (b & 1) {
      const float at = (b & 2) ? float(b >> 4) * 0.5f : CharDriver::kNoBeat;
      d->Play(DataNode(Symbol(names[(b >> 2) % 5])), int(b) * 0x111, at, float(b & 7) * 0.25f);
    }
    if ((b & 0xF0) == 0x80) d->SetBeatScale(float(b & 3) + 0.5f, true);
    if ((b & 0xF0) == 0x90) sc.servo->SetMoveSelf(!sc.servo->MoveSelf());
    // Steps run from 0 to 0.5 beats, so time never goes back, and a byte divisible by 5 polls a
    // frame in which no time passes.
    beat += float(b % 5) * 0.125f;
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false);
    d->Poll();
    sc.setter->Poll();
    sc.blender->Poll();
    sc.servo->Poll();
    for (CharClipDriver* l = d->First(); l; l = l->Next()) {
      // A NaN fails this check too, since both comparisons are then false.
      FuzzCheck(l->BlendFrac() >= 0 && l->BlendFrac() <= 1);
      FuzzCheck(!std::isnan(l->Beat()));
    }
  }
  // The copy lives until the function returns, so it is still around when the clip is deleted
  // below.
  CharDriver copy;
  copy.Transfer(*d);
  delete sc.set->Find<CharClip>("walk", false);
  d->Poll();
  sc.chr->Exit();
}
}  // namespace

// The first byte picks the record (driver, clip set, weight setter, blender, servo); the rest is
// the record, then the requests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  PlaybackSetup();
  if (size < 1 || size > (1 << 16)) return 0;
  PlaybackScene sc;
  std::vector<uint8_t> bytes(data + 1, data + size);
  BufStream s(bytes.data(), int(bytes.size()));
  // Only the driver record replaces this; the other cases play through the scene's own driver.
  CharDriver* d = sc.driver;
  switch (data[0] % 5) {
    case 0: {
      d = new CharDriver;
      d->SetName("drv", sc.chr);
      d->Load(s);
      // Fallbacks only: bones or clips that the record did resolve are kept.
      if (!d->GetBones()) d->SetBones(sc.servo);
      if (!d->GetClips()) d->SetClips(sc.set);
      break;
    }
    case 1: {
      // This set is its own directory, outside the character, so the scene's destructor does not
      // reach it and it is deleted by hand below.
      CharClipSet* root = new CharClipSet;
      root->SetName("root", root);
      PlaybackClip("walk", root, 4, 1, 0);
      PlaybackClip("idle", root, 2, 6, 0);
      root->PreLoad(s);
      root->PostLoad(s);
      DataArrayPtr msg;
      msg->Resize(2);
      msg->Node(1) = Symbol("list_clips");
      root->Handle(msg.Ptr(), false);
      root->SetFrame(1, 1);
      root->DeleteFlags(1, 0, true, 1);
      sc.driver->SetClips(root);
      // The whole input is replayed as requests here, selector and record bytes included, unlike
      // the shared path at the end.
      PlaybackWork(sc, sc.driver, data, size);
      // Detaches the driver before the set it points at is deleted.
      sc.driver->SetClips(nullptr);
      delete root;
      FuzzCheck(Cvn::Object::NumRevs() == 0);
      return 0;
    }
    case 2: sc.setter->Load(s); break;
    case 3: sc.blender->Load(s); break;
    default: sc.servo->Load(s); break;
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  // Done after loading so that it overrides any driver a weight setter record named, and follows a
  // newly loaded driver.
  sc.setter->SetDriver(d);
  // The stream starts at data + 1, hence the extra one. If a record takes 40 of 100 bytes, used is
  // 41 and 59 bytes remain as requests; the clamp below keeps the unsigned subtraction from
  // wrapping.
  const size_t used = size_t(s.Tell()) + 1;
  PlaybackWork(sc, d, data + std::min(used, size), size - std::min(used, size));
  return 0;
}
