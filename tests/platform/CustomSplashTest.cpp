// The boot splash on the manual clock: its fades, the second before input counts, the end by a
// button or after 20 seconds, the images chosen for the console's settings, and the disc-error
// thread's tolerance of retries.
#include "platform/CustomSplash.h"

#include <gtest/gtest.h>

#include "platform/ConsoleTestUtil.h"
#include "platform/PlatformMgr.h"
#include "sdk/dvd/DVD.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/os/OSPower.h"
#include "sdk/sc/SC.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
float NowMs() { return float(OSTicksToMilliseconds(OSGetTime())); }

class CustomSplashTest : public testing::Test {
 protected:
  void SetUp() override {
    ThePlatformMgr.GetDiscErrorMgr()->RegisterCallback(&mRec);
    for (const char* f : {"StrapUsage/StrapUsage_eng_4_3.tpl", "DiscError/InsertDisc_eng.tpl",
                          "DiscError/RetryError_eng.tpl", "HomeMenu/homeBtnIcon.tpl"}) {
      Image(f);
    }
  }
  void TearDown() override {
    ThePlatformMgr.GetDiscErrorMgr()->UnregisterCallback(&mRec);
    ThePlatformMgr.GetHomeMenu()->ActivateBanIcon(false);
    DVDClearFaults();
  }
  // A palette file of `count` small images.
  void Image(const char* path, int count = 1) {
    std::vector<uint8_t> rgba(8 * 6 * 4, 200), file;
    for (int i = 0; i < count; i++) TPLHostEncodePNG(8, 6, rgba.data(), file);
    mDisc.Write(path, std::string(file.begin(), file.end()));
  }
  // Shows the splash; the time its screen was fully shown.
  float ShowSplash(CustomSplash& s) {
    s.Init();
    s.Show();
    return mRnd.mFrames.back().endMs;
  }
  // The frames of the fade out, after the full screen.
  std::vector<RecordingRnd::Frame> FadeOut(size_t from) {
    return std::vector<RecordingRnd::Frame>(mRnd.mFrames.begin() + long(from), mRnd.mFrames.end());
  }

  ManualClock mClock;
  TempDisc mDisc;
  FakeJoypad mPads;
  RecordingRnd mRnd;
  CallbackRecorder mRec;
};
}  // namespace

TEST_F(CustomSplashTest, TheScreenFadesInOverHalfASecondFromBlack) {
  CustomSplash s;
  float start = NowMs();
  ShowSplash(s);
  EXPECT_EQ(mRnd.mPreInits, 1);
  ASSERT_GE(mRnd.mFrames.size(), 30u);
  int last = -1;
  for (size_t i = 0; i + 2 < mRnd.mFrames.size(); i++) {
    const RecordingRnd::Frame& f = mRnd.mFrames[i];
    ASSERT_EQ(f.alphas.size(), 1u);
    EXPECT_GE(f.alphas[0], last);
    last = f.alphas[0];
    EXPECT_EQ(f.blacks, 1);
  }
  EXPECT_EQ(mRnd.mFrames.front().alphas[0], 0);
  // Two frames at full alpha once the fade is over.
  for (size_t i = mRnd.mFrames.size() - 2; i < mRnd.mFrames.size(); i++) EXPECT_EQ(mRnd.mFrames[i].alphas[0], 255);
  EXPECT_GE(mRnd.mFrames.back().endMs - start, float(CustomSplash::kFadeMs));
  EXPECT_LT(mRnd.mFrames.back().endMs - start, float(CustomSplash::kFadeMs + 60));
}

// When the screen ends, by the remotes' answers over time (ms after it was fully shown).
TEST_F(CustomSplashTest, TheScreenEndsOnAButtonAfterTheFirstSecondOrAfter20Seconds) {
  struct Case {
    const char* what;
    int from, to, answer;  // the remotes answer `answer` from `from` to `to` ms
    float endAfter;
    bool byPress;
  } cases[] = {
      {"no press", 0, 0, 0, 20000, false},
      {"a press inside the first second only", 0, 900, CustomSplash::kButtonPressed, 20000, false},
      {"a press held from the start", 0, 30000, CustomSplash::kButtonPressed, 1000, true},
      {"a press after three seconds", 3000, 3100, CustomSplash::kButtonPressed, 3000, true},
      {"HOME does not end it", 0, 30000, CustomSplash::kHomePressed, 20000, false},
  };
  for (const Case& c : cases) {
    mRnd.mFrames.clear();
    CustomSplash s;
    float shown = ShowSplash(s);
    FakeJoypad::sPoll = [&] {
      float t = NowMs() - shown;
      return t >= c.from && t < c.to ? c.answer : 0;
    };
    size_t before = mRnd.mFrames.size();
    s.EndShow();
    FakeJoypad::sPoll = [] { return 0; };
    std::vector<RecordingRnd::Frame> out = FadeOut(before);
    ASSERT_GE(out.size(), 30u) << c.what;
    float ended = out.front().endMs - shown;
    EXPECT_GE(ended, c.endAfter) << c.what;
    EXPECT_LT(ended, c.endAfter + 60) << c.what;
    EXPECT_EQ(s.EndedByPress(), c.byPress) << c.what;
    EXPECT_EQ(out.front().alphas[0], 255) << c.what;
    EXPECT_EQ(out.back().alphas, std::vector<int>{0}) << c.what;  // the last frame, then the image goes
    EXPECT_FALSE(s.Showing());
    EXPECT_EQ(s.Image(), nullptr);
  }
}

TEST_F(CustomSplashTest, WithoutWaitingForInputTheFadeOutFollowsAtOnce) {
  CustomSplash s;
  s.SetWaitForInput(false);
  FakeJoypad::sPoll = [] { return 0; };
  float shown = ShowSplash(s);
  size_t before = mRnd.mFrames.size();
  s.EndShow();
  std::vector<RecordingRnd::Frame> out = FadeOut(before);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(out.front().endMs - shown, 20.0f);
  EXPECT_EQ(FakeJoypad::sPolls, 0);
}

// The game's own controllers and keyboard are not set up yet: a key on the host's keyboard (or a
// button of any host controller) answers the screen as well.
TEST_F(CustomSplashTest, AKeyOfTheHostsKeyboardEndsTheScreenAsAButtonDoes) {
  ASSERT_TRUE(HostKeysOpen());
  CustomSplash s;
  float shown = ShowSplash(s);
  // One pressed before input counts is let go; the one at three seconds ends the screen.
  HostKeysPushKey(0x2C, true, false);
  bool pushed = false;
  FakeJoypad::sPoll = [&] {
    if (!pushed && NowMs() - shown >= 3000) {
      HostKeysPushKey(0x2C, true, false);
      pushed = true;
    }
    return 0;
  };
  size_t before = mRnd.mFrames.size();
  s.EndShow();
  FakeJoypad::sPoll = [] { return 0; };
  HostKeysClose();
  std::vector<RecordingRnd::Frame> out = FadeOut(before);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(s.EndedByPress());
  EXPECT_GE(out.front().endMs - shown, 3000.0f);
  EXPECT_LT(out.front().endMs - shown, 3060.0f);
}

TEST_F(CustomSplashTest, AMissingStrapImageDrawsOnlyBlackOnTheSameTimes) {
  std::filesystem::remove(mDisc.File("StrapUsage/StrapUsage_eng_4_3.tpl"));
  CustomSplash s;
  float shown = ShowSplash(s);
  EXPECT_EQ(s.Image(), nullptr);
  size_t before = mRnd.mFrames.size();
  s.EndShow();
  for (const RecordingRnd::Frame& f : mRnd.mFrames) {
    EXPECT_EQ(f.blacks, 1);
    EXPECT_TRUE(f.alphas.empty());
  }
  EXPECT_GE(mRnd.mFrames[before].endMs - shown, 20000.0f);
}

TEST_F(CustomSplashTest, TheImagesFollowTheLanguageTheScreenAndTheVideoFormat) {
  struct Case {
    int language;
    bool wide, pal;
    const char *strap, *insert, *retry;
  } cases[] = {
      {1, false, false, "StrapUsage/StrapUsage_eng_4_3.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
      {1, true, true, "StrapUsage/StrapUsage_eng_16_9.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
      {2, false, false, "StrapUsage/StrapUsage_deu_4_3.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
      {2, false, true, "StrapUsage/StrapUsage_deu_4_3.tpl", "DiscError/InsertDisc_deu.tpl", "DiscError/RetryError_deu.tpl"},
      {3, false, false, "StrapUsage/StrapUsage_fre_4_3.tpl", "DiscError/InsertDisc_fre.tpl", "DiscError/RetryError_fre.tpl"},
      {4, false, false, "StrapUsage/StrapUsage_esl_4_3.tpl", "DiscError/InsertDisc_nsp.tpl", "DiscError/RetryError_nsp.tpl"},
      {4, false, true, "StrapUsage/StrapUsage_esl_4_3.tpl", "DiscError/InsertDisc_esl.tpl", "DiscError/RetryError_esl.tpl"},
      {5, false, true, "StrapUsage/StrapUsage_ita_4_3.tpl", "DiscError/InsertDisc_ita.tpl", "DiscError/RetryError_ita.tpl"},
      {6, true, false, "StrapUsage/StrapUsage_nld_16_9.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
      {6, false, true, "StrapUsage/StrapUsage_nld_4_3.tpl", "DiscError/InsertDisc_nld.tpl", "DiscError/RetryError_nld.tpl"},
      {0, false, true, "StrapUsage/StrapUsage_eng_4_3.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
      {9, true, false, "StrapUsage/StrapUsage_eng_16_9.tpl", "DiscError/InsertDisc_eng.tpl", "DiscError/RetryError_eng.tpl"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CustomSplash::StrapUsagePath(c.language, c.wide), c.strap) << c.language;
    const char *insert, *retry;
    CustomSplash::DiscErrorPaths(c.language, c.pal, insert, retry);
    EXPECT_STREQ(insert, c.insert) << c.language << (c.pal ? " PAL" : " NTSC");
    EXPECT_STREQ(retry, c.retry) << c.language << (c.pal ? " PAL" : " NTSC");
  }
  // A Spanish console on a wide PAL-type screen loads those files.
  SCSetLanguage(4);
  SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
  VISetTvFormat(VI_EURGB60);
  Image("StrapUsage/StrapUsage_esl_16_9.tpl");
  Image("DiscError/InsertDisc_esl.tpl");
  CustomSplash s;
  s.Init();
  EXPECT_STREQ(s.Path(), "StrapUsage/StrapUsage_esl_16_9.tpl");
  EXPECT_NE(s.Image(), nullptr);
  EXPECT_TRUE(s.DiscErrorImagesLoaded());
  EXPECT_EQ(ThePlatformMgr.GetDiscErrorMgr()->EjectPicture(), gEjectErrorImg);
  EXPECT_NE(ThePlatformMgr.GetHomeMenu()->BanIconPalette(), nullptr);
  SCSetLanguage(1);
  SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
  VISetTvFormat(VI_NTSC);
}

// A file read tolerates 20 "retry" states in a row; the 21st is an error, whose screen waits for
// the disc, even before its pictures are loaded (the screen is then black).
TEST_F(CustomSplashTest, ReadsTolerateTwentyRetriesAndAnErrorWaitsForTheDiscWithOrWithoutItsPicture) {
  DVDInjectReadState(DVD_STATE_RETRY, CustomSplash::kMaxRetries);
  {
    CustomSplash s;
    s.Init();
    EXPECT_TRUE(s.DiscErrorImagesLoaded());
    EXPECT_TRUE(mRec.mLog.empty());
  }
  DVDInjectReadState(DVD_STATE_RETRY, CustomSplash::kMaxRetries + 4);
  CustomSplash s;
  s.Init();
  EXPECT_TRUE(s.Showing());
  EXPECT_EQ(mRec.Count("error draw"), 4) << "the first read, the error picture's own, waited";
  EXPECT_TRUE(s.DiscErrorImagesLoaded()) << "it loads once the disc reads again";
  EXPECT_NE(s.Image(), nullptr);
}

// A damaged picture is told by its file and left out; the screens go on without it.
TEST_F(CustomSplashTest, DamagedPicturesAreToldByTheirFilesAndLeftOut) {
  const char* files[] = {"StrapUsage/StrapUsage_eng_4_3.tpl", "DiscError/InsertDisc_eng.tpl",
                         "DiscError/RetryError_eng.tpl", "HomeMenu/homeBtnIcon.tpl"};
  for (const char* f : files) mDisc.Write(f, std::string(40, '\x7f'));
  NoticeCatcher notices;
  CustomSplash s;
  s.Init();
  for (const char* f : files) EXPECT_TRUE(notices.Saw(std::string(f) + ": the picture is damaged")) << f;
  EXPECT_EQ(s.Image(), nullptr);
  EXPECT_FALSE(s.DiscErrorImagesLoaded());
  // A disc error then shows a black screen until the disc is back.
  DVDInjectDriveStatus(DVD_STATE_NO_DISK, 3);
  FakeJoypad::sPolls = 0;
  s.StartDiscErrorThread(false);
  while (FakeJoypad::sPolls < 10) OSYieldThread();
  s.EndDiscErrorThread();
  EXPECT_EQ(mRec.Count("error draw"), 3);
}

namespace {
// Runs the disc-error thread for `passes` of its loop.
void RunThread(CustomSplash& s, int passes) {
  FakeJoypad::sPolls = 0;
  s.StartDiscErrorThread(false);
  while (FakeJoypad::sPolls < passes) OSYieldThread();
  s.EndDiscErrorThread();
}
}  // namespace

TEST_F(CustomSplashTest, TheThreadShowsAnErrorOnlyAtTheTwentiethRetryInARow) {
  CustomSplash s;
  s.Init();
  struct Case {
    int retries;
    int errorScreens;
  } cases[] = {{19, 0}, {20, 1}, {25, 6}};
  for (const Case& c : cases) {
    mRec.mLog.clear();
    DVDInjectDriveStatus(DVD_STATE_RETRY, c.retries);
    RunThread(s, c.retries + 10);
    EXPECT_EQ(mRec.Count("error draw"), c.errorScreens) << c.retries;
  }
  mRec.mLog.clear();
  DVDInjectDriveStatus(DVD_STATE_NO_DISK, 3);
  RunThread(s, 10);
  EXPECT_EQ(mRec.Count("error draw"), 3);
  EXPECT_EQ(mRec.mPictures.back(), gEjectErrorImg);
  EXPECT_FALSE(mRnd.mOtherThread);
}

TEST_F(CustomSplashTest, TheThreadKeepsTheBanIconAndThePowerButtonWorking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CustomSplash s;
  s.Init();
  FakeJoypad::sPoll = [] { return CustomSplash::kHomePressed; };
  FakeJoypad::sPolls = 0;
  s.StartDiscErrorThread(false);
  EXPECT_TRUE(mRnd.mOtherThread);
  while (!ThePlatformMgr.GetHomeMenu()->BanIconActive()) OSYieldThread();
  s.EndDiscErrorThread();
  EXPECT_FALSE(mRnd.mOtherThread);
  FakeJoypad::sPoll = [] { return 0; };
  EXPECT_EXIT(
      {
        CustomSplash t;
        t.Init();
        t.StartDiscErrorThread(false);
        OSHostPressPower();
        // The thread ends the program from where it is.
        for (;;) OSYieldThread();
      },
      testing::ExitedWithCode(0), "");
}
