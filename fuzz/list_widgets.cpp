// Fuzz target: the menus' list widgets read from damaged stored forms of every revision: band
// lists (the list's older form under the band list's revision among them), colour swatches, the
// focus highlight, 3-D labels (their resource a glyph scene written at start-up), player and
// difficulty icons, microphone arrows and the mini leaderboard's base, their types binding looks
// written at start-up. Each is then worked as the menus work it (laid out, focused, given values,
// polled and drawn), must save and read back to the same bytes, and leaves no revision behind.
#include <cstddef>
#include <cstdint>

#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/Label3d.h"
#include "bandobjects/MicInputArrow.h"
#include "bandobjects/MiniLeaderboardDisplay.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "MenuLooks.h"
#include "support/FuzzEnv.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"
#include "util/LoadMgr.h"

namespace {

RndMesh* Span(const char* name, ObjectDir* dir, float lo, float hi) {
  auto* m = LookIn<RndMesh>(name, dir);
  m->Verts().resize(2, true);
  m->Verts()[0].pos.Set(lo, 0, 0);
  m->Verts()[1].pos.Set(hi, 0, 1);
  return m;
}

// The looks: a label directory, a list of one label a row, the icon's, the arrow's and the
// highlight's scenes with what their types name, and glyphs for A and B.
void WriteLooks() {
  WriteMonoLook("look.vesk");

  UIListDir* list = new UIListDir;
  list->SetName("list", list);
  auto* label = LookIn<BandLabel>("text.lbl", list);
  label->SetType(Symbol("mono"));
  LookIn<UIListLabel>("text", list)->SetProperty(Symbol("label"), DataNode(static_cast<Cvn::Object*>(label)));
  auto* cell = LookIn<UIListMesh>("cell", list);
  RndMesh* mesh = Span("cell.mesh", list, 0, 4);
  auto* mat = LookIn<RndMat>("color.mat", list);
  cell->SetMesh(mesh);
  cell->SetDefaultMat(mat);
  LookSave("list.vesk", list);

  RndDir* icon = new RndDir;
  icon->SetName("icon", icon);
  for (const char* m : {"p0.mesh", "p1.mesh"}) LookIn<RndMesh>(m, icon);
  LookIn<RndMat>("on.mat", icon);
  LookIn<RndMat>("off.mat", icon);
  for (const char* l : {"e.lbl", "x.lbl"}) LookIn<BandLabel>(l, icon)->SetType(Symbol("mono"));
  LookIn<RndGroup>("a0.grp", icon);
  LookIn<RndGroup>("a1.grp", icon);
  LookIn<EventTrigger>("c0.trig", icon);
  LookIn<EventTrigger>("d0.trig", icon);
  auto* level = LookIn<RndTransAnim>("level.anim", icon);
  level->TransKeys().Add(Vector3(0, 0, 0), 0, false);
  level->TransKeys().Add(Vector3(1, 0, 0), 1, false);
  Span("edge.mesh", icon, 0, 1);
  LookIn<BandLabel>("helptext.lbl", icon)->SetType(Symbol("mono"));
  LookSave("icon.vesk", icon);

  ObjectDir* glyphs = new ObjectDir;
  glyphs->SetName("glyphs", glyphs);
  Span("41.mesh", glyphs, -1, 1);
  Span("41_box.mesh", glyphs, 0, 10);
  Span("42.mesh", glyphs, -1, 1);
  Span("42_box.mesh", glyphs, 0, 6);
  Span("20_box.mesh", glyphs, 0, 4);
  LookSave("glyphs.vesk", glyphs);
}

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
        " (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types))"
        " (TransAnim (types)) (Group (types)) (EventTrigger (types)) (UIColor (types)) (UILabelDir (types))"
        " (UIComponent (select_frames 2) (types)) (UILabel (types)) (UIList (types)) (UIListDir (types))"
        " (UIListWidget (types)) (UIListSlot (types)) (UIListLabel (types)) (UIListMesh (types))"
        " (ColorPalette (types)) (Label3d (types))"
        " (BandLabel (types (mono (resource_file \"look.vesk\"))))"
        " (BandList (types (rows (resource_file \"list.vesk\"))))"
        " (BandSwatch (types (rows (resource_file \"list.vesk\"))))"
        " (BandHighlight (types (rows (resource_file \"icon.vesk\") (anim_duration 0.25) (text_edge edge.mesh))))"
        " (PlayerDiffIcon (types (rows (resource_file \"icon.vesk\") (player_meshes p0.mesh p1.mesh no.mesh)"
        "  (player_mat on.mat) (no_player_mat off.mat) (diff_labels e.lbl x.lbl))))"
        " (MicInputArrow (types (rows (resource_file \"icon.vesk\") (arrow_groups a0.grp a1.grp)"
        "  (connect_triggers c0.trig) (disconnect_triggers d0.trig) (level_anim level.anim) (connected_anim no.anim))))"
        " (MiniLeaderboardDisplay (types (rows (resource_file \"icon.vesk\")))))"
        " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
        "  (env (ambient 1 1 1)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(RndTransAnim);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(EventTrigger);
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
  if (auto* l = dynamic_cast<BandList*>(o)) {
    UIListElementDrawState e;
    e.mShown = true;
    e.mElementState = kUIListWidgetHighlight;
    Transform xfm;
    xfm.Reset();
    l->Enter();
    l->AdjustTrans(xfm, e);
    l->Poll();
    l->DrawShowing();
  }
  if (auto* s = dynamic_cast<BandSwatch*>(o)) {
    for (int i = 0; i < s->NumData() && i < 4; i++) s->PreDraw(i, i, nullptr);
    s->DrawShowing();
  } else if (auto* h = dynamic_cast<BandHighlight*>(o)) {
    h->Enter();
    h->Poll();
    h->DrawShowing();
    h->Exit();
  } else if (auto* t = dynamic_cast<Label3d*>(o)) {
    t->UpdateText();
    t->DrawShowing();
  } else if (auto* i = dynamic_cast<PlayerDiffIcon*>(o)) {
    i->SetAlphaColor(0.5f, nullptr);
    i->DrawShowing();
  } else if (auto* a = dynamic_cast<MicInputArrow*>(o)) {
    a->SetMicLevel(0.5f);
    a->SetMicConnected(true);
    a->SetMicConnected(false);
    a->DrawShowing();
  } else if (auto* m = dynamic_cast<MiniLeaderboardDisplay*>(o)) {
    m->DrawShowing();
  }
  TheTaskMgr.Poll();
}
}  // namespace

// The first byte: bit 0 little-endian, bits 1 to 3 the class (band list, swatch, highlight, 3-D
// label, icon, arrow, mini leaderboard); the rest is the object's stored form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  static const char* const kClasses[] = {"BandList",       "BandSwatch",    "BandHighlight",         "Label3d",
                                         "PlayerDiffIcon", "MicInputArrow", "MiniLeaderboardDisplay"};
  return FuzzMenuObject(data, size, kClasses, Work);
}
