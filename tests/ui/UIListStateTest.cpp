// The list's scroll model on its own: where presses and pages move the first entry and the
// selection, which callbacks each move makes, and how the stepped scroll runs on a given clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/NoticeCatcher.h"
#include "ui/UIListProvider.h"
#include "ui/UIListState.h"

namespace {

// n entries; some inactive, some hidden.
class StateRows : public UIListProvider {
 public:
  explicit StateRows(int n, std::set<int> inactive = {}, std::set<int> hidden = {})
      : mN(n), mInactive(inactive), mHidden(hidden) {}
  int NumData() const override { return mN; }
  bool IsActive(int data) const override {
    mAsked.push_back(data);
    return !mInactive.count(data);
  }
  bool IsHidden(int data) const override { return mHidden.count(data) > 0; }
  int mN;
  std::set<int> mInactive, mHidden;
  mutable std::vector<int> mAsked;
};

// Writes each callback: "s+" / "s-" for a move of the selection, "S+" / "S-" for an animated
// step, "c" for a completed one.
class StateLog : public UIListStateCallback {
 public:
  void StartScroll(const UIListState&, int dir, bool display) override {
    mLog += display ? "S" : "s";
    mLog += dir > 0 ? "+" : "-";
  }
  void CompleteScroll(const UIListState&) override { mLog += "c"; }
  std::string Take() {
    std::string out;
    out.swap(mLog);
    return out;
  }
  std::string mLog;
};

struct StateStep {
  // A press of +1/-1, or a page of +2/-2.
  int press;
  int first;
  int selectedDisplay;
  const char* log;
};

// Runs the presses at speed 0, each followed by one poll, and checks each row.
void RunStateSteps(UIListState& state, StateLog& log, const std::vector<StateStep>& steps) {
  float now = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    const StateStep& s = steps[i];
    if (s.press == 2 || s.press == -2) {
      state.PageScroll(s.press / 2);
    } else {
      state.Scroll(s.press, false);
    }
    state.Poll(now += 1);
    EXPECT_EQ(state.FirstShowing(), s.first) << "step " << i;
    EXPECT_EQ(state.SelectedDisplay(), s.selectedDisplay) << "step " << i;
    EXPECT_EQ(log.Take(), s.log) << "step " << i;
    EXPECT_FALSE(state.IsScrolling()) << "step " << i;
  }
}

TEST(UIListState, TenEntriesInFiveSlotsMoveTheSelectionThenScrollUntilTheLastShows) {
  StateRows rows(10);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  state.SetSpeed(0);
  RunStateSteps(state, log,
                {{1, 0, 1, "s+c"},
                 {1, 0, 2, "s+c"},
                 {1, 0, 3, "s+c"},
                 {1, 0, 4, "s+c"},
                 {1, 1, 4, "S+c"},
                 {1, 2, 4, "S+c"},
                 {1, 3, 4, "S+c"},
                 {1, 4, 4, "S+c"},
                 {1, 5, 4, "S+c"},
                 // The last entry shows in the last slot: nothing moves, nothing is said.
                 {1, 5, 4, ""},
                 {-1, 5, 3, "s-c"}});
  EXPECT_EQ(state.SelectedData(), 8);
  EXPECT_EQ(state.MaxFirstShowing(), 5);
}

TEST(UIListState, WithMinDisplayTwoGoingUpHoldsTheSelectionInSlotTwoUntilTheTop) {
  StateRows rows(10);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  state.SetSpeed(0);
  state.SetMinDisplay(2);
  state.SetSelected(9, -1, true);
  ASSERT_EQ(state.FirstShowing(), 5);
  ASSERT_EQ(state.SelectedDisplay(), 4);
  RunStateSteps(state, log,
                {{-1, 5, 3, "s-c"},
                 {-1, 5, 2, "s-c"},
                 {-1, 4, 2, "S-c"},
                 {-1, 3, 2, "S-c"},
                 {-1, 2, 2, "S-c"},
                 {-1, 1, 2, "S-c"},
                 {-1, 0, 2, "S-c"},
                 {-1, 0, 1, "s-c"},
                 {-1, 0, 0, "s-c"},
                 {-1, 0, 0, ""}});
}

TEST(UIListState, ACircularPageForwardTurnsTheShortWayRoundInOnePollAtSpeedZero) {
  StateRows rows(8);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetCircular(true, false);
  state.SetProvider(&rows, nullptr);
  state.SetSpeed(0);
  // The selection sits in the middle slot: entry 0 there puts entry 6 first.
  ASSERT_EQ(state.FirstShowing(), 6);
  // Five ahead on a ring of eight is three back: three steps, each started and completed.
  RunStateSteps(state, log, {{2, 3, 2, "S-cS-cS-c"}, {1, 4, 2, "S+c"}, {-2, 7, 2, "S+cS+cS+c"}});
  EXPECT_EQ(state.Selected(), 1);
  EXPECT_EQ(state.ScrollToTarget(1), 2);
  // A tie goes the direct way.
  EXPECT_EQ(state.ScrollToTarget(3), -4);
}

TEST(UIListState, PressesSkipInactiveEntriesAndStopBeforeAnEndOfInactiveOnes) {
  StateRows rows(10, {1, 2, 8, 9});
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  state.SetSpeed(0);
  RunStateSteps(state, log,
                {{1, 0, 3, "s+c"},
                 {-1, 0, 0, "s-c"},
                 {1, 0, 3, "s+c"},
                 {1, 0, 4, "s+c"},
                 {1, 1, 4, "S+c"},
                 {1, 2, 4, "S+c"},
                 {1, 3, 4, "S+c"},
                 // Only inactive entries lie ahead.
                 {1, 3, 4, ""}});
  EXPECT_EQ(state.SelectedData(), 7);
  EXPECT_FALSE(state.CanScrollNext(true));
  EXPECT_TRUE(state.CanScrollNext(false));
  EXPECT_TRUE(state.CanScrollBack(true));
  // Placing the selection on an inactive entry moves it on to the next active one, wrapping.
  state.SetSelected(8, -1, true);
  EXPECT_EQ(state.SelectedData(), 0);
  state.SetSelected(1, -1, true);
  EXPECT_EQ(state.SelectedData(), 3);
  EXPECT_EQ(log.Take(), "");
}

TEST(UIListState, HiddenEntriesAreLeftOutOfEveryPosition) {
  StateRows rows(6, {}, {0, 3});
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  EXPECT_EQ(state.NumShowing(), 4);
  const int expected[] = {1, 2, 4, 5};
  for (int s = 0; s < 4; s++) EXPECT_EQ(state.Showing2Data(s), expected[s]) << s;
  EXPECT_EQ(state.Showing2Data(-1), 5);
  // Fewer entries than slots repeat in the extra slots.
  EXPECT_EQ(state.Display2Data(4), 1);
  // The provider is asked about hidden entries only when it is set again.
  rows.mHidden = {};
  EXPECT_EQ(state.NumShowing(), 6 - 2);
  state.RefreshProvider(&rows, nullptr);
  EXPECT_EQ(state.NumShowing(), 6);
}

TEST(UIListState, StepsRunOnTheClockAndAPressDuringOneIsIgnored) {
  StateRows rows(10);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  state.SetSelected(4, 0, true);
  ASSERT_EQ(state.SelectedDisplay(), 4);
  // Page forward from the last slot: five entries on.
  state.PageScroll(1);
  EXPECT_EQ(state.TargetShowing(), 5);
  state.Poll(10.0f);
  EXPECT_EQ(log.Take(), "S+");
  state.Scroll(-1, false);
  EXPECT_EQ(state.TargetShowing(), 5);
  state.Poll(10.125f);
  EXPECT_FLOAT_EQ(state.StepPercent(), 0.5f);
  EXPECT_EQ(log.Take(), "");
  // A frame two steps long completes one; the next step keeps the beat.
  state.Poll(10.6f);
  EXPECT_EQ(state.FirstShowing(), 1);
  EXPECT_EQ(log.Take(), "cS+");
  EXPECT_FLOAT_EQ(state.StepPercent(), (10.6f - 10.25f) / 0.25f);
  state.Poll(10.6f);
  EXPECT_EQ(state.FirstShowing(), 2);
  EXPECT_EQ(log.Take(), "cS+");
  for (float t = 10.75f; t < 11.3f; t += 0.25f) state.Poll(t);
  EXPECT_EQ(state.FirstShowing(), 5);
  EXPECT_FALSE(state.IsScrolling());
  EXPECT_EQ(log.Take(), "cS+cS+c");
}

TEST(UIListState, ASimulatedScrollMovesSilentlyAndCompletesOnce) {
  StateRows rows(40, {12});
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  // Does not skip: it lands on the inactive entry.
  state.SetSelectedSimulateScroll(12);
  EXPECT_EQ(state.Selected(), 12);
  EXPECT_EQ(state.SelectedDisplay(), 4);
  EXPECT_EQ(log.Take(), "c");
  state.SetSelectedSimulateScroll(12);
  EXPECT_EQ(log.Take(), "");
  state.SetSelectedSimulateScroll(2);
  EXPECT_EQ(state.Selected(), 2);
  EXPECT_EQ(log.Take(), "c");
}

TEST(UIListState, ASimulatedScrollOnARingOrWithNoEntriesEndsWithANotice) {
  {
    // On a ring the selection goes the short way, even where the unwrapped place cannot get.
    StateRows rows(8);
    StateLog log;
    UIListState state(&rows, &log);
    state.SetCircular(true, false);
    state.SetProvider(&rows, nullptr);
    state.SetSelected(7, -1, true);
    state.SetSelectedSimulateScroll(1);
    EXPECT_EQ(state.Selected(), 1);
    EXPECT_EQ(log.Take(), "c");
    state.SetSelectedSimulateScroll(6);
    EXPECT_EQ(state.Selected(), 6);
  }
  {
    StateRows rows(0);
    StateLog log;
    UIListState state(&rows, &log);
    state.SetProvider(&rows, nullptr);
    NoticeCatcher notices;
    state.SetSelectedSimulateScroll(3);
    state.Scroll(1, false);
    state.PageScroll(1);
    state.Poll(1.0f);
    EXPECT_TRUE(notices.Saw("no entries"));
    EXPECT_EQ(state.SelectedData(), -1);
    EXPECT_EQ(state.Display2Showing(0), -1);
    EXPECT_TRUE(rows.mAsked.empty());
    EXPECT_FALSE(state.CanScrollBack(false));
    EXPECT_FALSE(state.CanScrollNext(true));
  }
}

TEST(UIListState, AFirstShowingThatWouldPutTheSelectionOutsideTheSlotsIsNotTaken) {
  StateRows rows(20);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  const int cases[][4] = {// position, first asked, first taken, selected display
                          {6, 4, 4, 2},
                          {6, 9, 6, 0},
                          {6, 0, 6, 0},
                          {19, 2, 15, 4},
                          {3, -1, 3, 0}};
  for (const auto& c : cases) {
    state.SetSelected(c[0], c[1], true);
    EXPECT_EQ(state.FirstShowing(), c[2]) << c[0] << " from " << c[1];
    EXPECT_EQ(state.SelectedDisplay(), c[3]) << c[0] << " from " << c[1];
    EXPECT_EQ(state.Selected(), c[0]);
  }
}

TEST(UIListState, ScrollPastTheEndsLeavesEmptySlotsThatHoldNoEntry) {
  StateRows rows(6);
  StateLog log;
  UIListState state(&rows, &log);
  state.SetProvider(&rows, nullptr);
  state.SetSpeed(0);
  state.SetMinDisplay(2);
  state.SetScrollPastMinDisplay(true);
  state.SetMaxDisplay(2);
  state.SetSelected(0, -1, true);
  // The first entry sits in slot 2, the selection stays there.
  EXPECT_EQ(state.SelectedDisplay(), 2);
  EXPECT_EQ(state.Display2Showing(0), -1);
  EXPECT_EQ(state.Display2Showing(2), 0);
  EXPECT_EQ(state.SelectedData(), 0);
  for (int i = 0; i < 8; i++) {
    state.Scroll(1, false);
    state.Poll(float(i + 1));
  }
  EXPECT_EQ(state.SelectedData(), 5);
  EXPECT_EQ(state.Display2Showing(3), -1);
  EXPECT_EQ(state.SelectedNoWrap(), 5);
}

}  // namespace
