// BackgroundDir: the scene behind the front-end menus, a panel directory holding views (panel
// directories placed in the background by their local transforms). Screens ask for their view
// as they are entered (ChangeView): a snap puts the camera there at once; an animated change
// fires the transition trigger "FROM_to_TO.trg" (or snaps without one) and plays the sound cue
// "FROM_to_TO.cue"; once a change is done the view's idle trigger "VIEW.trg" plays, again each
// time it is done. Camera shots named "FROM_to_TO.shot" hold the camera's keyframes between two
// views and make them adjacent. Every name is an object's of the directory or of a directory
// below it; missing objects are never errors.
//
// Stored form: revision 2 (int32), the panel directory, isolate_view (one byte); revision 0 has
// a directory's name after the panel directory instead, read and dropped; revision 1 neither.
#pragma once

#include "script/ObjPtr.h"
#include "ui/PanelDir.h"
#include "world/CamShot.h"

class RndTransformable;
class UITrigger;
struct Transform;

class BackgroundDir : public PanelDir {
  OBJ_CLASS_NAMED("BackgroundDir")
  static Cvn::Object* NewObject() { return new BackgroundDir; }

  BackgroundDir();
  ~BackgroundDir() override;

  void SetType(Symbol type) override;
  void Save(BinStream& s) override;
  // The panel directory and isolate_view; the view state stays.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The directory, then the idle trigger again once the current trigger is done.
  void Poll() override;
  // Without a view yet, snaps to the current screen's "background_view".
  void Enter() override;
  // The current trigger forgotten when it goes.
  void RemovingObject(Cvn::Object* obj) override;

  // Null is no view; the current view again does nothing unless snapping.
  void ChangeView(PanelDir* view, bool snap);
  void OnChangeView(Symbol view);
  void SnapCamToView(PanelDir* view);
  // No rotation; the view's world position raised by the configuration's "ui" "cam" "y".
  void GetUICamTransForView(PanelDir* view, Transform& out);
  void PlayIdleAnim();
  // The views the shots join to it (once per shot), then adjacent_view (null when unset). For a
  // null view, one empty string. The caller holds the one reference.
  DataArray* AdjacentViews(PanelDir* view);
  // With isolate_view: only the view and those a shot joins to it show.
  void HideNonAdjacentViews(PanelDir* view);
  void ShowAllViews();
  // Authoring: the view's camera place written into the shots that start or end at it, a shot's
  // first and last keyframes written from its views, one keyframe from a view.
  void SnapShotsToView(PanelDir* view);
  void SnapCamShot(CamShot* shot);
  void SnapCamShotToView(CamShot* shot, PanelDir* view, bool atEnd);
  void PlaceInView(RndTransformable* obj, PanelDir* view);
  void ClearProxies();

  Symbol CurrentView() const { return mCurrentView; }
  Symbol PreviousView() const { return mPreviousView; }
  bool IsolateView() const { return mIsolateView; }
  void SetIsolateView(bool isolate) { mIsolateView = isolate; }
  UITrigger* CurrentTrigger() const { return mCurrentTrigger; }
  PanelDir* AdjacentView() const { return mAdjacentView; }

  // A name "FROM_to_TOsuffix" split at the first "_to_" and the first suffix after it; false when
  // either is missing.
  static bool SplitTransitionName(const char* name, const char* suffix, String& from, String& to);

 private:
  PanelDir* FindView(const char* name);
  UITrigger* FindTrigger(const char* name);
  // The view at the shot's other end when the shot's name joins the view to another; else null.
  PanelDir* OtherViewOfShot(CamShot* shot, PanelDir* view);
  DataNode OnAdjacentViews(DataArray* msg);

  Symbol mCurrentView;
  bool mIsolateView = false;
  Symbol mPreviousView;
  ObjPtr<PanelDir> mNewView;
  ObjPtr<PanelDir> mAdjacentView;
  ObjPtr<PanelDir> mViewToSnapTo;
  ObjPtr<CamShot> mShotToSnap;
  // Not a reference: the trigger last started or posed.
  UITrigger* mCurrentTrigger = nullptr;
};
