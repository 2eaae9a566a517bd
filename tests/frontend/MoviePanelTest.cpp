// The movie panel over a movie of the test's own (its frame and end set by the test): the draw
// among a set's files that never repeats a recent one, the sets that cannot play, the subtitles'
// timing frame by frame, the pause hint, "movie_done" answered or not, and a disc error reported
// from another thread.
#include "ui/UITestUtil.h"

#include <set>
#include <string>
#include <thread>

#include "frontend/MoviePanel.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/TqLabel.h"
#include "render/Anim.h"
#include "support/CompiledScript.h"
#include "support/NoticeCatcher.h"

namespace {

// Builds on the shared configuration, which must contain "(objects". The new types go in right
// after those eight characters, at the front of that list, and the video sets are appended at the
// end.
std::string MovieConfig() {
  std::string config = kUITestConfig;
  config.insert(config.find("(objects") + 8,
                " (BandLabel (types))"
                " (MoviePanel (types"
                "    (plain (preload 0) (audio 1) (loop 0) (update_presence 0) (videos one))"
                "    (four (preload 0) (audio 1) (loop 0) (update_presence 0) (videos four))"
                "    (twice (preload 0) (audio 1) (loop 0) (update_presence 0) (videos twice))"
                "    (none (preload 0) (audio 1) (loop 0) (update_presence 0) (videos no_such_set))"
                "    (empty (preload 0) (audio 1) (loop 0) (update_presence 0) (videos empty))"
                "    (answered (preload 0) (audio 1) (loop 0) (update_presence 0) (videos one)"
                "       (movie_done {set $movie_dones {+ $movie_dones 1}} 1))))");
  // The type "none" names a set that does not appear here, while "empty" names one whose list of
  // files has no entry. "twice" lists one file two times, so it has two entries but nothing
  // different to draw.
  return config +
         "(videos"
         "   (one (files (\"movies/intro.bik\")))"
         "   (four (files (\"movies/a.bik\") (\"movies/b.bik\") (\"movies/c.bik\") (\"movies/d.bik\")) (fill_width 1))"
         "   (twice (files (\"movies/a.bik\") (\"movies/a.bik\")))"
         "   (empty (files)))";
}

// A movie whose frame and end the test sets.
class TestMoviePanel : public MoviePanel {
 public:
  static Cvn::Object* NewObject() { return new TestMoviePanel; }
  // Notes the file and starts it from frame 0. Clearing mEnded matters when a movie starts again,
  // or the next poll would find the new one already over.
  bool MovieBegin(DataArray* entry, bool, bool, bool, bool) override {
    mBegun.push_back(entry->Str(0));
    mFrame = 0;
    mEnded = false;
    return true;
  }
  bool MovieReady() override { return true; }
  // False tells the panel that the movie has ended.
  bool MoviePoll() override { return !mEnded; }
  int MovieFrame() override { return mFrame; }
  void MovieEnd() override { mEnds++; }
  void MovieDraw() override {}
  void MovieSetPaused(bool) override {}
  // Besides counting, it compares the calling thread with the one the panel was made on, which is
  // how the disc error test knows where the mute took place.
  void MovieMute() override {
    mMutes++;
    mMutedOnMain = std::this_thread::get_id() == mMainThread;
  }

  std::vector<std::string> mBegun;
  int mFrame = 0;
  bool mEnded = false;
  int mEnds = 0;
  int mMutes = 0;
  bool mMutedOnMain = false;
  std::thread::id mMainThread = std::this_thread::get_id();
};

// A hint that plays over ten frames.
class HintAnim : public RndAnimatable {
 public:
  float EndFrame() override { return 10; }
};

class MoviePanelTest : public UITest {
 protected:
  MoviePanelTest() : UITest(Config().c_str()) {
    // Takes over the name "MoviePanel", so Up gets the test's class while the types configured
    // under that name still apply.
    Cvn::Object::RegisterFactory(Symbol("MoviePanel"), TestMoviePanel::NewObject);
    *DataVariable("movie_dones") = DataNode(0);
    // The setting belongs to a global manager, so the old value is kept for the destructor to
    // restore.
    mOldSubtitles = TheFrontEndProfileMgr.GetSubtitles();
    TheFrontEndProfileMgr.SetSubtitles(true);
  }
  ~MoviePanelTest() override {
    Down();
    TheFrontEndProfileMgr.SetSubtitles(mOldSubtitles);
  }
  // The base class's constructor needs the text before any member of this class exists, so it is
  // kept in a static, which also keeps the pointer from c_str valid.
  static const std::string& Config() {
    static const std::string sConfig = MovieConfig();
    return sConfig;
  }

  // Loaded over a scene of the subtitle label and the hint, and entered.
  TestMoviePanel* Up(const char* type) {
    // Allows a test to call Up several times. Each call makes a new panel, so mBegun and the other
    // counts start from nothing.
    Down();
    mPanel = dynamic_cast<TestMoviePanel*>(Cvn::Object::NewObject(Symbol("MoviePanel")));
    mPanel->SetName("movie_panel", ObjectDir::sMainDir);
    mPanel->SetType(Symbol(type));
    PanelDir* dir = NewScene("movie.vesk", {});
    // The label and the hint are given the names the panel uses and are in the scene before it is
    // handed over.
    mLabel = new TqLabel;
    mLabel->SetName("subtitles.lbl", dir);
    mHint = new HintAnim;
    mHint->SetName("fade_pausehint.anim", dir);
    mPanel->SetLoadedDir(dir, false);
    mPanel->CheckLoad();
    // Bounded, so a panel that never loads fails the check below instead of hanging the test.
    for (int i = 0; i < 20 && !mPanel->CheckIsLoaded(); i++) TheLoadMgr.Poll();
    EXPECT_TRUE(mPanel->CheckIsLoaded());
    // Entering draws and begins the first movie, which is why the tests count one more beginning
    // than their own calls of ChooseMovie.
    mPanel->Enter();
    return mPanel;
  }
  // Exits only a panel that is still up, as some tests have already called Exit, then unloads
  // before deleting. Clearing the pointer makes a second call do nothing.
  void Down() {
    if (!mPanel) return;
    if (mPanel->IsUp()) mPanel->Exit();
    mPanel->CheckUnload();
    delete mPanel;
    mPanel = nullptr;
  }
  // The file is named after the movie, intro.dta for movies/intro.bik. It must be written before
  // Up, which loads the panel.
  void WriteSubtitles(const char* text) { WriteCompiledScript(mDisc, "ui/subtitles/eng/intro.dta", text); }
  std::string Shown() const { return mLabel->Text().c_str(); }

  TestMoviePanel* mPanel = nullptr;
  TqLabel* mLabel = nullptr;
  HintAnim* mHint = nullptr;
  bool mOldSubtitles = false;
};

TEST_F(MoviePanelTest, MoviesAreDrawnWithoutRecentRepeatsAndASetOfOnePlaysItEveryTime) {
  Up("plain");
  for (int i = 0; i < 3; i++) {
    mPanel->ChooseMovie();
    EXPECT_TRUE(mPanel->Recent().empty());
  }
  // One beginning from Up and three from the loop.
  EXPECT_EQ(mPanel->mBegun, std::vector<std::string>(4, "movies/intro.bik"));
  // Four files: the two shown last are never drawn next; after all four the two oldest may come.
  Up("four");
  EXPECT_TRUE(mPanel->FillWidth());
  for (int i = 0; i < 40; i++) mPanel->ChooseMovie();
  const std::vector<std::string>& begun = mPanel->mBegun;
  ASSERT_EQ(begun.size(), 41u);
  for (size_t i = 1; i < begun.size(); i++) {
    EXPECT_NE(begun[i], begun[i - 1]) << i;
    if (i >= 2) { EXPECT_NE(begun[i], begun[i - 2]) << i; }
  }
  EXPECT_EQ(std::set<std::string>(begun.begin(), begun.end()).size(), 4u);
  EXPECT_LE(mPanel->Recent().size(), 3u);
}

TEST_F(MoviePanelTest, SetsThatCannotPlayEndAtOnceAndNeverDrawForEver) {
  // The same file twice: once it is recent, nothing else is left to draw.
  Up("twice");
  for (int i = 0; i < 5; i++) mPanel->ChooseMovie();
  // One from Up and five from the loop: each draw ended and played the file again although it was
  // the recent one.
  EXPECT_EQ(mPanel->mBegun.size(), 6u);
  for (const char* type : {"none", "empty"}) {
    SCOPED_TRACE(type);
    *DataVariable("movie_dones") = DataNode(0);
    // Set up before the panel, because the notice comes while Up is still running.
    NoticeCatcher notices;
    Up(type);
    EXPECT_TRUE(notices.Saw("lists no files")) << notices.Last();
    EXPECT_TRUE(mPanel->mBegun.empty());
    EXPECT_EQ(mPanel->Chosen(), nullptr);
    // With no movie chosen, both calls must return without one to poll or draw.
    mPanel->Poll();
    mPanel->Draw();
  }
}

TEST_F(MoviePanelTest, SubtitlesShowFromTheirFirstFrameToTheirLast) {
  WriteSubtitles("(10 50 \"The garage, the first night.\") (60 90 \"Four chords and a borrowed kit.\")");
  Up("plain");
  ASSERT_NE(mPanel->Subtitles(), nullptr);
  const std::string first = "The garage, the first night.", second = "Four chords and a borrowed kit.";
  const struct {
    int frame;
    // Both ends of a subtitle's range count: the first shows at 10 and still at 50, and is gone at
    // 51. Frames 51 to 59 lie between the two and are blank.
    const std::string* text;  // null: empty
  } frames[] = {{0, nullptr},   {9, nullptr},    {10, &first}, {30, &first},  {50, &first},   {51, nullptr},
                {59, nullptr},  {60, &second},   {75, &second}, {90, &second}, {91, nullptr}, {120, nullptr}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    mPanel->mFrame = f.frame;
    mPanel->Poll();
    EXPECT_EQ(Shown(), f.text ? *f.text : "");
    EXPECT_EQ(mPanel->SubtitleBlank(), f.text == nullptr);
  }
}

TEST_F(MoviePanelTest, SubtitlesOutOfOrderOrForSeveralMoviesAreNotShown) {
  WriteSubtitles("(60 90 \"Second.\") (10 50 \"First.\")");
  {
    NoticeCatcher notices;
    Up("plain");
    EXPECT_TRUE(notices.Saw("out of order")) << notices.Last();
    // The whole file is refused, not just the misplaced line. Frame 70 lies within the range of
    // "Second.", yet nothing is shown.
    EXPECT_EQ(mPanel->Subtitles(), nullptr);
    mPanel->mFrame = 70;
    mPanel->Poll();
    EXPECT_EQ(Shown(), "");
  }
  int bad = -1;
  DataArray* overlapping = DataReadString("(10 50 \"a\") (40 90 \"b\")");
  EXPECT_FALSE(MoviePanel::SubtitlesInOrder(overlapping, bad));
  // The second entry starts at 40, before the first ends at 50, so its index, counted from 0, is
  // reported.
  EXPECT_EQ(bad, 1);
  overlapping->Release();
  // Subtitles exist for one of the four files, yet a set of several movies loads none.
  WriteCompiledScript(mDisc, "ui/subtitles/eng/a.dta", "(10 50 \"a\")");
  Up("four");
  EXPECT_EQ(mPanel->Subtitles(), nullptr);
}

TEST_F(MoviePanelTest, TheHintHidesAfterThreeSecondsOrAtOnceWhenTheMenuShows) {
  Up("plain");
  // The hint's three seconds run from the moment it is shown, so the clock is put at 0 first. At
  // 2.9 it is still there and at exactly 3.0 it goes.
  TheTaskMgr.SetUISeconds(0, true);
  mPanel->Handle(Message("show_hint"), true);
  EXPECT_TRUE(mPanel->HintShown());
  EXPECT_TRUE(mHint->IsAnimating());
  for (float t : {1.0f, 2.9f}) {
    TheTaskMgr.SetUISeconds(t, false);
    mPanel->Poll();
    EXPECT_TRUE(mPanel->HintShown()) << t;
  }
  TheTaskMgr.SetUISeconds(3.0f, false);
  mPanel->Poll();
  EXPECT_FALSE(mPanel->HintShown());

  mPanel->ShowHint();
  // No poll comes between this and the check, so the hint is hidden by the message itself and not
  // by its time running out.
  mPanel->Handle(Message("set_menu_shown", 1), true);
  EXPECT_FALSE(mPanel->HintShown());
  EXPECT_EQ(mPanel->Handle(Message("is_menu_shown"), true).Int(), 1);
  // The property sets the menu without touching the hint.
  mPanel->ShowHint();
  mPanel->SetProperty(Symbol("show_menu"), DataNode(0));
  EXPECT_FALSE(mPanel->IsMenuShown());
  EXPECT_TRUE(mPanel->HintShown());
  mPanel->Exit();
  EXPECT_FALSE(mPanel->IsMenuShown());
}

TEST_F(MoviePanelTest, AnEndedMovieStartsAgainUnlessTheScriptAnswersWhichItHearsEveryPoll) {
  Up("plain");
  // A poll past frame 0 comes first, so that the end counts as that of a movie that really played.
  // An end before the first frame is the case at the bottom of this test, which does not begin
  // again.
  mPanel->mFrame = 40;
  mPanel->Poll();
  mPanel->mEnded = true;
  mPanel->Poll();
  EXPECT_EQ(mPanel->mBegun.size(), 2u);
  EXPECT_EQ(mPanel->mEnds, 1);
  EXPECT_EQ(mPanel->SubtitleIndex(), 0);

  Up("answered");
  // The script's movie_done returns 1, which counts as an answer and stops the panel from starting
  // the movie again. It is asked on each poll, hence three calls for three polls.
  mPanel->mEnded = true;
  for (int i = 0; i < 3; i++) mPanel->Poll();
  EXPECT_EQ(Var("movie_dones"), 3);
  EXPECT_EQ(mPanel->mBegun.size(), 1u);

  // One that ends before its first frame (a missing file) is not begun again and again.
  Up("plain");
  mPanel->mEnded = true;
  NoticeCatcher notices;
  for (int i = 0; i < 5; i++) mPanel->Poll();
  EXPECT_EQ(mPanel->mBegun.size(), 1u);
  // Five polls find the movie ended, but the notice is given once.
  EXPECT_EQ(notices.CountOf("before its first frame"), 1);
}

TEST_F(MoviePanelTest, ADiscErrorFromAnotherThreadMutesTheMovieOnTheMainThread) {
  Up("plain");
  EXPECT_NE(std::find(TheDiscErrorMgr.Callbacks().begin(), TheDiscErrorMgr.Callbacks().end(), mPanel),
            TheDiscErrorMgr.Callbacks().end());
  // On the other thread the call only leaves word of the error; the mute waits for the next Poll.
  // Joining first means the count is not read while that thread still runs.
  std::thread reader([this] { mPanel->DiscErrorStart(); });
  reader.join();
  EXPECT_EQ(mPanel->mMutes, 0);
  mPanel->Poll();
  EXPECT_EQ(mPanel->mMutes, 1);
  EXPECT_TRUE(mPanel->mMutedOnMain);
  // The word left is used up by the first poll, so the movie is not muted again.
  mPanel->Poll();
  EXPECT_EQ(mPanel->mMutes, 1);
  // The error the platform held back while the movie played is raised once.
  gNetworkDiscError = true;
  mPanel->Poll();
  EXPECT_FALSE(gNetworkDiscError);
  // Leaving takes the panel off the disc error manager's list, which would otherwise keep a
  // pointer to it after Down deletes it.
  mPanel->Exit();
  EXPECT_EQ(std::find(TheDiscErrorMgr.Callbacks().begin(), TheDiscErrorMgr.Callbacks().end(), mPanel),
            TheDiscErrorMgr.Callbacks().end());
}

}  // namespace
