// What the UI's tests share: a configuration of screens, panels and component types read as the
// script file "ui/screens.dta" (its paths are relative to "ui/"), a disc for the scene files the
// tests write through the engine's own PanelDir save code, a UI manager that records the UI
// messages it hears, and frames on a frozen clock, so a test says when loads move on.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Joypad.h"
#include "platform/Paths.h"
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
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "util/LoadMgr.h"

// Screens a (panels a and p), b (p and b, back to a) and c (c); a screen whose back names no
// screen. Panels read their scenes from ui/; p lets confirm (1) through during transitions. A
// button type shares ui/res/button.vesk, whose meshes "frame" and "glow" take a material per
// state; a broken type names a resource that is never written and falls back to the default.
inline const char* kUITestConfig = R"(
(objects
   (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Cam (types))
   (Environ (types)) (Mesh (types)) (Mat (types)) (PanelDir (types)) (UITrigger (types))
   (UIScreen
      (types
         (a (panels panel_a panel_p) (focus panel_p))
         (b (panels panel_p panel_b) (back screen_a))
         (c (panels panel_c))
         (lost (panels panel_a) (back no_such_screen))
         (inactive (panels (panel_a (active 0)) (panel_c (always_load 0))) (focus panel_c))))
   (UIPanel
      (types
         (a (file "a.vesk") (allow_home_menu 1) (focus a2)
            (exit_complete {set $a_exit_completes {+ $a_exit_completes 1}}))
         (p (file "p.vesk") (allow_home_menu 1) (allowed_transition_actions (1))
            (load {set $p_loads {+ $p_loads 1}})
            (enter {set $p_enters {+ $p_enters 1}})
            (exit {set $p_exits {+ $p_exits 1}}))
         (b (file "b.vesk") (allow_home_menu 1))
         (c (file "c.vesk"))
         (plain)
         (outside (file "../../outside.vesk"))
         (async (file "a.vesk") (unload_async 1))))
   (UIComponent
      (select_frames 3)
      (types
         (button
            (resource_file "res/button.vesk")
            (meshes
               (frame.mesh (normal frame_normal.mat) (focused frame_focused.mat) (disabled frame_disabled.mat))
               (glow.mesh (focused glow_on.mat))
               (missing.mesh (normal frame_normal.mat))))
         (other_button (resource_file "res/button.vesk") (meshes (glow.mesh (normal glow_on.mat))))
         (broken (resource_file "res/never_written.vesk"))
         (outside (resource_file "../../../res.vesk"))
         (default (resource_file "res/button.vesk") (meshes (frame.mesh (normal frame_normal.mat))))))
   (UIList (types (menu (resource_file "res/list.vesk")) (outer (resource_file "res/outer.vesk")) (bare)))
   (UIListDir (types)) (UIListWidget (types)) (UIListSlot (types)) (UIListMesh (types)) (UIListLabel (types))
   (UIListCustom (types)) (UIListSubList (types)) (UIListHighlight (types)) (UIListArrow (types))
   (UIColor (types)) (Anim (types)) (Tex (types))
   (UISlider (types (across (resource_file "res/slider.vesk")) (tall (resource_file "res/slider.vesk") (vertical 1))))
   (UIPicture (types (plain))))
(ui
   (enable_auto_repeat 0)
   (use_joypad 0)
   (overload_horizontal_nav 1)
   (cam (fov 30.0) (near 10.0) (far 2000.0) (y -900.0) (z-range 0.0 1.0))
   (env (ambient 1.0 1.0 1.0)))
(joypad
   (hold_ms 400.0)
   (repeat_ms 120.0)
   (controllers (none (lefty_flip 0)) (guitar (lefty_flip 1)) (remote (lefty_flip 0))))
(rnd (shadow_plane 0 0 1 0))
)";

// A UI message as text: its symbol, then each argument (an object by name, "null" for none).
inline std::string UIDescribe(DataArray* msg) {
  std::string out = Cvn::MsgSelector(msg).Str();
  for (int i = 2; i < msg->Size(); i++) {
    const DataNode& n = msg->Node(i);
    out += " ";
    if (n.Type() == kDataObject) {
      out += n.GetObj() ? n.GetObj()->Name() : "null";
    } else if (n.Type() == kDataInt) {
      out += std::to_string(n.LiteralInt());
    } else {
      out += n.ForceSym(msg).Str();
    }
  }
  return out;
}

// Keeps the UI messages it is sent, in order.
class RecordingUI : public UIManager {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    static const Symbol kRecorded[] = {UIScreenChangeMsg::Type(),        UITransitionCompleteMsg::Type(),
                                       UIComponentFocusChangeMsg::Type(), UIComponentSelectMsg::Type(),
                                       UIComponentSelectDoneMsg::Type(),  Symbol("go_back_screen"),
                                       UIComponentScrollMsg::Type(),      UIComponentScrollSelectMsg::Type()};
    Symbol sym = Cvn::MsgSelector(msg);
    for (Symbol s : kRecorded) {
      if (s == sym) mLog.push_back(UIDescribe(msg));
    }
    return UIManager::Handle(msg, warn);
  }
  // The log so far, emptied.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(mLog);
    return out;
  }
  std::vector<std::string> mLog;
};

class UITest : public testing::Test {
 protected:
  explicit UITest(const char* config = kUITestConfig)
      : mConfig(config, "ui/screens.dta"), mOldUI(TheUI), mOldCache(DirLoader::CacheMode()) {
    OSSetManualClock(true);
    TheTaskMgr.Init();
    DirLoader::SetCacheMode(false);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTransformable);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    for (const char* v : {"a_exit_completes", "p_loads", "p_enters", "p_exits"}) *DataVariable(v) = DataNode(0);
    TheUI = &mUI;
    mUI.Init();
  }
  ~UITest() override {
    for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
    mMade.clear();
    mUI.Terminate();
    TheUI = mOldUI;
    TheTaskMgr.Terminate();
    JoypadTerminateCommon();
    OSSetManualClock(false);
    DirLoader::SetCacheMode(mOldCache);
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
  }

  // A new object of the class named in the main directory with a type; deleted after the test.
  template <class T>
  T* Make(const char* name, const char* type = nullptr) {
    T* t = dynamic_cast<T*>(Cvn::Object::NewObject(T::StaticClassName()));
    t->SetName(name, ObjectDir::sMainDir);
    if (type) t->SetType(Symbol(type));
    mMade.push_back(t);
    return t;
  }

  // A panel directory named after its file, holding components of those names.
  static PanelDir* NewScene(const char* file, const std::vector<const char*>& components) {
    PanelDir* dir = new PanelDir;
    dir->SetName(FileGetBase(file), dir);
    for (const char* c : components) (new UIComponent)->SetName(c, dir);
    return dir;
  }
  // Written by the engine's own save code; the scene is deleted.
  void SaveScene(const char* file, ObjectDir* dir) {
    std::filesystem::create_directories(std::filesystem::path(mDisc.File(file)).parent_path());
    EXPECT_TRUE(DirLoader::SaveObjects(file, dir)) << file;
    delete dir;
  }
  // The scenes of the screens a, b and c, and the panels they list.
  void MakeFlow() {
    SaveScene("ui/a.vesk", NewScene("ui/a.vesk", {"a1", "a2"}));
    SaveScene("ui/p.vesk", NewScene("ui/p.vesk", {"p1"}));
    SaveScene("ui/b.vesk", NewScene("ui/b.vesk", {"b1"}));
    SaveScene("ui/c.vesk", NewScene("ui/c.vesk", {"c1"}));
    mA = Make<UIPanel>("panel_a", "a");
    mP = Make<UIPanel>("panel_p", "p");
    mB = Make<UIPanel>("panel_b", "b");
    mC = Make<UIPanel>("panel_c", "c");
    mScreenA = Make<UIScreen>("screen_a", "a");
    mScreenB = Make<UIScreen>("screen_b", "b");
    mScreenC = Make<UIScreen>("screen_c", "c");
  }

  // One pass of the main loop as far as the UI goes; without load, scene loads stand still.
  void Frame(bool load = true) {
    if (load) TheLoadMgr.Poll();
    mUI.Poll();
    mUI.Draw();
  }
  // Frames until the manager is idle (at most n).
  void Settle(int n = 10) {
    for (int i = 0; i < n && mUI.GetTransitionState() != UIManager::kIdle; i++) Frame();
  }

  static int Var(const char* name) { return DataVariable(name)->Int(); }
  // Runs each command of the text.
  static void RunScript(const char* text) {
    DataArray* a = DataReadString(text);
    for (int i = 0; a && i < a->Size(); i++) a->Evaluate(i);
    if (a) a->Release();
  }

  ScopedConfig mConfig;
  TempDisc mDisc;
  RecordingUI mUI;
  UIManager* mOldUI;
  bool mOldCache;
  std::vector<Cvn::Object*> mMade;
  UIPanel *mA = nullptr, *mP = nullptr, *mB = nullptr, *mC = nullptr;
  UIScreen *mScreenA = nullptr, *mScreenB = nullptr, *mScreenC = nullptr;
};
