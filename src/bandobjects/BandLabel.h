// BandLabel: the band's text label, a UILabel whose text changes go through in and out
// transitions (the new text waits while the out animation plays and shows as the in animation
// starts), and which can count a shown number from one value to another over UI time, each value
// with the locale's thousands separator in a localised format, announcing the end with
// "count_done". The menus, the HUD's meters and the streak meter use it; the front end's own
// label derives from it and takes its class name.
#pragma once

#include "math/Key.h"
#include "script/Msg.h"
#include "ui/UILabel.h"
#include "ui/UITransitionHandler.h"
#include "util/String.h"

class BandLabel : public UILabel, public UITransitionHandler {
  OBJ_CLASS(BandLabel)

  BandLabel();
  ~BandLabel() override;

  // The resources of the class's types, then its factory.
  static void Init();

  // Revision 17: the label, then the in and out animations by name. Every revision from 0 loads;
  // 0 to 10 are the older band text component's layouts, converted into the label's fields.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The label's poll, the count, then the transitions.
  void Poll() override;
  // Held back until the out animation is done, when there is one.
  void SetDisplayText(const char* text, bool clearToken = true) override;

  bool IsEmptyValue() const override;
  void FinishValueChange() override;

  // From from to to over duration UI milliseconds, each value shown in token's format; a count
  // under way is replaced without its "count_done". Nothing shows before the next poll.
  virtual void Count(int from, int to, float duration, Symbol token);
  // Shows the end value of a count under way and stops it, without "count_done".
  virtual void FinishCount();

  // The block an older band text component stored after its label: read and dropped.
  static void LoadOldBandTextComp(BinStream& s);
  // A stored fit type; one outside the four rules wraps.
  static FitType StoredFit(int32_t fit);

  const String& PendingText() const { return mPendingText; }
  bool Counting() const { return mCountKeys.size() >= 2; }

 private:
  void ShowCount(float value);
  void LoadOldLayout(BinStream& s, int rev, bool& caps);
  void LoadLabelLayout(BinStream& s, int rev, bool& caps);

  // Two keys (start value at the start time, end value at the end time, UI milliseconds) while a
  // count runs, none otherwise.
  Keys<float, float> mCountKeys;
  Symbol mCountToken;
  String mPendingText;
  bool mPendingClearsToken;
};

// What a label sends the UI when its count passes its end: the label.
class BandLabelCountDoneMsg : public Message {
 public:
  explicit BandLabelCountDoneMsg(BandLabel* label);
  static Symbol Type();
};
