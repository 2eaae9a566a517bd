// UISlider: a component showing one of a fixed number of steps (a volume, a calibration offset)
// that the directional buttons move. Its look is the shared resource directory of its type,
// posed at the slider's fraction and drawn at its transform, so many sliders share one scene.
#pragma once

#include "ui/ScrollSelect.h"
#include "ui/UIComponent.h"

class ButtonDownMsg;
class RndDir;

class UISlider : public UIComponent, public ScrollSelect {
  OBJ_CLASS(UISlider)

  UISlider();

  // The shared resources of the slider types, then the factory.
  static void Init();

  // Revision 1: the component part, then the select-to-scroll byte.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  void Enter() override;
  void Update() override;

  // A step outside 0 to num_steps - 1 is ignored.
  virtual void SetCurrent(int step);
  int SelectedAux() const override { return mCurrent; }
  void SetSelectedAux(int step) override { SetCurrent(step); }

  int Current() const { return mCurrent; }
  int NumSteps() const { return mNumSteps; }
  bool Vertical() const { return mVertical; }
  // Below 1 is ignored; the current step is kept.
  void SetNumSteps(int n);
  float Frame() const;
  void SetFrame(float f);

  DataNode OnMsg(const ButtonDownMsg& msg);

 private:
  // Poses the shared directory at the slider's fraction and place; null without one.
  RndDir* SyncSlider();

  int mCurrent;
  int mNumSteps;
  bool mVertical;
};
