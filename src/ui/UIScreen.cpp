// UIScreen: its panel entries from the type, the hand-over of load references between screens,
// the per-frame poll and draw, the back button and the message chain to the focus panel.
#include "ui/UIScreen.h"

#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/User.h"
#include "script/ObjClass.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "util/TextStream.h"

namespace {
// The names looked up in type definitions. UIScreenK makes the set at its first call, not during
// static initialisation.
struct UIScreenKeys {
  Symbol panels{"panels"}, focus{"focus"}, back{"back"}, clearVram{"clear_vram"}, active{"active"},
      alwaysLoad{"always_load"}, file{"file"};
};
const UIScreenKeys& UIScreenK() {
  static const UIScreenKeys sKeys;
  return sKeys;
}

// Never destroyed: it may still point at a screen when the program ends.
ObjPtr<UIScreen>& UnloadingScreenPtr() {
  static auto* sPtr = new ObjPtr<UIScreen>;
  return *sPtr;
}

// A script hook of the type, with at most one object argument.
void UIScreenHook(UIScreen* screen, Message& msg, Cvn::Object* arg) {
  // Callers keep their message in a static, so the argument is written anew on each call. A screen
  // without a type has no hooks to run.
  if (!screen->TypeDef()) return;
  msg.Arg(0) = DataNode(arg);
  screen->HandleType(msg);
}
}  // namespace

UIScreen* UIScreen::UnloadingScreen() { return UnloadingScreenPtr(); }

UIScreen::UIScreen() : mFocusPanel(this), mBack(nullptr), mClearVram(false), mShowing(true) {}

UIScreen::~UIScreen() {
  mPanels.clear();
  // Cleared directly and not through SetFocusPanel, so no panel is sent FocusOut while the screen
  // is being destroyed.
  mFocusPanel = nullptr;
}

// ---- The type -----------------------------------------------------------------------------------

void UIScreen::SetType(Symbol type) { SetTypeDef(FindTypeDef(Symbol("UIScreen"), type)); }

void UIScreen::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  // Also set directly: the former focus panel hears no FocusOut, and the SetFocusPanel calls below
  // start from null and only send FocusIn.
  mFocusPanel = nullptr;
  // The mLoaded marks go with the entries and no CheckUnload is made here, so the type has to be
  // set while the screen holds no load references.
  mPanels.clear();
  mBack = nullptr;
  mClearVram = false;
  if (!def) return;
  if (DataArray* panels = def->FindArray(UIScreenK().panels, false)) {
    // Element 0 is the key "panels" itself, so the entries start at 1.
    for (int i = 1; i < panels->Size(); i++) {
      const DataNode& n = panels->Evaluate(i);
      DataArray* flags = n.Type() == kDataArray ? n.LiteralArray() : nullptr;
      // An entry is either the panel itself or an array with the panel first and its flags after
      // it, as in (some_panel (active 0)). An empty array gives null and is reported below like an
      // object of another class.
      Cvn::Object* obj = flags ? (flags->Size() > 0 ? flags->GetObj(0) : nullptr) : n.GetObj(panels);
      UIPanel* panel = dynamic_cast<UIPanel*>(obj);
      if (!panel) {
        TheDebug.Notify(kNoticeUI, "%s: panel %d of its panels is no panel; it is left out", Cvn::PathName(this), i);
        continue;
      }
      mPanels.emplace_back(this);
      // Taken only after emplace_back, which may move the entries when the vector grows.
      PanelRef& ref = mPanels.back();
      ref.mPanel = panel;
      if (flags) {
        flags->FindData(UIScreenK().active, ref.mActive, false);
        flags->FindData(UIScreenK().alwaysLoad, ref.mAlwaysLoad, false);
      }
    }
  }
  if (DataArray* focus = def->FindArray(UIScreenK().focus, false)) {
    if (focus->Size() > 1) SetFocusPanel(dynamic_cast<UIPanel*>(focus->GetObj(1)));
  }
  // Reached without a "focus" entry and also when that entry names something that is no panel. The
  // first entry is taken whether or not it is active.
  if (!mFocusPanel && !mPanels.empty()) SetFocusPanel(mPanels.front().mPanel);
  // Only the array is kept here. OnMsg evaluates it at each cancel press, so a command in it can
  // lead to different screens over time.
  mBack = def->FindArray(UIScreenK().back, false);
  def->FindData(UIScreenK().clearVram, mClearVram, false);
}

void UIScreen::SetFocusPanel(UIPanel* panel) {
  if (panel == mFocusPanel) return;
  if (UIPanel* old = mFocusPanel) old->FocusOut();
  // Assigned between the two calls: during FocusOut the old panel is still the focus panel, during
  // FocusIn the new one already is.
  mFocusPanel = panel;
  if (panel) panel->FocusIn();
}

// Active and loaded are not looked at, so an inactive entry counts too, and Exit leaves a panel up
// when the next screen lists it in that way.
bool UIScreen::HasPanel(UIPanel* panel) const {
  for (const PanelRef& r : mPanels) {
    if (r.mPanel == panel) return true;
  }
  return false;
}

// ---- Loading ------------------------------------------------------------------------------------

void UIScreen::LoadPanels() {
  for (PanelRef& r : mPanels) {
    // Decided anew at each call. An entry with always_load off joins in only if its panel is
    // already loaded or on its way. The active flag plays no part, so inactive entries hold
    // references as well.
    r.mLoaded = r.mPanel && (r.mAlwaysLoad || r.mPanel->GetState() != UIPanel::kUnloaded);
    if (r.mLoaded) r.mPanel->CheckLoad();
  }
  static Message& sLoadPanels = *new Message(Symbol("load_panels"));
  if (TypeDef()) HandleType(sLoadPanels);
}

void UIScreen::UnloadPanels() {
  // References are dropped in the reverse of the order LoadPanels took them.
  for (int i = int(mPanels.size()) - 1; i >= 0; i--) {
    PanelRef& r = mPanels[size_t(i)];
    // mLoaded stays set, because Unloading still has to find these panels afterwards. Each
    // LoadPanels is therefore to be matched by one UnloadPanels.
    if (r.mLoaded && r.mPanel) r.mPanel->CheckUnload();
  }
}

bool UIScreen::CheckIsLoaded() {
  for (PanelRef& r : mPanels) {
    // Returns at the first panel that is not ready, so the later ones are not asked in that call.
    if (r.Live() && !r.mPanel->CheckIsLoaded()) return false;
  }
  return true;
}

bool UIScreen::IsLoaded() {
  for (PanelRef& r : mPanels) {
    // Looks at the state alone: whatever is not kUnloaded passes, where CheckIsLoaded asks the
    // panel itself.
    if (r.Live() && r.mPanel->GetState() == UIPanel::kUnloaded) return false;
  }
  return true;
}

bool UIScreen::AllPanelsDown() {
  for (PanelRef& r : mPanels) {
    if (r.Live() && r.mPanel->GetState() != UIPanel::kDown) return false;
  }
  return true;
}

bool UIScreen::Unloading() {
  for (PanelRef& r : mPanels) {
    // Tests mLoaded and not Live, since inactive entries had references to drop too.
    if (r.mLoaded && r.mPanel && r.mPanel->Unloading()) return true;
  }
  return false;
}

// ---- Entering and leaving -----------------------------------------------------------------------

void UIScreen::Exit(UIScreen* to) {
  static Message& sExit = *new Message(Symbol("exit"), static_cast<Cvn::Object*>(nullptr));
  UIScreenHook(this, sExit, to);
  // The next screen takes its references before this one drops its own, which happens later in the
  // next screen's Enter. A shared panel so keeps at least one throughout, and entries with
  // always_load off still find it loaded.
  if (to) to->LoadPanels();
  for (PanelRef& r : mPanels) {
    if (!r.Live()) continue;
    // With panels A and B here and B and C on the next screen, A exits and B stays up, unless B's
    // ForceExit asks for it. With no next screen every live panel exits.
    if (r.mPanel->ForceExit() || !to || !to->HasPanel(r.mPanel)) r.mPanel->Exit();
  }
}

void UIScreen::Enter(UIScreen* from) {
  if (from) {
    // Remembered so that Entering can hold the transition open until this screen's panels have
    // finished unloading.
    UnloadingScreenPtr() = from;
    from->UnloadPanels();
  }
  for (PanelRef& r : mPanels) {
    // Shared panels that stayed up are not in kDown and are passed over, so they are not entered
    // twice.
    if (r.Live() && r.mPanel->GetState() == UIPanel::kDown) r.mPanel->Enter();
  }
  static Message& sEnter = *new Message(Symbol("enter"), static_cast<Cvn::Object*>(nullptr));
  UIScreenHook(this, sEnter, from);
  // Its panels are polled in the frame they enter.
  Poll();
}

bool UIScreen::Entering() {
  for (PanelRef& r : mPanels) {
    if (r.Live() && r.mPanel->Entering()) return true;
  }
  // Until the replaced screen's unload is over.
  ObjPtr<UIScreen>& unloading = UnloadingScreenPtr();
  if (!unloading) return false;
  if (unloading->Unloading()) return true;
  // The query clears the pointer once the unload is over, so later calls end at the null test
  // above.
  unloading = nullptr;
  return false;
}

bool UIScreen::Exiting() {
  for (PanelRef& r : mPanels) {
    if (r.Live() && r.mPanel->Exiting()) return true;
  }
  return false;
}

void UIScreen::ReenterScreen() {
  // Two passes, so every live panel has been told to exit before the first one enters again. Load
  // references are untouched and the screen's own "enter" and "exit" hooks do not run.
  for (PanelRef& r : mPanels) {
    if (r.Live()) r.mPanel->Exit();
  }
  for (PanelRef& r : mPanels) {
    if (r.Live()) r.mPanel->Enter();
  }
}

bool UIScreen::InComponentSelect() const {
  // Asks the manager's focus component, which is not checked against this screen's panels.
  UIComponent* c = TheUI ? TheUI->FocusComponent() : nullptr;
  return c && c->GetState() == UIComponent::kSelecting;
}

// ---- The frame ----------------------------------------------------------------------------------

void UIScreen::Poll() {
  static Message& sPoll = *new Message(Symbol("poll"));
  if (TypeDef()) HandleType(sPoll);
  // By index: a panel's poll may change the screen's entries.
  for (size_t i = 0; i < mPanels.size(); i++) {
    // Fetched again for each index and not used after the panel's Poll, as that call may move the
    // entries.
    PanelRef& r = mPanels[i];
    if (r.Live() && !r.mPanel->Paused()) r.mPanel->Poll();
  }
}

void UIScreen::Draw() {
  // Hiding stops the drawing alone: Poll does not look at mShowing. A paused panel, in turn, is
  // not polled but is still drawn.
  if (!mShowing) return;
  for (size_t i = 0; i < mPanels.size(); i++) {
    PanelRef& r = mPanels[i];
    if (r.Live() && r.mPanel->Showing()) r.mPanel->Draw();
  }
}

// ---- The back button and printing ---------------------------------------------------------------

DataNode UIScreen::OnMsg(const ButtonDownMsg& msg) {
  // Element 0 is the key "back", so a target needs a size of at least 2.
  if (!mBack || mBack->Size() < 2 || msg.GetAction() != kActionCancel) return DataNode(kDataUnhandled, 0);
  DataNode value = mBack->Evaluate(1);
  // A back command that yields "unhandled" means there is nowhere to go for now, and no message is
  // sent.
  if (value.Type() == kDataUnhandled || !TheUI) return DataNode(kDataUnhandled, 0);
  // The target is passed on by name, whether the entry gave an object or a symbol.
  const char* name = value.Type() == kDataObject ? Cvn::SafeName(value.GetObj()) : value.ForceSym(mBack).Str();
  static Message& sGoBack = *new Message(Symbol("go_back_screen"), "", static_cast<Cvn::Object*>(nullptr));
  sGoBack.Arg(0) = DataNode(name);
  sGoBack.Arg(1) = DataNode(static_cast<Cvn::Object*>(msg.GetUser()));
  // Left unanswered on purpose, so the "ui" handlers and the screens hear it: not a miss.
  TheUI->Handle(sGoBack, false);
  return DataNode(kDataUnhandled, 0);
}

void UIScreen::Print(TextStream& s) {
  s << "{UIScreen " << Cvn::SafeName(this) << "\n";
  if (!mPanels.empty()) s << "   Panels:\n";
  for (const PanelRef& r : mPanels) {
    s << "      " << Cvn::SafeName(r.mPanel) << " ";
    // The flags are printed only where they differ from their default of true.
    if (!r.mActive) s << "(active " << r.mActive << ") ";
    if (!r.mAlwaysLoad) s << "(always_load " << r.mAlwaysLoad << ") ";
    DataArray* def = r.mPanel ? r.mPanel->TypeDef() : nullptr;
    DataArray* file = def ? def->FindArray(UIScreenK().file, false) : nullptr;
    if (file && file->Size() > 1) {
      // The type is read without evaluating the entry, so a file worked out by a command is not
      // run here and prints as "(dynamic)".
      DataType t = file->Type(1);
      if (t == kDataString || t == kDataSymbol) {
        s << "(" << file->LiteralStr(1) << ") ";
      } else {
        s << "(dynamic) ";
      }
    } else if (!def) {
      s << " ";
    }
    if (r.mPanel == mFocusPanel) s << "(focus)";
    s << "\n";
  }
  s << "}\n";
}

DataNode UIScreen::OnForeachPanel(DataArray* msg) {
  DataNode* var = msg->Var(2);
  // Put back after the loop, so the caller's variable survives. Element 2 of the message is that
  // variable and the commands start at 3.
  DataNode saved = *var;
  // A copy: the commands may change the entries.
  std::vector<UIPanel*> panels;
  for (const PanelRef& r : mPanels) {
    // Only the active flag is tested, so panels that are not loaded are visited too.
    if (r.mActive && r.mPanel) panels.push_back(r.mPanel);
  }
  for (UIPanel* p : panels) {
    *var = DataNode(static_cast<Cvn::Object*>(p));
    for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
  return DataNode(0);
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode UIScreen::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  static const Symbol kFocusPanel("focus_panel"), kSetFocusPanel("set_focus_panel"), kPrint("print"),
      kReenter("reenter_screen"), kSetShowing("set_showing"), kHasPanel("has_panel"), kForeach("foreach_panel"),
      kExiting("exiting");
  if (_sym == kFocusPanel) return DataNode(static_cast<Cvn::Object*>(mFocusPanel.Ptr()));
  if (_sym == kSetFocusPanel) {
    SetFocusPanel(dynamic_cast<UIPanel*>(_msg->GetObj(2)));
    return DataNode(0);
  }
  if (_sym == kPrint) {
    Print(TheDebug);
    return DataNode(0);
  }
  if (_sym == kReenter) {
    ReenterScreen();
    return DataNode(0);
  }
  if (_sym == kSetShowing) {
    SetShowing(_msg->Int(2) != 0);
    return DataNode(0);
  }
  if (_sym == kHasPanel) return DataNode(int(HasPanel(dynamic_cast<UIPanel*>(_msg->GetObj(2)))));
  if (_sym == kForeach) return OnForeachPanel(_msg);
  if (_sym == kExiting) return DataNode(int(Exiting()));
  DataNode r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  if (UIPanel* focus = mFocusPanel) {
    // The focus panel comes before the back button: a panel that answers the cancel press keeps
    // the screen from going back.
    r = focus->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  if (_sym == ButtonDownMsg::Type()) {
    r = OnMsg(ButtonDownMsg(_msg));
    if (r.Type() != kDataUnhandled) return r;
  }
  // The inner calls pass false, so a message nobody answers is reported once, here.
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(UIScreen)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
