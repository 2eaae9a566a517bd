// PanelDir: collecting the widgets, the focus and its navigation, enabling and disabling, the
// transition events, drawing with the UI's camera, and the saved form of every revision.
#include "ui/PanelDir.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/JoypadMsgs.h"
#include "platform/Paths.h"
#include "platform/PlatformMgr.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Rnd.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UITrigger.h"
#include "ui/UIUtl.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Runs one panel's widgets. SyncObjects collects the components and triggers, one component at a
// time holds the focus, and a button press goes to that component before it may move the focus
// along the NavDown and NavRight links. Enter and Exit send a general transition message, then a
// forward or back one, while Entering and Exiting report whether a component is busy or a trigger
// blocks. Loading has two halves: PreLoad pushes the revision and PostLoad pops it, so the two
// must be called in pairs.
const int32_t kPanelDirRev = 7;

// Off only while SyncObjects gives the first component its focus.
bool gSendFocusMsg = true;
}  // namespace

PanelDir::PanelDir() : mFocusComponent(nullptr), mFocusObj(nullptr), mCam(this), mCanEndWorld(true), mEditMode(false) {}

PanelDir::~PanelDir() {
  // The directories in both lists are owned here, unlike the components and triggers, which belong
  // to the directory part.
  for (RndDir* d : mBackPanels) delete d;
  for (RndDir* d : mFrontPanels) delete d;
  mBackPanels.clear();
  mFrontPanels.clear();
  // The objects go with the directory part: nothing is focused or collected meanwhile.
  mFocusComponent = nullptr;
  mFocusObj = nullptr;
  mComponents.clear();
  mTriggers.clear();
}

void PanelDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

// ---- The widgets --------------------------------------------------------------------------------

void PanelDir::SyncObjects() {
  RndDir::SyncObjects();
  // Both lists are rebuilt from nothing, so a second sync leaves no duplicates.
  mComponents.clear();
  for (ObjDirItr<UIComponent> c(this, true); c; ++c) mComponents.push_back(c);
  mTriggers.clear();
  for (ObjDirItr<UITrigger> t(this, true); t; ++t) {
    mTriggers.push_back(t);
    t->CheckAnims();
  }
  // A focus already held survives the rebuild. Otherwise the first component becomes focused
  // silently: the flag stops the focus message, while the state change still happens.
  if (!mFocusComponent && !mComponents.empty()) {
    gSendFocusMsg = false;
    SetFocusComponent(mComponents[0], Symbol());
    gSendFocusMsg = true;
  }
}

void PanelDir::RemovingObject(Cvn::Object* obj) {
  mComponents.RemoveFirst(obj);
  mTriggers.RemoveFirst(obj);
  // The comparison uses mFocusObj, the same widget kept as a plain object pointer, so the
  // departing component need not be converted. Both pointers are cleared before a new focus is
  // chosen, because SetFocusComponent would otherwise read and set the state of the object that is
  // going away.
  if (obj && obj == mFocusObj) {
    mFocusComponent = nullptr;
    mFocusObj = nullptr;
    if (!mComponents.empty()) SetFocusComponent(mComponents[0], Symbol());
  }
  RndDir::RemovingObject(obj);
}

// Appends without looking for an entry already there; the next SyncObjects rebuilds the list from
// the directory.
void PanelDir::AddComponent(UIComponent* c) { mComponents.push_back(c); }

UIComponent* PanelDir::FindComponent(const char* name) { return Find<UIComponent>(name, false); }

// ---- Focus and navigation -----------------------------------------------------------------------

void PanelDir::SetFocusComponent(UIComponent* c, Symbol nav) {
  // Asking for the component that already has the focus sends no message and leaves its state as
  // it is.
  if (c == mFocusComponent) return;
  // The message goes out before the focus moves. In a move from A to B it carries B and A, and a
  // handler that asks for the focus still gets A.
  if (gSendFocusMsg) {
    UIComponentFocusChangeMsg msg(c, mFocusComponent, this, nav);
    if (TheUI) TheUI->Handle(msg, false);
    // The directory's own sinks (a highlight following the focus) hear it too.
    Export(msg, false);
  }
  // A disabled component keeps that state when it loses the focus; setting it to normal here would
  // enable it again.
  if (mFocusComponent && mFocusComponent->GetState() != UIComponent::kDisabled) {
    mFocusComponent->SetState(UIComponent::kNormal);
  }
  mFocusComponent = c;
  mFocusObj = c;
  if (c) c->SetState(UIComponent::kFocused);
}

void PanelDir::EnableComponent(UIComponent* c, RequestFocus request) {
  if (!c) return;
  // Other states are left alone, so enabling a focused component does not take its focus look
  // away.
  if (c->GetState() == UIComponent::kDisabled) c->SetState(UIComponent::kNormal);
  if (request == kAlwaysFocus || (request == kMaybeFocus && !mFocusComponent)) SetFocusComponent(c, Symbol());
}

void PanelDir::DisableComponent(UIComponent* c, JoypadAction nav) {
  if (!c) return;
  static const Symbol kNone("none");
  if (c == mFocusComponent) {
    // An action of -1 means no direction was given: down is tried first, and up if the focus is
    // still here.
    if (nav == -1) {
      PanelNav(kActionNavDown, kPadNumButtons, kNone);
      if (c == mFocusComponent) PanelNav(kActionNavUp, kPadNumButtons, kNone);
    } else {
      PanelNav(nav, kPadNumButtons, kNone);
    }
    // Nowhere to go: nothing keeps the focus.
    if (c == mFocusComponent) {
      // The pointers are cleared directly, so no focus change message is sent in this case.
      mFocusComponent = nullptr;
      mFocusObj = nullptr;
    }
  }
  // Set last, because SetFocusComponent puts the component it leaves to normal, and that must not
  // be the final state.
  c->SetState(UIComponent::kDisabled);
}

// Components store links down and right. Up and left are found by searching for the component
// whose link leads to this one: if A's NavDown is B, up from B finds A, and the first match in
// list order wins. With the horizontal overload, down falls back to the right link and up to the
// left search, but not before the vertical link has given nothing.
UIComponent* PanelDir::ComponentNav(UIComponent* from, JoypadAction action, JoypadButton button,
                                    Symbol controllerType) {
  if (!from) return nullptr;
  bool overload = TheUI && TheUI->OverloadHorizontalNav(action, button, controllerType);
  UIComponent* next = nullptr;
  if (action == kActionNavDown) next = from->NavDown();
  if (!next && (action == kActionNavRight || (overload && action == kActionNavDown))) next = from->NavRight();
  if (!next && action == kActionNavUp) {
    for (const auto& e : mComponents) {
      if (e.role->NavDown() == from) {
        next = e.role;
        break;
      }
    }
  }
  if (!next && (action == kActionNavLeft || (overload && action == kActionNavUp))) {
    for (const auto& e : mComponents) {
      if (e.role->NavRight() == from) {
        next = e.role;
        break;
      }
    }
  }
  return next;
}

// The walk passes over disabled components; one that comes back to a component it has passed
// (a loop of disabled ones) ends without a move, as does one that comes back to the focus.
bool PanelDir::PanelNav(JoypadAction action, JoypadButton button, Symbol controllerType) {
  if (!mFocusComponent) return false;
  std::vector<UIComponent*> passed;
  UIComponent* current = mFocusComponent;
  for (;;) {
    UIComponent* next = ComponentNav(current, action, button, controllerType);
    if (!next || next == mFocusComponent) return false;
    if (next->GetState() != UIComponent::kDisabled) {
      SetFocusComponent(next, controllerType);
      return true;
    }
    // The test against the focus misses a loop that does not pass through it. With the focus on A
    // and links A to B, B to C and C to B, where B and C are disabled, passed holds B and C when B
    // comes up again, and the walk stops.
    if (std::find(passed.begin(), passed.end(), next) != passed.end()) return false;
    passed.push_back(next);
    current = next;
  }
}

DataNode PanelDir::OnMsg(const ButtonDownMsg& msg) {
  // The controller-overflow dialog takes every press.
  if (ThePlatformMgr.OverflowDialogUp()) return DataNode(1);
  DataNode r(kDataUnhandled, 0);
  // The focused component has the first say; navigation is tried if it leaves the press unhandled,
  // so a widget can keep the direction presses for itself.
  if (mFocusComponent) r = mFocusComponent->Handle(msg, false);
  if (r.Type() != kDataUnhandled) return r;
  if (PanelNav(msg.GetAction(), msg.GetButton(), JoypadControllerTypePadNum(msg.GetPadNum()))) return DataNode(0);
  return r;
}

// ---- Entering, leaving and drawing --------------------------------------------------------------

void PanelDir::SendTransition(Symbol general, Symbol forward, Symbol back) {
  // The base class's Handle is named on purpose: this class's own would pass an unhandled
  // transition message on to the focused component. Without a UI manager the forward message is
  // sent.
  RndDir::Handle(Message(general), false);
  bool goingBack = TheUI && TheUI->GoingBack();
  RndDir::Handle(Message(goingBack ? back : forward), false);
}

void PanelDir::Enter() {
  RndDir::Enter();
  for (int i = 0; i < mTriggers.size(); i++) mTriggers[i]->Enter();
  static const Symbol kEnter("ui_enter"), kForward("ui_enter_forward"), kBack("ui_enter_back");
  SendTransition(kEnter, kForward, kBack);
}

void PanelDir::Exit() {
  RndDir::Exit();
  static const Symbol kExit("ui_exit"), kForward("ui_exit_forward"), kBack("ui_exit_back");
  SendTransition(kExit, kForward, kBack);
}

// Components are asked first, in list order.
bool PanelDir::Holding(bool (UIComponent::*busy)()) {
  for (const auto& c : mComponents) {
    if ((c.role->*busy)()) return true;
  }
  // A blocking trigger holds up entering and exiting alike, whichever question was put to the
  // components.
  for (const auto& t : mTriggers) {
    if (t.role->IsBlocking()) return true;
  }
  return false;
}

bool PanelDir::Entering() { return Holding(&UIComponent::Entering); }

bool PanelDir::Exiting() { return Holding(&UIComponent::Exiting); }

RndCam* PanelDir::CamOverride() {
  if (mCam) return mCam;
  return TheUI ? TheUI->GetCam() : nullptr;
}

void PanelDir::DrawShowing() {
  if (mCanEndWorld && TheRnd) TheRnd->EndWorld();
  RndCam* cam = CamOverride();
  // The camera and environment are selected before the back panels draw, so those start from the
  // same view. Either is skipped when it is already current.
  if (cam && cam != RndCam::sCurrent) cam->Select();
  if (!GetEnv()) {
    RndEnviron* env = TheUI ? TheUI->GetEnv() : nullptr;
    if (env && env != RndEnviron::sCurrent) env->Select(nullptr);
  }
  // The order makes the layers: back panels, this directory, then front panels over both.
  for (RndDir* d : mBackPanels) d->DrawShowing();
  RndDir::DrawShowing();
  for (RndDir* d : mFrontPanels) d->DrawShowing();
}

// ---- The saved form ----------------------------------------------------------------------------

void PanelDir::Save(BinStream& s) {
  s << kPanelDirRev;
  RndDir::Save(s);
  // PostLoad makes the same test before it reads the camera. If the two differed, every later
  // field would be read from the wrong place.
  if (Dir() == this) s << mCam;
  s << mCanEndWorld;
  for (const std::vector<FilePath>* files : {&mBackPanelFiles, &mFrontPanelFiles}) {
    s << int32_t(files->size());
    for (const FilePath& f : *files) s << FileRelativePath(FileRoot(), f.c_str());
  }
  s << mEditMode;
}

void PanelDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kPanelDirRev) {
    SceneDamage(s, MakeString("%s: PanelDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kPanelDirRev));
  } else {
    RndDir::PreLoad(s);
  }
  // Pushed even when the revision was refused, so that PostLoad has one to pop; it then sees the
  // bad number and reads nothing. The push follows RndDir::PreLoad and the pop comes before
  // RndDir::PostLoad, which keeps the stack order matched.
  PushRev(rev);
}

// Paths are kept relative to the data root; one that leaves it is left out.
void PanelDir::LoadPanelFiles(BinStream& s, std::vector<FilePath>& files) {
  files.clear();
  int32_t count = 0;
  s >> count;
  // Nothing is allocated by the count: paths are read until it is used up or the stream fails.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    char text[256];
    s.ReadString(text, sizeof(text));
    // An empty entry uses up one of the count but adds no path: a count of 3 with one empty entry
    // gives at most two files. A negative count reads none.
    if (s.Fail() || !text[0]) continue;
    FilePath path(FileRoot(), text);
    if (UIPathInRoot(path, Cvn::PathName(this))) files.push_back(path);
  }
}

void PanelDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kPanelDirRev) return;
  RndDir::PostLoad(s);
  if (Dir() == this) {
    if (rev >= 1) mCam = ReadObjRef<RndCam>(s, this);
    // Revision 2 alone carries a symbol here. It is read and dropped to keep the stream in step.
    if (rev == 2) {
      Symbol unused;
      s >> unused;
    }
  }
  // Older files without a camera of their own were laid out through the UI camera.
  if (rev < 7 && !mCam) SetCurViewport(kCustomViewport, TheUI ? TheUI->GetCam() : nullptr);
  // Fields missing from an older revision keep their present values. A revision 5 file, for
  // example, sets the world switch and both file lists and leaves mEditMode untouched.
  if (rev >= 4) {
    uint8_t end = 1;
    s >> end;
    mCanEndWorld = end != 0;
  }
  if (rev >= 5) {
    LoadPanelFiles(s, mBackPanelFiles);
    LoadPanelFiles(s, mFrontPanelFiles);
  }
  if (rev >= 6) {
    uint8_t edit = 0;
    s >> edit;
    mEditMode = edit != 0;
  }
  SyncEditModePanels();
}

void PanelDir::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const PanelDir* p = dynamic_cast<const PanelDir*>(from);
  // A source of another class gives its base part and nothing more.
  if (!p) return;
  mCam = p->mCam.Ptr();
  mCanEndWorld = p->mCanEndWorld;
  mBackPanelFiles = p->mBackPanelFiles;
  mFrontPanelFiles = p->mFrontPanelFiles;
  mEditMode = p->mEditMode;
  SyncEditModePanels();
}

// ---- Messages and properties -------------------------------------------------------------------

DataNode PanelDir::OnEnable(DataArray* msg) {
  if (msg->Size() != 3 && msg->Size() != 4) return DataNode(0);
  // Arguments start at index 2, after the object and the selector. The request is clamped to 0 to
  // 2 before the cast, so 5 is taken as 2.
  int request = msg->Size() > 3 ? msg->Int(3) : kNoFocus;
  EnableComponent(dynamic_cast<UIComponent*>(msg->GetObj(2)), RequestFocus(std::clamp(request, 0, 2)));
  return DataNode(0);
}

DataNode PanelDir::OnDisable(DataArray* msg) {
  if (msg->Size() != 3 && msg->Size() != 4) return DataNode(0);
  // Without a fourth element the action is -1, which lets DisableComponent look down and then up
  // for a new focus.
  DisableComponent(dynamic_cast<UIComponent*>(msg->GetObj(2)), msg->Size() > 3 ? msg->Int(3) : -1);
  return DataNode(0);
}

DataNode PanelDir::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kEnable("enable"), kDisable("disable"), kSetFocus("set_focus"), kFocusName("focus_name");
  if (_sym == kEnable) return OnEnable(_msg);
  if (_sym == kDisable) return OnDisable(_msg);
  if (_sym == kSetFocus) {
    SetFocusComponent(dynamic_cast<UIComponent*>(_msg->GetObj(2)), Symbol());
    return DataNode(0);
  }
  if (_sym == kFocusName) return DataNode(mFocusComponent ? mFocusComponent->Name() : "");
  // Asked without a warning, since the focused component may still take the message.
  DataNode r = RndDir::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  // Presses go through OnMsg, which asks the focused component itself and then navigates. Sending
  // them to the component here as well would deliver them twice.
  if (_sym == ButtonDownMsg::Type()) {
    r = OnMsg(ButtonDownMsg(_msg));
  } else if (mFocusComponent) {
    r = mFocusComponent->Handle(_msg, false);
  }
  if (r.Type() != kDataUnhandled) return r;
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(PanelDir)
  SYNC_PROP(cam, mCam)
  SYNC_PROP(can_end_world, mCanEndWorld)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
