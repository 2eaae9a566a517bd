// Fuzz target: the gem track directory's record read from damaged bytes of every revision, as the
// root of its file or as an instance in a panel's, then its view and feedback worked as a song
// works them: pitches (with the one that leaves the streak meter no height), the row's place,
// streak fills of any step, kick coaching, mashes of any lane, fills, the instrument's reset, the
// intro, a remote player, retraction. A root record must save and read back to the same bytes,
// and no load may leave a revision behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bandobjects/GemTrackDir.h"
#include "bandobjects/StreakMeter.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Tex.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "script/TypeProps.h"
#include "support/FuzzEnv.h"
#include "track/TrackWidget.h"

namespace {

void GemFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (TrackDir (types))"
        " (GemTrackDir (types)) (StreakMeterDir (types)) (EventTrigger (types)) (PropAnim (types)) (Group (types))"
        " (Cam (types)) (Environ (types)) (Mat (types)) (Mesh (types)) (Tex (types)) (TrackWidget (types)))"
        " (rnd (shadow_plane 0 0 1 0))");
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// The objects a stored record may name, in dir.
void GemFuzzScene(ObjectDir* dir) {
  for (const char* n : {"on.trig", "off.trig", "kick.trig", "spot.trig", "solo.trig", "fill_reset.trig",
                        "fill1.trig", "fill2.trig", "fill3.trig", "intro.trig", "reset.trig"}) {
    (new EventTrigger)->SetName(n, dir);
  }
  for (const char* n : {"second.anim", "lod.anim", "gm0.anim", "gm4.anim", "dm1.anim", "dm4.anim",
                        "instrument_setup.anim", "intro_fade.anim"}) {
    (new RndPropAnim)->SetName(n, dir);
  }
  for (const char* n : {"hit.grp", "colors.grp", "rotater.grp", "streak.grp", "intro_anim.grp",
                        "track_lanes_guitar.grp", "smasher_fx_guitar.grp"}) {
    (new RndGroup)->SetName(n, dir);
  }
  (new RndDir)->SetName("selector", dir);
  (new RndDir)->SetName("smasher_plate_guitar", dir);
  (new RndMesh)->SetName("surface.mesh", dir);
  (new RndMat)->SetName("surface.mat", dir);
  (new RndEnviron)->SetName("track.env", dir);
  (new RndCam)->SetName("game.cam", dir);
  (new RndTex)->SetName("surface.tex", dir);
  (new TrackWidget)->SetName("glow.wid", dir);
}

void GemFuzzWork(GemTrackDir* g, int bits) {
  g->SyncObjects();
  g->SetGemTrackIndex(bits % 3);
  g->SetNumTracks(1 + bits % 4);
  for (float pitch : {-30.0f, 20.0f, float(bits % 180) - 90}) g->SetPitch(pitch);
  g->SetTrackOffset(4);
  g->SetSideAngle(10);
  g->SetScreenRectX(0.2f);
  g->SetFade(float(bits % 50), 10);
  g->SetFOV(float(bits % 120));
  for (int n = -1; n <= 3; n++) {
    const float w = g->StreakWipe(bits % 40, bits % 7, n);
    FuzzCheck(w >= 0 && w <= 1);
    g->SetStreak(bits % 40, bits % 7, n, bits & 1);
  }
  for (const char* inst : {"drum", "guitar", "bass"}) {
    g->SetProperty(Symbol("instrument"), DataNode(Symbol(inst)));
    g->TrackReset();
    for (int lane = -2; lane <= 7; lane++) g->Mash(lane);
    for (int step = -1; step <= 4; step++) g->FillHit(step);
    for (int k = 0; k < 12; k++) g->GemPass(k, bits >> (k % 8));
    g->KickSwing();
    g->SuperStreak(true, bits & 2);
    g->SuperStreak(false, bits & 4);
    g->ResetDrumFill();
    g->ResetCoda();
  }
  g->PlayIntro();
  g->OnUpdateFx(bits % 6);
  g->SetPlayerLocal(0.5f);
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  TheTaskMgr.SetUISeconds(0, true);
  g->Retract(bits & 8);
  g->Extend(bits & 16);
  TheTaskMgr.SetSecondsAndBeat(2, 4, false);
  TheTaskMgr.SetUISeconds(2, false);
  TheTaskMgr.Poll();
  g->GameWon();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 an instance inside a panel's directory, bit 2 read
// while a proxy loads from disk; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  GemFuzzSetup();
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzStream s(data, size);
  const uint8_t plan = s.Plan();
  const bool instance = plan & 2;

  RndDir* panel = new RndDir;
  panel->SetName("panel", panel);
  GemFuzzScene(panel);
  GemTrackDir* g = new GemTrackDir;
  if (instance) {
    g->SetName("guitar", panel);
  } else {
    g->SetName("track", g);
  }
  GemFuzzScene(g);
  gLoadingProxyFromDisk = plan & 4;
  g->Load(s);
  gLoadingProxyFromDisk = false;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  if (!s.Fail() && !instance) FuzzCheckReadsBack(g);
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  GemFuzzWork(g, int(size));
  delete g;
  delete panel;
  TheTaskMgr.ClearTasks();
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  return 0;
}
