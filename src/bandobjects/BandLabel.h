// BandLabel: the band's text label, a UILabel whose text changes go through in and out
// transitions: the new text waits while the out animation plays and shows as the in animation
// starts. The HUD's meters, the streak meter and the menus use it.
#pragma once

#include "ui/UILabel.h"
#include "ui/UITransitionHandler.h"
#include "util/String.h"

class BandLabel : public UILabel, public UITransitionHandler {
  OBJ_CLASS(BandLabel)

  BandLabel();
  ~BandLabel() override;

  // Revision 17: the label, then the in and out animations by name. Revisions 11 to 17 load
  // (the older ones convert their layout fields); older ones are refused with a notice.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The label's poll, then the transitions.
  void Poll() override;
  // Held back until the out animation is done, when there is one.
  void SetDisplayText(const char* text, bool clearToken = true) override;

  bool IsEmptyValue() const override;
  void FinishValueChange() override;

  const String& PendingText() const { return mPendingText; }

 private:
  String mPendingText;
  bool mPendingClearsToken;
};
