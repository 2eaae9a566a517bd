// UIManager: the one object that runs the flow of screens (TheUI, named "ui"): which screen is
// current, which are pushed under it, and the transition between them: the old screen leaving
// while the new one loads its panels, the new one entering, or a pushed screen coming back. It is
// the hub of UI input (its joypad client, the keyboard) and of the UI messages, which it passes to
// the handlers of its "ui" configuration block and then down the current screen. It owns the UI
// camera and environment that panels draw with when their scene brings none, drives the UI clock
// on the task manager, and keeps the registry of the components' shared resources. It hands itself
// down to the platform layer, which asks it about the HOME menu and transitions.
#pragma once

#include <vector>

#include "platform/Joypad.h"
#include "platform/PlatformUI.h"
#include "platform/Timer.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class ButtonDownMsg;
class JoypadClient;
class RndCam;
class RndEnviron;
class UIComponent;
class UIPanel;
class UIResource;
class UIScreen;

// Holding back input while a transition runs or a component selects, every transition runs
// leaving → entering → idle (a pop: popping → idle, or on to leaving towards another target).
// Starting a transition in any state cancels the one under way first.
class UIManager : public virtual Cvn::Object, public PlatformUI {
  OBJ_CLASS_NAME(UIManager)

 public:
  enum TransitionState { kIdle = 0, kLeaving = 1, kEntering = 2, kPopping = 3 };

  // One step of the class registration: a factory, or a class's own set-up; a class not built
  // yet keeps its place with neither.
  struct ClassStep {
    const char* mName;
    Cvn::Object::NewObjectFunc* mFactory;
    void (*mInit)();
  };
  // Every step, in the order Init runs them.
  static const std::vector<ClassStep>& ClassSteps();

  UIManager();
  ~UIManager() override;

  // Named "ui" with the "ui" block as its type; the joypad and keyboard, the camera and the
  // environment, the classes, the front-loaded scenes, the "init" handler, then the UI clock
  // from 0. Hands itself down to the platform layer.
  virtual void Init();
  // Lets go of all Init made; from the debug exit callbacks.
  virtual void Terminate();
  // The UI clock, the screens (pushed ones first, bottom first), then the transition.
  virtual void Poll();
  void Draw() override;
  virtual void GotoScreen(UIScreen* screen, bool force, bool back);
  // The current screen stays up under screen, polled and drawn.
  virtual void PushScreen(UIScreen* screen);
  // Back to screen (or the top pushed one) after the current screen has exited.
  virtual void PopScreen(UIScreen* screen);
  virtual void ResetScreen(UIScreen* screen);
  // A transition may wait for something else before it enters.
  virtual bool IsBlockingTransition() { return false; }
  virtual bool IsTimelineResetAllowed() const { return true; }

  void CancelTransition();
  bool InComponentSelect() const;
  UIPanel* FocusPanel() const;
  UIComponent* FocusComponent() const;
  UIScreen* BottomScreen() const;
  // The current screen has a panel and every panel of it allows the HOME menu.
  bool GetHomeMenuAllowed() const override;
  bool InTransition() const override { return mTransitionState != kIdle; }
  void UseJoypad(bool use, bool autoRepeat);

  // The shared resources of the class's types ("resource_file"), one per file.
  void InitResources(Symbol className);
  UIResource* FindResource(const DataArray* typeDef) const;
  UIResource* Resource(const UIComponent* c) const;
  // Up and down also move through horizontal lists, for d-pad presses on left-handed controllers.
  bool OverloadHorizontalNav(JoypadAction action, JoypadButton button, Symbol controllerType) const;
  bool DefaultAllowEditText() const { return mDefaultAllowEditText; }

  // The low-frame-rate mode ("set_low_frame_rate"): the audio streams decode more per poll while it
  // is on. Going to another screen clears it.
  void SetLowFrameRate(bool on);
  bool GetLowFrameRate() const { return mLowFrameRate; }

  TransitionState GetTransitionState() const { return TransitionState(mTransitionState); }
  bool GoingBack() const { return mGoingBack; }
  UIScreen* CurrentScreen() const { return mCurrentScreen; }
  UIScreen* TransitionScreen() const { return mTransitionScreen; }
  const std::vector<UIScreen*>& PushedScreens() const { return mPushedScreens; }
  RndCam* GetCam() const { return mCam; }
  RndEnviron* GetEnv() const { return mEnv; }
  JoypadClient* GetJoypadClient() const { return mJoypadClient; }
  const std::vector<UIResource*>& Resources() const { return mResources; }
  int MaxPushDepth() const { return mMaxPushDepth; }
  bool CancelTransitionNotify() const { return mCancelTransitionNotify; }

 private:
  void GotoScreenImpl(UIScreen* screen, bool force, bool back);
  // Input held back during a transition: "key" always, presses unless the focus panel lets the
  // action through ("allowed_transition_actions").
  bool BlockHandlerDuringTransition(Symbol sym, DataArray* msg) const;
  void InitCamera(DataArray* cfg);
  DataNode OnIsResource(DataArray* msg);
  DataNode OnForeachScreen(DataArray* msg);
  DataNode OnGoBackScreen(DataArray* msg);

  int mTransitionState;
  bool mGoingBack;
  std::vector<UIScreen*> mPushedScreens;
  int mMaxPushDepth;
  JoypadClient* mJoypadClient;
  ObjPtr<UIScreen> mCurrentScreen;
  ObjPtr<UIScreen> mTransitionScreen;
  std::vector<UIResource*> mResources;
  RndCam* mCam;
  RndEnviron* mEnv;
  Timer mTimer;
  bool mOverloadHorizontalNav;
  bool mCancelTransitionNotify;
  bool mDefaultAllowEditText;
  bool mLowFrameRate;
};

extern UIManager* TheUI;

// Navigation helpers for panel directories, lists and sliders.
// Actions 6 to 9.
bool IsNavAction(JoypadAction a);
// -1 for page back (10), +1 for page forward (11), else 0.
int PageDirection(JoypadAction a);
// The step (-1, 0 or +1) a press moves a one-dimensional selection; a horizontal one follows
// up and down too where the manager's OverloadHorizontalNav holds.
int ScrollDirection(const ButtonDownMsg& msg, Symbol controllerType, bool vertical);
