// Fuzz target: the vocal track directory read from damaged bytes of every revision (its own file's
// root, or an instance in another), then laid out and worked as a song works it: configurations,
// the pitch range, the panels, lyric colours, feedback and part isolation. What loads must save and
// read back to the same bytes, and no load may leave a revision behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bandobjects/BandLabel.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/System.h"
#include "render/EventTrigger.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MakeString.h"

namespace {

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Mesh (types"
        " (configurable_mesh))) (Mat (types)) (Group (types)) (EventTrigger (types)) (PropAnim (types))"
        " (Text (types)) (StreakMeterDir (types)) (BandLabel (types)) (UILabel (types)) (UIComponent (types))"
        " (PitchArrowDir (types)) (VocalTrackDir (types (vocal_harmony_prototype (lead_lyric_height 0.9)"
        " (tonic vox)))))"
        " (rnd (shadow_plane 0 0 1 0)) (track_graphics (show_phoneme_tubes 0))");
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

template <class T>
T* FuzzVoxMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// The objects a stored record may name, and the parts the layout binds.
void FuzzVoxScene(VocalTrackDir* d) {
  for (const char* m : {"window.mesh", "overlay.mesh", "lead.mesh", "harmony.mesh", "left.mesh", "right.mesh",
                        "now.mesh", "Background_border_top.mesh"}) {
    FuzzVoxMake<RndMesh>(m, d)->SetType(Symbol("configurable_mesh"));
  }
  for (const char* t : {"feedback.trig", "sparkles.trig", "success.trig"}) FuzzVoxMake<EventTrigger>(t, d);
  for (const char* t : {"lead.txt", "harmony.txt", "lead_ph.txt", "harmony_ph.txt"}) FuzzVoxMake<RndText>(t, d);
  for (const char* a : {"scale.anim", "offset.anim"}) FuzzVoxMake<RndPropAnim>(a, d);
  for (const char* m : {"lead_deploy.mat", "harmony_deploy.mat", "back0.mat", "glow1.mat"}) FuzzVoxMake<RndMat>(m, d);
  for (const char* o : {"config", "tubes", "arrows", "fonts", "vocals_bottom"}) FuzzVoxMake<Cvn::Object>(o, d);
  for (const char* t : {"a.trans", "b.trans", "track_top.trans", "track_bottom.trans", "pitch_bottom.trans", "pitch_top.trans",
                        "now_bar.trans"}) {
    FuzzVoxMake<RndTransformable>(t, d);
  }
  for (const char* g : {"tubes.grp", "spotlight.grp", "back0.grp", "front1.grp", "glow2.grp"}) FuzzVoxMake<RndGroup>(g, d);
  FuzzVoxMake<BandLabel>("lead_phrase_feedback_top.lbl", d);
  FuzzVoxMake<PitchArrow>("pitch_arrow_1", d);
  StreakMeter* m = FuzzVoxMake<StreakMeter>("streak_meter_vox_top", d);
  FuzzVoxMake<RndGroup>("part_bars.grp", m);
  for (int p = 1; p <= 3; p++) FuzzVoxMake<RndPropAnim>(MakeString("part_fade%d.anim", p), m);
  d->mTubeMats[VocalTrackDir::kBackMat] = d->Find<RndMat>("back0.mat", false);
  d->mTubeMats[VocalTrackDir::kGlowMat + 1] = d->Find<RndMat>("glow1.mat", false);
}

void Work(VocalTrackDir* d, int bits) {
  d->SyncObjects();
  d->SetTop(bits & 1);
  d->UpdateConfiguration();
  d->Reset();
  d->ConfigPanels();
  for (int i = 0; i < 8; i++) {
    d->SetRange(float((bits >> i) % 97) - 10, float((bits * 7 + i) % 130), 60 + i);
    const float z = d->PitchToZ(float(bits % 120), i & 1);
    FuzzCheck(std::isnan(z) || std::isfinite(z) || !std::isfinite(d->mPitchBottom) || !std::isfinite(d->mPitchTop));
  }
  for (int s = 0; s < 40; s++) {
    (void)d->GetLyricColor(s);
    (void)d->GetLyricAlpha(s);
  }
  const int colors[3] = {bits % 8 - 1, 2, -1};
  d->SetVocalLineColors(colors);
  d->UpdateTubeStyle();
  d->ShowPhraseFeedback(bits % 9 - 1, 4, 4, bits & 2);
  d->SetIsolatedPart(bits % 4 - 1);
  d->UpdatePartIsolation();
  d->HidePart(bits % 5 - 1, bits & 4);
  bool a = false, b = false;
  d->RecalculateLyricZ(&a, &b);
  d->TrackReset();
  d->Retract(true);
  d->Extend(true);
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 an instance held in another directory; the rest is
// the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzStream s(data, size);
  const bool instance = s.Plan() & 2;
  VocalTrackDir* root = new VocalTrackDir;
  root->SetName("vox", root);
  FuzzVoxScene(root);
  VocalTrackDir* d = root;
  if (instance) {
    d = FuzzVoxMake<VocalTrackDir>("inst", root);
    FuzzVoxScene(d);
  }
  d->Load(s);
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  if (!s.Fail()) {
    FuzzCheckReadsBack(d);
    Work(d, int(size));
  }
  delete root;
  TheTaskMgr.ClearTasks();
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  return 0;
}
