/*
 * These tests drive the platform manager's online connection: starting it, failing, timing out,
 * closing, name lookups, error texts and script commands. The work runs on background threads, and
 * an attempt's outcome reaches the sinks as a message, usually from a later Poll, so tests wait
 * for the threads, poll, and then compare what the Recorder holds. The manager and the network
 * libraries are shared by the whole process, so the fixture settles them before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformMgr.h"
#include "platform/WiiNetworkSocket.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/dwc/DWC.h"
#include "sdk/os/OS.h"
#include "sdk/so/SO.h"
#include "util/Locale.h"
#include "util/String.h"

namespace {
// Records what the platform manager sends its sinks, as "name arg".
class Recorder : public Cvn::Object {
 public:
  // The selector sits at index 1 and the first argument at index 2, so "(x some_event 3)" is
  // recorded as "some_event 3". Further arguments are ignored, and the first must be readable as
  // an integer.
  DataNode Handle(DataArray* msg, bool) override {
    std::string m = Cvn::MsgSelector(msg).Str();
    if (msg->Size() > 2) m += " " + std::to_string(msg->Int(2));
    mGot.push_back(m);
    return DataNode(0);
  }
  std::vector<std::string> mGot;
};

// Waits, without the game's clock, until the background threads have ended.
bool WaitIdle() {
  // The count bounds the wait, so a thread that never ends gives false and fails the caller's
  // assertion instead of hanging the run.
  for (int i = 0; i < 20000000; i++) {
    if (ThePlatformMgr.ConnectionThreadsIdle()) return true;
    std::this_thread::yield();
  }
  return false;
}

class OnlineConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ThePlatformMgr.AddSink(&mSink);
    Settle();
  }
  // Faults are cleared first, so that Settle does its closing without them. The sink goes after
  // that and before mSink is destroyed, which keeps the manager from holding a dead pointer; the
  // disconnect then reaches no recorder.
  void TearDown() override {
    DWCClearFaults();
    SOClearFaults();
    Settle();
    ThePlatformMgr.RemoveSink(&mSink);
    ThePlatformMgr.SetConnected(false);
  }
  // Closes whatever the last test left open and lets its threads end.
  void Settle() {
    // The first wait and the polls finish an attempt still under way. Only then is the connection
    // closed, and the second wait covers the clean-up this starts. Clearing the recorder comes
    // last because the polls and the close may send messages of their own.
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 3 && ThePlatformMgr.ConnectionUnderWay(); i++) ThePlatformMgr.Poll();
    ThePlatformMgr.CloseNintendoConnection(false);
    ASSERT_TRUE(WaitIdle());
    ThePlatformMgr.Poll();
    mSink.mGot.clear();
  }
  // Follows an attempt as the frames would until it is reported.
  void Follow() {
    // Waiting before each poll means a frame finds the threads' work done. Several rounds are
    // allowed because an attempt made during a clean-up cannot begin its own work until that has
    // ended.
    for (int frame = 0; frame < 10 && ThePlatformMgr.ConnectionUnderWay(); frame++) {
      ASSERT_TRUE(WaitIdle());
      ThePlatformMgr.Poll();
    }
    EXPECT_FALSE(ThePlatformMgr.ConnectionUnderWay());
  }
  Recorder mSink;
};

// Atomic because the test changes it while the lookup's thread spins on it.
std::atomic<bool> gResolverBlocked{false};
// Answers 10.1.2.<length of the name>.
int BlockingResolver(const char* name, uint8_t* addr, int16_t* length) {
  while (gResolverBlocked.load()) std::this_thread::yield();
  addr[0] = 10, addr[1] = 1, addr[2] = 2, addr[3] = uint8_t(std::strlen(name));
  *length = 4;
  return 0;
}
int FailingResolver(const char*, uint8_t*, int16_t*) { return SO_EHOSTUNREACH; }
// Returns success with a length other than 4, so the caller has to check the length and not just
// the result.
int SixteenByteResolver(const char*, uint8_t* addr, int16_t* length) {
  for (int i = 0; i < 16; i++) addr[i] = uint8_t(i);
  *length = 16;
  return 0;
}
}  // namespace

TEST_F(OnlineConnectionTest, AnAttemptReportsSuccessOnceTheLibraryIsUp) {
  // The 1 says that an attempt was accepted, not that it succeeded; failing attempts return it
  // too. The outcome is the argument of the message.
  EXPECT_EQ(ThePlatformMgr.InitNintendoConnection(), 1);
  EXPECT_TRUE(ThePlatformMgr.ConnectionUnderWay());
  Follow();
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"net_start_utility_finished 1"});
  EXPECT_EQ(ThePlatformMgr.LastNetResult(), 0);
  EXPECT_TRUE(DWC_IsInitialized());
  EXPECT_TRUE(SOStarted());
  // Asked again while up: success at once.
  mSink.mGot.clear();
  // No Poll follows this call, so the message has to be sent from within it.
  EXPECT_EQ(ThePlatformMgr.InitNintendoConnection(), 1);
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"net_start_utility_finished 1"});
  // Closing takes both down on the clean-up thread.
  ThePlatformMgr.CloseNintendoConnection(false);
  // Checked before the wait: the library has to be down when the close returns, while the socket
  // layer is only expected down once the threads have ended.
  EXPECT_FALSE(DWC_IsInitialized());
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(SOStarted());
  EXPECT_FALSE(WiiNetworkSocket::Started());
}

TEST_F(OnlineConnectionTest, FailuresEndTheAttemptWithTheirCodeAndCloseTheConnection) {
  struct Case {
    const char* name;
    int socketFault;
    int libraryFault;
    int lastNetResult;
    int lastDWCError;
  } cases[] = {
      {"socket layer", SO_ENOBUFS, 0, -NETGetStartupErrorCode(SO_ENOBUFS), 0},
      {"online library", 0, -20110, 20110, 20110},
      {"library refuses the sign-in", 0, -31004, 31004, 31004},
  };
  for (const Case& c : cases) {
    SOInjectStartupResult(c.socketFault);
    DWCSetInitResult(c.libraryFault);
    // Drops the error left by the row before, so that lastDWCError shows this row's failure alone.
    // Library codes go in negative and come out positive: -20110 is reported as 20110.
    DWC_ClearError();
    ASSERT_EQ(ThePlatformMgr.InitNintendoConnection(), 1) << c.name;
    Follow();
    EXPECT_EQ(mSink.mGot, std::vector<std::string>{"net_start_utility_finished 0"}) << c.name;
    EXPECT_EQ(ThePlatformMgr.LastNetResult(), c.lastNetResult) << c.name;
    EXPECT_EQ(ThePlatformMgr.GetLastDWCError(), c.lastDWCError) << c.name;
    EXPECT_FALSE(DWC_IsInitialized()) << c.name;
    SOClearFaults();
    DWCClearFaults();
    Settle();
  }
}

TEST_F(OnlineConnectionTest, AnAttemptThatNeverEndsIsAbandonedAfter5401Polls) {
  DWCSetInitHang(true);
  ASSERT_EQ(ThePlatformMgr.InitNintendoConnection(), 1);
  // The threads are not waited for here, since the hanging one would not end. After exactly the
  // limit the attempt still stands, and the one poll more abandons it.
  for (int i = 0; i < PlatformMgr::kConnectionPollLimit; i++) ThePlatformMgr.Poll();
  EXPECT_TRUE(ThePlatformMgr.ConnectionUnderWay());
  EXPECT_TRUE(mSink.mGot.empty());
  ThePlatformMgr.Poll();
  EXPECT_FALSE(ThePlatformMgr.ConnectionUnderWay());
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"net_start_utility_finished 0"});
  EXPECT_EQ(ThePlatformMgr.LastNetResult(), 52020);
  // The service answers after all: the abandoned thread takes back what it started.
  DWCSetInitHang(false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(DWC_IsInitialized());
}

TEST_F(OnlineConnectionTest, AStartDuringACleanUpWaitsForItAndACloseDoesNotRepeatIt) {
  ThePlatformMgr.SetConnected(true);
  // SetConnected alone sends nothing that this test counts on; the change is announced by the
  // Poll. The close below announces its own change without one.
  ThePlatformMgr.Poll();
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"connection_status_changed 1"});
  mSink.mGot.clear();
  // The socket layer stays busy for 25 retries of 10 ms: the clean-up runs for a quarter second.
  SOInjectFinishBusy(25);
  ThePlatformMgr.CloseNintendoConnection(true);
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"connection_status_changed 0"});
  EXPECT_FALSE(ThePlatformMgr.IsConnected());
  mSink.mGot.clear();
  // The connection is already marked down and its clean-up is running, so a second close has no
  // change to report.
  ThePlatformMgr.CloseNintendoConnection(true);
  EXPECT_TRUE(mSink.mGot.empty());
  // Accepted at once although the clean-up still runs: the attempt is under way but the library is
  // not yet started. The quarter second set above is what gives these checks time to run before
  // the clean-up ends.
  EXPECT_EQ(ThePlatformMgr.InitNintendoConnection(), 1);
  EXPECT_TRUE(ThePlatformMgr.ConnectionUnderWay());
  EXPECT_FALSE(DWC_IsInitialized());
  Follow();
  EXPECT_EQ(mSink.mGot, std::vector<std::string>{"net_start_utility_finished 1"});
}

// The program's teardown waits for a clean-up still running, on the host's clock even where the
// game's is stepped by hand.
TEST_F(OnlineConnectionTest, TheTeardownWaitsForACleanUpOnTheManualClock) {
  ThePlatformMgr.SetConnected(true);
  ThePlatformMgr.Poll();
  OSSetManualClock(true);
  // A clean-up that finds the socket layer busy 25 times before it ends.
  SOInjectFinishBusy(25);
  ThePlatformMgr.CloseNintendoConnection(true);
  // Nothing here steps the manual clock, so a wait measured by it could not run out. This check
  // and the next are not assertions that return early, so the line restoring the clock is reached
  // even if they fail; the fixture's TearDown does not restore it.
  EXPECT_TRUE(ThePlatformMgr.WaitConnectionThreadsIdle(10000));
  EXPECT_TRUE(ThePlatformMgr.ConnectionThreadsIdle());
  OSSetManualClock(false);
}

TEST_F(OnlineConnectionTest, NameLookupsRunOnTheirThreadAndStopWhenAsked) {
  String found("untouched");
  struct Case {
    SOResolver resolver;
    const char* host;
    const char* result;
    int dnsError;
  } cases[] = {
      {nullptr, "localhost", "127.0.0.1", 0},
      {FailingResolver, "nowhere", "", 23},
      // Not a 4-byte address: nothing found, and the error stays as the last lookup left it.
      {SixteenByteResolver, "six", "", 23},
      {BlockingResolver, "ten", "10.1.2.3", 0},
  };
  // The order of the rows matters: the 16-byte answer sets no error, so its 23 is the one left by
  // the failing lookup before it. Success then brings the error back to 0.
  for (const Case& c : cases) {
    SOSetResolver(c.resolver);
    ASSERT_TRUE(ThePlatformMgr.StartDNSLookup(c.host)) << c.host;
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(ThePlatformMgr.CheckDNSLookup(found)) << c.host;
    EXPECT_STREQ(found.c_str(), c.result) << c.host;
    EXPECT_EQ(ThePlatformMgr.GetLastDNSError(), c.dnsError) << c.host;
  }
  // A lookup stopped while it waits publishes nothing when its answer comes.
  gResolverBlocked = true;
  SOSetResolver(BlockingResolver);
  ASSERT_TRUE(ThePlatformMgr.StartDNSLookup("slow"));
  // False means the answer is still awaited. Once the lookup is killed the check gives true at
  // once, even though its thread is still held in the resolver.
  EXPECT_FALSE(ThePlatformMgr.CheckDNSLookup(found));
  ThePlatformMgr.KillDNSLookup();
  EXPECT_TRUE(ThePlatformMgr.CheckDNSLookup(found));
  EXPECT_FALSE(ThePlatformMgr.StartDNSLookup("again"));  // the stopped thread has not ended yet
  gResolverBlocked = false;
  ASSERT_TRUE(WaitIdle());
  ThePlatformMgr.CheckDNSLookup(found);
  EXPECT_STRNE(found.c_str(), "10.1.2.4");  // what the stopped lookup found was dropped
  ASSERT_TRUE(ThePlatformMgr.StartDNSLookup("again"));
  ASSERT_TRUE(WaitIdle());
  ThePlatformMgr.CheckDNSLookup(found);
  EXPECT_STREQ(found.c_str(), "10.1.2.5");
}

TEST_F(OnlineConnectionTest, ErrorCodesBecomeTheLocalizedTextsOfTheirGroup) {
  DataArray* texts = DataReadString(
      "(wii_error_code \"%d: %s\") (wii_dwc_error1 \"one\") (wii_dwc_error2 \"two\") (wii_dwc_error3 \"three\")"
      "(wii_dwc_error4 \"four\") (wii_dwc_error5 \"five\") (wii_dwc_error6 \"six\") (wii_dwc_error7 \"seven\")"
      "(wii_dwc_error8 \"eight\") (store_error_live_server \"store\")");
  TheLocale.Build(&texts, 1);
  // The store flag changes the text for some codes only: 20100 and 55555 become "store", but -5
  // stays "one". Code 4 is also replaced by another number, 20100 without the flag and 204701 with
  // it.
  struct Case {
    int code;
    bool store;
    const char* text;
  } cases[] = {
      {20102, false, "20102: one"},  {20110, false, "20110: three"}, {20111, false, "20111: one"},
      {20101, false, "20101: two"},  {23500, false, "23500: two"},   {29000, false, "29000: four"},
      {29001, false, "29001: five"}, {20100, false, "20100: six"},   {20100, true, "20100: store"},
      {55555, true, "55555: store"}, {80430, false, "80430: seven"}, {24000, false, "24000: eight"},
      {31999, false, "31999: eight"}, {99999, false, "99999: eight"}, {4, false, "20100: six"},
      {4, true, "204701: store"},    {7, false, "7: one"},           {-5, true, "-5: one"},
  };
  for (const Case& c : cases) {
    DataArrayPtr a = ThePlatformMgr.GetDWCErrorString(c.code, c.store);
    ASSERT_EQ(a->Size(), 2);
    EXPECT_EQ(a->Sym(0), Symbol("string_container"));
    EXPECT_STREQ(a->Str(1), c.text) << c.code << " " << c.store;
  }
  // The locale is shut down before the array it was built from is released.
  TheLocale.Terminate();
  texts->Release();
}

TEST_F(OnlineConnectionTest, ScriptsDriveTheConnectionThroughThePlatformManager) {
  // The text parses to an array of commands, of which the first is sent. Its leading "x" only
  // fills the place before the selector. The result is held in its own node, so the parsed text
  // can be released before returning.
  auto send = [](const char* text) {
    DataArray* a = DataReadString(text);
    DataNode r = ThePlatformMgr.Handle(a->Array(0), true);
    a->Release();
    return r;
  };
  EXPECT_EQ(send("(x set_connected 1)").Int(), 0);
  EXPECT_EQ(send("(x is_connected)").Int(), 1);
  DWCInjectError(-23456);
  EXPECT_EQ(send("(x last_dwc_error)").Int(), 23456);
  send("(x clear_dwc_error)");
  EXPECT_EQ(send("(x last_dwc_error)").Int(), 0);
  EXPECT_EQ(send("(x get_dwc_error_string 4)").Array()->Size(), 2);
  EXPECT_EQ(send("(x init_nintendo_connection)").Int(), 1);
  Follow();
  EXPECT_EQ(send("(x last_net_result)").Int(), 0);
  send("(x close_nintendo_connection 1)");
  EXPECT_EQ(send("(x is_connected)").Int(), 0);
  // What the manager does not answer goes on to its sinks.
  mSink.mGot.clear();
  // An unknown selector comes back as unhandled even though the sinks received it, so the return
  // value does not tell whether a sink took the message.
  EXPECT_EQ(send("(x some_event 3)").Type(), kDataUnhandled);
  EXPECT_EQ(mSink.mGot.back(), "some_event 3");
}
