// Fuzz target: the band's menu widgets read from damaged stored forms of every revision: labels
// (the older band text component's layouts among them), buttons, star, difficulty and meter
// displays, their types binding looks written at start-up. Each is then worked as the menus work
// it (counted, focused, given values, polled and drawn), must save and read back to the same
// bytes, and leaves no revision behind.
#include <cstddef>
#include <cstdint>

#include "bandobjects/BandButton.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/StarDisplay.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "MenuLooks.h"
#include "support/FuzzEnv.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"
#include "util/LoadMgr.h"

namespace {

BandLabel* Label(const char* name, ObjectDir* dir) {
  BandLabel* l = LookIn<BandLabel>(name, dir);
  l->SetType(Symbol("mono"));
  return l;
}

// The looks: a monospace label directory, and the displays' scenes with what their types name.
void WriteLooks() {
  WriteMonoLook("look.vesk");

  RndDir* stars = new RndDir;
  stars->SetName("stars", stars);
  for (const char* n : {"stars.lbl", "icon.lbl", "fraction.lbl"}) Label(n, stars);
  LookSave("stars.vesk", stars);

  RndDir* diff = new RndDir;
  diff->SetName("difficulty", diff);
  LookIn<RndPropAnim>("difficulty.anim", diff);
  for (const char* m : {"part1.mat", "part2.mat", "part3.mat"}) LookIn<RndMat>(m, diff);
  LookIn<RndMesh>("parts.mesh", diff);
  Label("instrument.lbl", diff);
  Label("no_part.lbl", diff);
  LookSave("difficulty.vesk", diff);

  RndDir* meter = new RndDir;
  meter->SetName("meter", meter);
  LookIn<RndPropAnim>("meter.anim", meter);
  Label("value.lbl", meter);
  LookSave("meter.vesk", meter);
}

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
        " (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types))"
        " (PropAnim (types)) (UIColor (types)) (UILabelDir (types)) (UIComponent (select_frames 2) (types))"
        " (UILabel (types)) (UIButton (types))"
        " (BandLabel (types (mono (resource_file \"look.vesk\"))))"
        " (BandButton (types (mono (resource_file \"look.vesk\"))))"
        " (StarDisplay (types (row (resource_file \"stars.vesk\") (resource_stars_label stars.lbl)"
        "  (resource_star_icon_label icon.lbl) (resource_stars_fraction_label fraction.lbl))))"
        " (InstrumentDifficultyDisplay (types (row (resource_file \"difficulty.vesk\") (difficulty_anim difficulty.anim)"
        "  (vocal_part1_mat part1.mat) (vocal_part2_mat part2.mat) (vocal_part3_mat part3.mat)"
        "  (vocal_part_mesh parts.mesh) (instrument_label instrument.lbl) (no_part_label no_part.lbl) (anim_speed 3))))"
        " (MeterDisplay (types (progress (resource_file \"meter.vesk\") (meter_label value.lbl) (meter_anim meter.anim)))))"
        " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
        "  (env (ambient 1 1 1)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(RndPropAnim);
    TheTaskMgr.Init();
    TheUI->Init();
    BandInit();
    FuzzDisc();
    DirLoader::SetCacheMode(false);
    WriteLooks();
    return true;
  }();
  (void)sDone;
}

void Work(Cvn::Object* o) {
  TheTaskMgr.SetUISeconds(1, false);
  if (auto* b = dynamic_cast<BandButton*>(o)) {
    b->SetState(UIComponent::kFocused);
    b->DrawShowing();
    b->SetState(UIComponent::kNormal);
  }
  if (auto* l = dynamic_cast<BandLabel*>(o)) {
    l->Count(-5, 123456, 10, Symbol("count_fmt"));
    l->Poll();
    TheTaskMgr.SetUISeconds(2, false);
    l->Poll();
    l->FinishCount();
    l->DrawShowing();
  } else if (auto* s = dynamic_cast<StarDisplay*>(o)) {
    s->SetValues(s->Stars(), s->TotalStars());
    s->DrawShowing();
  } else if (auto* d = dynamic_cast<InstrumentDifficultyDisplay*>(o)) {
    d->SetValues(d->InstrumentType(), d->Difficulty(), d->VocalParts(), d->HasPart());
    d->DrawShowing();
  } else if (auto* m = dynamic_cast<MeterDisplay*>(o)) {
    m->SetValues(m->CurrentValue(), m->MaxValue());
    m->DrawShowing();
  }
  TheTaskMgr.Poll();
}
}  // namespace

// The first byte: bit 0 little-endian, bits 1 to 3 the class (label, button, stars, difficulty,
// meter); the rest is the object's stored form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  static const char* const kClasses[] = {"BandLabel", "BandButton", "StarDisplay", "InstrumentDifficultyDisplay",
                                         "MeterDisplay"};
  return FuzzMenuObject(data, size, kClasses, Work);
}
