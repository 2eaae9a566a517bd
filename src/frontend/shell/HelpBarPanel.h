// HelpBarPanel: the button legend at the bottom of the front end, one panel for the whole run
// ("helpbar", HelpBarPanel::sInstance), polled and drawn by the band UI over every screen. Its
// items (HelpBarWidget, the configuration's "helpbar" "widgets" as (NAME COLUMN SINGLE_ICON)) are
// a text with one icon, or with one icon per instrument type (guitar frets, drums, vocals) of
// which only the active and connected types show. Each screen gives the bar a configuration of
// (NAME TEXT [ALTERNATE]) entries; an item fades in and out, cross-fades a changed text through
// its update animation (the new text lands when the swap frame reaches 50), alternates between
// two texts every switch_frames polls, and the bar grows by 100 height frames per item of its
// fullest column and fades as a whole. While a remote player may leave the screen, the cancel
// item says so and the waiting item says whom the band waits for.
//
// The 0-100 scales step by the animation speed and the height by 10 a poll. Each step stops at
// the value it heads for (and the swap at 50), so a speed that does not divide 50, or a minimum
// height between two steps, still settles where it should.
#pragma once

#include <vector>

#include "script/ObjPtr.h"
#include "ui/UIPanel.h"

class HelpBarPanel;
class ObjectDir;
class RndAnimatable;
class RndGroup;
class UILabel;
class UIScreen;

// One legend item and its scene objects "NAME.grp", "NAME_text.lbl", "NAME_icon.lbl" (single
// icon) or "NAME_icon_fret.lbl", "NAME_icon_drum.lbl", "NAME_icon_vocal.lbl", "NAME_in.tnm" and
// "NAME_update.tnm"; only the text label must exist.
class HelpBarWidget {
 public:
  enum Icon { kIconFret = 0, kIconDrum = 1, kIconVocal = 2, kNumIcons = 3 };

  HelpBarWidget(HelpBarPanel& bar, ObjectDir* dir, Symbol name, bool singleIcon, int column);
  // A text to show (the empty symbol hides the item), its alternate, whether the bar keeps them to
  // bring back, and whether to skip the animations.
  void Update(const DataNode& text, const DataNode& alternate, bool remember, bool immediate);
  // One poll: the alternation, the fade, the update animation.
  void UpdateAnim();
  void RefreshAnim();
  // The icons of the shown instrument types beside the text, by the text's alignment.
  void Layout(const bool shown[kNumIcons]);

  bool Valid() const { return mText != nullptr; }
  Symbol Name() const { return mName; }
  int Column() const { return mColumn; }
  bool Shown() const { return mShown; }
  bool Enabled() const { return mEnabled; }
  void SetEnabled(bool enabled) { mEnabled = enabled; }
  int FadeFrame() const { return mFadeFrame; }
  int FadeTarget() const { return mFadeTarget; }
  void NudgeFadeFrame() { mFadeFrame--; }
  int SwapFrame() const { return mSwapFrame; }
  const DataNode& CurrentText() const { return mCurrent; }
  const DataNode& AlternateText() const { return mAlternate; }
  const DataNode& SavedText() const { return mSaved; }
  const DataNode& SavedAlternateText() const { return mSavedAlternate; }
  UILabel* TextLabel() const { return mText; }
  UILabel* IconLabel(Icon i) const { return mIcons[i]; }
  bool SingleIcon() const { return mSingleIcon; }

 private:
  void ShowText(const DataNode& text);

  HelpBarPanel& mBar;
  Symbol mName;
  RndGroup* mGroup = nullptr;
  UILabel* mText = nullptr;
  // The single icon in the first place.
  UILabel* mIcons[kNumIcons] = {};
  RndAnimatable* mIn = nullptr;
  RndAnimatable* mUpdateAnim = nullptr;
  int mFadeTarget = 100;
  int mFadeFrame = 100;
  int mSwapTarget = 0;
  int mSwapFrame = 0;
  bool mShown = false;
  DataNode mSaved;
  DataNode mSavedAlternate;
  DataNode mCurrent;
  DataNode mAlternate;
  int mSwitchCountdown = 0;
  bool mEnabled = true;
  bool mSingleIcon;
  int mColumn;
};

class HelpBarPanel : public UIPanel {
  OBJ_CLASS(HelpBarPanel)

 public:
  HelpBarPanel();
  ~HelpBarPanel() override;

  static HelpBarPanel* sInstance;

  void SetType(Symbol type) override;
  // "fade_anim_speed" and "switch_frames".
  void SetTypeDef(DataArray* def) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Draw() override;

  void FadeIn() { mBarFadeTarget = 1.1f; }
  void FadeOut() { mBarFadeTarget = 0.0f; }
  // A screen's configuration (null hides every item); with bottom, the bottom screen's texts are
  // remembered. Ignored while blocked on an event, unless the current screen holds the game panel.
  void SetConfig(DataArray* config, bool bottom);
  // The event dialog's own legend while it is up: applied whatever the block, never remembered.
  void SetDialogConfig(DataArray* config) { ApplyConfig(config, false); }
  // The remembered texts again, when the bottom screen is the one that gave them and no dialog
  // event is up.
  void Restore();
  void BlockOnEvent() { mBlockedOnEvent = true; }
  bool BlockedOnEvent() const { return mBlockedOnEvent; }
  int GetHeightFrame() const { return mHeightFrame; }
  int TargetHeight() const { return mTargetHeight; }
  // Which instrument types show their icons, then every item laid out.
  void UpdateIcons();
  // The configuration last applied while no overflow notice was up; null before any.
  DataArray* LastConfig() const { return mLastConfig; }
  float BarFade() const { return mBarFade; }
  // The text an item shows; the empty symbol when it is hidden or unknown.
  DataNode WidgetText(Symbol widget) const;
  HelpBarWidget* FindWidget(Symbol name) const;
  const std::vector<HelpBarWidget*>& Widgets() const { return mWidgets; }

  // Shared by every item.
  int AnimSpeed() const { return mAnimSpeed; }
  int SwitchFrames() const { return mSwitchFrames; }
  // In screen units: each icon's width and the space between the icons and the text.
  int IconWidth(HelpBarWidget::Icon icon) const { return mIconWidths[icon]; }
  int LabelSpace() const { return mLabelSpace; }

 private:
  void ApplyConfig(DataArray* config, bool bottom);
  void UpdateWidget(HelpBarWidget& w, const DataNode& text, const DataNode& alternate, bool cache);
  void DeleteWidgets();
  DataNode OnSetConfig(DataArray* msg);
  DataNode OnSetWidget(DataArray* msg);
  void OnEventDialogDismiss();
  void OnInputStatusChanged();
  DataArray* ConfigWithRemoteExit(DataArray* config) const;

  std::vector<HelpBarWidget*> mWidgets;
  std::vector<HelpBarWidget*> mColumn3;
  RndGroup* mHeightGroup = nullptr;
  int mTargetHeight = 0;
  int mHeightFrame = 0;
  bool mHeightDirty = false;
  bool mIconsDirty = false;
  int mMinHeight = 0;
  int mSavedMinHeight = 0;
  bool mMinHeightInForce = false;
  ObjPtr<UIScreen> mConfigScreen;
  float mBarFadeTarget = 1.0f;
  float mBarFade = 1.0f;
  RndAnimatable* mBarFadeAnim = nullptr;
  // Which icon types a screen's configuration allows (fret, drum, vocal).
  bool mIconsAllowed[HelpBarWidget::kNumIcons] = {true, true, true};
  int mIconWidths[HelpBarWidget::kNumIcons] = {22, 22, 22};
  int mLabelSpace = 3;
  bool mBlockedOnEvent = false;
  DataArray* mLastConfig = nullptr;
  bool mOverflowActive = false;
  int mAnimSpeed = 5;
  int mSwitchFrames = 100;
};
