// UIListState: a list's scroll model, free of drawing: which entry is in the first display slot,
// which slot holds the selection, how presses and pages move them, and how an animated scroll
// advances one step per speed seconds. Its owner hears of every step through the callback.
#pragma once

#include <vector>

class RndDir;
class UIListProvider;
class UIListState;

class UIListStateCallback {
 public:
  virtual ~UIListStateCallback() {}
  // dir is -1 or +1; display is true for an animated step (one more entry comes into view) and
  // false when only the selection moved.
  virtual void StartScroll(const UIListState& state, int dir, bool display) = 0;
  virtual void CompleteScroll(const UIListState& state) = 0;
};

// The result of one move: the first showing position and the selected display slot.
struct UIListScrollState {
  int mFirstShowing;
  int mSelectedDisplay;
};

class UIListState {
 public:
  UIListState(UIListProvider* provider, UIListStateCallback* callback);

  int NumShowing() const;
  int WrapShowing(int s) const;
  int Showing2Data(int s) const;
  // -1 for a slot with no entry (before the first or after the last with scroll past min display).
  int Display2Showing(int d) const;
  int Display2Data(int d) const;
  int SelectedDisplay() const;
  int Selected() const;
  int SelectedData() const;
  int SelectedNoWrap() const;
  bool IsScrolling() const { return mFirstShowing != mTargetShowing; }
  int MaxFirstShowing() const;
  int ScrollMaxDisplay() const;
  // The signed steps from first showing to t, the short way round a circular list.
  int ScrollToTarget(int t) const;
  int CurrentScroll() const { return ScrollToTarget(mTargetShowing); }
  bool CanScrollBack(bool fromSelection) const;
  bool CanScrollNext(bool fromSelection) const;

  void SetProvider(UIListProvider* p, RndDir* dir);
  // As SetProvider, keeping the positions.
  void RefreshProvider(UIListProvider* p, RndDir* dir);
  void SetNumDisplay(int n, bool reset);
  void SetCircular(bool c, bool reset);
  void SetMinDisplay(int m);
  void SetScrollPastMinDisplay(bool b);
  void SetMaxDisplay(int m) { mMaxDisplay = m; }
  void SetScrollPastMaxDisplay(bool b) { mScrollPastMaxDisplay = b; }
  void SetSpeed(float s) { mSpeed = s; }
  // Places the selection at showing position pos (the first active one from it with
  // skipInactive); first is the first showing, -1 to derive it. No callback.
  void SetSelected(int pos, int first, bool skipInactive);
  // Moves the selection to pos in single silent steps, then one CompleteScroll.
  void SetSelectedSimulateScroll(int pos);
  // One press; silent skips no inactive entries and makes no callback.
  void Scroll(int dir, bool silent);
  void PageScroll(int dir);
  // Once a frame with the UI clock in seconds.
  void Poll(float now);

  bool IsCircular() const { return mCircular; }
  int NumDisplay() const { return mNumDisplay; }
  float Speed() const { return mSpeed; }
  int MinDisplay() const { return mMinDisplay; }
  int MaxDisplay() const { return mMaxDisplay; }
  bool ScrollPastMinDisplay() const { return mScrollPastMinDisplay; }
  bool ScrollPastMaxDisplay() const { return mScrollPastMaxDisplay; }
  float StepPercent() const { return mStepPercent; }
  UIListProvider* Provider() const { return mProvider; }
  int FirstShowing() const { return mFirstShowing; }
  int TargetShowing() const { return mTargetShowing; }
  const std::vector<int>& HiddenData() const { return mHiddenData; }

 private:
  void RebuildHidden(UIListProvider* p, RndDir* dir);
  int State2Data(const UIListScrollState& s) const;
  bool BuildScroll(int dir, int first, int sel, UIListScrollState& out) const;
  // The provider says the data index is active; nothing is active with no entries.
  bool DataActive(int data) const;
  void FinishStep();

  bool mCircular;
  int mNumDisplay;
  float mSpeed;
  int mMinDisplay;
  bool mScrollPastMinDisplay;
  int mMaxDisplay;
  bool mScrollPastMaxDisplay;
  UIListProvider* mProvider;
  std::vector<int> mHiddenData;
  int mFirstShowing;
  int mTargetShowing;
  int mSelectedDisplay;
  float mStepPercent;
  float mStepTime;
  UIListStateCallback* mCallback;
};
