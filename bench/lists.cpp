// A menu list on the null back-end: ten rows of a band list, each a name, a score and a players
// and difficulty icon (whose look every row shares), with the focus highlight gliding to the
// selected row; one pass is the list's and the highlight's Poll and Draw, as a menu frame runs
// them. Aim: at most 0.1 ms a pass.
#include <benchmark/benchmark.h>

#include "../fuzz/TextScene.h"
#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ScopedNullRnd.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "ui/UIColor.h"
#include "ui/UILabelDir.h"
#include "ui/UIListDir.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "util/MakeString.h"

namespace {

// A small menu is built from nothing and run frame by frame. The looks are first saved as resource
// files on a temporary disc, and the types in this configuration name those files and the objects
// inside them, so the names here and in BenchListLooks must agree. BenchListWorld then makes a
// panel with a list and a highlight of these types, and BenchRows supplies the contents of the
// rows. The benchmark moves the UI clock on and times Pass.
const char* kBenchListConfig =
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
    " (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (UIColor (types))"
    " (UILabelDir (types)) (PanelDir (types)) (TransAnim (types)) (UIComponent (select_frames 6) (types))"
    " (UIList (types)) (UIListDir (types)) (UIListWidget (types)) (UIListSlot (types)) (UIListLabel (types))"
    " (UIListCustom (types)) (UIListHighlight (types))"
    " (UILabel (types (bench (resource_file \"label.vesk\"))))"
    " (BandLabel (types (bench (resource_file \"label.vesk\"))))"
    " (BandList (types (bench (resource_file \"rows.vesk\"))))"
    " (BandHighlight (types (bench (resource_file \"highlight.vesk\") (anim_duration 0.2) (text_edge edge.mesh))))"
    " (PlayerDiffIcon (types (bench (resource_file \"icon.vesk\") (player_meshes p0.mesh p1.mesh p2.mesh p3.mesh)"
    "   (player_mat on.mat) (no_player_mat off.mat) (diff_labels e.lbl m.lbl h.lbl x.lbl)))))"
    " (ui (enable_auto_repeat 0) (use_joypad 0) (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1))"
    " (env (ambient 1 1 1)))"
    " (rnd (shadow_plane 0 0 1 0))";

// Makes a flat rectangle in the plane y = 0 with its top left corner at the origin: x runs right
// to w and z runs down to -h. The two triangles share the diagonal from corner 0 to corner 2.
RndMesh* BenchQuad(const char* name, ObjectDir* dir, float w, float h) {
  auto* m = new RndMesh;
  m->SetName(name, dir);
  m->Verts().resize(4, true);
  const float c[4][2] = {{0, -h}, {w, -h}, {w, 0}, {0, 0}};
  for (int i = 0; i < 4; i++) m->Verts()[i].pos.Set(c[i][0], 0, c[i][1]);
  m->Faces().resize(2);
  m->Faces()[0].Set(0, 1, 2);
  m->Faces()[1].Set(0, 2, 3);
  return m;
}

// The type must be set for the label to take its look from label.vesk, so that file has to be
// saved before labels are made with this helper.
BandLabel* BenchLabel(const char* name, ObjectDir* dir, float x) {
  auto* l = new BandLabel;
  l->SetName(name, dir);
  l->SetType(Symbol("bench"));
  l->SetTextSize(20);
  l->SetLocalPos(Vector3(x, 0, 0));
  return l;
}

// The looks: the label's font, the rows (name, score and the icon), the icon and the highlight.
void BenchListLooks() {
  // The looks are saved in the order they depend on each other: the label first, then the icon
  // with its labels, then the rows with labels and an icon, and last the highlight.
  UILabelDir* label = new UILabelDir;
  label->SetName("label", label);
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  RndText* text = new RndText;
  text->SetName("template.txt", label);
  // Widths run from 0.4 to 0.7 by character code: 'A' is 65, 65 % 4 is 1, so it gets 0.5. Uneven
  // widths keep the text layout from being a fixed grid.
  text->SetFont(MakePackedFont(label, "bench.font", chars, 16, [](uint8_t c) { return 0.4f + float(c % 4) * 0.1f; }));
  label->SetTextObj(text);
  DirLoader::SaveObjects("label.vesk", label);
  delete label;

  RndDir* icon = new RndDir;
  icon->SetName("icon", icon);
  auto* on = new RndMat;
  on->SetName("on.mat", icon);
  auto* off = new RndMat;
  off->SetName("off.mat", icon);
  for (int i = 0; i < 4; i++) BenchQuad(MakeString("p%d.mesh", i), icon, 8, 18)->SetMat(on);
  // These names are the ones diff_labels lists in the configuration, as the meshes above are those
  // of player_meshes.
  for (const char* l : {"e.lbl", "m.lbl", "h.lbl", "x.lbl"}) BenchLabel(l, icon, 48)->SetDisplayText("E", true);
  DirLoader::SaveObjects("icon.vesk", icon);
  delete icon;

  UIListDir* rows = new UIListDir;
  rows->SetName("rows", rows);
  rows->SetProperty(Symbol("element_spacing"), DataNode(30.0f));
  for (const char* slot : {"name", "score"}) {
    auto* w = new UIListLabel;
    // The slot's name is what BenchRows::Text matches to choose between the player's name and the
    // score.
    w->SetName(slot, rows);
    // The name column starts at x 0 and the score column at x 200.
    w->SetProperty(Symbol("label"), DataNode(BenchLabel(MakeString("%s.lbl", slot), rows, slot[0] == 'n' ? 0 : 200)));
  }
  auto* iconTmpl = new PlayerDiffIcon;
  iconTmpl->SetName("icon", rows);
  iconTmpl->SetType(Symbol("bench"));
  auto* custom = new UIListCustom;
  custom->SetName("players_difficulty", rows);
  // This icon is the template for the slot; BenchRows::Custom fills in the players and difficulty
  // for each row.
  custom->SetObject(iconTmpl);
  auto* bar = new UIListHighlight;
  bar->SetName("bar", rows);
  // The bar is 28 high against an element spacing of 30, so it stays within one row's step.
  bar->SetMesh(BenchQuad("bar.mesh", rows, 300, 28));
  DirLoader::SaveObjects("rows.vesk", rows);
  delete rows;

  RndDir* hl = new RndDir;
  hl->SetName("highlight", hl);
  BenchQuad("glow.mesh", hl, 320, 30);
  // The configuration's text_edge entry names this mesh.
  BenchQuad("edge.mesh", hl, 4, 30);
  BenchLabel("helptext.lbl", hl, 0)->SetDisplayText("Choose a song", true);
  DirLoader::SaveObjects("highlight.vesk", hl);
  delete hl;
}

// Ten rows: the name and score of each, the icon filled with its players and difficulty.
class BenchRows : public UIListProvider {
 public:
  // Equal to the list's SetNumDisplay(10), so the whole list is on show at once.
  int NumData() const override { return 10; }
  void Text(int, int data, UIListLabel* slot, UILabel* label) const override {
    if (slot->Matches("name")) {
      label->SetDisplayText(MakeString("Player %d", data + 1));
    } else {
      // Any slot not called name gets the score, which falls by 777 a row: 100000 for row 0, 97669
      // for row 3.
      label->SetInt(100000 - data * 777, true);
    }
  }
  void Custom(int, int data, UIListCustom*, Cvn::Object* obj) const override {
    // Players run from 1 to 4 and difficulty from 0 to 3, repeating every four rows: row 5 gets 2
    // players and difficulty 1. An object of another class is left alone.
    if (auto* icon = dynamic_cast<PlayerDiffIcon*>(obj)) icon->SetNumPlayersDiff(data % 4 + 1, data % 4);
  }
};

class BenchListWorld {
 public:
  BenchListWorld() : mConfig(kBenchListConfig), mOld(TheUI) {
    RndTransformable::Init();
    RndText::Init();
    // The factories are registered before any look is loaded, since loading a saved directory has
    // to create its objects by class name.
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(RndTransAnim);
    TheTaskMgr.Init();
    DirLoader::SetCacheMode(false);
    TheUI = &mUI;
    mUI.Init();
    BandInit();
    // The files must be on the disc before the list and the highlight below take the types that
    // name them.
    BenchListLooks();
    mPanel = new PanelDir;
    mPanel->SetName("panel", mPanel);
    mList = new BandList;
    mList->SetName("list", mPanel);
    mList->SetType(Symbol("bench"));
    mList->SetNumDisplay(10);
    auto* focus = new RndTransAnim;
    focus->SetName("focus.tnm", mPanel);
    focus->TransKeys().Add(Vector3(0, 0, 0), 0, false);
    // Focus shifts the row by 20 in x over 8 frames.
    focus->TransKeys().Add(Vector3(20, 0, 0), 8, false);
    mList->SetFocusAnim(focus);
    auto* pulse = new RndTransAnim;
    pulse->SetName("pulse.tnm", mPanel);
    // The pulse starts and ends at 20, where the focus animation stops, so going from one to the
    // other or repeating the pulse makes no jump.
    pulse->TransKeys().Add(Vector3(20, 0, 0), 0, false);
    pulse->TransKeys().Add(Vector3(24, 0, 0), 15, false);
    pulse->TransKeys().Add(Vector3(20, 0, 0), 30, false);
    mList->SetPulseAnim(pulse);
    mList->SetProvider(&mRows);
    // The index counts from 0, so this is the row "Player 4". The provider is set first, so the
    // list has its rows when the selection is made.
    mList->SetSelected(3);
    mPanel->SyncObjects();
    mPanel->SetFocusComponent(mList, Symbol());
    mHighlight = new BandHighlight;
    mHighlight->SetName("highlight", mPanel);
    mHighlight->SetType(Symbol("bench"));
    mHighlight->Enter();
    mList->Enter();
  }
  ~BenchListWorld() {
    // The highlight leaves before the panel that holds it is deleted, and the UI manager is
    // terminated only after the panel is gone. TheUI then returns to the manager saved at
    // construction.
    mHighlight->Exit();
    delete mPanel;
    mUI.Terminate();
    TheUI = mOld;
    TheTaskMgr.Terminate();
  }

  // One menu frame: both polled, then drawn.
  void Pass() {
    // The list is polled before the highlight, so the highlight follows the list's state of this
    // same frame.
    mList->Poll();
    mHighlight->Poll();
    mList->DrawShowing();
    mHighlight->DrawShowing();
  }

  // Members are destroyed in reverse order, so the disc and the configuration outlast the UI
  // manager and the rows. They are also ready before the constructor's body starts.
  TempDisc mDisc;
  ScopedConfig mConfig;
  UIManager* mOld;
  UIManager mUI;
  BenchRows mRows;
  PanelDir* mPanel;
  BandList* mList;
  BandHighlight* mHighlight;
};

void BM_MenuListPollAndDraw(benchmark::State& state) {
  BenchListWorld world;
  // Declared after the world, so it is in place for the timed passes and is destroyed before the
  // world is.
  ScopedNullRnd rnd;
  float t = 1;
  for (auto _ : state) {
    // A frame's time on the UI clock, so the pulse and the glide move.
    t += 1.0f / 60;
    // The clock is set by hand at a fixed 60 frames a second, starting just after 1 s, so the
    // animation does not depend on how fast the benchmark runs.
    TheTaskMgr.SetUISeconds(t, false);
    world.Pass();
  }
  state.counters["rows"] = world.mList->NumDisplay();
}
BENCHMARK(BM_MenuListPollAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
