// Fuzz target: panel directories and their components read from damaged scene files of every
// revision (a camera, the edit-mode file lists, components linked right and down, types that
// share a resource scene), then worked as a menu works them: the widgets collected, the focus
// moved in every direction from every component (loops of disabled ones included), components
// selected, disabled and enabled, polled, entered, drawn and left. Every component must save and
// read back to the same bytes, the focus must stay one of the directory's components, and every
// load must end and free all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Joypad.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "util/LoadMgr.h"

namespace {

void Setup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))"
        " (Environ (types)) (Mesh (types)) (Mat (types)) (PanelDir (types))"
        " (UIComponent (select_frames 2)"
        "  (types (plain) (button (resource_file \"res.vesk\") (meshes (frame.mesh (normal a.mat) (focused b.mat)))))))"
        " (ui (enable_auto_repeat 0) (use_joypad 0) (overload_horizontal_nav 1)"
        "  (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1)) (env (ambient 1 1 1)))"
        " (joypad (controllers (none (lefty_flip 0)) (guitar (lefty_flip 1))))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTransformable);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheTaskMgr.Init();
    TheUI->Init();
    // The buttons' shared scene.
    FuzzDisc();
    RndDir* res = new RndDir;
    res->SetName("res", res);
    Cvn::Object::NewObject(Symbol("Mesh"))->SetName("frame.mesh", res);
    Cvn::Object::NewObject(Symbol("Mat"))->SetName("a.mat", res);
    Cvn::Object::NewObject(Symbol("Mat"))->SetName("b.mat", res);
    DirLoader::SetCacheMode(false);
    DirLoader::SaveObjects("res.vesk", res);
    delete res;
    return true;
  }();
  (void)sDone;
}

// The focus is nothing or one of the collected components.
void CheckFocus(PanelDir* dir) {
  UIComponent* focus = dir->FocusComponent();
  if (!focus) return;
  bool found = false;
  for (const auto& e : dir->Components()) found = found || e.role == focus;
  FuzzCheck(found);
}

void Work(PanelDir* dir) {
  dir->SyncObjects();
  CheckFocus(dir);
  std::vector<UIComponent*> components = dir->Components().Roles();
  for (UIComponent* c : components) FuzzCheckReadsBack(c);
  const Symbol types[] = {Symbol("guitar"), Symbol("none")};
  const JoypadButton buttons[] = {kPadDUp, kPadDRight, kPadDDown, kPadDLeft};
  dir->Enter();
  for (UIComponent* c : components) {
    dir->SetFocusComponent(c, Symbol());
    for (int a = kActionNavUp; a <= kActionNavLeft; a++) {
      for (Symbol t : types) {
        dir->PanelNav(a, buttons[a - kActionNavUp], t);
        CheckFocus(dir);
      }
    }
    c->SendSelect(nullptr);
    c->UpdateMeshes(c->GetState());
    dir->Poll();
    dir->Entering();
    dir->Exiting();
  }
  for (UIComponent* c : components) {
    dir->DisableComponent(c, -1);
    CheckFocus(dir);
  }
  for (UIComponent* c : components) dir->EnableComponent(c, PanelDir::kMaybeFocus);
  CheckFocus(dir);
  for (int i = 0; i < 3; i++) dir->Poll();
  dir->DrawShowing();
  dir->Exit();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 the platform's cached form; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 20)) return 0;
  // The buttons' resource scene (and its loader) stays while a component holds it.
  char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data + 1));
  ObjectDir* loaded = LoadSceneBytes(bytes, int(size - 1), data[0], "fz/panel.vesk");
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  if (PanelDir* dir = dynamic_cast<PanelDir*>(loaded)) Work(dir);
  delete loaded;
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  for (UIResource* r : TheUI->Resources()) FuzzCheck(r->RefCount() == 0 || r->Dir() == nullptr);
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  return 0;
}
