// Fuzz target: list looks and list records. Plan bit 2 clear: the input is a list directory's
// scene file of any revision (its widgets: slots of every kind, highlights, arrows; lists among
// its objects), loaded, and then worked as a list works it: widgets cloned, elements made and
// filled, scrolled in steps both ways and by pages, laid out, drawn and measured. Plan bit 2 set:
// the byte after the plan picks a list, widget, slider or picture class and the rest is one
// stored record of it (older revisions included). Every object must save and read back to the
// same bytes, and every load must end and free all it made.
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
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "ui/UIColor.h"
#include "ui/UIList.h"
#include "ui/UIListArrow.h"
#include "ui/UIListDir.h"
#include "ui/UIListHighlight.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "ui/UIPicture.h"
#include "ui/UISlider.h"
#include "util/LoadMgr.h"

namespace {

void ListFuzzSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (Cam (types)) (Environ (types)) (RndDir (types)) (Trans (types)) (Mesh (types)) (Mat (types))"
        " (Anim (types)) (Tex (types)) (UIComponent (select_frames 2) (types)) (UIList (types (bare))) (UIListDir (types))"
        " (UIListWidget (types)) (UIListSlot (types)) (UIListMesh (types)) (UIListLabel (types))"
        " (UIListCustom (types)) (UIListSubList (types)) (UIListHighlight (types)) (UIListArrow (types))"
        " (UIColor (types)) (UISlider (types)) (UIPicture (types (plain))))"
        " (ui (enable_auto_repeat 0) (use_joypad 0) (overload_horizontal_nav 1)"
        "  (cam (fov 30) (near 10) (far 2000) (y -900) (z-range 0 1)) (env (ambient 1 1 1)))"
        " (joypad (controllers (none (lefty_flip 0))))"
        " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTransformable);
    REGISTER_OBJ_FACTORY(UIColor);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndTex);
    JoypadInitCommon(SystemConfig(Symbol("joypad")));
    TheTaskMgr.Init();
    TheUI->Init();
    FuzzDisc();
    return true;
  }();
  (void)sDone;
}

// Entries, every third inactive, every fifth hidden; a nested list's entries are its own.
class ListFuzzRows : public UIListProvider {
 public:
  explicit ListFuzzRows(int n) : mN(n) {}
  int NumData() const override { return mN; }
  Symbol DataSymbol(int data) const override { return data % 2 ? Symbol("odd") : Symbol("even"); }
  bool IsActive(int data) const override { return data % 3 != 1; }
  bool IsHidden(int data) const override { return data % 5 == 4; }
  float GapSize(int, int data, int) const override { return data == 2 ? 7.0f : 0.0f; }
  int mN;
};

// Hands the steps to the look, as a list does.
class ListFuzzSteps : public UIListStateCallback {
 public:
  ListFuzzSteps(UIListDir* dir, std::vector<UIListWidget*>* widgets) : mDir(dir), mWidgets(widgets) {}
  void StartScroll(const UIListState& s, int dir, bool display) override { mDir->StartScroll(s, *mWidgets, dir, display); }
  void CompleteScroll(const UIListState& s) override { mDir->CompleteScroll(s, *mWidgets); }
  UIListDir* mDir;
  std::vector<UIListWidget*>* mWidgets;
};

// Works the look as a list of each shape works it.
void ListFuzzWork(UIListDir* dir) {
  for (ObjDirItr<UIListWidget> it(dir, true); it; ++it) FuzzCheckReadsBack(&*it);
  FuzzCheckReadsBack(dir);
  ListFuzzRows rows(13), none(0);
  struct Shape {
    int display;
    bool circular;
    int minDisplay, maxDisplay;
    bool pastMin;
  } shapes[] = {{5, false, 0, -1, false}, {4, true, 0, -1, false}, {6, false, 2, 3, true}};
  for (const Shape& shape : shapes) {
    UIList list;
    std::vector<UIListWidget*> widgets;
    dir->CreateElements(&list, widgets, shape.display);
    ListFuzzSteps steps(dir, &widgets);
    UIListState state(&rows, &steps);
    state.SetNumDisplay(shape.display, false);
    state.SetCircular(shape.circular, false);
    state.SetMinDisplay(shape.minDisplay);
    state.SetMaxDisplay(shape.maxDisplay);
    state.SetScrollPastMinDisplay(shape.pastMin);
    state.SetSpeed(0.5f);
    state.SetProvider(&rows, dir);
    dir->FillElements(state, widgets);
    float now = 0;
    const int moves[] = {1, 1, -1, 5, -5, 1, 1, 1, -1};
    for (int m : moves) {
      if (m == 5 || m == -5) {
        state.PageScroll(m);
      } else {
        state.Scroll(m, false);
      }
      for (int f = 0; f < 3; f++) {
        state.Poll(now += 0.3f);
        dir->DrawWidgets(state, widgets, Transform(), UIComponent::kFocused, nullptr);
        Box box;
        dir->DrawWidgets(state, widgets, Transform(), UIComponent::kNormal, &box);
        dir->PollWidgets(widgets);
        dir->SubList(f, widgets);
      }
    }
    state.SetSelectedSimulateScroll(11);
    state.SetProvider(&none, dir);
    dir->FillElements(state, widgets);
    dir->DrawWidgets(state, widgets, Transform(), UIComponent::kFocused, nullptr);
    UIListDeleteWidgets(widgets);
  }
}

// The classes a record may be of.
Cvn::Object* ListFuzzRecordObject(uint8_t which) {
  static const char* const kClasses[] = {"UIList",     "UIListArrow",     "UIListWidget", "UIListSlot",
                                         "UIListMesh", "UIListLabel",     "UIListCustom", "UIListSubList",
                                         "UIListHighlight", "UISlider", "UIPicture"};
  const int n = int(sizeof(kClasses) / sizeof(kClasses[0]));
  return Cvn::Object::NewObject(Symbol(kClasses[which % n]));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  ListFuzzSetup();
  if (size < 2 || size > (1 << 20)) return 0;
  if (data[0] & 4) {
    Cvn::Object* obj = ListFuzzRecordObject(data[1]);
    BufStream s(const_cast<uint8_t*>(data + 2), int(size - 2), data[0] & 1);
    obj->Load(s);
    FuzzCheck(Cvn::Object::NumRevs() == 0);
    if (!s.Fail()) FuzzCheckReadsBack(obj);
    if (UIList* list = dynamic_cast<UIList*>(obj)) {
      list->Scroll(1);
      list->Poll();
      list->DrawShowing();
    }
    delete obj;
  } else {
    ObjectDir* loaded = LoadSceneInput(data, size, "fz/list.vesk");
    if (UIListDir* dir = dynamic_cast<UIListDir*>(loaded)) ListFuzzWork(dir);
    delete loaded;
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  FuzzCheck(TheLoadMgr.Loaders().empty());
  return 0;
}
