// The tutorial panel as its level scripts drive it: a lesson through its timeline (one event a
// poll, arguments evaluated as they fire) and its challenge to "goto_next_lesson", the hooks of
// every change in order, pending states, the judging of a challenge, pauses that stop the clock,
// bad timelines told to the script, the timeline file and autoplay's hits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/tutorial/TutorialFixture.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "support/NoticeCatcher.h"
#include "script/DataRead.h"
#include "support/CompiledScript.h"
#include "support/TempDisc.h"

namespace {
using Strings = std::vector<std::string>;

// The panel has the type "level" from the fixture's config and is wrapped in Recorded, so a test
// can compare the hooks in the order they were sent. Take empties the log; calling it without
// looking at the result drops messages that the next expectation should not see.
class TutorialPanelTest : public TutorialFixture {
 protected:
  TutorialPanelTest() {
    mPanel.SetType(Symbol("level"));
    mPanel.SetName("tutorial_panel", ObjectDir::sMainDir);
  }
  ~TutorialPanelTest() override {
    if (mPanel.IsUp()) mPanel.Exit();
  }
  // The clock moves before a single poll, so however long the step, it fires at most one timeline
  // event.
  void Step(int ms) {
    AdvanceMs(ms);
    mPanel.Poll();
  }
  // Asked through Command, which keeps the question itself out of the recorded log.
  std::string State() { return mPanel.Command(Message(Symbol("get_state_string"))).Str(); }

  Recorded<TutorialPanel> mPanel;
};
}  // namespace

// Follows one lesson from enter to post_success. The "timed" lesson has no song, a timeline of
// four events and a finish time of 0.5 s, and the "passed" challenge is never running and always a
// success.
TEST_F(TutorialPanelTest, ALessonRunsThroughItsTimelineAndChallengeToTheNextLesson) {
  mPanel.Enter();
  EXPECT_EQ(TheTutorialPanel, &mPanel);
  mPanel.SetLesson(Make<TutorialLesson>("frets", "timed"));
  mPanel.SetChallenge(Make<TutorialChallenge>("frets_check", "passed"));
  mPanel.SetTutorialState(TutorialPanel::kEnter);
  EXPECT_EQ(mPanel.Take(), (Strings{"end_invalid", "update_lesson_data", "begin_enter"}));
  // Without a game ready, enter waits.
  Step(100);
  EXPECT_EQ(State(), "enter");
  mPanel.Take();
  mPanel.SetTutorialState(TutorialPanel::kLessonIntro);
  mPanel.Take();
  // No voice-over: the lesson's timeline starts.
  Step(100);
  // The timelines are fetched from script before begin_timeline is sent, so that hook already
  // finds the events parsed.
  EXPECT_EQ(mPanel.Take(), (Strings{"end_lesson_intro", "get_timelines", "begin_timeline"}));
  EXPECT_EQ(mPanel.TimelineName(), Symbol("frets_tl"));
  ASSERT_EQ(mPanel.TimelineEvents().size(), 4u) << "the empty timeline of that name is passed over";
  *DataVariable(Symbol("bump")) = DataNode(40);
  // Two events due at once fire on two polls.
  Step(10);
  EXPECT_EQ(Notes(), (Strings{"first"}));
  // No time passes here: the second event was due at 0 as well and was just waiting for another
  // poll.
  Step(0);
  EXPECT_EQ(Notes(), (Strings{"first", "second"}));
  Step(1000);
  EXPECT_EQ(Notes().size(), 2u) << "not due until 1.5 s after the start";
  *DataVariable(Symbol("bump")) = DataNode(41);
  // The timeline's clock now stands at 10 + 0 + 1000 + 500 = 1510 ms, past the event at 1.5 s. It
  // marks $bump + 1, which is 42 with the value set after parsing and would be 41 with the earlier
  // one.
  Step(500);
  EXPECT_EQ(Notes(), (Strings{"first", "second", "42"})) << "arguments are evaluated as the event fires";
  mPanel.Take();
  // At 2010 ms the last event fires. It sends set_state to the panel itself, so the message is
  // logged ahead of the hooks of the change it causes.
  Step(500);
  EXPECT_EQ(mPanel.Take(), (Strings{"set_state", "end_timeline", "begin_challenge"}));
  EXPECT_TRUE(mPanel.TimelineEvents().empty()) << "leaving the timeline ends it";
  // A passed challenge waits its finish time from the first success.
  Step(100);
  EXPECT_EQ(State(), "challenge");
  Step(499);
  EXPECT_EQ(State(), "challenge");
  Step(1);
  EXPECT_EQ(State(), "post_success");
  mPanel.Take();
  Step(10);
  Step(10);
  EXPECT_EQ(mPanel.Take(), (Strings{"goto_next_lesson", "goto_next_lesson"})) << "every poll until script moves on";
  mPanel.Exit();
  EXPECT_EQ(mPanel.GetTutorialState(), TutorialPanel::kInvalid);
  EXPECT_EQ(TheTutorialPanel, nullptr);
}

TEST_F(TutorialPanelTest, TheStatesNamesAndPendingStates) {
  // The names must survive the round trip for the whole range, -1 being invalid; 13 is the first
  // number past the end.
  for (int s = -1; s <= 12; s++) {
    auto state = TutorialPanel::TutorialState(s);
    EXPECT_EQ(TutorialPanel::GetTutorialStateFromString(TutorialPanel::GetTutorialStateString(state)), state);
  }
  EXPECT_STREQ(TutorialPanel::GetTutorialStateString(TutorialPanel::TutorialState(13)), "");
  EXPECT_EQ(TutorialPanel::GetTutorialStateFromString("nonsense"), TutorialPanel::kInvalid);
  mPanel.Enter();
  EXPECT_EQ(std::string(mPanel.Command(Message(Symbol("get_next_state_string"))).Str()), "invalid");
  mPanel.Command(Message(Symbol("set_next_state_string"), "script"));
  EXPECT_EQ(std::string(mPanel.Command(Message(Symbol("get_next_state_string"))).Str()), "script");
  // An unknown name does not keep the "script" that was pending: it clears it.
  mPanel.Command(Message(Symbol("set_next_state_string"), "nonsense"));
  EXPECT_EQ(mPanel.GetNextTutorialState(), TutorialPanel::kInvalid);
  // The same state again still ends and begins it.
  mPanel.SetTutorialState(TutorialPanel::kScript);
  mPanel.Take();
  mPanel.SetTutorialState(TutorialPanel::kScript);
  EXPECT_EQ(mPanel.Take(), (Strings{"end_script", "begin_script"}));
  // A pending state wins over the poll's choice; a transition needs one.
  mPanel.SetLesson(Make<TutorialLesson>("frets", "timed"));
  *DataVariable(Symbol("transition_done")) = DataNode(1);
  mPanel.SetTutorialState(TutorialPanel::kGoingInteractive);
  // The script already reports the transition done, yet the panel stays put because no state is
  // pending.
  Step(10);
  EXPECT_EQ(State(), "going_interactive");
  mPanel.SetNextTutorialState(TutorialPanel::kLessonIntro);
  Step(10);
  EXPECT_EQ(State(), "lesson_intro");
  // The lesson has a timeline and no voice-over, so left alone this poll would go on to the
  // timeline.
  mPanel.SetNextTutorialState(TutorialPanel::kScript);
  Step(10);
  EXPECT_EQ(State(), "script") << "the pending state, not the timeline";
  // Skipping: a lesson without timeline or song goes nowhere.
  mPanel.SetLesson(Make<TutorialLesson>("quiet", "silent"));
  mPanel.SetTutorialState(TutorialPanel::kLessonIntro);
  mPanel.SkipState();
  EXPECT_EQ(State(), "lesson_intro");
  mPanel.SetLesson(Make<TutorialLesson>("song", "sung"));
  // The "sung" lesson has a song but no timeline, so skipping its intro leads straight to the
  // song. Skipping the challenge then counts as passing it, although no challenge was ever set.
  mPanel.SkipState();
  EXPECT_EQ(State(), "song_playing");
  mPanel.SkipState();
  EXPECT_EQ(State(), "challenge");
  mPanel.SkipState();
  EXPECT_EQ(State(), "post_success");
}

// Three ways to fail: a challenge that has stopped without success, a success that is withdrawn,
// and no challenge at all. The "running" type reads $challenge_ok each time it is asked, which
// lets the test change the verdict between polls.
TEST_F(TutorialPanelTest, AChallengeIsJudgedOnceTimedOutAndASuccessLostMeansFailure) {
  mPanel.Enter();
  mPanel.SetLesson(Make<TutorialLesson>("frets", "timed"));
  // Not running: judged at once; failed.
  mPanel.SetChallenge(Make<TutorialChallenge>("lost", "failed"));
  mPanel.SetTutorialState(TutorialPanel::kChallenge);
  Step(10);
  EXPECT_EQ(State(), "post_fail");
  mPanel.Take();
  Step(10);
  EXPECT_EQ(mPanel.Take(), (Strings{"push_fail_screen", "end_post_fail", "begin_fail_screen"}));
  // Running: waits for the timeout (4 s, strictly after), then judges.
  mPanel.SetChallenge(Make<TutorialChallenge>("run", "running"));
  *DataVariable(Symbol("challenge_ok")) = DataNode(1);
  mPanel.SetTutorialState(TutorialPanel::kChallenge);
  // Exactly 4000 ms is not yet past the timeout of 4.0 s; the next millisecond is, and the
  // challenge is judged although it is still running.
  Step(4000);
  EXPECT_EQ(State(), "challenge");
  Step(1);
  EXPECT_EQ(State(), "challenge") << "the success seen starts the finish time";
  *DataVariable(Symbol("challenge_ok")) = DataNode(0);
  // Only 100 of the 500 ms of finish time have gone by, so the failure comes from the lost success
  // and not from the time running out.
  Step(100);
  EXPECT_EQ(State(), "post_fail") << "a success lost during the finish time fails";
  // No challenge at all fails.
  mPanel.SetChallenge(nullptr);
  mPanel.SetTutorialState(TutorialPanel::kChallenge);
  Step(10);
  EXPECT_EQ(State(), "post_fail");
}

TEST_F(TutorialPanelTest, WhilePausedNothingAdvancesAndTheClockStandsStill) {
  mPanel.Enter();
  // No lesson is set in this test, so the timeline is named directly.
  mPanel.SetTimelineName(Symbol("frets_tl"));
  mPanel.SetTutorialState(TutorialPanel::kTimeline);
  Step(1000);
  const float before = mPanel.TutorialSeconds();
  EXPECT_NEAR(before, 1.0f, 0.001f);
  mPanel.SetPaused(true);
  // Pausing twice needs a single resume: pauses do not nest, and the second must not disturb the
  // time at which the first stopped the clock.
  mPanel.SetPaused(true);
  Step(5000);
  mPanel.SetPaused(false);
  EXPECT_EQ(Notes().size(), 1u) << "the first event fired before the pause, no other in it";
  // The second event was due at 0 and held back by the pause, so it fires on the first poll after
  // it without any time passing.
  Step(0);
  EXPECT_NEAR(mPanel.TutorialSeconds(), before, 0.001f) << "five paused seconds are not counted";
  EXPECT_EQ(Notes().size(), 2u);
  Step(500);
  EXPECT_NEAR(mPanel.TutorialSeconds(), 1.5f, 0.001f);
  EXPECT_NEAR(mPanel.Command(Message(Symbol("tutorial_seconds"))).Float(), 1.5f, 0.001f);
}

// One bad event rejects the whole timeline: bad_tl begins with a good event, and still no events
// are kept. Events are numbered from 1 in the message, which goes both to the script's
// tutorial_error and to the notices.
TEST_F(TutorialPanelTest, ATimelineMissingOrWithABadEventIsToldToTheScript) {
  struct Case {
    const char* timeline;
    const char* told;
  };
  const Case cases[] = {
      {"nowhere_tl", "there is no timeline \"nowhere_tl\" with events"},
      {"bad_tl", "event 2 of the timeline \"bad_tl\" is no (time handler args ...) list"},
      {"untimed_tl", "event 1 of the timeline \"untimed_tl\" is no (time handler args ...) list"},
  };
  *DataVariable(Symbol("extra")) = DataNode(0);
  mPanel.Enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeline);
    *DataVariable(Symbol("error")) = DataNode("");
    NoticeCatcher notices;
    DataArray* set = DataReadString("((bad_tl (0 mark a) (1)) (untimed_tl (soon mark a)))");
    mPanel.SetTimelineName(Symbol(c.timeline));
    // Array(0) is the list of timelines inside the text's outermost array. The name set just
    // before picks the one to parse.
    mPanel.ParseTimeline(set->Array(0));
    set->Release();
    EXPECT_TRUE(mPanel.TimelineEvents().empty());
    EXPECT_STREQ(DataVariable(Symbol("error"))->Str(), c.told);
    EXPECT_TRUE(notices.Saw(c.told));
    Step(10);
  }
}

TEST_F(TutorialPanelTest, TheTimelineFileIsCachedForTheLessonAndRestartsTheLevel) {
  TempDisc disc;
  WriteCompiledScript(disc, "tut/frets.dta", "(timelines ((frets_tl (0 mark from_file))))");
  *DataVariable(Symbol("timeline_file")) = DataNode("tut/frets.dta");
  mPanel.Enter();
  mPanel.SetLesson(Make<TutorialLesson>("frets", "timed"));
  mPanel.Take();
  mPanel.ReloadTimeline();
  // The file is asked for first; then the panel goes back to enter, with the lesson's data updated
  // between the two hooks.
  EXPECT_EQ(mPanel.Take(), (Strings{"get_timeline_file", "end_invalid", "update_lesson_data", "begin_enter"}));
  mPanel.SetTimelineName(Symbol("frets_tl"));
  mPanel.SetTutorialState(TutorialPanel::kTimeline);
  Step(10);
  EXPECT_EQ(Notes(), (Strings{"from_file"})) << "the file's timeline, not get_timelines'";
  // A file that cannot be read is said and leaves the script's timelines.
  NoticeCatcher notices;
  *DataVariable(Symbol("timeline_file")) = DataNode("tut/none.dta");
  mPanel.ReloadTimeline();
  EXPECT_TRUE(notices.Saw("the timeline file \"tut/none.dta\" cannot be read"));
  mPanel.SetTutorialState(TutorialPanel::kTimeline);
  // Four events are those of the config's frets_tl, where the file's had one, so the failed reload
  // also dropped the timelines cached before.
  EXPECT_EQ(mPanel.TimelineEvents().size(), 4u);
}

TEST_F(TutorialPanelTest, AutoplayHitsEveryPadOnEachPollTheClockAdvancedWithNoInterval) {
  mPanel.Enter();
  // With an interval of 0 the five pads are hit as autoplay starts, before any poll. Each later
  // poll adds five more if time has passed, and stopping leaves the count as it is.
  mPanel.Command(Message(Symbol("start_autoplay_bre"), 0.0f, 0));
  EXPECT_EQ(mPanel.AutoplayHits(), 5);
  Step(0);
  EXPECT_EQ(mPanel.AutoplayHits(), 5) << "the clock did not move";
  Step(16);
  EXPECT_EQ(mPanel.AutoplayHits(), 10);
  mPanel.Command(Message(Symbol("stop_autoplay_bre")));
  Step(16);
  EXPECT_EQ(mPanel.AutoplayHits(), 10);
  EXPECT_FALSE(mPanel.AutoplayOn());
}

TEST_F(TutorialPanelTest, ALessonOrChallengeOfAnotherClassIsNone) {
  TutorialLesson* lesson = Make<TutorialLesson>("frets", "timed");
  mPanel.Command(Message(Symbol("set_lesson"), DataNode(static_cast<Cvn::Object*>(lesson))));
  EXPECT_EQ(mPanel.GetLesson(), lesson);
  // A lesson is a valid object but no challenge, so the panel ends up with none. The same happens
  // below when the panel is offered as its own lesson, which replaces the one already set.
  mPanel.Command(Message(Symbol("set_challenge"), DataNode(static_cast<Cvn::Object*>(lesson))));
  EXPECT_EQ(mPanel.GetChallenge(), nullptr);
  mPanel.Command(Message(Symbol("set_lesson"), DataNode(static_cast<Cvn::Object*>(&mPanel))));
  EXPECT_EQ(mPanel.GetLesson(), nullptr);
  // A lesson deleted by script is forgotten.
  mPanel.SetLesson(lesson);
  // The fixture deletes what is left in mObjects when it is destroyed. The lesson is the last
  // object made, so it is taken off the list before being deleted here; otherwise it would be
  // deleted twice.
  mObjects.pop_back();
  delete lesson;
  EXPECT_EQ(mPanel.GetLesson(), nullptr);
}
