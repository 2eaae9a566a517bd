// The fixture of the label, button, trigger and proxy tests: the UI started on a configuration of
// label, button, proxy and trigger types, and the label type's look ("ui/res/label.vesk"), a
// label directory written by the engine's own save code whose template text is in a monospace
// font of 8 x 8 cells and whose states have colours of their own.
#pragma once

#include "LabelTestUtil.h"
#include "UITestUtil.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "ui/UIColor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDir.h"

inline const char* kLabelTestConfig = R"(
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))
   (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types))
   (UIColor (types)) (UILabelDir (types)) (PanelDir (types)) (UITestAnim (types)) (PropAnim (types))
   (UIScreen (types (held (panels panel_held))))
   (UIPanel (types (held (file "held.vesk"))))
   (UIComponent (select_frames 3) (types))
   (UILabel
      (types
         (mono (resource_file "res/label.vesk"))
         (editable (resource_file "res/label.vesk") (allow_edit_text 1))
         (bare)))
   (UIButton (types (mono (resource_file "res/label.vesk"))))
   (UIProxy
      (types
         (follow (file "proxied.vesk") (main_trans "inner.trans"))
         (moved (file "proxied.vesk") (sync_on_move 1) (sync_dir {set $syncs {+ $syncs 1}}))
         (every (file "proxied.vesk") (sync_dir {set $syncs {+ $syncs 1}}))
         (off (file "proxied.vesk" 0))
         (unshared (file "proxied.vesk") (share 0))))
   (UITrigger (supported_events (ui_enter ui_exit)) (types)))
(ui
   (enable_auto_repeat 0)
   (use_joypad 0)
   (default_allow_edit_text 0)
   (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)))
(joypad (hold_ms 400.0) (repeat_ms 120.0) (controllers (none (lefty_flip 0))))
(rnd (shadow_plane 0 0 1 0))
)";

class LabelTest : public UITest {
 protected:
  LabelTest() : UITest(kLabelTestConfig) {
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(UITestAnim);
    REGISTER_OBJ_FACTORY(RndPropAnim);
    *DataVariable("syncs") = DataNode(0);
    WriteLabelDir();
  }

  // The label look: mono.font in the template text; normal grey, focused red, disabled blue,
  // selecting and selected from the default green.
  void WriteLabelDir() {
    UILabelDir* dir = new UILabelDir;
    dir->SetName("label", dir);
    RndFont* font = MakeMonoFont(dir, "mono.font");
    RndText* text = dynamic_cast<RndText*>(Cvn::Object::NewObject(Symbol("Text")));
    text->SetName("template.txt", dir);
    text->SetFont(font);
    dir->SetTextObj(text);
    auto color = [&](const char* name, float r, float g, float b) {
      UIColor* c = new UIColor;
      c->SetName(name, dir);
      c->SetColor(Cvn::Color(r, g, b, 1));
      return c;
    };
    dir->SetDefaultColor(color("default.color", 0, 1, 0));
    dir->SetColor(UIComponent::kNormal, color("normal.color", 0.5f, 0.5f, 0.5f));
    dir->SetColor(UIComponent::kFocused, color("focused.color", 1, 0, 0));
    dir->SetColor(UIComponent::kDisabled, color("disabled.color", 0, 0, 1));
    SaveScene("ui/res/label.vesk", dir);
  }

  // A label of the mono type with a box of width x height, size 10 (so a character is 10 wide).
  UILabel* MonoLabel(const char* name, float width, float height, UILabel::FitType fit) {
    UILabel* l = Make<UILabel>(name, "mono");
    l->SetTextSize(10);
    l->SetWidth(width);
    l->SetHeight(height);
    l->SetFitType(fit);
    return l;
  }
};
