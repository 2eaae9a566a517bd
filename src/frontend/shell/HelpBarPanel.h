// HelpBarPanel, least form: the button legend along the bottom of the front end, one panel for
// the whole run ("helpbar", HelpBarPanel::sInstance), polled and drawn by the band UI over every
// screen. Each screen gives it a configuration of texts, (WIDGET TEXT [ALTERNATE]) by the widget
// names of the configuration's "helpbar" "widgets"; a widget shows its text in its scene's label
// "WIDGET_text.lbl" (a token, or an array of a format token and its arguments) and hides without
// one. It remembers the bottom screen's texts to bring them back when a pushed screen pops or a
// dialog ends, blocks while an event dialog is up, fades as a whole and grows by 100 a row of
// items in a column. Not built yet: the widgets' fades and swap animations, alternating texts,
// the instrument icons and their layout, the remote-exit legend.
#pragma once

#include <vector>

#include "script/ObjPtr.h"
#include "ui/UIPanel.h"

class RndAnimatable;
class RndGroup;
class UILabel;
class UIScreen;

class HelpBarPanel : public UIPanel {
  OBJ_CLASS(HelpBarPanel)

 public:
  HelpBarPanel();
  ~HelpBarPanel() override;

  static HelpBarPanel* sInstance;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Draw() override;

  void FadeIn() { mBarFadeTarget = 1.1f; }
  void FadeOut() { mBarFadeTarget = 0.0f; }
  // A screen's configuration (null hides every widget); with bottom, the bottom screen's texts are
  // remembered. Ignored while blocked on an event, unless the current screen holds the game panel.
  void SetConfig(DataArray* config, bool bottom);
  // The remembered texts again, when the bottom screen is the one that gave them and no dialog
  // event is up.
  void Restore();
  void BlockOnEvent() { mBlockedOnEvent = true; }
  bool BlockedOnEvent() const { return mBlockedOnEvent; }
  int GetHeightFrame() const { return mHeightFrame; }
  // The configuration last applied while no overflow notice was up; null before any.
  DataArray* LastConfig() const { return mLastConfig; }
  float BarFade() const { return mBarFade; }
  // The text a widget shows; the empty symbol when hidden or unknown.
  DataNode WidgetText(Symbol widget) const;

 private:
  struct Widget {
    Symbol mName;
    int mColumn = 0;
    UILabel* mText = nullptr;
    RndGroup* mGroup = nullptr;
    DataNode mCurrent;
    DataNode mSaved;
  };

  void UpdateWidget(Widget& w, const DataNode& text, bool remember);
  DataNode OnSetConfig(DataArray* msg);
  DataNode OnSetWidget(DataArray* msg);
  void OnEventDialogDismiss();

  std::vector<Widget> mWidgets;
  RndGroup* mHeightGroup = nullptr;
  RndAnimatable* mBarFadeAnim = nullptr;
  int mTargetHeight = 0;
  int mHeightFrame = 0;
  bool mHeightDirty = false;
  int mMinHeight = 0;
  int mSavedMinHeight = 0;
  ObjPtr<UIScreen> mConfigScreen;
  float mBarFadeTarget = 1.0f;
  float mBarFade = 1.0f;
  bool mBlockedOnEvent = false;
  DataArray* mLastConfig = nullptr;
  bool mOverflowActive = false;
  int mAnimSpeed = 5;
  int mSwitchFrames = 100;
};
