// The story's panels over scenes made here: the set-complete reveal's order and timing (normal and
// fast-forwarded), the chapter strip's positions, speed and the positions it tells the other
// consoles (and takes from them, kept inside the strip), the cards that wait for their chapter,
// and the challenge and song lists' rows and previews.
#include <string>
#include <vector>

#include "bandobjects/StarDisplay.h"
#include "frontend/StoryChapterChallengeSelectPanel.h"
#include "frontend/StoryChapterListPanel.h"
#include "frontend/StoryChapterSetCompletePanel.h"
#include "frontend/StoryChapterSongSelectPanel.h"
#include "frontend/StoryPanelUtl.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/songselect/SongPreview.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/SessionDoubles.h"
#include "platform/JoypadMsgs.h"
#include "render/Anim.h"
#include "render/EventTrigger.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "StoryFixture.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

namespace {
// A trigger that notes its name each time it fires.
class NotedTrigger : public EventTrigger {
 public:
  // The list belongs to the fixture, and the trigger keeps only a pointer to it, so the list must
  // outlive the scene and stay at the same address.
  explicit NotedTrigger(std::vector<std::string>* fired) : mFired(fired) {}
  // The override does not call the base, so firing has no effect beyond the note. All triggers of
  // a scene share one list, which keeps the order across different triggers.
  void Trigger() override { mFired->push_back(Name()); }
  std::vector<std::string>* mFired;
};

// Adds to the story a session that records what is sent, a UI clock the tests set by hand, and the
// list of fired triggers. Nothing advances by itself: a test moves the clock with At and then
// polls the panel or the preview.
class StoryPanelsTest : public StoryFixture {
 public:
  explicit StoryPanelsTest(const char* config = kStoryConfig) : StoryFixture(config) {
    // The session is a global, so the old one is kept and put back in the destructor. Meanwhile
    // messages to the other consoles land in mSession.mSent, where the strip test reads them.
    mOldSession = TheNetSession;
    TheNetSession = &mSession;
    TheTaskMgr.Init();
    // The clock starts at zero, so the times in the tests read as seconds since the start.
    TheTaskMgr.SetUISeconds(0, true);
  }
  ~StoryPanelsTest() override {
    // The preview is a global that outlives the test. Starting an empty song and polling once
    // replaces what a test left pending, while the task manager's clock still runs.
    TheSongPreview.Start(Symbol());
    TheSongPreview.Poll();
    // The performer goes while the story still exists: the base destructor, which deletes mStory,
    // runs after this one.
    mStory->ClearPerformer();
    TheNetSession = mOldSession;
    TheTaskMgr.Terminate();
  }
  // Takes an absolute time, not a step.
  void At(float seconds) { TheTaskMgr.SetUISeconds(seconds, false); }
  // The leader's band playing the story.
  StoryPerformerLocal* Play(StoryProgress* p) {
    // The performer is fetched after the record is set, so it plays for this record. The record
    // stays owned by the fixture's mRecords.
    mStory->SetProgress(p);
    return StoryLocalPerformer();
  }
  // Every trigger the set-complete panel may fire, in a scene of its own.
  PanelDir* SetCompleteScene() {
    auto* dir = new PanelDir;
    // These two have no fast variant, unlike the names built from the bases below.
    std::vector<std::string> names = {"reset.trig", "something_unlocked.trig"};
    for (const char* base : {"song_3star_unlock", "song_5star_unlock", "chapter_photo_unlock", "chapter_challenge_unlock",
                             "song_stuff", "chapter_stuff", "prize_stuff", "show_challengestars", "show_0stars",
                             "show_1stars", "show_2stars", "show_3stars", "show_4stars", "show_5stars", "show_6stars"}) {
      names.push_back(std::string(base) + ".trig");
      names.push_back(std::string(base) + "_fast.trig");
    }
    // Six prize slots with four triggers each; slot 1 gives prize_1_unlock.trig,
    // prize_1_unlock_fast.trig, prize_1_unlocked.trig and prize_1_locked.trig.
    for (int i = 1; i <= 6; i++) {
      for (const char* f : {"prize_%d_unlock.trig", "prize_%d_unlock_fast.trig", "prize_%d_unlocked.trig",
                            "prize_%d_locked.trig"}) {
        names.push_back(MakeString(f, i));
      }
    }
    // The resting states, one letter pair away from the reveals: chapter_photo_unlock.trig plays
    // an unlock, chapter_photo_unlocked.trig shows one already made.
    for (const char* n : {"chapter_photo_unlocked.trig", "chapter_photo_locked.trig", "chapter_challenge_unlocked.trig",
                          "chapter_challenge_locked.trig", "song_3star_unlocked.trig", "song_3star_locked.trig",
                          "song_5star_unlocked.trig", "song_5star_locked.trig"}) {
      names.push_back(n);
    }
    for (const std::string& n : names) (new NotedTrigger(&mFired))->SetName(n.c_str(), dir);
    return dir;
  }
  // The names fired since the last call.
  std::vector<std::string> Fired() {
    // A moved-from vector has no promised content, so it is cleared explicitly. The triggers point
    // to mFired itself, which therefore stays in place and only gives up its elements.
    std::vector<std::string> out = std::move(mFired);
    mFired.clear();
    return out;
  }

  SessionDouble mSession;
  NetSession* mOldSession;
  std::vector<std::string> mFired;
};

using Strings = std::vector<std::string>;

// The story with its first chapter naming a song the library lacks ("gone"), the lists' types
// counting what they play, and the story's dialog.
std::string MissingSongConfig() {
  std::string config = kStoryConfig;
  // 16 is the length of the text being replaced. Only c1 matches, since c3 lists its songs in
  // another order. If the config's text changes, find returns npos and replace throws instead of
  // leaving the config unchanged.
  config.replace(config.find("(songs s1 s2 s3)"), 16, "(songs s1 gone s3)");
  // The counting types add one to $story_plays for each song_selected or challenge_selected
  // message, so a test can see whether a choice got as far as playing.
  return config + R"(
(objects
   (StoryChapterSongSelectPanel (types (counting (song_selected {set $story_plays {+ $story_plays 1}}))))
   (StoryChapterChallengeSelectPanel (types (counting (challenge_selected {set $story_plays {+ $story_plays 1}})))))
(ui (ui_event_mgr (dialog_events (story_song_missing))))
)";
}

class StoryMissingSongTest : public StoryPanelsTest {
 public:
  // The count is a global script variable, so it is zeroed for each test. The event manager starts
  // last, once the base has put the config with its dialog_events in place.
  StoryMissingSongTest() : StoryPanelsTest(Config().c_str()) {
    *DataVariable("story_plays") = DataNode(0);
    UIEventMgr::Init();
  }
  ~StoryMissingSongTest() override { UIEventMgr::Terminate(); }
  static const std::string& Config() {
    // The base constructor receives a bare char pointer, so the text must live on after the call;
    // a function-local static also has it built before its first use.
    static const std::string sConfig = MissingSongConfig();
    return sConfig;
  }
  static int Plays() { return DataVariable("story_plays")->Int(); }
  // The dialog up and the name it was raised with; "-" with none.
  static std::string Dialog() {
    if (TheUIEventMgr->Queue().empty()) return "-";
    // The newest event is at the back of the queue.
    const UIEventMgr::BandEvent* e = TheUIEventMgr->Queue().back();
    std::string out = e->mDefinition->ForceSym(0).Str();
    // The third argument, when there is one, is the name the dialog was raised with, giving for
    // example "story_song_missing gone".
    if (e->mArgs->Size() > 2) out += std::string(" ") + e->mArgs->Str(2);
    return out;
  }
};
}  // namespace

TEST_F(StoryPanelsTest, TheSetCompleteRevealPlaysOneItemADelayApartAndIsReadyADelayAfterTheLast) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal* leader = Play(p);
  // A first set takes the prize that needs no photo, so the second unlocks nothing.
  leader->SetCurrentSong(Symbol("s1"));
  leader->CompleteChapterSongSet(3, 100, false);
  leader->SetCurrentSong(Symbol("s2"));
  // No photo belongs to s2, and the single photo from s1 is short of the two that p_two requires.
  leader->CompleteChapterSongSet(2, 100, false);
  // The time table below depends on this: an unlock would put further items into the reveal.
  ASSERT_EQ(p->GetLastSetNumUnlocks(), 0);

  StoryChapterSetCompletePanel panel;
  panel.SetLoadedDir(SetCompleteScene(), false);
  panel.FinishLoad();
  // Loading also fires the resting states, so only the first name is checked. Reading the list
  // empties it for the checks after Enter.
  EXPECT_EQ(Fired()[0], "reset.trig");
  panel.Enter();
  EXPECT_EQ(panel.UnlockCount(), 0);
  EXPECT_TRUE(Fired().empty()) << "nothing unlocked: no something_unlocked.trig";
  // Each item is probed a hundredth of a second before it is due and again when it is due, so both
  // an early and a late item fail. The last row shows that the panel still waits after
  // prize_stuff.
  const struct {
    float at;
    const char* fires;  // empty: nothing yet
  } steps[] = {{0.0f, "song_stuff.trig"},     {0.99f, ""}, {1.0f, "show_2stars.trig"}, {2.24f, ""},
               {2.25f, "chapter_stuff.trig"}, {3.24f, ""}, {3.25f, "prize_stuff.trig"}, {4.24f, ""}};
  for (const auto& step : steps) {
    At(step.at);
    panel.Poll();
    EXPECT_EQ(Fired(), *step.fires ? Strings{step.fires} : Strings{}) << "at " << step.at;
    EXPECT_FALSE(panel.IsReadyToContinue()) << "at " << step.at;
  }
  At(4.25f);
  panel.Poll();
  EXPECT_TRUE(panel.IsReadyToContinue());
}

// Fast forward multiplies the delays by 0.167, so an ordinary 1 second becomes 0.167 and the
// stars' 1.25 becomes 0.20875.
TEST_F(StoryPanelsTest, FastForwardReplaysTheItemOnScreenFastAndShortensEveryDelay) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal* leader = Play(p);
  leader->SetCurrentSong(Symbol("s1"));
  leader->CompleteChapterSongSet(3, 100, false);
  leader->SetCurrentSong(Symbol("s2"));
  leader->CompleteChapterSongSet(2, 100, false);
  StoryChapterSetCompletePanel panel;
  panel.SetLoadedDir(SetCompleteScene(), false);
  panel.FinishLoad();
  panel.Enter();
  // The first poll puts song_stuff on screen, the item the fast request must replay; the next line
  // discards its normal trigger.
  panel.Poll();
  Fired();
  At(0.5f);
  panel.EnableFastUnlock();
  EXPECT_EQ(Fired(), Strings{"song_stuff_fast.trig"});
  // The short delay counts from the request at 0.5, not from when the item first appeared at 0.
  EXPECT_NEAR(panel.NextTriggerTime(), 0.5f + 0.167f, 1e-5);
  panel.EnableFastUnlock();
  EXPECT_TRUE(Fired().empty()) << "a second request changes nothing";
  At(0.667f);
  panel.Poll();
  EXPECT_EQ(Fired(), Strings{"show_2stars_fast.trig"});
  EXPECT_NEAR(panel.NextTriggerTime() - 0.667f, 0.20875f, 1e-5);
  // The panel's own due time is used here, which avoids a rounding gap between the test's sum and
  // the panel's.
  At(panel.NextTriggerTime());
  panel.Poll();
  EXPECT_EQ(Fired(), Strings{"chapter_stuff_fast.trig"});
  EXPECT_NEAR(panel.NextTriggerTime() - TheTaskMgr.UISeconds(), 0.167f, 1e-5);
}

TEST_F(StoryPanelsTest, TheSongThatCompletesAChapterRevealsItsPhotosThenTheChaptersThenThePrize) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal* leader = Play(p);
  // Two stars earn no photo, so these sets leave c1 one song short of completion and the photo
  // count at zero.
  for (const char* s : {"s2", "s3"}) {
    leader->SetCurrentSong(Symbol(s));
    leader->CompleteChapterSongSet(2, 100, false);
  }
  // s1 with three stars: its photo, the chapter's completion with the chapter's photo, and the
  // prize of two photos.
  leader->SetCurrentSong(Symbol("s1"));
  leader->CompleteChapterSongSet(3, 100, false);
  StoryChapterSetCompletePanel panel;
  panel.SetLoadedDir(SetCompleteScene(), false);
  panel.FinishLoad();
  const Strings before = Fired();
  EXPECT_NE(std::find(before.begin(), before.end(), "chapter_photo_locked.trig"), before.end())
      << "the chapter photo waits, locked, for its item";
  EXPECT_NE(std::find(before.begin(), before.end(), "song_3star_locked.trig"), before.end());
  panel.Enter();
  EXPECT_EQ(Fired(), Strings{"something_unlocked.trig"});
  Strings order;
  // Two seconds exceed the longest delay of 1.25, so each poll can bring the next item. The bound
  // of 20 ends the loop if the panel never becomes ready.
  for (int i = 0; i < 20 && !panel.IsReadyToContinue(); i++) {
    At(float(i) * 2.0f);
    panel.Poll();
    for (const std::string& f : Fired()) order.push_back(f);
  }
  // Guards the range of seven and the index 7 below, which would otherwise read past the end.
  ASSERT_GE(order.size(), 8u);
  EXPECT_EQ(Strings(order.begin(), order.begin() + 7),
            (Strings{"song_stuff.trig", "show_3stars.trig", "song_3star_unlock.trig", "chapter_stuff.trig",
                     "chapter_photo_unlock.trig", "chapter_challenge_unlock.trig", "prize_stuff.trig"}));
  EXPECT_EQ(order[7], "prize_1_unlock.trig");
}

// Cards stand 30 frames apart. Frame 35 lies between cards 1 and 2: moving forward it counts as 2,
// moving backward as 1. At rest the frame rounds down, so 59.9 is still 1, and a frame exactly on
// a card is that card in either direction.
TEST_F(StoryPanelsTest, TheStripCountsAMovingFrameAsTheCardItHeadsFor) {
  using P = StoryChapterListPanel;
  const struct {
    float frame;
    P::ChapterDirection d;
    int position;
  } cases[] = {{35, P::kForward, 2}, {35, P::kBackward, 1}, {30, P::kForward, 1}, {30, P::kBackward, 1},
               {30, P::kAtRest, 1},  {59.9f, P::kAtRest, 1}, {0, P::kForward, 0},  {60, P::kAtRest, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(P::CalculateChapterForFrame(c.frame, c.d), c.position) << c.frame << " " << int(c.d);
  }
  // Positions count from zero and names from one, with nine cards in all; position 9 is past the
  // end and gives an empty name.
  EXPECT_STREQ(P::GetChapterDirName(8), "story_chapter_09");
  EXPECT_STREQ(P::GetChapterDirName(9), "");
  EXPECT_EQ(P::GetChapterNumFromChapterDirName("story_chapter_03"), 2);
  // An unknown name gives 0, the same answer as the first card, so the result alone cannot tell
  // them apart.
  EXPECT_EQ(P::GetChapterNumFromChapterDirName("elsewhere"), 0);
}

namespace {
// The strip over a scene of its control animation (30 frames a UI second) and proxies for the
// cards of chapters 2 and 3 and the encore.
struct Strip {
  // Hands the scene back through cards, so a test can look up the proxies by name after the panel
  // has been given it.
  explicit Strip(ObjectDir*& cards) {
    auto* dir = new PanelDir;
    anim = new RndAnimatable;
    anim->SetRate(RndAnimatable::k30_fps_ui);
    anim->SetName("chaptercontrol.anim", dir);
    // The encore's card is number 9, position 8, however few chapters the story has; hence the gap
    // after 03.
    for (const char* n : {"story_chapter_01", "story_chapter_02", "story_chapter_03", "story_chapter_09"}) {
      (new PanelDir)->SetName(n, dir);
    }
    cards = dir;
    panel.SetLoadedDir(dir, false);
  }
  void Press(int action) { panel.Handle(ButtonDownMsg(nullptr, JoypadButton(0), action, 0), false); }
  void Release(int action) { panel.Handle(ButtonUpMsg(nullptr, JoypadButton(0), action, 0), false); }
  // Frames of a 30th of a UI second until t.
  void RunTo(float& now, float t) {
    // The small margin keeps the rounding of repeated thirtieths from adding one frame too many.
    // The time lives in the caller's variable, so a second call carries on where the first
    // stopped.
    while (now < t - 1e-4f) {
      now += 1.0f / 30;
      TheTaskMgr.SetUISeconds(now, false);
      panel.Poll();
    }
  }
  StoryChapterListPanel panel;
  RndAnimatable* anim;
};
}  // namespace

TEST_F(StoryPanelsTest, HoldingScrollsFasterUpToFiveTimesAndTellsEachNewPositionOnce) {
  StoryProgress* p = NewProgress();
  Play(p);
  // Two completed chapters open a third, so the cards lie at frames 0, 30 and 60.
  p->SetHighestCompletedChapter(2);
  ObjectDir* scene = nullptr;
  Strip strip(scene);
  strip.panel.FinishLoad();
  strip.panel.Enter();
  ASSERT_EQ(strip.panel.AvailableChapters().size(), 3u);
  EXPECT_EQ(strip.panel.SelectedChapter(), Chapter("c1"));
  float now = 0;
  strip.Press(StoryChapterListPanel::kActionDown);
  // Long enough both to reach the top speed and to run into the end of the strip.
  strip.RunTo(now, 2.0f);
  EXPECT_FLOAT_EQ(strip.panel.SpeedFactor(), 5.0f);
  EXPECT_EQ(strip.panel.Frame(), strip.panel.GetMaxChapterFrame()) << "held, the strip stops at its last card";
  strip.Release(StoryChapterListPanel::kActionDown);
  // After the release the strip settles on a card, and the speed factor falls back to 1 for the
  // next press.
  strip.RunTo(now, 2.7f);
  EXPECT_EQ(strip.panel.Direction(), StoryChapterListPanel::kAtRest);
  EXPECT_FLOAT_EQ(strip.panel.SpeedFactor(), 1.0f);
  EXPECT_EQ(strip.panel.SelectedChapter(), Chapter("c3"));
  // Positions 1 and 2, each told once.
  std::vector<int> told;
  for (const SessionDouble::Sent& s : mSession.mSent) {
    if (s.name == "ChapterSelectMsg") told.push_back(SessionDouble::Read<ChapterSelectMsg>(s).mChapter);
  }
  // The start at 0 is not sent. Moving forward, the first frame past 0 already counts as position
  // 1 and the first past 30 as 2, and the many polls between them send nothing more.
  EXPECT_EQ(told, (std::vector<int>{1, 2}));
}

TEST_F(StoryPanelsTest, APeersPositionOutsideTheStripIsShownAtTheNearestCardWithANotice) {
  StoryProgress* p = NewProgress();
  // One completed chapter makes a strip of two, so the valid positions are 0 and 1.
  p->SetHighestCompletedChapter(1);
  Play(p);
  ObjectDir* scene = nullptr;
  Strip strip(scene);
  strip.panel.FinishLoad();
  strip.panel.Enter();
  NoticeCatcher notices;
  strip.panel.HandleChapterSelectMsg(7);
  EXPECT_TRUE(notices.Saw("scrolled to chapter 7 of 2"));
  strip.panel.HandleChapterSelectMsg(-3);
  EXPECT_TRUE(notices.Saw("scrolled to chapter -3 of 2"));
  strip.panel.HandleChapterSelectMsg(1);
  // Position 1 is the last valid one and adds no notice to the two before it.
  EXPECT_EQ(notices.Count(), 2);
}

TEST_F(StoryPanelsTest, ACardLoadsOnceItsChapterIsInTheStripTheEncoresOnceNineAre) {
  StoryProgress* p = NewProgress();
  Play(p);
  ObjectDir* scene = nullptr;
  Strip strip(scene);
  // Done before FinishLoad, so the waiting cards are known when loading ends and can be hidden.
  strip.panel.InitializeProxies(scene);
  // The current chapter's card comes with the scene; the others wait, by chapter.
  ASSERT_EQ(strip.panel.PendingProxies().size(), 3u);
  EXPECT_EQ(strip.panel.PendingProxies()[0]->mChapterIndex, 1);
  EXPECT_EQ(strip.panel.PendingProxies()[2]->mChapterIndex, 8);
  strip.panel.FinishLoad();
  EXPECT_FALSE(scene->Find<PanelDir>("story_chapter_02", false)->Showing());
  p->SetHighestCompletedChapter(1);
  // Entering compares the waiting cards with the chapters now open. Two are open, positions 0 and
  // 1, so the proxy with index 1 leaves the list.
  strip.panel.Enter();
  // Two chapters open: the second's card loads; the third's and the encore's wait.
  ASSERT_EQ(strip.panel.PendingProxies().size(), 2u);
  EXPECT_TRUE(scene->Find<PanelDir>("story_chapter_02", false)->Showing());
  p->SetHighestCompletedChapter(3);
  // The unlocked song opens the encore as the fourth card in the strip, after the three chapters.
  p->UnlockBonusSong(Symbol("b1"));
  // Refresh releases waiting cards too, without the panel being entered again.
  strip.panel.Refresh();
  // Four cards in the strip: the encore's (index 8) still waits for nine.
  ASSERT_EQ(strip.panel.PendingProxies().size(), 1u);
  EXPECT_EQ(strip.panel.PendingProxies()[0]->mChapterIndex, 8);
}

TEST_F(StoryPanelsTest, ChallengeRowsAreTheCompletedChaptersWithTheirStarsCappedAtTheChaptersMost) {
  StoryProgress* p = NewProgress();
  Play(p);
  ChapterChallengeProvider rows(p, new ChapterChallengeSongProvider);
  EXPECT_EQ(rows.NumData(), 0);
  // The provider reads the record on each call, so the same object shows the new rows without
  // being rebuilt.
  p->SetHighestCompletedChapter(2);
  ASSERT_EQ(rows.NumData(), 2);
  EXPECT_EQ(rows.DataSymbol(1), Symbol("c2"));
  // c2 has four songs at five stars each, so its most is 20.
  Complete(p, Chapter("c2"), "c2", 27);
  StarDisplay stars;
  rows.Custom(0, 1, nullptr, &stars);
  EXPECT_EQ(stars.TotalStars(), 20);
  EXPECT_EQ(stars.Stars(), 20) << "27 stored shows as the 20 of four songs";
  rows.Custom(0, 0, nullptr, &stars);
  EXPECT_FALSE(stars.Showing()) << "an unplayed challenge shows no stars";
  // A record claiming more chapters than the story has shows the story's.
  p->SetHighestCompletedChapter(40);
  // The count is held to the three regular chapters; the encore gives no row.
  EXPECT_EQ(rows.NumData(), 3);
}

TEST_F(StoryPanelsTest, APreviewStartsOneAndAHalfSecondsAfterTheLastHighlight) {
  At(10.0f);
  // The highlights come 0.4 seconds apart, less than the delay, so each one replaces the song
  // before it and restarts the wait.
  for (const char* s : {"s1", "s4", "s8"}) {
    StoryPlayPreview(Symbol(s));
    At(TheTaskMgr.UISeconds() + 0.4f);
    TheSongPreview.Poll();
  }
  // The loop moved the clock on 0.4 seconds after the last highlight; subtracting that gives the
  // highlight's own time, 10.8.
  const float last = TheTaskMgr.UISeconds() - 0.4f;
  for (float t = last; t < last + 1.49f; t += 0.1f) {
    At(t);
    TheSongPreview.Poll();
    ASSERT_TRUE(TheSongPreview.Song().Null()) << "at " << t - last;
    ASSERT_EQ(TheSongPreview.PendingSong(), Symbol("s8")) << "at " << t - last;
  }
  // 1.5 seconds after 10.8 is 12.3, when the pending song becomes the playing one.
  At(last + 1.5f);
  TheSongPreview.Poll();
  EXPECT_EQ(TheSongPreview.Song(), Symbol("s8"));
  StoryStopPreview();
  EXPECT_TRUE(TheSongPreview.PendingSong().Null());
}

TEST_F(StoryPanelsTest, TheEncoresRowsAreItsUnlockedSongsAndAChapterWithoutSongsIsTold) {
  StoryProgress* p = NewProgress();
  Play(p);
  p->UnlockBonusSong(Symbol("b2"));
  // Unlocked in reverse, to show that the rows do not follow the order of unlocking. The config's
  // encore names only b1, so the second row comes from the record.
  p->UnlockBonusSong(Symbol("b1"));
  ChapterSongProvider encore(p, mStory->GetChapterData().mBonusChapter);
  ASSERT_EQ(encore.NumData(), 2);
  EXPECT_EQ(encore.DataSymbol(0), Symbol("b1"));
  ChapterSongProvider regular(p, Chapter("c1"));
  StarDisplay stars;
  Complete(p, Chapter("c1"), "s2", 3);
  // The second argument is the row: row 1 of c1 is s2, which has just been played, and row 0 is
  // s1, which has not.
  regular.Custom(0, 1, nullptr, &stars);
  EXPECT_EQ(stars.Stars(), 3);
  EXPECT_EQ(stars.TotalStars(), 5);
  regular.Custom(0, 0, nullptr, &stars);
  EXPECT_FALSE(stars.Showing());
}

// The set chosen before stays and nothing plays, so the next play_story_set cannot play the old
// song in place of the missing one.
TEST_F(StoryMissingSongTest, AChosenSongOrChallengeTheLibraryLacksIsRefusedWithTheDialogAndNothingPlays) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal* leader = Play(p);
  leader->SetChapter(Chapter("c1"));
  StoryChapterSongSelectPanel songs;
  // Without this type the panel's song_selected message would not reach the counting script.
  songs.SetType(Symbol("counting"));
  // A song the library has goes first, to prove that the count works and to leave s1 as the chosen
  // set.
  songs.Choose(Symbol("s1"));
  ASSERT_EQ(Plays(), 1);
  EXPECT_EQ(leader->Song(), Symbol("s1"));
  EXPECT_EQ(Dialog(), "-");

  NoticeCatcher notices;
  songs.Choose(Symbol("gone"));
  EXPECT_EQ(Plays(), 1) << "nothing played";
  EXPECT_EQ(Dialog(), "story_song_missing gone");
  EXPECT_TRUE(notices.Saw("the chapter c1 names gone, which the song library does not have"));
  EXPECT_EQ(leader->CurSongSet(), Symbol("s1"));
  // Dialogs stay queued until dismissed, so this one goes before the challenge is tried; otherwise
  // the next check could pass on the old dialog.
  TheUIEventMgr->DismissEvent();

  // The chapter's challenge holds the missing song too.
  p->SetHighestCompletedChapter(2);
  StoryChapterChallengeSelectPanel challenges;
  challenges.SetType(Symbol("counting"));
  challenges.Choose(Symbol("c1"));
  EXPECT_EQ(Plays(), 1);
  EXPECT_EQ(Dialog(), "story_song_missing gone");
  // A refusal must not leave the performer in challenge mode, even though the set was never
  // started.
  EXPECT_FALSE(leader->InChapterChallenge());
  TheUIEventMgr->DismissEvent();
  // All of c2's songs are in the library, so the same panel accepts it: the refusal depends on the
  // chapter's songs, not on challenges as such.
  challenges.Choose(Symbol("c2"));
  EXPECT_EQ(Plays(), 2);
  EXPECT_EQ(leader->CurSongSet(), Symbol("c2"));
  EXPECT_EQ(Dialog(), "-");
}
