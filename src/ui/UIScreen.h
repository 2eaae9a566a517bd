// UIScreen: one state of the front end, a list of panels from its type definition with the one
// that has the focus and where the back button leads. The UI manager moves between screens; a
// screen turns that into work on its panels: load references taken before it shows, panels
// entered, polled and drawn, exited when the next screen does not show them, and the references
// dropped once the next screen has entered. Panels shared with the next screen stay up.
#pragma once

#include <vector>

#include "script/ObjPtr.h"
#include "script/Object.h"
#include "ui/UIPanel.h"

class ButtonDownMsg;
class TextStream;

class UIScreen : public virtual Cvn::Object {
  OBJ_CLASS(UIScreen)

  struct PanelRef {
    explicit PanelRef(Cvn::Object* owner) : mPanel(owner) {}
    ObjPtr<UIPanel> mPanel;
    bool mActive = true;      // inactive entries are neither entered, polled, drawn nor exited
    bool mAlwaysLoad = true;  // false: used only when something else has loaded the panel
    bool mLoaded = false;     // this screen holds a load reference on the panel
    // Active and loaded.
    bool Live() const { return mActive && mLoaded && mPanel; }
  };

  UIScreen();
  ~UIScreen() override;

  void SetType(Symbol type) override;
  // The entries from "panels", the focus panel from "focus" (else the first), "back" and
  // "clear_vram".
  void SetTypeDef(DataArray* def) override;

  virtual void LoadPanels();
  virtual void UnloadPanels();
  virtual void Poll();
  virtual void Draw();
  virtual bool InComponentSelect() const;
  // Releases the screen left (this screen's own references keep shared panels loaded), enters
  // the panels that are down, runs "enter" and polls once.
  virtual void Enter(UIScreen* from);
  virtual bool Entering();
  // Runs "exit", starts the next screen's loads, exits the panels it does not show.
  virtual void Exit(UIScreen* to);
  virtual bool Exiting();
  using Cvn::Object::Print;
  virtual void Print(TextStream& s);
  virtual bool Unloading();

  void SetFocusPanel(UIPanel* panel);
  bool HasPanel(UIPanel* panel) const;
  bool CheckIsLoaded();
  bool IsLoaded();
  bool AllPanelsDown();
  void ReenterScreen();
  void SetShowing(bool showing) { mShowing = showing; }
  bool Showing() const { return mShowing; }
  // The cancel action with a back entry asks the manager to go back; the press stays unhandled.
  DataNode OnMsg(const ButtonDownMsg& msg);

  const std::vector<PanelRef>& Panels() const { return mPanels; }
  UIPanel* FocusPanel() const { return mFocusPanel; }
  DataArray* Back() const { return mBack; }
  bool ClearVram() const { return mClearVram; }

  // The screen whose panels an entering screen last released; null when none.
  static UIScreen* UnloadingScreen();

 private:
  DataNode OnForeachPanel(DataArray* msg);

  std::vector<PanelRef> mPanels;
  ObjPtr<UIPanel> mFocusPanel;
  DataArray* mBack;
  bool mClearVram;
  bool mShowing;
};
