// The credits panel over a list of five rows on the UI clock: the credits wait the list's pause,
// roll to their last line and tell the script once; buttons are swallowed while they roll; pausing
// holds the lines and the music, resuming goes on from there; leaving fades the music unless
// paused; missing, empty and short credits files end at once; each line's kind fills its own slots.
#include "ui/UITestUtil.h"

#include <string>

#include "audio/Faders.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include "frontend/shell/CreditsPanel.h"
#include "frontend/shell/TqLabel.h"
#include "platform/JoypadMsgs.h"
#include "support/CompiledScript.h"
#include "support/NoticeCatcher.h"
#include "ui/UIList.h"
#include "ui/UIListDir.h"
#include "ui/UIListSlots.h"

namespace {

// Stopped after playing counts as paused, as the game's streams do.
class CreditsStream : public StreamNull {
 public:
  CreditsStream() : StreamNull(0) {}
  void Play() override {
    StreamNull::Play();
    mPlays++;
  }
  // mStopped stays set once raised, even after a later Play(), so it means "has been stopped at
  // least once".
  void Stop() override {
    StreamNull::Stop();
    mStopped = true;
  }
  // A new stream that has not played yet is not paused, because mStopped is still false. After a
  // resume IsPlaying() turns the answer back to false, although mStopped is still true.
  bool IsPaused() override { return mStopped && !IsPlaying(); }
  // Keeps just the point the jump leaves from, which the music test compares with
  // Stream::kStreamEnd. The target and the file are dropped.
  void SetJump(float from, float to, const char* file) override { mJumpFrom = from; }
  float mJumpFrom = 0;
  int mPlays = 0;
  bool mStopped = false;
};

class CreditsSynth : public Synth {
 public:
  Stream* NewStream(const char* name, float, float, bool, bool) override {
    mName = name;
    return mLast = new CreditsStream;
  }
  // The stream made last, kept as a plain pointer beside the one handed to the caller. Tests read
  // it before they unload the panel.
  CreditsStream* mLast = nullptr;
  std::string mName;
};

std::string CreditsConfig() {
  // The added types go right behind the word "(objects", which is 8 characters long, so they land
  // inside that list. Both script handlers count in variables, which lets a test tell one call
  // from two.
  std::string config = kUITestConfig;
  config.insert(config.find("(objects") + 8,
                " (SynthFader (types)) (BandLabel (types))"
                " (CreditsPanel (types (credits (file \"credits.vesk\")"
                "    (credits_done {set $credits_done {+ $credits_done 1}})"
                "    (button_down ($user $button $action $pad) {set $credits_presses {+ $credits_presses 1}} 1))))");
  return config + "(synth (mics 0))";
}

class CreditsPanelTest : public UITest {
 protected:
  // UITest takes the config before this class's own members exist, so the text comes from a static
  // function. The old synth is saved in the initializer list, before the body puts the fake one in
  // its place.
  CreditsPanelTest() : UITest(Config().c_str()), mOldSynth(TheSynth) {
    Cvn::Object::RegisterFactory(Fader::StaticClassName(), Fader::NewObject);
    REGISTER_OBJ_FACTORY(UIColor);
    REGISTER_OBJ_FACTORY(CreditsPanel);
    TheSynth = &mSynth;
    *DataVariable("credits_done") = DataNode(0);
    *DataVariable("credits_presses") = DataNode(0);
    UIListDir* look = new UIListDir;
    look->SetName("list.vesk", look);
    SaveScene("ui/res/list.vesk", look);
    PanelDir* scene = NewScene("ui/credits.vesk", {});
    UIList* list = dynamic_cast<UIList*>(Cvn::Object::NewObject(Symbol("UIList")));
    list->SetName("credits.lst", scene);
    list->SetType(Symbol("menu"));
    // Five rows make the end of the roll easy to work out: with 9 lines the first row stops at 9 -
    // 5 = 4, with 12 lines at 7.
    list->SetNumDisplay(5);
    list->SetProperty("max_display", DataNode(0));
    // Half a second per line and a pause of one second give the times the tests poll at: the first
    // new line is up at 1.5 s, the next at 2.0 s.
    list->SetProperty("scroll_time", DataNode(0.5f));
    list->SetProperty("auto_scroll_pause", DataNode(1.0f));
    (new RndMat)->SetName("logo.mat", scene);
    SaveScene("ui/credits.vesk", scene);
  }
  ~CreditsPanelTest() override {
    // Tests that unload the panel themselves set mPanel to null, which skips this. For the rest
    // the panel is left and unloaded while the fake synth is still in place.
    if (mPanel) {
      if (mPanel->IsUp()) mPanel->Exit();
      mPanel->CheckUnload();
    }
    TheSynth = mOldSynth;
  }
  static const std::string& Config() {
    static const std::string sConfig = CreditsConfig();
    return sConfig;
  }

  // n lines: a heading, then roles.
  static std::string Lines(int n) {
    std::string text = "(heading \"Zora\")";
    // Starts at 1 because the heading is the first line: Lines(9) is one heading and eight roles.
    for (int i = 1; i < n; i++) text += " (title_name \"Role\" \"Name\")";
    return text;
  }
  void WriteCredits(const std::string& text) { WriteCompiledScript(mDisc, CreditsPanel::CreditsFile(), text); }

  // Loaded, entered at UI time 0.
  CreditsPanel* Up() {
    mPanel = Make<CreditsPanel>("credits_panel", "credits");
    mPanel->CheckLoad();
    // At most 20 polls, so a load that does not finish fails the check below instead of hanging
    // the test.
    for (int i = 0; i < 20 && !mPanel->CheckIsLoaded(); i++) TheLoadMgr.Poll();
    EXPECT_TRUE(mPanel->CheckIsLoaded());
    // Some tests come here a second time with the clock already moved on, so it goes back to 0
    // before Enter().
    TheTaskMgr.SetUISeconds(0, true);
    mPanel->Enter();
    return mPanel;
  }
  // One poll per call, however far the time jumps, so a test has to step through each moment it
  // wants the panel to see.
  void At(float t) {
    TheTaskMgr.SetUISeconds(t, false);
    mPanel->Poll();
  }
  // The script's handler also returns 1, so the result alone does not show who took the button.
  // The credits_presses counter does.
  DataNode Press() { return mPanel->Handle(ButtonDownMsg(nullptr, kPadFaceBottom, kActionConfirm, 0), false); }

  CreditsSynth mSynth;
  Synth* mOldSynth;
  CreditsPanel* mPanel = nullptr;
};

TEST_F(CreditsPanelTest, TheCreditsWaitRollToTheirLastLineAndEndOnceSwallowingButtonsMeanwhile) {
  WriteCredits(Lines(9));
  Up();
  UIList* list = mPanel->List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(mPanel->NumData(), 9);
  // The list's pause (1 s), then a line every half second until the last four are up.
  const struct {
    float t;
    int first, done;
  } timeline[] = {{0, 0, 0}, {0.5f, 0, 0}, {1.0f, 0, 0}, {1.5f, 1, 0}, {2.0f, 2, 0}, {2.5f, 3, 0}, {3.0f, 4, 1}, {6.0f, 4, 1}};
  for (const auto& step : timeline) {
    SCOPED_TRACE(testing::Message() << "at " << step.t);
    // The press comes before this step's poll, so it meets the state the previous step left. The
    // first one arrives before any poll at all.
    if (!step.done) { EXPECT_EQ(Press().Int(), 1); }
    At(step.t);
    EXPECT_EQ(list->FirstShowing(), step.first);
    EXPECT_EQ(Var("credits_done"), step.done);
  }
  EXPECT_FALSE(mPanel->AutoScrollOn());
  EXPECT_EQ(Var("credits_presses"), 0);
  // Over: the buttons reach the panel's script.
  Press();
  EXPECT_EQ(Var("credits_presses"), 1);
}

TEST_F(CreditsPanelTest, ThePausedCreditsHoldTheirLinesAndMusicAndGoOnFromThereWhenResumed) {
  WriteCredits(Lines(12));
  Up();
  At(0);
  CreditsStream* music = mSynth.mLast;
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(mSynth.mName, "sfx/streams/credits");
  EXPECT_EQ(music->mJumpFrom, Stream::kStreamEnd);
  EXPECT_TRUE(music->IsPlaying());
  At(1.0f);
  At(1.5f);
  ASSERT_EQ(mPanel->List()->FirstShowing(), 1);
  mPanel->Handle(Message("pause_panel", 1), true);
  EXPECT_TRUE(mPanel->IsPaused());
  EXPECT_FALSE(mPanel->List()->AutoScrolling());
  EXPECT_TRUE(music->IsPaused());
  At(2.0f);  // the step under way lands
  // The row is read here rather than assumed, since what matters is that it stays put through the
  // polls up to 9.5 s. Unpaused, 12 lines would be done by 1 + 7 * 0.5 = 4.5 s.
  const int held = mPanel->List()->FirstShowing();
  for (float t = 2.5f; t < 10; t += 0.5f) At(t);
  EXPECT_EQ(mPanel->List()->FirstShowing(), held);
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(Var("credits_done"), 0);
  // Paused, the buttons reach the script.
  Press();
  EXPECT_EQ(Var("credits_presses"), 1);
  mPanel->Handle(Message("pause_panel", 0), true);
  EXPECT_TRUE(music->IsPlaying());
  // One play at the start and one on resuming: the polls made while paused did not restart the
  // music.
  EXPECT_EQ(music->mPlays, 2);
  // The list's pause again, then on from where it stopped.
  At(11.0f);
  // The clock stood at 9.5 s when the panel resumed, so 11.0 s is past the one-second pause and
  // this poll is one scroll time later.
  At(11.5f);
  EXPECT_EQ(mPanel->List()->FirstShowing(), held + 1);
  EXPECT_EQ(mPanel->Handle(Message("is_cheat_on"), true).Int(), 0);
}

TEST_F(CreditsPanelTest, LeavingFadesTheMusicOverTwoSecondsUnlessPaused) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "rolling");
    WriteCredits(Lines(12));
    Up();
    At(0);
    if (paused) mPanel->PausePanel(true);
    mPanel->Exit();
    // The fader belongs to the stream, so it is looked at before CheckUnload() makes the panel
    // give the stream up.
    Fader* fade = mSynth.mLast->Faders().FindLocal(Symbol("fade"), true);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->IsFading(), !paused);
    EXPECT_EQ(mPanel->Exiting(), !paused);
    if (!paused) { EXPECT_FLOAT_EQ(fade->GetTargetDb(), -96.0f); }
    mPanel->CheckUnload();
    EXPECT_EQ(mPanel->GetStream(), nullptr);
    EXPECT_EQ(mPanel->Credits(), nullptr);
    // Keeps the destructor from unloading this panel again.
    mPanel = nullptr;
  }
}

TEST_F(CreditsPanelTest, CreditsWithNothingToScrollEndOnTheFirstPollAndBadFilesAreNoticed) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    int lines;
    const char* notice;
  } cases[] = {
      {"missing", nullptr, 0, "could not be read"},
      {"empty", "", 0, "holds no lines"},
      {"short", "(heading \"Zora\") (blank)", 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case wrote, so that a case with null text really finds no file.
    std::filesystem::remove_all(mDisc.File("ui/locale"));
    if (c.text) WriteCredits(c.text);
    *DataVariable("credits_done") = DataNode(0);
    // Set up before the panel loads, so that notices raised during loading are caught too.
    NoticeCatcher notices;
    Up();
    EXPECT_EQ(mPanel->NumData(), c.lines);
    if (c.notice) { EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last(); }
    if (!c.notice) { EXPECT_EQ(notices.Count(), 0) << notices.Last(); }
    At(0);
    EXPECT_EQ(Var("credits_done"), 1);
    // A second poll shows that the end is not reported again.
    At(0.5f);
    EXPECT_EQ(Var("credits_done"), 1);
    mPanel->Exit();
    mPanel->CheckUnload();
    mPanel = nullptr;
  }
}

TEST_F(CreditsPanelTest, EachLineFillsTheSlotsOfItsKindAndAnImageLineTheScenesMaterial) {
  WriteCredits(
      "(heading \"Zora\") (heading2 \"Made by\") (title_name \"Drums\" \"Kit\") (centered \"Thanks\")"
      " (image logo.mat) (image no_such.mat) () plain");
  Up();
  UIListLabel looks[5], slots[5];
  const char* names[] = {"heading", "slot_heading", "slot_left", "slot_right", "slot_centered"};
  for (int i = 0; i < 5; i++) {
    looks[i].SetName(names[i], ObjectDir::sMainDir);
    // A slot is known by the name of the template it was copied from, so each slot needs its own
    // named look.
    slots[i].ResourceCopy(&looks[i]);
  }
  const char* shown[][5] = {
      {"Zora", "", "", "", ""}, {"", "Made by", "", "", ""}, {"", "", "Drums", "Kit", ""}, {"", "", "", "", "Thanks"},
      {"", "", "", "", ""},     {"", "", "", "", ""},         {"", "", "", "", ""},        {"", "", "", "", ""},
  };
  TqLabel label;
  for (int line = 0; line < 8; line++) {
    for (int s = 0; s < 5; s++) {
      // The label starts with text in it, so an empty result proves that Text() cleared it and did
      // not just leave it alone.
      label.SetDisplayText("x");
      mPanel->Text(line, line, &slots[s], &label);
      EXPECT_EQ(std::string(label.Text().c_str()), shown[line][s]) << "line " << line << " slot " << names[s];
    }
  }
  UIListMesh mesh;
  RndMat* logo = mPanel->LoadedDir()->Find<RndMat>("logo.mat", false);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(mPanel->Mat(4, 4, &mesh), logo);
  // None of these gives a material: a heading, an image the scene does not have, an empty line and
  // a bare word that is no list.
  for (int line : {0, 5, 6, 7}) EXPECT_EQ(mPanel->Mat(line, line, &mesh), nullptr) << line;
}

}  // namespace
