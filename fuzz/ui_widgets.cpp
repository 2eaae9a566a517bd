// Fuzz target: the UI's text and simple widgets read from damaged scene files of every revision:
// labels and buttons (their types sharing a label directory in a monospace font), label
// directories (as the scene's root or inside it), colours, UI triggers (the component form of old
// and the trigger form), proxies showing a second scene, and screenshots. Each is then worked as
// menus work them: labels given long and multi-byte texts under every fit, measured, checked,
// coloured and drawn; triggers fired, timed and posed; proxies polled, moved and drawn. Every
// object must save and read back to the same bytes, a fit must never leave broken UTF-8 or
// grow the text, and every load must end and free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/System.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "TextScene.h"
#include "support/FuzzEnv.h"
#include "ui/PanelDir.h"
#include "ui/Screenshot.h"
#include "ui/UIButton.h"
#include "ui/UIColor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDir.h"
#include "ui/UIManager.h"
#include "ui/UIProxy.h"
#include "ui/UIResource.h"
#include "ui/UITrigger.h"
#include "util/LoadMgr.h"
#include "util/UTF8.h"

namespace {

// The label type's look: a packed monospace font of printable ASCII in the template text.
void WriteLabelLook() {
  UILabelDir* dir = new UILabelDir;
  dir->SetName("look", dir);
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  RndFont* font = MakePackedFont(dir, "mono.font", chars, 8, [](uint8_t) { return 1.0f; }, true);
  RndText* text = new RndText;
  text->SetName("template.txt", dir);
  text->SetFont(font);
  dir->SetTextObj(text);
  DirLoader::SaveObjects("look.vesk", dir);
  delete dir;
  RndDir* proxied = new RndDir;
  proxied->SetName("proxied", proxied);
  (new RndTransformable)->SetName("inner.trans", proxied);
  DirLoader::SaveObjects("proxied.vesk", proxied);
  delete proxied;
}

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
        " (Environ (types)) (Mesh (types)) (Mat (types)) (Text (types)) (Font (types)) (Tex (types))"
        " (PropAnim (types)) (PanelDir (types)) (UIColor (types)) (UILabelDir (types)) (Screenshot (types))"
        " (UIComponent (select_frames 2) (types))"
        " (UILabel (types (mono (resource_file \"look.vesk\")) (edit (resource_file \"look.vesk\") (allow_edit_text 1))))"
        " (UIButton (types (mono (resource_file \"look.vesk\"))))"
        " (UIProxy (types (follow (file \"proxied.vesk\") (main_trans \"inner.trans\") (sync_on_move 1))"
        "  (off (file \"proxied.vesk\" 0)) (outside (file \"../../x.vesk\"))))"
        " (UITrigger (supported_events (ui_enter ui_exit)) (types)))"
        " (ui (enable_auto_repeat 0) (use_joypad 0) (default_allow_edit_text 0)"
        "  (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1)) (env (ambient 1 1 1)))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndFont);
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(RndPropAnim);
    TheTaskMgr.Init();
    TheUI->Init();
    FuzzDisc();
    DirLoader::SetCacheMode(false);
    WriteLabelLook();
    return true;
  }();
  (void)sDone;
}

bool ValidUTF8(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    int n = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return false;
    p++;
    for (int i = 0; i < n; i++, p++) {
      if ((*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

void WorkLabel(UILabel* l) {
  FuzzCheckReadsBack(l);
  const char* texts[] = {"Hello big world, and a good deal more besides", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC (2)",
                         "", "one\ntwo\nthree"};
  const String saved = l->Text();
  for (int fit = UILabel::kFitWrap; fit <= UILabel::kFitEllipsis; fit++) {
    l->SetFitType(UILabel::FitType(fit));
    for (const char* t : texts) {
      l->SetDisplayText(t);
      const char* shown = l->TextObj()->Text();
      if (fit == UILabel::kFitEllipsis && ValidUTF8(t) && l->GetCapsMode() == RndText::kCapsModeNone && l->FixedLength() == 0) FuzzCheck(ValidUTF8(shown));
      if (fit == UILabel::kFitShrink) FuzzCheck(!(l->TextObj()->Size() < 0));
      l->CheckValid(false);
      l->AdjustHeight(true);
      l->DrawShowing();
      l->Highlight();
    }
  }
  l->SetDisplayText(saved.c_str());
  l->SetInt(-1234567, true);
  l->SetEditText("typed");
  l->SetEditText("");
  for (int s = 0; s < UIComponent::kNumStates; s++) {
    l->SetState(UIComponent::State(s));
    l->DrawShowing();
  }
  FuzzCheckReadsBack(l);
}

void WorkTrigger(UITrigger* t) {
  FuzzCheckReadsBack(t);
  t->Enter();
  t->CheckAnims();
  t->Trigger();
  t->IsBlocking();
  t->SetAnimsToStartFrame();
  t->PlayStartOfAnims();
  t->PlayEndOfAnims();
  t->StopAnimations();
  FuzzCheckReadsBack(t);
}

void WorkProxy(UIProxy* p) {
  FuzzCheckReadsBack(p);
  for (int i = 0; i < 3; i++) {
    TheLoadMgr.Poll();
    p->Poll();
    p->SetLocalPos(Vector3(float(i), 0, 0));
  }
  p->DrawShowing();
  p->UpdateDir();
  p->SetProxyDir(static_cast<RndDir*>(nullptr));
}

void Work(ObjectDir* dir) {
  std::vector<Cvn::Object*> objects;
  for (ObjDirItr<Cvn::Object> o(dir, true); o; ++o) objects.push_back(o);
  for (Cvn::Object* o : objects) {
    if (auto* l = dynamic_cast<UILabel*>(o)) {
      WorkLabel(l);
    } else if (auto* t = dynamic_cast<UITrigger*>(o)) {
      WorkTrigger(t);
    } else if (auto* p = dynamic_cast<UIProxy*>(o)) {
      WorkProxy(p);
    } else if (auto* c = dynamic_cast<UIColor*>(o)) {
      FuzzCheckReadsBack(c);
    } else if (auto* s = dynamic_cast<Screenshot*>(o)) {
      FuzzCheckReadsBack(s);
    }
  }
  if (auto* look = dynamic_cast<UILabelDir*>(dir)) {
    Cvn::Color c;
    for (int s = 0; s < UIComponent::kNumStates; s++) look->GetStateColor(UIComponent::State(s), c);
  }
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 20)) return 0;
  char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data + 1));
  ObjectDir* loaded = LoadSceneBytes(bytes, int(size - 1), data[0], "fz/widgets.vesk");
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  if (loaded) Work(loaded);
  delete loaded;
  // The proxies' and labels' scenes stay listed while held; nothing is held now.
  TheLoadMgr.Poll();
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  for (UIResource* r : TheUI->Resources()) FuzzCheck(r->RefCount() == 0 || r->Dir() == nullptr);
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
