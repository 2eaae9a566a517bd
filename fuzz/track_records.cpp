// Fuzz target: the track display's stored records of every revision, damaged: a track directory
// (its panel directory part, groups, scale and lanes), a track widget or a coloured one, read into
// a track scene whose groups, meshes, materials and textures they may name. Then the track is
// worked as the gem code works it: the widgets entered, instances added (stretched, at every lane
// the directory has and at ones it has not), removed at times and lanes, pruned, drawn and tinted.
// A widget must save and read back to the same bytes, tinting must leave every material as it
// was, and every load must end and free what it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/System.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "track/Track.h"
#include "track/TrackDir.h"
#include "track/TrackWidget.h"

namespace {
void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (TrackDir (types))"
               " (TrackWidget (types)) (TrackWidgetColored (types)) (Group (types)) (Environ (types)) (Trans (types))"
               " (Cam (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (MultiMesh (types)))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMultiMesh);
    TrackInit();
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

template <class T>
T* Add(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// The scene the records name: groups, two meshes (one skinned by a bone), materials, textures.
TrackDir* Scene() {
  auto* track = new TrackDir;
  track->SetName("track", track);
  Add<RndGroup>("draw.grp", track);
  Add<RndGroup>("anim.grp", track);
  RndMesh* gem = Add<RndMesh>("gem.mesh", track);
  RndMesh* tail = Add<RndMesh>("tail.mesh", track);
  tail->Bones().push_back(RndBone(tail));
  tail->Bones()[0].bone = Add<RndTransformable>("bone", track);
  gem->SetMat(Add<RndMat>("gem.mat", track));
  Add<RndMat>("glow.mat", track);
  Add<RndTex>("gem.tex", track);
  Add<RndEnviron>("track.env", track);
  for (int i = 0; i < 5; i++) track->SetSlotPosition(i, SlotPosition{float(i) - 2, 0});
  return track;
}

void Work(TrackDir* track, TrackWidget* w) {
  w->Enter();
  Transform xfm;
  for (int slot = -1; slot <= int(track->Slots().size()); slot++) {
    track->MakeWidgetXfm(slot, 1.0f + float(slot) * 0.1f, xfm);
    w->AddInstance(xfm, 0.25f);
    w->AddInstance(xfm, 0);
    w->RemoveAt(1.0f, slot);
  }
  std::list<RndMat*> mats;
  w->Mats(mats, true);
  RndMat* gemMat = track->Find<RndMat>("gem.mat", false);
  const Cvn::Color before = gemMat->GetColor();
  RndTex* tex = gemMat->GetDiffuseTex();
  w->DrawShowing();
  FuzzCheck(gemMat->GetColor() == before && gemMat->GetDiffuseTex() == tex);
  TheTaskMgr.SetSecondsAndBeat(2, 4, false);
  w->Poll();
  track->Poll();
  track->DrawShowing();
  track->ToggleRunning();
  track->DrawShowing();
  track->ClearAllWidgets();
  FuzzCheck(w->Instances().empty());
  FuzzCheckReadsBack(w);
}
}  // namespace

// The first byte: bit 0 little-endian; bits 1 and 2 the record: a track directory, a widget, a
// coloured widget. The rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 20)) return 0;
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  FuzzStream s(data, size);
  const int kind = (s.Plan() >> 1) & 3;
  TrackDir* track = Scene();
  TrackWidget* w = nullptr;
  if (kind == 0) {
    track->Load(s);
    w = Add<TrackWidget>("gem", track);
    w->Meshes().push_back(track->Find<RndMesh>("gem.mesh", false));
  } else {
    w = kind == 1 ? Add<TrackWidget>("gem", track) : Add<TrackWidgetColored>("gem", track);
    w->Load(s);
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  Work(track, w);
  delete track;
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
