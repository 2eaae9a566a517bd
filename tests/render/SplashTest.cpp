// The loading screen on real threads: its states, scenes shown each for their time (and waited
// for), nested suspends, the modal path, disc retries and errors, the HOME button, and the loading
// lock that keeps scene loads and the screen's frames apart.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestUtil.h"
#include "platform/CriticalSection.h"
#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformMgr.h"
#include "render/Splash.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/FilePath.h"

namespace {
// The loop's steps in reach, and every Draw recorded: the scene, the thread, and whether the
// scene's time had run (nothing is then drawn). A step may run after each.
class TestSplash : public Splash {
 public:
  using Splash::CheckDiscError;
  using Splash::CheckHomeMenuButton;

  struct DrawCall {
    std::string scene;
    bool onMain;
    bool drew;  // frames were drawn: the scene's time had not run out
  };
  // The thread draws through this class: it ends here, before the class does.
  ~TestSplash() override {
    SetWaitForSplash(false);
    EndSplasher();
  }
  void Draw() override {
    NullRnd* rnd = static_cast<NullRnd*>(TheRnd);
    const int before = rnd->FramesEnded();
    Splash::Draw();
    {
      std::lock_guard<std::mutex> lock(mLock);
      mDraws.push_back({CurrentScene() ? CurrentScene()->Name() : "", std::this_thread::get_id() == mMain,
                        rnd->FramesEnded() > before});
    }
    if (mAfterDraw) mAfterDraw();
    mDrawn.Set();
  }
  std::vector<DrawCall> Draws() {
    std::lock_guard<std::mutex> lock(mLock);
    return mDraws;
  }
  // The thread's draws in order: the scene's first letter, or "." where its time had run out.
  std::string Scenes() {
    std::string s;
    for (const DrawCall& d : Draws()) {
      if (!d.onMain) s += !d.drew ? "." : d.scene.empty() ? "-" : d.scene.substr(0, 1);
    }
    return s;
  }
  // Waits until the thread has drawn n times.
  void WaitForDraws(size_t n) {
    while (Draws().size() < n) mDrawn.Wait(-1);
  }

  std::function<void()> mAfterDraw;
  std::thread::id mMain = std::this_thread::get_id();

 private:
  std::mutex mLock;
  std::vector<DrawCall> mDraws;
  SynchronizationEvent mDrawn;
};

// Counts the disc-error screen's draws and wakes whoever waits for one.
class ErrorScreen : public DiscErrorMgrWii::Callback {
 public:
  void DiscErrorDraw(void*) override {
    mDraws++;
    mDrawn.Set();
  }
  std::atomic<int> mDraws{0};
  SynchronizationEvent mDrawn;
};

class SplashTest : public RndTest {
 protected:
  explicit SplashTest(const char* ui = "(ui (splash_time 2) (wait_for_splash 0))") : RndTest("", ui) {
    OSSetManualClock(true);
    DirLoader::SetCacheMode(false);
    for (const char* name : {"a", "b", "c"}) MakeScene(name);
  }
  ~SplashTest() override {
    DVDClearFaults();
    OSSetManualClock(false);
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
  }

  // A render directory with its camera "splash.cam" (or none), saved as NAME.vesk; its own
  // objects are named after it.
  void MakeScene(const std::string& name, bool cam = true, int probes = 0) {
    RndDir dir;
    dir.SetName((name + ".vesk").c_str(), &dir);
    if (cam) (new RndCam)->SetName("splash.cam", &dir);
    for (int i = 0; i < probes; i++) MakeProbe((name + "_probe" + std::to_string(i)).c_str(), &dir);
    std::string file = name + ".vesk";
    ASSERT_TRUE(DirLoader::SaveObjects(file.c_str(), &dir));
  }
  void MakeProbe(const char* name, ObjectDir* dir);
  // Each draw moves the scene clock on by a second.
  void SecondPerDraw(TestSplash& s) {
    s.mAfterDraw = [] { OSAdvanceClock(OSMillisecondsToTicks(1000)); };
  }

  TempDisc mDisc;
};
}  // namespace

TEST_F(SplashTest, ItRunsOnItsOwnThreadUntilEndedAtTheNextStep) {
  TestSplash s;
  EXPECT_EQ(s.SplashTimeMs(), 2000);
  EXPECT_FALSE(s.WaitForSplash());
  EXPECT_EQ(s.State(), Splash::kConstructed);
  s.AddScreen("a.vesk");
  s.AddScreen("b.vesk");
  EXPECT_TRUE(s.PrepareNext());
  s.BeginSplasher();
  EXPECT_EQ(s.State(), Splash::kRunning) << "returns once the thread runs";
  EXPECT_EQ(TheSplasher, &s);
  s.WaitForDraws(3);
  EXPECT_EQ(std::string(s.CurrentScene()->Name()), "a.vesk");
  EXPECT_EQ(s.CurrentCam(), s.CurrentScene()->Find<RndCam>("splash.cam", false));
  EXPECT_EQ(RndCam::sCurrent, s.CurrentCam()) << "the scene's camera draws it";
  const int frames = mRnd.FramesEnded();
  EXPECT_GE(frames, 6) << "two frames a draw";
  s.PrepareRemaining();
  s.EndSplasher();
  EXPECT_EQ(s.State(), Splash::kEnded);
  EXPECT_EQ(TheSplasher, nullptr);
  // No wait for the scenes: the first one was still in its time, the second never showed.
  std::string scenes = s.Scenes();
  EXPECT_EQ(scenes.find('b'), std::string::npos) << scenes;
  EXPECT_EQ(mRnd.Last().rects.size() + mRnd.Last().texts.size(), 0u) << "it ends with empty frames";
}

TEST_F(SplashTest, WaitingForTheScenesShowsEachForItsWholeTime) {
  TestSplash s;
  s.SetWaitForSplash(true);
  for (const char* f : {"a.vesk", "b.vesk", "c.vesk"}) s.AddScreen(f);
  s.PrepareRemaining();
  SecondPerDraw(s);
  s.BeginSplasher();
  s.EndSplasher();
  // Drawn at 0, 1 and 2 seconds into each scene; past 2 the next one shows.
  EXPECT_EQ(s.Scenes(), "aaabbbccc");
  EXPECT_EQ(s.State(), Splash::kEnded);
}

TEST_F(SplashTest, ASceneStaysWhileTheNextOneStillLoads) {
  TestSplash s;
  s.SetWaitForSplash(true);
  s.AddScreen("a.vesk");
  s.AddScreen("b.vesk");
  s.PrepareNext();
  std::atomic<bool> clockRuns{false};
  s.mAfterDraw = [&] {
    if (clockRuns) OSAdvanceClock(OSMillisecondsToTicks(1000));
  };
  s.BeginSplasher();
  // The last scene's file is held on the disc: its load waits, and the screen goes on drawing.
  DVDHoldReads(true);
  std::thread loader([&] { s.PrepareNext(); });
  s.WaitForDraws(s.Draws().size() + 3);
  EXPECT_TRUE(s.Draws().back().drew) << "frames drawn while a load waits for the disc";
  // The first scene's time runs out while the second is neither ready nor listed any more.
  clockRuns = true;
  s.WaitForDraws(s.Draws().size() + 6);
  EXPECT_EQ(s.State(), Splash::kRunning) << "not finished while a scene loads";
  std::string scenes = s.Scenes();
  EXPECT_EQ(scenes.substr(scenes.size() - 3), "...") << "the first scene's last picture stays: " << scenes;
  EXPECT_EQ(scenes.find('b'), std::string::npos);
  DVDHoldReads(false);
  loader.join();
  s.EndSplasher();
  scenes = s.Scenes();
  EXPECT_EQ(scenes.substr(scenes.size() - 3), "bbb") << scenes;
}

TEST_F(SplashTest, SuspendsNestAndOnlyTheOutermostParksTheThread) {
  TestSplash s;
  s.AddScreen("a.vesk");
  s.PrepareNext();
  s.BeginSplasher();
  s.Suspend();
  EXPECT_EQ(s.State(), Splash::kSuspended);
  std::vector<TestSplash::DrawCall> draws = s.Draws();
  ASSERT_FALSE(draws.empty());
  EXPECT_TRUE(draws.back().onMain) << "the suspending thread draws once itself";
  const size_t parked = draws.size();
  s.Suspend();
  EXPECT_EQ(s.SuspendCount(), 2);
  s.Poll();
  EXPECT_EQ(s.Draws().size(), parked + 1) << "a poll draws a step on the main thread";
  EXPECT_TRUE(s.Draws().back().onMain);
  s.Resume();
  EXPECT_EQ(s.State(), Splash::kSuspended) << "the inner resume leaves it parked";
  EXPECT_EQ(s.Draws().size(), parked + 1) << "nothing drawn by the parked thread";
  s.Resume();
  EXPECT_EQ(s.State(), Splash::kRunning);
  s.Resume();
  EXPECT_EQ(s.SuspendCount(), 0) << "a resume without its suspend changes nothing";
  EXPECT_EQ(s.State(), Splash::kRunning);
  s.WaitForDraws(parked + 3);
  EXPECT_FALSE(s.Draws().back().onMain) << "the thread draws again";

  // The modal path suspends it around its message.
  char text[] = "a message";
  mRnd.Modal(false, text, false);
  ASSERT_FALSE(mRnd.ModalTexts().empty());
  EXPECT_NE(mRnd.ModalTexts().back().find("a message"), std::string::npos);
  EXPECT_EQ(s.State(), Splash::kRunning);
  EXPECT_EQ(s.SuspendCount(), 0);
  s.EndSplasher();
}

TEST_F(SplashTest, OnceTheScenesAreDoneASuspendDoesNotWait) {
  TestSplash s;
  s.AddScreen("a.vesk");
  s.PrepareNext();
  SecondPerDraw(s);
  s.BeginSplasher();
  // The only scene's time runs out with nothing left to load: the thread finishes by itself.
  s.WaitForDraws(3);
  while (s.State() != Splash::kFinished) std::this_thread::yield();
  s.Suspend();
  EXPECT_EQ(s.State(), Splash::kFinished);
  s.Resume();
  s.EndSplasher();
  EXPECT_EQ(s.State(), Splash::kEnded);
}

TEST_F(SplashTest, ScenesThatDoNotLoadOrHaveNoCameraAreToldAndSkipped) {
  MakeScene("nocam", false);
  NoticeCatcher notices;
  TestSplash s;
  s.AddScreen("missing.vesk");
  s.AddScreen("nocam.vesk");
  s.AddScreen("b.vesk");
  EXPECT_TRUE(s.PrepareNext());
  EXPECT_TRUE(notices.Saw("missing.vesk: the scene does not load"));
  EXPECT_TRUE(s.PrepareNext());
  EXPECT_TRUE(notices.Saw("nocam.vesk has no camera splash.cam"));
  // Every scene is ready before the thread starts: what it draws is the clock's alone.
  s.PrepareRemaining();
  EXPECT_FALSE(s.PrepareNext());
  SecondPerDraw(s);
  s.SetWaitForSplash(true);
  s.BeginSplasher();
  s.EndSplasher();
  EXPECT_EQ(s.Scenes(), "nnnbbb") << "the missing one is left out";
}

TEST_F(SplashTest, ADriveRetryingTwentyTimesIsNoErrorTheTwentyFirstIs) {
  TestSplash s;
  struct Step {
    int status;       // the drive's status for the checks
    int checks;
    bool error;       // after them
    int retries;
  };
  const Step steps[] = {
      {DVD_STATE_RETRY, 20, false, 20},
      {DVD_STATE_RETRY, 1, true, 20},   // the 21st
      {DVD_STATE_RETRY, 3, true, 20},   // stays shown
      {DVD_STATE_BUSY, 1, false, 0},    // identified again: recovered
      {DVD_STATE_RETRY, 5, false, 5},
      {DVD_STATE_COVER_OPEN, 1, true, 0},
      {DVD_STATE_END, 1, false, 0},
      {DVD_STATE_WAITING, 2, false, 0},
  };
  for (const Step& st : steps) {
    DVDInjectDriveStatus(st.status, st.checks);
    for (int i = 0; i < st.checks; i++) s.CheckDiscError();
    EXPECT_EQ(s.DiscError(), st.error) << st.status << " x" << st.checks;
    EXPECT_EQ(s.DiscRetries(), st.retries) << st.status << " x" << st.checks;
  }
  // A disc taken out: the error stays until it is identified again, whatever the drive says.
  DVDHostSetDiscState(DVD_STATE_NO_DISK);
  s.CheckDiscError();
  EXPECT_TRUE(s.DiscError());
  DVDHostSetDiscState(0);
  DVDInjectDriveStatus(DVD_STATE_BUSY, 1);
  s.CheckDiscError();
  EXPECT_FALSE(s.DiscError());
}

TEST_F(SplashTest, OnTheThreadADiscErrorPausesTheSceneAndShowsTheErrorScreen) {
  ErrorScreen screen;
  TheDiscErrorMgr.RegisterCallback(&screen);
  TestSplash s;
  s.AddScreen("a.vesk");
  s.PrepareNext();
  s.BeginSplasher();
  s.WaitForDraws(1);
  // The drive stays in its retry state: twenty checks pass, then the error shows.
  DVDHostSetDiscState(DVD_STATE_RETRY);
  while (screen.mDraws == 0) screen.mDrawn.Wait(-1);
  EXPECT_EQ(s.DiscRetries(), Splash::kMaxDiscRetries);
  const size_t draws = s.Draws().size();
  OSAdvanceClock(OSMillisecondsToTicks(10000));
  const int errors = screen.mDraws;
  while (screen.mDraws < errors + 2) screen.mDrawn.Wait(-1);
  EXPECT_EQ(s.Draws().size(), draws) << "the scene is not drawn under the error";
  DVDHostSetDiscState(0);
  s.WaitForDraws(draws + 1);
  EXPECT_EQ(s.DiscRetries(), 0);
  EXPECT_EQ(s.Draws().back().scene, "a.vesk");
  EXPECT_TRUE(s.Draws().back().drew) << "ten seconds under the error did not use up the two-second scene";
  s.EndSplasher();
  TheDiscErrorMgr.UnregisterCallback(&screen);
}

namespace {
std::atomic<int> gRemotes{0};
}  // namespace

TEST_F(SplashTest, TheHomeButtonShowsTheBannedIconOnTheThread) {
  PlatformJoypadFuncs funcs = PlatformJoypad();
  funcs.mPollRemotes = [] { return gRemotes.load(); };
  SetPlatformJoypad(&funcs);
  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  home->ActivateBanIcon(false);
  TestSplash s;
  gRemotes = 1;
  s.CheckHomeMenuButton();
  EXPECT_FALSE(home->BanIconActive()) << "another button";
  s.AddScreen("a.vesk");
  s.PrepareNext();
  s.BeginSplasher();
  gRemotes = Splash::kHomeButton;
  while (!home->BanIconActive()) std::this_thread::yield();
  s.EndSplasher();
  home->ActivateBanIcon(false);
  SetPlatformJoypad(nullptr);
  gRemotes = 0;
}

TEST_F(SplashTest, TheModalPathFindsNoSplasherAfterTheEnd) {
  {
    TestSplash s;
    s.AddScreen("a.vesk");
    s.PrepareNext();
    s.BeginSplasher();
    // Destroyed while running: the thread ends first, and no scene is left behind.
  }
  EXPECT_EQ(TheSplasher, nullptr);
  char text[] = "after";
  mRnd.Modal(false, text, false);
  EXPECT_FALSE(mRnd.ModalTexts().empty());
}

// ---- The loading lock ---------------------------------------------------------------------------

namespace {
std::atomic<bool> gLoading{false};
std::atomic<bool> gDrawing{false};
std::atomic<bool> gHeldFirst{false};
std::atomic<int> gInConstructor{0};
std::atomic<int> gDrawsDuringLoad{0};
std::atomic<int> gOverlaps{0};

// Made by a scene load on the main thread, drawn by the loading screen's thread. The first one
// made during the load holds its construction until the loading screen asks for a frame; the
// first frame drawn during the load holds until the main thread asks for its next loader step.
// Had the two threads no lock between them, each would find the other inside.
class SplashProbe : public TestDrawable {
  OBJ_CLASS_NAMED("SplashProbe")
  static Cvn::Object* NewObject() { return new SplashProbe; }
  SplashProbe() {
    gInConstructor++;
    if (gLoading && !gHeldFirst.exchange(true)) {
      while (LoadingLock().Waiting() == 0 && gDrawsDuringLoad == 0) std::this_thread::yield();
    }
    if (gDrawing) gOverlaps++;
    gInConstructor--;
  }
  void DrawShowing() override {
    gDrawing = true;
    if (gLoading && gDrawsDuringLoad++ == 0) {
      while (gLoading && LoadingLock().Waiting() == 0) {
        if (gInConstructor) gOverlaps++;
        std::this_thread::yield();
      }
    }
    if (gInConstructor) gOverlaps++;
    gDrawing = false;
  }
};

DataNode SplashProbe::Handle(DataArray* msg, bool warn) { return TestDrawable::Handle(msg, warn); }
bool SplashProbe::SyncProperty(DataNode& v, DataArray* p, int i, PropOp op) {
  return TestDrawable::SyncProperty(v, p, i, op);
}
}  // namespace

void SplashTest::MakeProbe(const char* name, ObjectDir* dir) {
  REGISTER_OBJ_FACTORY(SplashProbe);
  (new SplashProbe)->SetName(name, dir);
}

TEST_F(SplashTest, SceneObjectsAreNeverMadeWhileTheLoadingScreenDraws) {
  MakeScene("probe", true, 1);
  MakeScene("big", false, 200);
  TestSplash s;
  s.AddScreen("probe.vesk");
  s.PrepareNext();
  s.BeginSplasher();
  s.WaitForDraws(1);
  gLoading = true;
  ObjectDir* big = DirLoader::LoadObjects(FilePath("big.vesk"), nullptr, nullptr);
  gLoading = false;
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big->Find<SplashProbe>("big_probe199", false), nullptr);
  s.EndSplasher();
  EXPECT_GE(gDrawsDuringLoad.load(), 1) << "the loading screen drew while the scene loaded";
  EXPECT_EQ(gOverlaps.load(), 0);
  delete big;
}
