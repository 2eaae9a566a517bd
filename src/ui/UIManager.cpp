// UIManager: start-up and teardown, the screen transitions and their per-frame advance, the UI
// clock, input held back during transitions, the message chain, the shared resources and the
// navigation helpers.
#include "ui/UIManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/BinkReader.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/HostWatch.h"
#include "platform/JoypadClient.h"
#include "platform/JoypadMsgs.h"
#include "platform/Keyboard.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/Screenshot.h"
#include "ui/UIButton.h"
#include "ui/UIColor.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIPicture.h"
#include "ui/UIProxy.h"
#include "ui/UIResource.h"
#include "ui/UIScreen.h"
#include "ui/UISlider.h"
#include "ui/UITrigger.h"
#include "ui/UIUtl.h"
#include "util/Locale.h"
#include "util/ServiceLog.h"

namespace {
// Never destroyed: the objects it points at outlive the program's static teardown.
alignas(UIManager) unsigned char gUIManagerStorage[sizeof(UIManager)];

// The configuration keys this code looks up, held as ready-made symbols so that a lookup does not
// build one from text each time.
struct UIManagerKeys {
  Symbol ui{"ui"}, enableAutoRepeat{"enable_auto_repeat"}, useJoypad{"use_joypad"}, cam{"cam"}, env{"env"},
      fov{"fov"}, farPlane{"far"}, nearPlane{"near"}, y{"y"}, zRange{"z-range"}, ambient{"ambient"},
      maxPushDepth{"max_push_depth"}, cancelTransitionNotify{"cancel_transition_notify"},
      defaultAllowEditText{"default_allow_edit_text"}, verboseLocaleNotifies{"verbose_locale_notifies"},
      frontloadSubdirs{"frontload_subdirs"}, overloadHorizontalNav{"overload_horizontal_nav"}, objects{"objects"},
      types{"types"}, resourceFile{"resource_file"}, key{"key"}, allowedTransitionActions{"allowed_transition_actions"},
      none{"none"};
};
// The keys are built on the first call and not at static initialisation, so code that runs early,
// while other statics are still being set up, still gets finished symbols.
const UIManagerKeys& UIK() {
  static const UIManagerKeys sKeys;
  return sKeys;
}

// A plain function, so the same pointer can be given to both AddExitCallback and
// RemoveExitCallback. It goes through TheUI when it runs, and does nothing when that is null.
void UIManagerTerminateCallback() {
  if (TheUI) TheUI->Terminate();
}

// A required entry of the "ui" block: a notice when it is missing, and the fallback.
DataArray* UIRequired(DataArray* cfg, Symbol key, const char* what) {
  // A missing block counts like a missing entry, so callers may pass a null cfg on. An entry that
  // is only its key, of size 1, is refused too; whoever gets a non-null result can therefore read
  // index 1 without a further test.
  DataArray* entry = cfg ? cfg->FindArray(key, false) : nullptr;
  if (!entry || entry->Size() < 2) {
    TheDebug.Notify(kNoticeUI, "ui %s is missing; %s", key, what);
    return nullptr;
  }
  return entry;
}

// The notice names the value used instead: a cam block without fov reports that 30 is taken and
// returns 30. Only the first value of an entry is read.
float UIRequiredFloat(DataArray* cfg, Symbol key, float fallback) {
  DataArray* entry = UIRequired(cfg, key, MakeString("%g is taken", fallback));
  return entry ? entry->Float(1) : fallback;
}

// The action a d-pad button gives on its own; 0 for any other button.
JoypadAction NativeDpadAction(JoypadButton b) {
  // The offset from kPadDUp is carried over to kActionNavUp, so the four d-pad buttons and the
  // four navigation actions must stay in the same order in their enums. The button two places
  // after kPadDUp gives the action two places after kActionNavUp.
  return b >= kPadDUp && b <= kPadDLeft ? JoypadAction(kActionNavUp + (b - kPadDUp)) : kActionNone;
}
}  // namespace

namespace {
// The front end's manager may have taken the place first: the order of static initialisation
// between libraries is not fixed, and a pointer not yet initialised reads as null.
UIManager* DefaultUI() { return TheUI ? TheUI : new (gUIManagerStorage) UIManager; }
}  // namespace

UIManager* TheUI = DefaultUI();

// Each step has either a factory, which Init registers under the step's name, or an init function,
// which Init calls directly. Init walks the table from top to bottom, so the order here is the
// order of registration.
const std::vector<UIManager::ClassStep>& UIManager::ClassSteps() {
  static const std::vector<ClassStep> sSteps = {
      {"UIScreen", UIScreen::NewObject, nullptr},
      {"UIPanel", UIPanel::NewObject, nullptr},
      {"PanelDir", PanelDir::NewObject, nullptr},
      {"UIComponent::Init", nullptr, UIComponent::Init},
      {"UIButton::Init", nullptr, UIButton::Init},
      {"UIColor", UIColor::NewObject, nullptr},
      {"UILabel::Init", nullptr, UILabel::Init},
      {"UIList::Init", nullptr, UIList::Init},
      {"UIPicture", UIPicture::NewObject, nullptr},
      {"UIProxy", UIProxy::NewObject, nullptr},
      {"UISlider::Init", nullptr, UISlider::Init},
      {"UITrigger", UITrigger::NewObject, nullptr},
      {"Screenshot", Screenshot::NewObject, nullptr},
  };
  return sSteps;
}

// Sets plain defaults only. This may run during static initialisation through DefaultUI, so
// nothing here reads the configuration or makes the camera, environment or pad client; those stay
// null until Init.
UIManager::UIManager()
    : mTransitionState(kIdle),
      mGoingBack(false),
      mMaxPushDepth(100),
      mJoypadClient(nullptr),
      mCurrentScreen(this),
      mTransitionScreen(this),
      mCam(nullptr),
      mEnv(nullptr),
      mOverloadHorizontalNav(false),
      mCancelTransitionNotify(false),
      mDefaultAllowEditText(true),
      mLowFrameRate(false) {}

// Terminate nulls what it deletes and empties the resource list, so coming here after the exit
// callback has already run it frees nothing twice.
UIManager::~UIManager() { Terminate(); }

// ---- Start-up and teardown ----------------------------------------------------------------------

void UIManager::InitCamera(DataArray* cfg) {
  // Any camera from an earlier Init goes first, so running Init again replaces it.
  delete mCam;
  // Asked for by class name, so a registered factory decides which kind of camera is made. A plain
  // RndCam is the fallback when that yields no RndCam; the environment below is made the same way.
  mCam = dynamic_cast<RndCam*>(Cvn::Object::NewObject(Symbol("Cam")));
  if (!mCam) mCam = new RndCam;
  mCam->SetName("[ui.cam]", ObjectDir::sMainDir);
  DataArray* cam = UIRequired(cfg, UIK().cam, "the UI camera keeps its defaults");
  if (cam) {
    float fov = UIRequiredFloat(cam, UIK().fov, 30);
    float farPlane = UIRequiredFloat(cam, UIK().farPlane, 2000);
    float nearPlane = UIRequiredFloat(cam, UIK().nearPlane, 10);
    float y = UIRequiredFloat(cam, UIK().y, -900);
    // The configuration gives the field of view in degrees and the factor turns it into radians:
    // 30 becomes about 0.524.
    mCam->SetFrustum(nearPlane, farPlane, fov * 0.017453292f);
    mCam->SetLocalPos(Vector3(0, y, 0));
    if (DataArray* z = UIRequired(cam, UIK().zRange, "the camera keeps its depth range")) {
      // The range needs two values after its key, so the entry must have size 3 or more.
      // UIRequired vouches for only one of them.
      if (z->Size() > 2) mCam->SetZRange(Vector2(z->Float(1), z->Float(2)));
    }
  }
  delete mEnv;
  mEnv = dynamic_cast<RndEnviron*>(Cvn::Object::NewObject(Symbol("Environ")));
  if (!mEnv) mEnv = new RndEnviron;
  DataArray* env = UIRequired(cfg, UIK().env, "the UI environment keeps its defaults");
  Cvn::Color ambient;
  // UIRequired only checks that the entry is there and gives the notice; FindData then reads the
  // colour. Without an entry SetAmbientColor is not called and the environment keeps its own
  // ambient.
  if (env && UIRequired(env, UIK().ambient, "the UI's ambient light keeps its default")) {
    env->FindData(UIK().ambient, ambient, false);
    mEnv->SetAmbientColor(ambient);
  }
}

// The order matters: the ui block becomes the type definition first, then pads, keyboard and
// camera are set up, then the classes are registered, and only then does "init" run, since its
// handler may create objects of those classes. A missing block is reported but does not stop the
// start-up.
void UIManager::Init() {
  ServiceLog("UIManager::Init");
  SetName("ui", ObjectDir::sMainDir);
  DataArray* cfg = SystemConfig(UIK().ui);
  if (!cfg) TheDebug.Notify(kNoticeUI, "the configuration has no ui block; the UI starts with its defaults");
  SetTypeDef(cfg);
  DataArray* autoRepeat = UIRequired(cfg, UIK().enableAutoRepeat, "held buttons do not repeat");
  DataArray* useJoypad = UIRequired(cfg, UIK().useJoypad, "the pads do not reach the UI");
  // A missing entry counts as off for both flags. Repeat has an effect only when the pads are in
  // use, because it is set on the client that UseJoypad creates.
  UseJoypad(useJoypad && useJoypad->Int(1) != 0, autoRepeat && autoRepeat->Int(1) != 0);
  // Unsubscribing first keeps a repeated Init from leaving two subscriptions; the exit callback
  // further down is removed and added again for the same reason.
  KeyboardUnsubscribe(this);
  KeyboardSubscribe(this);
  mTransitionState = kIdle;
  mCurrentScreen = nullptr;
  mTransitionScreen = nullptr;
  mGoingBack = false;
  InitCamera(cfg);
  mMaxPushDepth = 100;
  mCancelTransitionNotify = false;
  mDefaultAllowEditText = true;
  if (cfg) {
    cfg->FindData(UIK().maxPushDepth, mMaxPushDepth, false);
    cfg->FindData(UIK().cancelTransitionNotify, mCancelTransitionNotify, false);
    cfg->FindData(UIK().defaultAllowEditText, mDefaultAllowEditText, false);
    cfg->FindData(UIK().verboseLocaleNotifies, Locale::sVerboseNotify, false);
  }
  for (const ClassStep& step : ClassSteps()) {
    if (step.mFactory) {
      Cvn::Object::RegisterFactory(step.mName, step.mFactory);
    } else if (step.mInit) {
      step.mInit();
    }
  }
  TheDebug.RemoveExitCallback(UIManagerTerminateCallback);
  TheDebug.AddExitCallback(UIManagerTerminateCallback);
  // Held while "init" runs, so that what it makes can share them.
  std::vector<ObjDirPtr<ObjectDir>> frontloaded;
  DataArray* subdirs = cfg ? cfg->FindArray(UIK().frontloadSubdirs, false) : nullptr;
  // Index 0 of a configuration array is its own key, so the paths start at 1. An empty path, or
  // one that UIPathInRoot refuses, is skipped and the rest still load.
  for (int i = 1; subdirs && i < subdirs->Size(); i++) {
    FilePath path(FileRoot(), subdirs->Str(i));
    if (path.empty() || !UIPathInRoot(path, "ui frontload_subdirs")) continue;
    frontloaded.emplace_back();
    frontloaded.back().LoadFile(path, false, true, kLoadFront);
  }
  // Allocated once and never freed, so no destructor runs for it during static teardown.
  static Message& sInit = *new Message(Symbol("init"));
  // Calls the base class directly: "init" passes neither the transition block nor the current
  // screen, and nothing is reported when no handler takes it.
  Cvn::Object::Handle(sInit, false);
  // Restarted after "init", so the time spent loading and running it does not count on the UI
  // clock.
  mTimer.Restart();
  mOverloadHorizontalNav = false;
  if (cfg) cfg->FindData(UIK().overloadHorizontalNav, mOverloadHorizontalNav, false);
  // Drops only these references. Whatever "init" made that still needs a directory must hold its
  // own by now.
  frontloaded.clear();
  SetPlatformUI(this);
}

// Reached from the exit callback and from the destructor, so it must stand being called twice.
// Each pointer is nulled after its delete for that reason.
void UIManager::Terminate() {
  // Gives up the platform's pointer only while it is this manager, so another one registered since
  // then stays in place.
  if (ThePlatformUI() == this) SetPlatformUI(nullptr);
  if (Dir()) SetName(nullptr, nullptr);
  KeyboardUnsubscribe(this);
  delete mCam;
  mCam = nullptr;
  delete mEnv;
  mEnv = nullptr;
  delete mJoypadClient;
  mJoypadClient = nullptr;
  std::vector<UIResource*> resources;
  // The member list is emptied before anything is released, so a lookup made while the resources
  // go finds none of them. All are released before the first is deleted.
  resources.swap(mResources);
  for (UIResource* r : resources) r->ForceRelease();
  for (UIResource* r : resources) delete r;
  TheDebug.RemoveExitCallback(UIManagerTerminateCallback);
}

void UIManager::UseJoypad(bool use, bool autoRepeat) {
  // Acts only on a change. With a client already there, a call with use set does nothing, so
  // another autoRepeat value takes hold only after the pads have been turned off and on again.
  if (use && !mJoypadClient) {
    mJoypadClient = new JoypadClient(this);
    mJoypadClient->SetVirtualDpad(true);
    // Only the d-pad repeats.
    if (autoRepeat) mJoypadClient->SetRepeatMask(0xF000);
  } else if (!use && mJoypadClient) {
    delete mJoypadClient;
    mJoypadClient = nullptr;
  }
}

// ---- Transitions --------------------------------------------------------------------------------

void UIManager::GotoScreen(UIScreen* screen, bool force, bool back) {
  // Going to a screen ends low frame rate mode, for the video reader as well. PushScreen and
  // PopScreen call GotoScreenImpl directly and so keep the mode as it is.
  mLowFrameRate = false;
  BinkReader::SetLowFrameRate(false);
  GotoScreenImpl(screen, force, back);
}

void UIManager::GotoScreenImpl(UIScreen* screen, bool force, bool back) {
  // Without force, going to the screen that is already current does nothing. With force the screen
  // exits and then enters again.
  if (!force && mTransitionState == kIdle && screen == mCurrentScreen) return;
  // A repeated request for the target already on its way is dropped, even with force, so asking
  // every frame does not restart the transition.
  if ((mTransitionState == kLeaving || mTransitionState == kPopping) && screen == mTransitionScreen) return;
  // An unfinished transition is wound back first, so what follows starts from an idle manager and
  // a settled current screen.
  CancelTransition();
  mGoingBack = back;
  // While the old screen is still current, so its handlers hear it.
  Handle(UIScreenChangeMsg(screen, mCurrentScreen, back), false);
  // Set only after the change message, so its handlers still find the manager idle and
  // in_transition gives 0 to them. From here Poll carries the transition on.
  mTransitionState = kLeaving;
  mTransitionScreen = screen;
  // The current screen is told where the UI goes next. With no current screen nothing has to exit,
  // so the target's panels are loaded here and Poll waits for them.
  if (UIScreen* current = mCurrentScreen) {
    current->Exit(screen);
  } else if (screen) {
    screen->LoadPanels();
  }
}

void UIManager::PushScreen(UIScreen* screen) {
  // Settles which screen gets pushed. During a step from A to B that is still leaving, A is
  // entered again and A is pushed; once B is entering, B is pushed.
  CancelTransition();
  // Only a real screen goes on the stack. Poll, Draw and OnForeachScreen rely on this and use the
  // entries without a null test.
  if (mCurrentScreen) mPushedScreens.push_back(mCurrentScreen);
  mCurrentScreen = nullptr;
  // With no current screen this only loads the pushed-to screen's panels: the screen under it
  // is not exited.
  GotoScreenImpl(screen, false, false);
}

void UIManager::PopScreen(UIScreen* screen) {
  if (mPushedScreens.empty()) return;
  // Makes the current screen exit and sends the change message with no target. It leaves the state
  // at kLeaving with a null target, so the two lines below must come after it.
  GotoScreenImpl(nullptr, false, false);
  mTransitionState = kPopping;
  // With A pushed under B, popping without an argument aims at A and ends there. Popping to C
  // first makes A current again in Poll, which then starts an ordinary transition from A to C.
  mTransitionScreen = screen ? screen : mPushedScreens.back();
}

void UIManager::CancelTransition() {
  // State and target are copied and cleared before any screen is called, so code that runs from
  // Enter or UnloadPanels finds the manager idle. In kEntering there is nothing to wind back: the
  // new screen is already current and stays so.
  int state = mTransitionState;
  UIScreen* target = mTransitionScreen;
  mTransitionState = kIdle;
  mTransitionScreen = nullptr;
  if (state == kLeaving) {
    // The current screen comes back, releasing what the abandoned target loaded.
    if (UIScreen* current = mCurrentScreen) {
      current->Enter(target);
    } else if (target) {
      target->UnloadPanels();
    }
  } else if (state == kPopping) {
    if (UIScreen* current = mCurrentScreen) current->Enter(nullptr);
  }
}

void UIManager::ResetScreen(UIScreen* screen) {
  if (mTransitionState == kLeaving || mTransitionState == kPopping) {
    bool notify = mCancelTransitionNotify;
    mCancelTransitionNotify = false;
    CancelTransition();
    mCancelTransitionNotify = notify;
  }
  // With nothing pushed this is a plain change of screen. Otherwise the current screen is popped
  // with the given one as target: one level comes off the stack, and a null screen means the one
  // on top of it.
  if (mPushedScreens.empty()) {
    GotoScreen(screen, false, false);
  } else {
    PopScreen(screen);
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void UIManager::Poll() {
  ServiceLog("UIManager::Poll");
  if (mTimer.Running()) mTimer.Split();
  // The timer counts milliseconds and the task clock takes seconds: 2500 ms becomes 2.5.
  TheTaskMgr.SetUISeconds(mTimer.Ms() / 1000.0f, false);
  // By index: a screen's poll may push or pop.
  for (size_t i = 0; i < mPushedScreens.size(); i++) mPushedScreens[i]->Poll();
  if (UIScreen* current = mCurrentScreen) current->Poll();
  // Transitions wait while the HOME menu is open.
  if (ThePlatformMgr.GetHomeMenu()->IsActive()) return;

  if (mTransitionState == kLeaving) {
    UIScreen* target = mTransitionScreen;
    UIScreen* current = mCurrentScreen;
    // Leaving ends when three things hold at once: the target is loaded or null, the old screen
    // has finished exiting, and nothing blocks. The load check comes first, so it is also asked on
    // frames where the old screen is still on its way out.
    if ((!target || target->CheckIsLoaded()) && (!current || !current->Exiting()) && !IsBlockingTransition()) {
      mTransitionState = kEntering;
      // From here until the transition completes, mTransitionScreen holds the screen that was left
      // and no longer the target. The completion message below needs it.
      mTransitionScreen = current;
      mCurrentScreen = target;
      if (target) {
        // The UI clock starts again from 0 only when none of the target's panels is up and no
        // pushed screen is still running on the old time.
        if (target->AllPanelsDown() && mPushedScreens.empty() && IsTimelineResetAllowed()) {
          mTimer.Restart();
          TheTaskMgr.SetUISeconds(0, true);
        }
        target->Enter(current);
      }
    }
  } else if (mTransitionState == kPopping) {
    UIScreen* current = mCurrentScreen;
    if (!current || !current->Exiting()) {
      // Only after the exit has finished, since the panels are still in use until then. The popped
      // screen is not entered again, so nothing later in this transition would unload them.
      if (current) current->UnloadPanels();
      UIScreen* top = nullptr;
      if (!mPushedScreens.empty()) {
        top = mPushedScreens.back();
        mPushedScreens.pop_back();
      }
      // It never left: it is not entered again.
      mCurrentScreen = top;
      mTransitionState = kIdle;
      // The screen below was the target, so the pop is complete. Otherwise that screen is current
      // only for the moment, and an ordinary transition leads on from it.
      if (mTransitionScreen == top) {
        Handle(UITransitionCompleteMsg(top, current), false);
      } else {
        GotoScreenImpl(mTransitionScreen, false, false);
      }
    }
  }
  // A test of its own and not part of the chain above, so a screen that needs no time to enter
  // completes in the same Poll that entered it.
  if (mTransitionState == kEntering) {
    UIScreen* current = mCurrentScreen;
    if (!current || !current->Entering()) {
      UIScreen* left = mTransitionScreen;
      // State and target are cleared before the message, so a handler that starts the next
      // transition has nothing to cancel and its new state is not overwritten afterwards.
      mTransitionState = kIdle;
      mTransitionScreen = nullptr;
      Handle(UITransitionCompleteMsg(current, left), false);
    }
  }
}

void UIManager::Draw() {
  ServiceLog("UIManager::Draw");
  // Where nobody can see a frame the screens are not drawn. What a front end draws over them
  // still draws: a dialog enters as it is first drawn.
  if (SystemHostUnseen()) return;
  // From the bottom of the stack upwards and the current screen last, so each screen is drawn over
  // those it was pushed on.
  for (size_t i = 0; i < mPushedScreens.size(); i++) mPushedScreens[i]->Draw();
  if (UIScreen* current = mCurrentScreen) current->Draw();
}

// ---- Queries ------------------------------------------------------------------------------------

bool UIManager::InComponentSelect() const { return mCurrentScreen && mCurrentScreen->InComponentSelect(); }

UIPanel* UIManager::FocusPanel() const { return mCurrentScreen ? mCurrentScreen->FocusPanel() : nullptr; }

UIComponent* UIManager::FocusComponent() const {
  UIPanel* panel = FocusPanel();
  return panel ? panel->FocusComponent() : nullptr;
}

// The oldest pushed screen, or the current one when nothing is pushed; null when there is neither.
UIScreen* UIManager::BottomScreen() const {
  return mPushedScreens.empty() ? mCurrentScreen.Ptr() : mPushedScreens.front();
}

bool UIManager::GetHomeMenuAllowed() const {
  UIScreen* screen = mCurrentScreen;
  // No screen, or a screen without panels, means no. After that a single panel that refuses is
  // enough, and empty panel references are passed over.
  if (!screen || screen->Panels().empty()) return false;
  for (const UIScreen::PanelRef& r : screen->Panels()) {
    if (r.mPanel && !r.mPanel->AllowHomeMenu()) return false;
  }
  return true;
}

void UIManager::SetLowFrameRate(bool on) {
  mLowFrameRate = on;
  BinkReader::SetLowFrameRate(on);
}

// ---- Shared resources ---------------------------------------------------------------------------

namespace {
// The resource path a type definition names, empty when it names none.
FilePath UIResourcePath(const DataArray* typeDef) {
  DataArray* entry = typeDef ? typeDef->FindArray(UIK().resourceFile, false) : nullptr;
  if (!entry || entry->Size() < 2) return FilePath();
  return UIEntryPath(entry, entry->Str(1));
}

// InitResources inserts by this order and FindResource searches by it, so both must use the same
// comparison. It goes byte by byte, and paths that differ only in case count as different.
bool UIResourcePathLess(const UIResource* r, const char* path) { return std::strcmp(r->ResourcePath().c_str(), path) < 0; }
}  // namespace

void UIManager::InitResources(Symbol className) {
  DataArray* types = SystemConfig(UIK().objects, className, UIK().types);
  if (!types) {
    TheDebug.Notify(kNoticeUI, "class %s has no types in the configuration's objects; it shares no resources", className);
    return;
  }
  for (int i = 1; i < types->Size(); i++) {
    if (types->Type(i) != kDataArray) continue;
    DataArray* def = types->Array(i);
    FilePath path = UIResourcePath(def);
    // The lookup goes by path, so two types that name the same file share one UIResource, and a
    // second call for the same class adds nothing.
    if (path.empty() || FindResource(def)) continue;
    if (!UIPathInRoot(path, MakeString("%s type %s", className, def->ForceSym(0)))) continue;
    // Kept in order as they come, so a lookup can bisect.
    auto at = std::lower_bound(mResources.begin(), mResources.end(), path.c_str(), UIResourcePathLess);
    mResources.insert(at, new UIResource(path));
  }
}

UIResource* UIManager::FindResource(const DataArray* typeDef) const {
  FilePath path = UIResourcePath(typeDef);
  if (path.empty()) return nullptr;
  auto at = std::lower_bound(mResources.begin(), mResources.end(), path.c_str(), UIResourcePathLess);
  // The search gives the first path that is not less than the wanted one, which may be another
  // file. With a and c in the list, asking for b lands on c and must give null.
  if (at == mResources.end() || std::strcmp((*at)->ResourcePath().c_str(), path.c_str()) != 0) return nullptr;
  return *at;
}

UIResource* UIManager::Resource(const UIComponent* c) const { return c ? FindResource(c->TypeDef()) : nullptr; }

DataNode UIManager::OnIsResource(DataArray* msg) {
  FilePath file(FileRoot(), msg->Str(2));
  // Asks the configuration's types and not mResources, so the answer does not depend on whether
  // InitResources has run for that class.
  DataArray* types = SystemConfig(UIK().objects, msg->ForceSym(3), UIK().types);
  for (int i = 1; types && i < types->Size(); i++) {
    if (types->Type(i) != kDataArray) continue;
    FilePath path = UIResourcePath(types->Array(i));
    if (!path.empty() && path == file) return DataNode(1);
  }
  return DataNode(0);
}

// ---- Navigation ---------------------------------------------------------------------------------

bool UIManager::OverloadHorizontalNav(JoypadAction action, JoypadButton button, Symbol controllerType) const {
  // The action must be the one the d-pad button gives by itself. Up coming from the d-pad's up
  // button passes; the same action mapped to some other button does not.
  if (!mOverloadHorizontalNav || NativeDpadAction(button) != action || action == kActionNone) return false;
  return controllerType != UIK().none && JoypadTypeHasLeftyFlip(controllerType);
}

bool IsNavAction(JoypadAction a) { return a >= kActionNavUp && a <= kActionNavLeft; }

int PageDirection(JoypadAction a) {
  if (a == kActionPageUp) return -1;
  if (a == kActionPageDown) return 1;
  return 0;
}

// Gives -1 for back, 1 for forward and 0 for no scroll. A horizontal list goes by left and right,
// but where OverloadHorizontalNav applies, up and down move it too: down gives 1. A vertical list
// ignores left and right.
int ScrollDirection(const ButtonDownMsg& msg, Symbol controllerType, bool vertical) {
  JoypadAction a = msg.GetAction();
  if (vertical || (TheUI && TheUI->OverloadHorizontalNav(a, msg.GetButton(), controllerType))) {
    if (a == kActionNavUp) return -1;
    if (a == kActionNavDown) return 1;
    if (vertical) return 0;
  }
  if (a == kActionNavLeft) return -1;
  if (a == kActionNavRight) return 1;
  return 0;
}

// ---- Messages -----------------------------------------------------------------------------------

bool UIManager::BlockHandlerDuringTransition(Symbol sym, DataArray* msg) const {
  // Keyboard input is held back without exception; the panel's allowed actions matter only for
  // button messages.
  if (sym == UIK().key) return true;
  if (sym != ButtonDownMsg::Type() && sym != ButtonUpMsg::Type()) return false;
  UIPanel* panel = FocusPanel();
  const DataNode* allowed = panel ? panel->Property(UIK().allowedTransitionActions, false) : nullptr;
  // A button message passes only if the focused panel lists its action. With no panel, no such
  // property or no action in the message there is nothing to compare, so it is blocked.
  if (!allowed || msg->Size() <= 4) return true;
  int action = msg->Int(4);
  // The property may be one action or an array of them. A single one lets exactly that action
  // through; in an array, entries that are not integers are passed over.
  if (allowed->Type() == kDataInt) return allowed->LiteralInt() != action;
  if (allowed->Type() != kDataArray) return true;
  DataArray* actions = allowed->LiteralArray();
  for (int i = 0; i < actions->Size(); i++) {
    if (actions->Type(i) == kDataInt && actions->Node(i).LiteralInt() == action) return false;
  }
  return true;
}

DataNode UIManager::OnForeachScreen(DataArray* msg) {
  DataNode* var = msg->Var(2);
  // The script's variable is lent to the loop, so its old value is kept and put back afterwards.
  DataNode saved = *var;
  // Works on a copy, since the script may push or pop while it runs. The order is from the bottom
  // of the stack to the current screen.
  std::vector<UIScreen*> screens = mPushedScreens;
  if (mCurrentScreen) screens.push_back(mCurrentScreen);
  for (UIScreen* s : screens) {
    *var = DataNode(static_cast<Cvn::Object*>(s));
    for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
  return DataNode(0);
}

// A name that is no screen is a mistake in the back entry: the screen stays as it is.
DataNode UIManager::OnGoBackScreen(DataArray* msg) {
  UIScreen* screen = dynamic_cast<UIScreen*>(msg->GetObj(2));
  if (screen) {
    GotoScreen(screen, false, true);
  } else {
    TheDebug.Notify(kNoticeUI, "go_back_screen: %s is no screen; the current screen stays",
                    msg->Type(2) == kDataObject ? Cvn::SafeName(msg->GetObj(2)) : msg->ForceSym(2).Str());
  }
  return DataNode(kDataUnhandled, 0);
}

namespace {
// A missing argument and an object of another class both give null. For goto_screen that means
// leaving for no screen, for pop_screen the top of the stack.
UIScreen* UIScreenArg(DataArray* msg, int i) { return msg->Size() > i ? dynamic_cast<UIScreen*>(msg->GetObj(i)) : nullptr; }
}  // namespace

// Messages go through the block, the manager's own selectors, the "ui" handlers and then the
// current screen, and stop at the first that handles them.
DataNode UIManager::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  // A held-back message is answered with 0, which counts as handled, so neither the "ui" handlers
  // nor the current screen sees it and no one reports it. The same block applies while a component
  // is being selected.
  if ((mTransitionState != kIdle || InComponentSelect()) && BlockHandlerDuringTransition(_sym, _msg)) {
    return DataNode(0);
  }
  static const Symbol kUseJoypad("use_joypad"), kSetVirtualDpad("set_virtual_dpad"), kPushScreen("push_screen"),
      kPopScreen("pop_screen"), kPushedScreens("pushed_screens"), kGotoScreen("goto_screen"),
      kGoBackScreen("go_back_screen"), kResetScreen("reset_screen"), kFocusPanel("focus_panel"),
      kCurrentScreen("current_screen"), kTransitionScreen("transition_screen"), kBottomScreen("bottom_screen"),
      kInTransition("in_transition"), kIsResource("is_resource"), kForeachScreen("foreach_screen"),
      kSetLowFrameRate("set_low_frame_rate");
  DataNode r(kDataUnhandled, 0);
  if (_sym == kUseJoypad) {
    UseJoypad(_msg->Int(2) != 0, true);
    return DataNode(0);
  }
  if (_sym == kSetVirtualDpad) {
    if (mJoypadClient) mJoypadClient->SetVirtualDpad(_msg->Int(2) != 0);
    return DataNode(0);
  }
  if (_sym == kPushScreen) {
    PushScreen(UIScreenArg(_msg, 2));
    return DataNode(0);
  }
  if (_sym == kPopScreen) {
    PopScreen(UIScreenArg(_msg, 2));
    return DataNode(0);
  }
  if (_sym == kPushedScreens) return DataNode(int(mPushedScreens.size()));
  if (_sym == kGotoScreen) {
    bool force = _msg->Size() > 3 && _msg->Int(3) != 0;
    bool back = _msg->Size() > 4 && _msg->Int(4) != 0;
    GotoScreen(UIScreenArg(_msg, 2), force, back);
    return DataNode(0);
  }
  // Also for the "ui" handlers and the current screen.
  if (_sym == kGoBackScreen) OnGoBackScreen(_msg);
  if (_sym == kResetScreen) {
    ResetScreen(UIScreenArg(_msg, 2));
    return DataNode(0);
  }
  if (_sym == kFocusPanel) return DataNode(static_cast<Cvn::Object*>(FocusPanel()));
  if (_sym == kCurrentScreen) return DataNode(static_cast<Cvn::Object*>(mCurrentScreen.Ptr()));
  if (_sym == kTransitionScreen) return DataNode(static_cast<Cvn::Object*>(mTransitionScreen.Ptr()));
  if (_sym == kBottomScreen) return DataNode(static_cast<Cvn::Object*>(BottomScreen()));
  if (_sym == kInTransition) return DataNode(int(mTransitionState != kIdle));
  if (_sym == kIsResource) return OnIsResource(_msg);
  if (_sym == kForeachScreen) return OnForeachScreen(_msg);
  // No argument turns the mode on.
  if (_sym == kSetLowFrameRate) {
    SetLowFrameRate(_msg->Size() <= 2 || _msg->Int(2) != 0);
    return DataNode(0);
  }
  r = Cvn::Object::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  if (UIScreen* current = mCurrentScreen) {
    r = current->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  // The base class and the screen are asked without a warning, so an unhandled message is reported
  // once, here, after both have passed on it.
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(UIManager)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
