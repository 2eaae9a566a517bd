// What the menu widgets' tests share: the UI started on a configuration of the band's widget
// types, the band's classes registered, and the types' looks written by the engine's own save
// code into the test's disc (ui/res/): a label directory in a monospace font (label.vesk), a
// button look with a focus font and focus and pulse animations (button.vesk), and the star,
// difficulty and meter displays' scenes, each holding what its type names. The UI manager keeps
// the "count_done" messages it hears, and the test's language has the widgets' tokens.
#pragma once

#include <string>
#include <vector>

#include "../ui/LabelTestUtil.h"
#include "../ui/UITestUtil.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandObjects.h"
#include "render/Font.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "ui/UIColor.h"
#include "ui/UILabelDir.h"
#include "util/Locale.h"
#include "util/MemStream.h"

// Builds one widget test's world: the base fixture starts on this script, a recording UI manager
// replaces the base's, and WriteLooks saves the scenes that the types name under resource_file.
// Object names here must match those WriteLooks gives, except where a type departs on purpose:
// `lacking` names a label the star scene doesn't hold, and `mistyped` names a material where an
// animation belongs. WriteLooks saves five of the files named here, so a test that uses another,
// such as res/list.vesk, must write it first. The static helpers build, load and poll objects for
// derived tests.
inline const char* kWidgetTestConfig = R"(
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))
   (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types))
   (UIColor (types)) (UILabelDir (types)) (PanelDir (types)) (UITestAnim (types)) (PropAnim (types))
   (UIScreen (types)) (UIPanel (types))
   (UIComponent (select_frames 3) (types))
   (UILabel (types (mono (resource_file "res/label.vesk"))))
   (UIButton (types))
   (BandLabel (types (mono (resource_file "res/label.vesk"))))
   (BandButton
      (types
         (focusing (resource_file "res/button.vesk"))
         (plain (resource_file "res/label.vesk"))))
   (StarDisplay
      (types
         (row
            (resource_file "res/stars.vesk")
            (resource_stars_label stars.lbl)
            (resource_star_icon_label icon.lbl)
            (resource_stars_fraction_label fraction.lbl))
         (lacking
            (resource_file "res/stars.vesk")
            (resource_stars_label stars.lbl)
            (resource_star_icon_label no_such.lbl)
            (resource_stars_fraction_label fraction.lbl))))
   (InstrumentDifficultyDisplay
      (types
         (row
            (resource_file "res/difficulty.vesk")
            (difficulty_anim difficulty.anim)
            (vocal_part1_mat part1.mat) (vocal_part2_mat part2.mat) (vocal_part3_mat part3.mat)
            (vocal_part_mesh parts.mesh)
            (instrument_label instrument.lbl)
            (no_part_label no_part.lbl)
            (anim_speed 2.0)
            (set_song ($song) {$this set_values vocals {if_else {== $song hard_song} 3 1} 2 {!= $song missing_song}}))
         (mistyped
            (resource_file "res/difficulty.vesk")
            (difficulty_anim part1.mat)
            (vocal_part1_mat part1.mat) (vocal_part2_mat part2.mat) (vocal_part3_mat part3.mat)
            (vocal_part_mesh parts.mesh)
            (instrument_label instrument.lbl)
            (no_part_label no_part.lbl))))
   (MeterDisplay
      (types
         (progress (resource_file "res/meter.vesk") (meter_label value.lbl) (meter_anim meter.anim))
         (no_anim (resource_file "res/meter.vesk") (meter_label value.lbl))))
   (UIList (types)) (UIListDir (types)) (UIListWidget (types)) (UIListSlot (types)) (UIListMesh (types))
   (UIListLabel (types)) (UIListCustom (types)) (TransAnim (types)) (Group (types)) (EventTrigger (types))
   (ColorPalette (types)) (Label3d (types))
   (BandList (types (rows (resource_file "res/list.vesk")) (board_rows (resource_file "res/board_rows.vesk"))))
   (BandHighlight
      (types
         (glide (resource_file "res/highlight.vesk") (anim_duration 0.5) (text_edge edge.mesh))
         (instant (resource_file "res/highlight.vesk") (anim_duration 0))
         (edgeless (resource_file "res/highlight.vesk") (anim_duration 0.5) (text_edge no_such.mesh))))
   (BandSwatch (types (colors (resource_file "res/swatch.vesk")) (bare (resource_file "res/list.vesk"))))
   (PlayerDiffIcon
      (types
         (row
            (resource_file "res/diff_icon.vesk")
            (player_meshes p0.mesh p1.mesh p2.mesh p3.mesh)
            (player_mat player.mat)
            (no_player_mat no_player.mat)
            (diff_labels easy.lbl medium.lbl hard.lbl expert.lbl))
         (gapped (resource_file "res/diff_icon.vesk") (player_meshes p0.mesh no_such.mesh) (diff_labels no_such.lbl easy.lbl))))
   (MicInputArrow
      (types
         (setup
            (resource_file "res/mic_arrow.vesk")
            (arrow_groups arrow0.grp arrow1.grp arrow2.grp)
            (connect_triggers connect0.trig connect1.trig)
            (disconnect_triggers disconnect0.trig disconnect1.trig disconnect2.trig)
            (level_anim level.anim)
            (connected_anim connected.anim))
         (bare (resource_file "res/mic_arrow.vesk"))))
   (MiniLeaderboardDisplay
      (types
         (plain (resource_file "res/meter.vesk"))
         (board
            (resource_file "res/board.vesk")
            (leaderboard rows.lst)
            (title_label title.lbl)
            (reset_trigger reset.trig)
            (fade_in_trigger fade_in.trig)
            (fade_out_trigger fade_out.trig)))))
(ui
   (enable_auto_repeat 0)
   (use_joypad 0)
   (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)))
(joypad (hold_ms 400.0) (repeat_ms 120.0) (controllers (none (lefty_flip 0))))
(rnd (shadow_plane 0 0 1 0))
)";

// Keeps the labels that counted to their ends, in order.
class CountingUI : public UIManager {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    // Recorded before the base class handles the message, so the label is listed whatever the base
    // returns. The label is read from node 2 of the message.
    if (Cvn::MsgSelector(msg) == BandLabelCountDoneMsg::Type()) mDone.push_back(msg->GetObj(2));
    return UIManager::Handle(msg, warn);
  }
  // Plain pointers, not owned: a label deleted later leaves its address here. Nothing in this
  // class clears the list, so a label that finishes two counts appears twice.
  std::vector<Cvn::Object*> mDone;
};

// gtest constructs a new fixture for each test, so registration, tokens and scenes are set up
// again every time. The globals TheUI and TheLocale are changed here, which is why the destructor
// has to put them back or shut them down.
class WidgetTest : public UITest {
 protected:
  WidgetTest() : UITest(kWidgetTestConfig) {
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(UITestAnim);
    REGISTER_OBJ_FACTORY(RndPropAnim);
    REGISTER_OBJ_FACTORY(UIColor);
    REGISTER_OBJ_FACTORY(UILabelDir);
    // The global is switched before Init and BandInit, so code they run that reaches the manager
    // through TheUI finds this one and not the base's mUI.
    TheUI = &mCounting;
    mCounting.Init();
    BandInit();
    // The entries with % are formats: story_stars_fmt filled with 3 and 5 reads "3 of 5".
    DataArray* texts = DataReadString(
        "(stars_0 \"none\") (stars_1 \"one\") (stars_2 \"two\") (stars_3 \"three\") (stars_4 \"four\")"
        " (stars_5 \"five\") (stars_6 \"six\") (story_stars_fmt \"%d of %d\") (meter_progress \"%s of %s\")"
        " (score_fmt \"Score %s\") (locale_separator \",\") (vocals \"Vocals\") (guitar \"Guitar\")");
    TheLocale.Build(&texts, 1);
    // Drops this function's reference, and only after Build has read the array.
    texts->Release();
    // Goes last because the scenes hold band labels, whose classes BandInit has to set up first.
    WriteLooks();
  }
  ~WidgetTest() override {
    // Newest first, so an object goes before the older ones it may refer to. This happens while
    // TheUI still points at mCounting.
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    // The base destructor runs after this body, and must not find pointers to deleted objects in
    // the list.
    mMade.clear();
    mCounting.Terminate();
    // mCounting is destroyed as soon as this body ends, so the global goes back to the base's
    // manager, which outlives it.
    TheUI = &mUI;
    TheLocale.Terminate();
  }

  static UIColor* Color(const char* name, ObjectDir* dir, float r, float g, float b) {
    UIColor* c = new UIColor;
    c->SetName(name, dir);
    c->SetColor(Cvn::Color(r, g, b, 1));
    return c;
  }
  // Creates a T directly, without its factory, and names it into `dir`, where FindObject can then
  // reach it. The object isn't added to mMade, so the fixture's destructor doesn't delete it.
  template <class T>
  static T* In(const char* name, ObjectDir* dir) {
    T* t = new T;
    t->SetName(name, dir);
    return t;
  }
  static BandLabel* ResourceLabel(const char* name, ObjectDir* dir, float x) {
    BandLabel* l = In<BandLabel>(name, dir);
    l->SetType(Symbol("mono"));
    l->SetTextSize(10);
    l->SetLocalPos(Vector3(x, 0, 0));
    return l;
  }
  // A property animation of the template text's size from `from` to `to` over frames 0 to end.
  static RndPropAnim* SizeAnim(const char* name, ObjectDir* dir, RndText* target, float from, float to, float end) {
    RndPropAnim* a = In<RndPropAnim>(name, dir);
    DataArrayPtr path;
    path->Insert(0, DataNode(Symbol("size")));
    // Makes the float track for this target and path; the two SetKeyVal calls below address it by
    // the same pair.
    a->AddKeys(target, path.Ptr(), PropKeys::kFloat);
    a->SetKeyVal(target, path.Ptr(), 0, DataNode(from));
    a->SetKeyVal(target, path.Ptr(), end, DataNode(to));
    // Frames count at 30 a second of UI time, so an animation with `end` 30 lasts one second and
    // one with `end` 8 about 0.27.
    a->SetRate(RndAnimatable::k30_fps_ui);
    return a;
  }

  void WriteLooks() {
    // Saved first: the `mono` labels created further down have this file as their type's resource.
    UILabelDir* label = new UILabelDir;
    label->SetName("label", label);
    RndText* text = In<RndText>("template.txt", label);
    text->SetFont(MakeMonoFont(label, "mono.font"));
    label->SetTextObj(text);
    label->SetDefaultColor(Color("default.color", label, 0, 1, 0));
    SaveScene("ui/res/label.vesk", label);

    UILabelDir* button = new UILabelDir;
    button->SetName("button", button);
    RndText* templ = In<RndText>("template.txt", button);
    templ->SetFont(MakeMonoFont(button, "mono.font"));
    button->SetTextObj(templ);
    // The returned font is not kept; it is looked up by name below when the property is set.
    MakeMonoFont(button, "focus.font");
    SizeAnim("focus.anim", button, templ, 10, 14, 8);
    // Begins at 14, the size focus.anim ends on, so the text doesn't jump when the pulse follows
    // the focus.
    SizeAnim("pulse.anim", button, templ, 14, 12, 30);
    button->SetProperty(Symbol("alt_focus_font"), DataNode(button->FindObject("focus.font", false)));
    button->SetProperty(Symbol("focus_anim"), DataNode(button->FindObject("focus.anim", false)));
    button->SetProperty(Symbol("pulse_anim"), DataNode(button->FindObject("pulse.anim", false)));
    SaveScene("ui/res/button.vesk", button);

    RndDir* stars = new RndDir;
    stars->SetName("stars", stars);
    ResourceLabel("stars.lbl", stars, 0);
    ResourceLabel("icon.lbl", stars, 0);
    ResourceLabel("fraction.lbl", stars, 20);
    SaveScene("ui/res/stars.vesk", stars);

    RndDir* diff = new RndDir;
    diff->SetName("difficulty", diff);
    In<RndPropAnim>("difficulty.anim", diff);
    for (const char* m : {"part1.mat", "part2.mat", "part3.mat"}) In<RndMat>(m, diff);
    RndMesh* parts = In<RndMesh>("parts.mesh", diff);
    // The mesh sits at x 100, the instrument label at 0 and the no-part label at 50, so a position
    // tells which of them it came from.
    parts->SetLocalPos(Vector3(100, 0, 0));
    ResourceLabel("instrument.lbl", diff, 0);
    ResourceLabel("no_part.lbl", diff, 50)->SetTextToken(Symbol("no part"));
    SaveScene("ui/res/difficulty.vesk", diff);

    RndDir* meter = new RndDir;
    meter->SetName("meter", meter);
    // The `no_anim` type loads this same scene but has no meter_anim entry, so the animation is
    // present yet unnamed there.
    In<RndPropAnim>("meter.anim", meter);
    ResourceLabel("value.lbl", meter, 0);
    SaveScene("ui/res/meter.vesk", meter);
  }

  // Reads obj from the stored form write puts down, and checks that the read stopped at its end.
  template <class Write>
  static void LoadStoredForm(Cvn::Object* obj, Write write) {
    MemStream s;
    write(s);
    // A marker right behind the stored form. If Load stops early or reads too far, the next four
    // bytes taken are not this value and the check fails.
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    obj->Load(s);
    // Starts at 0 so that a read that leaves it untouched can't pass for the marker.
    uint32_t end = 0;
    s >> end;
    EXPECT_EQ(end, 0xC0FFEE11u) << "read to the end of its stored form";
  }

  // A poll at the UI time (seconds).
  static void PollAt(UIComponent* c, float seconds) {
    // The time is absolute, not a step, and is set before Poll so that the component sees it:
    // calls with 1.0 and then 1.5 are half a second apart.
    TheTaskMgr.SetUISeconds(seconds, false);
    c->Poll();
  }

  CountingUI mCounting;
};
