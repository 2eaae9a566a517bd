// Fuzz target: lip-sync data and the face records read from damaged bytes inside a small
// character: a lip sync's stream played forward, backward and past its end; the lip-sync driver,
// face servo, eyes and look-at records loaded, then polled for a few frames. The first byte picks
// the record; for a lip sync the last 8 bytes are the times it is polled at. Nothing may crash,
// hang or read past the stream, and the load leaves no revisions behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "character/Char.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/Character.h"
#include "platform/System.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/BufStream.h"

namespace {

void LipSetup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Trans (types))"
               " (CharClipSet (types)) (CharClipSamples (types)) (CharFaceServo (types)) (CharLipSync (types))"
               " (CharLipSyncDriver (types)) (CharEyes (types)) (CharLookAt (types)) (CharInterest (types))"
               " (CharWeightable (types)) (CharBonesObject (types)))"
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

RndTransformable* LipBone(const char* name, Character* chr, RndTransformable* parent, const Vector3& at) {
  RndTransformable* t = new RndTransformable;
  t->SetName(name, chr);
  t->SetLocalPos(at);
  t->SetTransParent(parent, false);
  return t;
}

// A character with a head, an eye and its look-at, a face clip set with "Base", "Blink" and "Ah",
// its servo, a lip sync, a driver, an interest and the eyes, for the records to name.
struct LipScene {
  LipScene() {
    chr = new Character;
    chr->SetName("char", chr);
    RndTransformable* head = LipBone("bone_head.mesh", chr, chr, Vector3(0, 0, 50));
    RndTransformable* eye = LipBone("bone_eye.mesh", chr, head, Vector3(1, 1, 0));
    RndTransformable* target = LipBone("target.mesh", chr, nullptr, Vector3(0, 100, 50));
    LipBone("bone_jaw.mesh", chr, head, Vector3(0, 0, 0));
    set = new CharClipSet;
    set->SetName("face.clips", chr);
    for (const char* name : {"Base", "Blink", "Ah"}) {
      CharClipBuilder b(2);
      b.Set(Symbol("bone_jaw.pos"), 0, Vector3(0, 0, 0));
      b.Set(Symbol("bone_jaw.pos"), 1, Vector3(0, 1, 0));
      CharClipSamples* c = new CharClipSamples;
      c->SetName(name, set);
      c->SetEnd(1);
      b.Build(*c, CharBones::kCompressionOff);
    }
    servo = new CharFaceServo;
    servo->SetName("face.servo", chr);
    servo->SetClips(set);
    servo->AddBones(std::vector<CharBones::Bone>{Symbol("bone_jaw.pos")});
    lipsync = new CharLipSync;
    lipsync->SetName("song.lipsync", chr);
    lipsync->SetData({String("Ah"), String("Blink")}, 3, {1, 0, 255, 1, 1, 128, 2, 0, 0, 1, 0});
    driver = new CharLipSyncDriver;
    driver->SetName("song.lipdrv", chr);
    look = new CharLookAt;
    look->SetName("eye.lookat", chr);
    look->SetPivot(eye);
    look->SetTarget(target);
    CharInterest* i = new CharInterest;
    i->SetName("crowd", chr);
    i->SetLocalPos(Vector3(10, 80, 50));
    eyes = new CharEyes;
    eyes->SetName("CharEyes.eyes", chr);
  }
  ~LipScene() { delete chr; }

  Character* chr;
  CharClipSet* set;
  CharFaceServo* servo;
  CharLipSync* lipsync;
  CharLipSyncDriver* driver;
  CharLookAt* look;
  CharEyes* eyes;
};

void LipPollFrames(LipScene& sc, const uint8_t* data, size_t size) {
  float t = 0;
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  sc.driver->Enter();
  sc.eyes->Enter();
  for (size_t k = 0; k < 40; k++) {
    const uint8_t b = size ? data[k % size] : 0;
    t += (b & 0x80) ? -float(b & 0x7F) / 60 : float(b) / 60;
    TheTaskMgr.SetSecondsAndBeat(t, t * 2, false);
    sc.driver->Poll();
    sc.eyes->Poll();
    sc.look->Poll();
    sc.servo->Poll();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  LipSetup();
  if (size < 1 || size > (1 << 16)) return 0;
  const int revs = Cvn::Object::NumRevs();
  LipScene sc;
  const uint8_t kind = data[0] % 5;
  std::vector<uint8_t> bytes(data + 1, data + size);
  Cvn::Object* target = nullptr;
  switch (kind) {
    case 0: target = sc.lipsync; break;
    case 1: target = sc.driver; break;
    case 2: target = sc.servo; break;
    case 3: target = sc.eyes; break;
    default: target = sc.look; break;
  }
  {
    BufStream s(bytes.data(), int(bytes.size()));
    target->Load(s);
  }
  FuzzCheck(Cvn::Object::NumRevs() == revs);

  if (kind == 0) {
    // The stream as loaded, played at times from the input's tail.
    CharLipSync::PlayBack play;
    play.Set(sc.lipsync, sc.set);
    play.Reset();
    for (size_t k = 0; k < 8 && k < size; k++) {
      const uint8_t b = data[size - 1 - k];
      play.Poll(float(int(b) - 16) * 0.37f);
      for (const CharLipSync::PlayBack::Weight& w : play.Weights()) FuzzCheck(w.weight >= -1e-4f && w.weight <= 1.0001f);
    }
    play.Poll(1e30f);
    play.Poll(-1e30f);
  }
  sc.driver->SetClips(sc.set);
  sc.driver->SetBones(sc.servo);
  if (!sc.driver->LipSync()) sc.driver->SetLipSync(sc.lipsync);
  LipPollFrames(sc, bytes.data(), bytes.size());
  return 0;
}
