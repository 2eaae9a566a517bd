// UIPanel: one layer of the front end: a named object that owns the scene directory of its type's
// "file" (a PanelDir) and drives it through the panel's life: load, enter, poll, draw, exit and
// unload, each step running a script hook of its type. A panel may belong to several screens at
// once, so loading is counted: it loads with its first reference and unloads with its last, and a
// panel the next screen also shows stays loaded and up through the change.
#pragma once

#include "platform/PlatformUI.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "util/FilePath.h"
#include "util/String.h"

class DirLoader;
class PanelDir;
class UIComponent;

class UIPanel : public virtual Cvn::Object, public PlatformPanel {
  OBJ_CLASS(UIPanel)

 public:
  UIPanel();
  // Unloads.
  ~UIPanel() override;

  // The type from "objects" "UIPanel" "types".
  void SetType(Symbol type) override;
  // "focus" and "force_exit", when the type has them.
  void SetTypeDef(DataArray* def) override;
  // The loaded directory's, so the panel's scripts find the objects of its scene.
  ObjectDir* DataDir() override;

  void Draw() override;
  void Enter() override;
  // The loaded directory is still entering or exiting; false without one or when it is lent.
  virtual bool Entering();
  void Exit() override;
  virtual bool Exiting();
  // The asynchronous unload of the last directory still runs.
  virtual bool Unloading();
  virtual void Poll();
  virtual void SetPaused(bool paused) { mPaused = paused; }
  // Hooks for the screen's focus panel changing; nothing here.
  virtual void FocusIn() {}
  virtual void FocusOut() {}
  // Starts loading the type's "file" (apart from the saved form's Load).
  using Cvn::Object::Load;
  virtual void Load();
  // The directory and the loader let go of; the panel is unloaded.
  virtual void Unload();
  // Takes a finished load's directory; then the "is_loaded" hook may hold the panel back.
  virtual bool IsLoaded();
  // Loaded and down.
  virtual void FinishLoad();

  // The path the type's entry key names (its file, or another scene a panel may load), evaluated
  // with the panel as this; empty without one, or, told, when it is no path or leaves the root.
  FilePath TypeFile(Symbol key);

  // One load reference more; the first loads.
  void CheckLoad();
  // One load reference less; the last unloads. "exit_complete" while the panel is down.
  void CheckUnload();
  // True past unloaded; otherwise finishes a load that is done.
  bool CheckIsLoaded() override;
  int GetState() const override { return mState; }
  bool IsUp() const { return mState == kUp; }
  bool Paused() const { return mPaused; }
  bool Showing() const { return mShowing; }
  void SetShowing(bool showing) { mShowing = showing; }
  bool ForceExit() const { return mForceExit; }
  bool AllowHomeMenu() const { return mAllowHomeMenu; }
  int LoadCount() const { return mLoadCount; }
  const String& FocusName() const { return mFocusName; }
  // The component the panel focuses when it next enters; empty leaves the directory's own.
  void SetFocusName(const String& name) { mFocusName = name; }
  PanelDir* LoadedDir() const { return mLoadedDir; }
  // Lent: the panel neither enters, exits, polls, draws nor deletes it.
  bool Shared() const { return mShared; }
  bool Loading() const { return mLoader != nullptr; }

  UIComponent* FocusComponent();
  void SetFocusComponent(UIComponent* c);
  void SetLoadedDir(PanelDir* dir, bool shared);
  // Forgets the directory without deleting it.
  void UnsetLoadedDir();
  void FreeWiiRemotes();

 private:
  DataNode OnLoad(DataArray* msg);

  bool mAllowHomeMenu;
  ObjPtr<PanelDir> mLoadedDir;
  DirLoader* mLoader;
  String mFocusName;
  bool mShared;
  int mState;
  bool mPaused;
  bool mShowing;
  bool mForceExit;
  int mLoadCount;
  FilePath mUnloadingFile;
};
