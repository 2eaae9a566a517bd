// UIListState: position conversions, the moves a press makes, and the stepped scroll.
#include "ui/UIListState.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Debug.h"
#include "ui/UIListProvider.h"

namespace {
// The direction of a move: anything not forward is backward.
int UIListSign(int x) { return x > 0 ? 1 : -1; }
// Bounds the steps one Poll takes at speed 0, where callbacks may keep starting new scrolls.
const int kUIListMaxStepsPerPoll = 100000;
}  // namespace

// The provider is only stored here: InitData is not called and no hidden entries are read until
// SetProvider or RefreshProvider runs. The pointer is not owned, so the provider must outlive its
// use here. An mMaxDisplay of -1 sets no limit on the selection's slot, and an mStepTime of -1
// means no step is being timed. A speed of 0.25 gives four entries a second.
UIListState::UIListState(UIListProvider* provider, UIListStateCallback* callback)
    : mCircular(false),
      mNumDisplay(5),
      mSpeed(0.25f),
      mMinDisplay(0),
      mScrollPastMinDisplay(false),
      mMaxDisplay(-1),
      mScrollPastMaxDisplay(true),
      mProvider(provider),
      mFirstShowing(0),
      mTargetShowing(0),
      mSelectedDisplay(0),
      mStepPercent(0.0f),
      mStepTime(-1.0f),
      mCallback(callback) {}

// ---- Conversions ----------------------------------------------------------------------------------

int UIListState::NumShowing() const {
  if (!mProvider) return 0;
  // NumData is asked afresh while mHiddenData dates from the last rebuild, so a provider that has
  // shrunk since then could make the difference negative.
  return std::max(0, mProvider->NumData() - int(mHiddenData.size()));
}

// The % operator keeps the sign of its left side, so a negative remainder is raised by n: with 10
// entries, -2 becomes 8 and 12 becomes 2. An empty list gives 0, which avoids a division by zero
// but names no entry.
int UIListState::WrapShowing(int s) const {
  int n = NumShowing();
  if (n == 0) return 0;
  int r = s % n;
  return r < 0 ? r + n : r;
}

// Raises the index by one for each hidden entry at or before it, which needs mHiddenData in
// ascending order. With 1 and 2 hidden, position 1 goes to 2 and then to 3. When everything is
// hidden the result lies past the data, and DataActive rejects it.
int UIListState::Showing2Data(int s) const {
  int v = WrapShowing(s);
  for (int h : mHiddenData) {
    if (h <= v) v++;
  }
  return v;
}

int UIListState::Display2Showing(int d) const {
  int n = NumShowing();
  if (n == 0) return -1;
  int s = d + mFirstShowing;
  // Here the first showing entry belongs to slot mMinDisplay, not slot 0. With a minimum of 2 and
  // first showing 0, slots 0 and 1 are empty and slot 2 holds position 0.
  if (mScrollPastMinDisplay && !mCircular) {
    s -= mMinDisplay;
    return s < 0 || s >= n ? -1 : s;
  }
  return WrapShowing(s);
}

int UIListState::Display2Data(int d) const {
  int s = Display2Showing(d);
  // The -1 must be passed on, since Showing2Data would wrap it round to the last entry.
  return s == -1 ? -1 : Showing2Data(s);
}

// On a ring the selection stays in the middle slot, slot 2 of 5, and the entries move under it;
// mSelectedDisplay is not used.
int UIListState::SelectedDisplay() const { return mCircular ? mNumDisplay / 2 : mSelectedDisplay; }
int UIListState::Selected() const { return Display2Showing(SelectedDisplay()); }
int UIListState::SelectedData() const { return Display2Data(SelectedDisplay()); }

int UIListState::SelectedNoWrap() const {
  int v = SelectedDisplay() + mFirstShowing;
  if (mScrollPastMinDisplay && !mCircular) {
    v -= mMinDisplay;
    if (v < 0 || v >= NumShowing()) return -1;
  }
  return v;
}

// Ten entries in five slots stop at 5. With mMaxDisplay 2 and scroll past max display, the last
// entry must be able to reach slot 2, so the limit becomes 5 + 5 - 2 - 1 = 7. Scroll past min
// display adds mMinDisplay, because the entries then start that many slots later.
int UIListState::MaxFirstShowing() const {
  int n = NumShowing(), d = mNumDisplay;
  int m = std::max(0, n - d);
  if (mMaxDisplay != -1 && mScrollPastMaxDisplay) {
    int k = mMaxDisplay > d ? d : std::max(0, mMaxDisplay);
    m += std::min(d, n) - k - 1;
  }
  if (mScrollPastMinDisplay) m += mMinDisplay;
  return std::max(0, m);
}

int UIListState::ScrollMaxDisplay() const {
  int r = std::max(0, std::min(mNumDisplay - 1, NumShowing() - 1));
  if (mMaxDisplay != -1 && mMaxDisplay < r) r = std::max(0, mMaxDisplay);
  return r;
}

// On a ring of 10 with first showing 9 and t 1, the direct way is -8 and the way round is 2, so 2
// is returned. A tie keeps the direct way.
int UIListState::ScrollToTarget(int t) const {
  int d = t - mFirstShowing;
  if (!mCircular) return d;
  int n = NumShowing();
  int a = d <= 0 ? d + n : d - n;
  return std::abs(a) < std::abs(d) ? a : d;
}

bool UIListState::DataActive(int data) const {
  if (!mProvider || NumShowing() == 0 || data < 0 || data >= mProvider->NumData()) return false;
  return mProvider->IsActive(data);
}

bool UIListState::CanScrollBack(bool fromSelection) const {
  if (mCircular) return true;
  if (NumShowing() == 0) return false;
  int from = fromSelection ? SelectedData() : Showing2Data(mFirstShowing);
  for (int i = from - 1; i >= 0; i--) {
    if (DataActive(i)) return true;
  }
  return false;
}

bool UIListState::CanScrollNext(bool fromSelection) const {
  if (mCircular) return true;
  if (!fromSelection) return mFirstShowing < MaxFirstShowing();
  int from = SelectedData();
  if (from < 0 || !mProvider) return false;
  for (int i = from + 1; i < mProvider->NumData(); i++) {
    if (DataActive(i)) return true;
  }
  return false;
}

// ---- Settings -------------------------------------------------------------------------------------

void UIListState::RebuildHidden(UIListProvider* p, RndDir* dir) {
  // InitData comes first so that the count and the hidden flags are read from data the provider
  // has set up.
  if (p) p->InitData(dir);
  mProvider = p;
  mHiddenData.clear();
  int n = p ? p->NumData() : 0;
  for (int i = 0; i < n; i++) {
    if (p->IsHidden(i)) mHiddenData.push_back(i);
  }
}

void UIListState::SetProvider(UIListProvider* p, RndDir* dir) {
  RebuildHidden(p, dir);
  SetSelected(0, -1, true);
}

void UIListState::RefreshProvider(UIListProvider* p, RndDir* dir) { RebuildHidden(p, dir); }

void UIListState::SetNumDisplay(int n, bool reset) {
  mNumDisplay = std::max(1, n);
  if (reset) SetSelected(0, -1, true);
}

void UIListState::SetCircular(bool c, bool reset) {
  mCircular = c;
  if (reset) SetSelected(0, -1, true);
}

void UIListState::SetMinDisplay(int m) {
  mMinDisplay = m;
  mSelectedDisplay = std::max(mSelectedDisplay, m);
}

void UIListState::SetScrollPastMinDisplay(bool b) {
  mScrollPastMinDisplay = b;
  if (b) mSelectedDisplay = std::max(mSelectedDisplay, mMinDisplay);
}

// ---- Moves ----------------------------------------------------------------------------------------

int UIListState::State2Data(const UIListScrollState& s) const {
  int slot = mCircular ? mNumDisplay / 2 : s.mSelectedDisplay;
  if (mScrollPastMinDisplay) slot -= mMinDisplay;
  return Showing2Data(slot + s.mFirstShowing);
}

// Works out one move without changing the list. It returns true when the first showing changes or
// the slot stays the same, and false when only the selection changes slot; Scroll uses that to
// decide on callbacks. A refused move also returns false, with out holding the start position.
bool UIListState::BuildScroll(int dir, int first, int sel, UIListScrollState& out) const {
  out.mFirstShowing = first;
  out.mSelectedDisplay = sel;
  // A move against a running scroll is refused.
  if (first != mFirstShowing && UIListSign(ScrollToTarget(first)) != UIListSign(dir)) return false;
  if (mCircular) {
    int h = WrapShowing(first + dir);
    int toFirst = ScrollToTarget(first);
    // The short way round must not change sides during a search. On a ring of 6 with first showing
    // 0, position 3 is 3 steps forward but position 4 is 2 steps back, so a forward search stops
    // at 3.
    if (toFirst != 0 && UIListSign(ScrollToTarget(h)) != UIListSign(toFirst)) return false;
    out.mFirstShowing = h;
  } else {
    int s = sel + dir;
    int m = ScrollMaxDisplay();
    if (mScrollPastMinDisplay && mMinDisplay > m) m = mMinDisplay;
    if (s < 0) {
      out.mFirstShowing = first + s;
      out.mSelectedDisplay = std::min(mMinDisplay, first);
    } else if (s > m) {
      out.mFirstShowing = first + (s - m);
      out.mSelectedDisplay = m;
    } else if (mScrollPastMinDisplay && s < mMinDisplay) {
      out.mFirstShowing = first - (mMinDisplay - s);
      out.mSelectedDisplay = mMinDisplay;
    } else {
      // Below the minimum slot the list moves back instead of the selection while entries remain
      // before it. With a minimum of 2, first showing 3 and slot 2, one step back gives first
      // showing 2 and slot 2 again; at first showing 0 the selection itself moves to slot 1.
      out.mFirstShowing = s < mMinDisplay ? std::max(0, first - 1) : first;
      out.mSelectedDisplay = s + (first - out.mFirstShowing);
      return out.mFirstShowing != first;
    }
    out.mSelectedDisplay = std::clamp(out.mSelectedDisplay, 0, m);
    // A page can overshoot the end: with ten entries in five slots, slot 4 and first showing 2, a
    // move of 5 asks for first showing 7 and gets 5.
    out.mFirstShowing = std::clamp(out.mFirstShowing, 0, MaxFirstShowing());
  }
  return out.mSelectedDisplay == sel || out.mFirstShowing != first;
}

// Only sets the target; Poll or FinishStep then brings the first showing to it. A press during a
// running scroll is dropped. Unless silent, the move goes on one entry at a time until it lands on
// an active one, and if none is found the list keeps its old position.
void UIListState::Scroll(int dir, bool silent) {
  if (IsScrolling()) return;
  UIListScrollState out;
  bool r = BuildScroll(dir, mTargetShowing, mSelectedDisplay, out);
  int step = UIListSign(dir);
  // Each further step moves by one entry, so a search of the whole list ends within its size.
  int budget = NumShowing() + mNumDisplay + 2;
  if (mCircular) {
    while (!silent && !DataActive(State2Data(out))) {
      if (out.mFirstShowing == mTargetShowing || --budget < 0) return;
      UIListScrollState prev = out;
      BuildScroll(step, out.mFirstShowing, out.mSelectedDisplay, out);
      if (out.mFirstShowing == prev.mFirstShowing && out.mSelectedDisplay == prev.mSelectedDisplay) return;
    }
    mTargetShowing = out.mFirstShowing;
    return;
  }
  while (!silent && !DataActive(State2Data(out))) {
    bool atEnd = step > 0 ? out.mFirstShowing == MaxFirstShowing() && out.mSelectedDisplay == ScrollMaxDisplay()
                          : out.mFirstShowing == 0 &&
                                out.mSelectedDisplay == (mScrollPastMinDisplay ? mMinDisplay : 0);
    if (atEnd || --budget < 0) return;
    UIListScrollState prev = out;
    r = BuildScroll(step, out.mFirstShowing, out.mSelectedDisplay, out);
    if (out.mFirstShowing == prev.mFirstShowing && out.mSelectedDisplay == prev.mSelectedDisplay) return;
  }
  mTargetShowing = out.mFirstShowing;
  mSelectedDisplay = out.mSelectedDisplay;
  // Only the slot changed, so Poll has no step to animate and the callbacks are made here.
  if (!silent && !r && mCallback) {
    mCallback->StartScroll(*this, step, false);
    mCallback->CompleteScroll(*this);
  }
}

// Off a ring, a page first takes the selection to the edge of the visible slots and only then
// turns the page. With 5 slots, no minimum and slot 1, paging forward moves 3 to slot 4, and the
// next page moves 5.
void UIListState::PageScroll(int dir) {
  int d = UIListSign(dir);
  int n = mNumDisplay;
  if (mCircular) {
    Scroll(d * n, false);
  } else if (d > 0) {
    if (mSelectedDisplay == n - 1 || mSelectedDisplay == mMaxDisplay) {
      Scroll(n - mMinDisplay, false);
    } else {
      Scroll(n - mSelectedDisplay - 1 - mMinDisplay, false);
    }
  } else if (mSelectedDisplay == mMinDisplay) {
    Scroll(mMinDisplay - n, false);
  } else {
    Scroll(std::min(mMinDisplay - mSelectedDisplay, 0), false);
  }
}

// With a speed set, one call completes at most one step; at speed 0 it loops until the target is
// reached. StartScroll comes before each step and CompleteScroll after the first showing has
// moved, so the callback sees the new position.
void UIListState::Poll(float now) {
  for (int steps = 0;; steps++) {
    if (!IsScrolling()) {
      mStepTime = -1.0f;
      mStepPercent = 0.0f;
      return;
    }
    if (steps >= kUIListMaxStepsPerPoll) {
      TheDebug.Notify(kNoticeUI, "a list kept scrolling for %d steps in one frame; it stops here", steps);
      FinishStep();
      return;
    }
    if (mStepTime == -1.0f) {
      mStepTime = now;
      if (mCallback) mCallback->StartScroll(*this, UIListSign(CurrentScroll()), true);
    }
    if (now >= mStepTime + mSpeed) {
      float old = mStepTime;
      mFirstShowing = WrapShowing(mFirstShowing + UIListSign(CurrentScroll()));
      if (mCallback) mCallback->CompleteScroll(*this);
      // Asked again because CompleteScroll may have started a new scroll.
      if (IsScrolling()) {
        // The next step starts when the last one was due, not now, so late frames do not slow the
        // scroll. At speed 0.25, a step begun at 1.0 and polled at 1.3 leaves the next one begun
        // at 1.25 and 0.2 done.
        mStepTime = old + mSpeed;
        if (mCallback) mCallback->StartScroll(*this, UIListSign(CurrentScroll()), true);
      } else {
        mStepTime = -1.0f;
      }
    }
    if (IsScrolling() && mSpeed != 0.0f) {
      mStepPercent = (now - mStepTime) / mSpeed;
      return;
    }
    mStepPercent = 0.0f;
    if (mSpeed != 0.0f) return;
  }
}

void UIListState::FinishStep() {
  mFirstShowing = mTargetShowing;
  mStepTime = -1.0f;
  mStepPercent = 0.0f;
}

void UIListState::SetSelected(int pos, int first, bool skipInactive) {
  int n = NumShowing();
  int c = WrapShowing(pos);
  // If no entry is active, the selection stays at the wrapped pos.
  if (skipInactive && n > 0) {
    for (int k = 0; k < n; k++) {
      int s = WrapShowing(c + k);
      if (DataActive(Showing2Data(s))) {
        c = s;
        break;
      }
    }
  }
  if (mCircular) {
    mFirstShowing = WrapShowing(c - SelectedDisplay());
  } else {
    int base = mScrollPastMinDisplay ? mMinDisplay : 0;
    // With ten entries in five slots and no minimum, position 7 gives first showing 5, the limit,
    // and slot 2.
    int derived = std::min(mScrollPastMinDisplay ? c : std::max(0, c - mMinDisplay), MaxFirstShowing());
    int f = first != -1 ? std::min(first, MaxFirstShowing()) : derived;
    // A first showing that would put the selection outside the slots is not taken.
    if (f < 0 || c - f + base < 0 || c - f + base >= mNumDisplay) f = derived;
    mFirstShowing = f;
    mSelectedDisplay = c - f + base;
  }
  mTargetShowing = mFirstShowing;
  mStepTime = -1.0f;
  mStepPercent = 0.0f;
}

void UIListState::SetSelectedSimulateScroll(int pos) {
  int n = NumShowing();
  FinishStep();
  if (n == 0) {
    TheDebug.Notify(kNoticeUI, "a list with no entries cannot move its selection to %d", pos);
    return;
  }
  int a = WrapShowing(pos);
  // On a ring the selection's place wraps, and the short way round is taken.
  auto current = [this]() { return mCircular ? Selected() : SelectedNoWrap(); };
  // Signed distance still to go. On a ring of 10, from 1 to 9 is 8, more than half, so it becomes
  // -2.
  auto delta = [this, n, a, &current]() {
    int d = a - current();
    if (mCircular) {
      if (d > n / 2) d -= n;
      if (d < -(n / 2)) d += n;
    }
    return d;
  };
  if (a == current()) return;
  int d = delta();
  // A far target is approached by a jump to two pages short of it, and the rest is stepped. With 5
  // slots, going from 0 to 40 jumps to 30 first.
  if (std::abs(d) > 2 * mNumDisplay) {
    SetSelected(a - 2 * mNumDisplay * UIListSign(d), -1, true);
  }
  for (int budget = n + 4 * mNumDisplay + 2; current() != a; budget--) {
    int before = current();
    int beforeFirst = mFirstShowing;
    if (budget <= 0) {
      TheDebug.Notify(kNoticeUI, "a list could not move its selection to %d; it stays at %d", a, before);
      break;
    }
    Scroll(UIListSign(delta()), true);
    // Scroll refuses to move while a scroll is running, so each step must be finished before the
    // next.
    FinishStep();
    // Neither the selection nor the first showing moved, so further steps would change nothing.
    if (current() == before && mFirstShowing == beforeFirst) {
      TheDebug.Notify(kNoticeUI, "a list could not move its selection to %d; it stays at %d", a, before);
      break;
    }
  }
  if (mCallback) mCallback->CompleteScroll(*this);
}
