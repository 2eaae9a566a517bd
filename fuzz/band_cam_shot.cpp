// Fuzz target: a band camera shot read from damaged bytes (every revision's reader reachable) in a
// venue holding the names it may refer to: members, a prop, environments, an interest, event
// triggers and two more shots, one chaining back to it. The shot is then played as the camera
// manager plays it (start, frames forward and back across its chain, end), its chain listed, and
// it is saved and read back to the same bytes. The plan byte's bit 0 picks little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bandobjects/BandCamShot.h"
#include "character/CharInterest.h"
#include "character/Character.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {
void BandShotFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (WorldDir (types))"
        " (Character (types)) (Environ (types)) (Trans (types)) (EventTrigger (types)) (CharInterest (types))"
        " (CamShot (types (band)))"
        " (BandCamShot (types (band (play_group ($c $g $f $u $e) 0) (teleport_char ($c $b) 0)))))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    WorldInit();
    BandCamShot::Init();
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

template <class T>
T* BandShotFuzzMake(const char* name, ObjectDir* dir) {
  T* t = new T;
  t->SetName(name, dir);
  return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  BandShotFuzzSetup();
  FuzzStream s(data, size);
  WorldDir* w = new WorldDir;
  w->SetName("venue", w);
  Character* member = BandShotFuzzMake<Character>("dorvil", w);
  BandShotFuzzMake<Character>("dunmo", w);
  BandShotFuzzMake<Character>("oskel", w);
  BandShotFuzzMake<RndTransformable>("prop", w);
  BandShotFuzzMake<RndEnviron>("stage.env", w);
  BandShotFuzzMake<RndEnviron>("old.env", w);
  BandShotFuzzMake<CharInterest>("drums.interest", w);
  BandShotFuzzMake<EventTrigger>("flash.trig", w);
  BandShotFuzzMake<EventTrigger>("old.trig", w);
  BandCamShot* next = BandShotFuzzMake<BandCamShot>("next.shot", w);
  BandCamShot* other = BandShotFuzzMake<BandCamShot>("old_next.shot", w);
  BandCamShot* shot = BandShotFuzzMake<BandCamShot>("shot", w);
  // Data never cleaned by an edit: the next shot chains back to the one read.
  next->NextShots().push_back(shot);
  next->NextShots().push_back(other);
  shot->Load(s);

  shot->StartAnim();
  for (float frame : {0.0f, 15.0f, 40.0f, 400.0f, 5.0f, 60.0f, 1e9f}) {
    shot->SetPreFrame(frame, 1);
    shot->SetFrame(frame, 1);
  }
  shot->EndAnim();
  FuzzCheck(!member->Frozen());
  FuzzCheck(shot->CurrentShot() == shot);
  std::vector<BandCamShot*> chain;
  shot->ListNextShots(chain);
  FuzzCheck(shot->GetNumShots() >= 1);
  shot->InitialShot();
  next->InitialShot();
  // The object part settles some damaged typed values on its first pass; from then on the saved
  // form must read back exactly.
  {
    const std::string once = FuzzSaved(shot);
    MemStream m;
    m.Write(once.data(), int(once.size()));
    m.Seek(0, BinStream::kSeekBegin);
    shot->Load(m);
  }
  FuzzCheckReadsBack(shot);
  delete w;
  return 0;
}
