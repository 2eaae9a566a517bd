/*
 * Checks file lookup, asynchronous reads and drive states against a temporary folder used as the
 * disc root. A read is only started by DVDReadAsyncPrio; its outcome is seen by polling the
 * command block, so the tests set a hold, a fault or a disc state first and then compare what
 * successive polls return. Those settings live outside the fixture, which is why TearDown clears
 * them.
 */
#include "sdk/dvd/DVD.h"

#include <gtest/gtest.h>

#include "sdk/os/OS.h"
#include "support/TempDir.h"

namespace {
class DVDTest : public testing::Test {
 protected:
  void SetUp() override {
    mDir.Write("gen/data.bin", "0123456789");
    DVDSetRoot(mDir.Path().c_str());
  }
  void TearDown() override { DVDClearFaults(); }
  // Only DVD_STATE_BUSY keeps the loop going; retry, no disk and errors are returned to the caller
  // at once. A held read would stay busy, so the hold has to be lifted before calling this.
  int Wait(DVDFileInfo& f) {
    int s;
    while ((s = DVDGetCommandBlockStatus(&f.mCB)) == DVD_STATE_BUSY) OSYieldThread();
    return s;
  }
  TempDir mDir;
};
}  // namespace

TEST_F(DVDTest, NamesResolveInsideTheRoot) {
  EXPECT_GE(DVDConvertPathToEntrynum("/gen/data.bin"), 0);
  EXPECT_EQ(DVDConvertPathToEntrynum("/gen/data.bin"), DVDConvertPathToEntrynum("gen/./data.bin"));
  EXPECT_EQ(DVDConvertPathToEntrynum("GEN/DATA.BIN"), DVDConvertPathToEntrynum("gen/data.bin"));
  EXPECT_EQ(DVDConvertPathToEntrynum("/gen/../../data.bin"), -1);
  EXPECT_EQ(DVDConvertPathToEntrynum("/gen"), -1);  // a directory is no file
  EXPECT_EQ(DVDConvertPathToEntrynum("/gen/missing"), -1);
}

TEST_F(DVDTest, ReadsCompleteOnPolls) {
  DVDFileInfo f;
  ASSERT_TRUE(DVDOpen("/gen/data.bin", &f));
  EXPECT_EQ(DVDGetLength(&f), 10u);
  char buf[32] = {};
  DVDHoldReads(true);
  // Starting at offset 4 of a 10-byte file leaves six bytes, yet a full 32-byte transfer is
  // accepted.
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 32, 4, nullptr, 2));
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.mCB), DVD_STATE_BUSY);
  DVDHoldReads(false);
  EXPECT_EQ(Wait(f), DVD_STATE_END);
  EXPECT_EQ(std::string(buf), "456789");  // the rest of the 32-byte transfer is zero
  EXPECT_TRUE(DVDClose(&f));
}

TEST_F(DVDTest, InjectedStatesAndErrors) {
  DVDFileInfo f;
  ASSERT_TRUE(DVDOpen("/gen/data.bin", &f));
  char buf[32];
  // The count is spent by polls: two report the retry, and then the same read goes on to its end.
  DVDInjectReadState(DVD_STATE_RETRY, 2);
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 32, 0, nullptr, 2));
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.mCB), DVD_STATE_RETRY);
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.mCB), DVD_STATE_RETRY);
  EXPECT_EQ(Wait(f), DVD_STATE_END);
  DVDInjectReadErrors(1);
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 32, 0, nullptr, 2));
  EXPECT_EQ(Wait(f), DVD_STATE_FATAL_ERROR);
  // A count of 1 covers a single drive query, so the second one no longer sees the missing disc.
  DVDInjectDriveStatus(DVD_STATE_NO_DISK, 1);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
  EXPECT_NE(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
  EXPECT_TRUE(DVDClose(&f));
}

TEST_F(DVDTest, TheDiscAsThePlayerLeavesItHidesTheReadsUntilItIsBack) {
  DVDFileInfo f;
  ASSERT_TRUE(DVDOpen("/gen/data.bin", &f));
  char buf[32] = {};
  // Unlike the counted injections, this state holds until it is set again, so repeated polls do
  // not use it up.
  DVDHostSetDiscState(DVD_STATE_NO_DISK);
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 32, 0, nullptr, 2));
  for (int i = 0; i < 3; i++) EXPECT_EQ(DVDGetCommandBlockStatus(&f.mCB), DVD_STATE_NO_DISK);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISK);
  EXPECT_FALSE(DVDIsDiskIdentified());
  DVDHostSetDiscState(DVD_STATE_RETRY);  // a dirty disc is still this game's
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.mCB), DVD_STATE_RETRY);
  EXPECT_TRUE(DVDIsDiskIdentified());
  // Clearing the state lets the read that is already pending finish; it is not issued a second
  // time.
  DVDHostSetDiscState(0);
  EXPECT_EQ(Wait(f), DVD_STATE_END);
  EXPECT_EQ(std::string(buf), "0123456789");
  EXPECT_TRUE(DVDClose(&f));
}
