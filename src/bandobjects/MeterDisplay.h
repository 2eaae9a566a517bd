// MeterDisplay: a progress meter, an animation of its type's resource scene whose frame shows how
// full it is, with a text of the current and the maximum value in the localised format
// "meter_progress" when asked to show it. The accomplishment screens fill one a row.
#pragma once

#include "ui/UIComponent.h"

class BandLabel;
class RndPropAnim;

class MeterDisplay : public UIComponent {
  OBJ_CLASS(MeterDisplay)

  MeterDisplay();
  ~MeterDisplay() override;

  // The resources of the class's types, then its factory.
  static void Init();

  // Revision 1: show text (a byte), the current and the maximum value, then the component.
  // Revision 0 lacks the two values, which keep their defaults.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override;
  void Enter() override;
  // Binds the type's "meter_label" and "meter_anim".
  void Update() override;

  // A negative current value counts as 0.
  void SetValues(int current, int max);
  void SetShowText(bool show);
  // The frame the meter is drawn at: the share of the maximum (at most all of it) of one unit
  // of the animation's rate; 0 with no maximum.
  float MeterFrame() const;

  int CurrentValue() const { return mCurrentValue; }
  int MaxValue() const { return mMaxValue; }
  bool ShowText() const { return mShowText; }
  bool Bound() const { return mBound; }
  BandLabel* ValueLabel() const { return mValueLabel; }
  RndPropAnim* MeterAnim() const { return mMeterAnim; }

 private:
  void UpdateDisplay();

  RndPropAnim* mMeterAnim;
  BandLabel* mValueLabel;
  bool mShowText;
  int mCurrentValue;
  int mMaxValue;
  bool mBound;
};
