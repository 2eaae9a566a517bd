// BackgroundDir, least form: the scene behind the front-end menus, a panel directory holding
// views (panel directories placed in the background), the one the camera is at named the current
// view. Screens ask for their view as they are entered (ChangeView); a snap forgets the view
// before, an animated change keeps it as the previous one. Moving the camera to a view, the
// transitions, sounds and idle triggers between views and the authoring aids are not built yet.
//
// Stored form: revision 2 (int32), the panel directory, isolate_view (one byte); revision 0 has
// a directory's name after the panel directory instead, read and dropped; revision 1 neither.
#pragma once

#include "ui/PanelDir.h"

class BackgroundDir : public PanelDir {
  OBJ_CLASS_NAMED("BackgroundDir")
  static Cvn::Object* NewObject() { return new BackgroundDir; }

  BackgroundDir() {}
  ~BackgroundDir() override {}

  void SetType(Symbol type) override;
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;

  // Null is no view.
  void ChangeView(PanelDir* view, bool snap);
  Symbol CurrentView() const { return mCurrentView; }
  Symbol PreviousView() const { return mPreviousView; }
  bool IsolateView() const { return mIsolateView; }

 private:
  Symbol mCurrentView;
  bool mIsolateView = false;
  Symbol mPreviousView;
};
