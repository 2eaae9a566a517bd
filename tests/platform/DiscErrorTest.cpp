// The disc-error screen: a failed read enters the loop, which tells its callbacks, draws the
// picture for the state and ends when the disc reads again; the disc's state moves the platform
// manager and its messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/ConsoleTestUtil.h"
#include "platform/CustomSplash.h"
#include "platform/PlatformMgr.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OSPower.h"
#include "support/DiscErrorLog.h"
#include "support/ReadAll.h"
#include "support/TempDisc.h"

namespace {
// Byte i is i * 7 + 3 cut to eight bits, which repeats only every 256 bytes, so data read from a
// wrong offset shows up in the comparison unless it is off by a multiple of 256.
std::string DiscErrorPattern(int n) {
  std::string s(size_t(n), 0);
  for (int i = 0; i < n; i++) s[size_t(i)] = char(i * 7 + 3);
  return s;
}

TPLPalette* OnePixel(uint8_t grey) {
  uint8_t rgba[4] = {grey, grey, grey, 255};
  std::vector<uint8_t> png;
  TPLHostEncodePNG(1, 1, rgba, png);
  return TPLBind(png.data(), uint32_t(png.size()));
}

// Runs real reads from a temporary disc while the drive's state is set by hand. The platform
// manager, its disc-error manager and the drive outlive each test, so whatever a test changes in
// them has to be put back in TearDown.
class DiscErrorTest : public testing::Test {
 protected:
  DiscErrorTest() : mData(DiscErrorPattern(3000)) {}
  void SetUp() override {
    // The pictures the boot splash would have loaded, for the whole run.
    if (!gEjectErrorImg) gEjectErrorImg = OnePixel(10);
    // Made only when still null, so later tests reuse it. The two pictures are separate objects
    // because the tests tell them apart by pointer.
    if (!gRetryErrorImg) gRetryErrorImg = OnePixel(20);
    Mgr()->Init();
    mDisc.Write("a.bin", mData);
    Mgr()->RegisterCallback(&mRec);
    // Without this the loop waits silently and no callback is told, as the start-up test below
    // shows.
    Mgr()->SetActive(true);
    ThePlatformMgr.AddSink(&mSink);
  }
  void TearDown() override {
    DVDHostSetDiscState(0);
    DVDClearFaults();
    // The recorder and the sink are members of the fixture and die with it, so both must be off
    // the managers' lists before then.
    Mgr()->UnregisterCallback(&mRec);
    Mgr()->SetActive(false);
    ThePlatformMgr.RemoveSink(&mSink);
    ThePlatformMgr.SetDiskError(kDiskErrorNone);
    ThePlatformMgr.SetOnlinePlayRequired(false);
    ThePlatformMgr.SetDiskErrorFlags(DiskErrorFlags());
    ThePlatformMgr.GetHomeMenu()->ActivateBanIcon(false);
  }
  static DiscErrorMgrWii* Mgr() { return ThePlatformMgr.GetDiscErrorMgr(); }
  // The player puts the disc back after `draws` error screens.
  void PutBackAfter(int draws) {
    // The test is held inside the read until the disc is back, so the change has to come from a
    // callback within the loop. `draws` is captured by value because this method has returned by
    // the time the hook runs.
    mRec.mOnErrorDraw = [draws](int n) {
      if (n == draws) DVDHostSetDiscState(0);
    };
  }

  std::string mData;
  TempDisc mDisc;
  FakeJoypad mPads;
  CallbackRecorder mRec;
  MessageSink mSink;
  DiscErrorLog mLog;
};
}  // namespace

TEST_F(DiscErrorTest, AMissingDiscStopsTheLoadUntilItIsBackThenTheLoadGoesOn) {
  DVDHostSetDiscState(DVD_STATE_NO_DISK);
  PutBackAfter(3);
  EXPECT_EQ(ReadAll("a.bin"), mData);
  // The disc comes back during the third draw, and the loop ends without a fourth.
  EXPECT_EQ(mRec.mLog, (std::vector<std::string>{"start", "error draw", "error draw", "error draw", "end"}));
  for (void* p : mRec.mPictures) EXPECT_EQ(p, gEjectErrorImg);
  EXPECT_EQ(mLog.Take(), (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(mSink.Count("(wii_disc_error)"), 1);
  // The USB instruments knew of the error while it lasted.
  EXPECT_FALSE(FakeJoypad::sUsbDiscError);
  // One change on entry and one on leaving; the flag being false would also hold if it had never
  // been set.
  EXPECT_EQ(FakeJoypad::sUsbDiscErrorChanges, 2);
}

TEST_F(DiscErrorTest, ARetryShowsTheRetryPictureAndEjectingSwitchesToTheEjectPicture) {
  DVDHostSetDiscState(DVD_STATE_RETRY);
  // A change made during a draw shows from the next one: draws 1 and 2 have the retry picture, 3
  // and 4 the eject picture.
  mRec.mOnErrorDraw = [](int n) {
    if (n == 2) DVDHostSetDiscState(DVD_STATE_NO_DISK);
    if (n == 4) DVDHostSetDiscState(0);
  };
  EXPECT_EQ(ReadAll("a.bin"), mData);
  EXPECT_EQ(mRec.mPictures, (std::vector<void*>{gRetryErrorImg, gRetryErrorImg, gEjectErrorImg, gEjectErrorImg}));
  // The switch from retry to no disc inside the loop adds no entry of its own.
  EXPECT_EQ(mLog.Take(), (std::vector<std::string>{"1", "0"}));
}

TEST_F(DiscErrorTest, DuringStartUpTheLoopOnlyWaitsForTheDisc) {
  Mgr()->SetActive(false);
  // The next read reports no disc to 50 queries, then reads.
  DVDInjectReadState(DVD_STATE_NO_DISK, 50);
  EXPECT_EQ(ReadAll("a.bin"), mData);
  EXPECT_TRUE(mRec.mLog.empty());
  EXPECT_EQ(FakeJoypad::sUsbDiscErrorChanges, 0);
  // The error and its end are still logged; only the callbacks and the USB instruments are left
  // out.
  EXPECT_EQ(mLog.Take(), (std::vector<std::string>{"2", "0"}));
}

TEST_F(DiscErrorTest, HomeOverTheErrorScreenShowsTheBanIconNeverTheMenu) {
  FakeJoypad::sPoll = [] { return HomeMenu::kHomeHeld; };
  DVDHostSetDiscState(DVD_STATE_WRONG_DISK);
  PutBackAfter(2);
  EXPECT_EQ(ReadAll("a.bin"), mData);
  HomeMenu* home = ThePlatformMgr.GetHomeMenu();
  // The icon stays on after the read has returned, which is why TearDown turns it off.
  EXPECT_TRUE(home->BanIconActive());
  EXPECT_FALSE(home->IsActive());
}

TEST_F(DiscErrorTest, PowerDuringTheErrorScreenEndsTheProgramFromInsideTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each way out has its own status: 0 when the power request is carried out, 9 when the loop is
  // still drawing at the tenth screen, 8 when the read returns although the disc was never put
  // back.
  EXPECT_EXIT(
      {
        ThePlatformMgr.SystemInitPowerCallbacks();
        DVDHostSetDiscState(DVD_STATE_NO_DISK);
        mRec.mOnErrorDraw = [](int n) {
          if (n == 2) OSHostPressPower();
          if (n == 10) std::_Exit(9);  // the request was not carried out
        };
        ReadAll("a.bin");
        std::_Exit(8);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(DiscErrorTest, UnregisteringACallbackRemovesEveryEntryOfIt) {
  CallbackRecorder twice;
  Mgr()->RegisterCallback(&twice);
  Mgr()->RegisterCallback(&twice);
  Mgr()->DrawDiscErrorMsg();
  EXPECT_EQ(twice.Count("error draw"), 2);
  // One call must drop both entries, since `twice` is a local and a leftover entry would outlive
  // it. The next draw then reaches only mRec, whose count goes from 1 to 2.
  Mgr()->UnregisterCallback(&twice);
  Mgr()->DrawDiscErrorMsg();
  EXPECT_EQ(twice.Count("error draw"), 2);
  EXPECT_EQ(mRec.Count("error draw"), 2);
}

// What a change of the disc's state tells, by whether online play is required, a movie plays
// and a Bink reader exists.
TEST_F(DiscErrorTest, EachErrorIsToldOnceAndWhereItBelongs) {
  int readers = 0;
  bool sendEject = false, movie = false, networkError = false;
  // The flags hold pointers to the locals above, so each case changes the conditions and reads the
  // results through them without setting the flags again.
  DiskErrorFlags flags;
  flags.mBinkReaders = &readers;
  flags.mBinkSendDiskEject = &sendEject;
  flags.mMoviePlaying = &movie;
  flags.mNetworkDiscError = &networkError;
  ThePlatformMgr.SetDiskErrorFlags(flags);
  // Offline, neither the movie nor the reader matters. Online, a playing movie comes before a Bink
  // reader: the last case has one reader, yet only the network flag is set. Two readers still give
  // "(disk_error 1)", so that number is not their count.
  struct Case {
    const char* what;
    bool online, moviePlays;
    int binkReaders;
    const char* message;  // or "" for none
    bool sendEject, networkError;
  } cases[] = {
      {"offline", false, false, 0, "(wii_disc_error)", false, false},
      {"offline while a movie plays", false, true, 1, "(wii_disc_error)", false, false},
      {"online", true, false, 0, "(disk_error 0)", false, false},
      {"online with a Bink reader", true, false, 2, "(disk_error 1)", true, false},
      {"online while a movie plays", true, true, 1, "", false, true},
  };
  for (const Case& c : cases) {
    mSink.mMessages.clear();
    // Cleared by hand, so a result left by the case before cannot pass for this one's.
    sendEject = networkError = false;
    movie = c.moviePlays;
    readers = c.binkReaders;
    ThePlatformMgr.SetOnlinePlayRequired(c.online);
    ThePlatformMgr.SetDiskError(kDiskErrorMissing);
    ThePlatformMgr.SetDiskError(kDiskErrorMissing);  // no change, nothing told
    EXPECT_TRUE(Mgr()->DiscError()) << c.what;
    EXPECT_FALSE(Mgr()->RetryPictureSelected()) << c.what;
    ThePlatformMgr.SetDiskError(kDiskErrorNone);  // the screen goes, nothing is told
    EXPECT_FALSE(Mgr()->DiscError()) << c.what;
    std::vector<std::string> expect;
    if (*c.message) expect.push_back(c.message);
    // Comparing the whole list also catches a message told twice, or one told when the error goes.
    EXPECT_EQ(mSink.mMessages, expect) << c.what;
    EXPECT_EQ(sendEject, c.sendEject) << c.what;
    EXPECT_EQ(networkError, c.networkError) << c.what;
  }
  // The loop left the state at none, so this is a real change and selects the other picture.
  ThePlatformMgr.SetDiskError(kDiskErrorRetry);
  EXPECT_TRUE(Mgr()->RetryPictureSelected());
}

// Unlike a missing disc or a retry, this state is not waited out: the call itself must end the
// process, and returning from it would fail the test.
TEST_F(DiscErrorTest, UnreadableDataEndsTheProgramWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ThePlatformMgr.SetDiskError(kDiskErrorFatal), testing::ExitedWithCode(1), "");
}
