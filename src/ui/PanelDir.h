// PanelDir: the scene directory a panel loads: a render directory that knows the UI widgets in it.
// It collects every component and UI trigger of its tree, keeps one component focused and moves
// the focus as the player navigates, enables and disables components, sends its scene the
// transition events of the screen change ("ui_enter", "ui_exit" and their "_forward" and "_back"
// forms), holds the transition while its widgets are still animating, and draws with its own
// camera or the UI manager's. Track directories and the game's panel directories derive from it.
#pragma once

#include <vector>

#include "platform/Joypad.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/RoleList.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class ButtonDownMsg;
class UIComponent;
class UITrigger;

class PanelDir : public RndDir {
  OBJ_CLASS_NAMED("PanelDir")
  static Cvn::Object* NewObject() { return new PanelDir; }

  enum RequestFocus { kNoFocus = 0, kMaybeFocus = 1, kAlwaysFocus = 2 };

  PanelDir();
  ~PanelDir() override;

  void SetType(Symbol type) override;
  // Revision 7: the render directory, the camera (only as the root of its own scene file), can end
  // world, the back and front panel files and the edit-mode flag. Revisions 0 to 6 load.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The components and triggers of the tree collected again; the first component takes the focus
  // when none has it, without a message.
  void SyncObjects() override;
  // A focused component that goes hands the focus to the first one left.
  void RemovingObject(Cvn::Object* obj) override;
  // The first directory drawn in a frame ends the world pass; then its camera (or the UI's) and,
  // without an environment of its own, the UI's.
  void DrawShowing() override;
  // The triggers told, then "ui_enter" and its forward or back form.
  void Enter() override;
  void Exit() override;

  // The camera, or the UI manager's without one.
  RndCam* CamOverride() override;
  // Any component entering (or exiting), or any trigger holding the transition.
  virtual bool Entering();
  virtual bool Exiting();
  virtual UIComponent* FocusComponent() { return mFocusComponent; }
  // The component of that name in the tree (not in the directories above).
  virtual UIComponent* FindComponent(const char* name);
  // Sends "component_focus" (unless the initial focus is being given), then the old focus goes
  // back to normal (unless disabled) and c becomes focused.
  virtual void SetFocusComponent(UIComponent* c, Symbol nav);

  void AddComponent(UIComponent* c);
  void EnableComponent(UIComponent* c, RequestFocus request);
  // The focus moves away first (down, then up, for nav -1).
  void DisableComponent(UIComponent* c, JoypadAction nav);
  // Moves the focus in the direction, passing over disabled components; true when it moved.
  bool PanelNav(JoypadAction action, JoypadButton button, Symbol controllerType);
  // The neighbour of from in that direction; up and left find the component whose link points
  // back at from.
  UIComponent* ComponentNav(UIComponent* from, JoypadAction action, JoypadButton button, Symbol controllerType);
  DataNode OnMsg(const ButtonDownMsg& msg);

  RndCam* Cam() const { return mCam; }
  void SetCam(RndCam* cam) { mCam = cam; }
  bool CanEndWorld() const { return mCanEndWorld; }
  const RoleList<UIComponent>& Components() const { return mComponents; }
  const RoleList<UITrigger>& Triggers() const { return mTriggers; }
  const std::vector<FilePath>& BackPanelFiles() const { return mBackPanelFiles; }
  const std::vector<FilePath>& FrontPanelFiles() const { return mFrontPanelFiles; }
  bool EditMode() const { return mEditMode; }

 private:
  // Loads the edit-mode panels the file lists name: an editor's, so none here.
  void SyncEditModePanels() {}
  // The general event, then its forward or back form by the UI manager's going-back flag.
  void SendTransition(Symbol general, Symbol forward, Symbol back);
  // A component busy in that way, or a trigger holding the transition.
  bool Holding(bool (UIComponent::*busy)());
  DataNode OnEnable(DataArray* msg);
  DataNode OnDisable(DataArray* msg);
  void LoadPanelFiles(BinStream& s, std::vector<FilePath>& files);

  // The lists keep each object beside its role, so that one on its way out is found by it.
  UIComponent* mFocusComponent;
  Cvn::Object* mFocusObj;
  ObjPtr<RndCam> mCam;
  RoleList<UITrigger> mTriggers;
  RoleList<UIComponent> mComponents;
  bool mCanEndWorld;
  std::vector<RndDir*> mBackPanels;
  std::vector<FilePath> mBackPanelFiles;
  std::vector<RndDir*> mFrontPanels;
  std::vector<FilePath> mFrontPanelFiles;
  bool mEditMode;
};
