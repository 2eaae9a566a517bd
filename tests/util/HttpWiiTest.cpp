/*
 * Runs TheHttpWii's asynchronous downloads against HTTPS servers on the loopback address and
 * checks bodies, progress, failures and slot handling. A test serves a path, starts a request with
 * GetFileAsync, which returns a slot or -1, and then polls that slot with CompleteAsync. A poll
 * gives the percentage so far, 100 once the body is there, or a negative number on failure. The
 * end of a request frees its slot, so one more poll gives -1.
 */
#include "util/HttpWii.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/PlatformMgr.h"
#include "platform/WiiCommerceMgr.h"
#include "sdk/nhttp/NHTTP.h"
#include "sdk/os/OS.h"
#include "support/Loopback.h"
#include "util/MemMgr.h"
#include "support/NetTestEnv.h"

namespace {
class HttpTest : public NetTestEnv {
 protected:
  // Port 0 stands for the fixture's own server; another port lets a test aim at a second server or
  // a closed port.
  std::string Url(const std::string& path, unsigned short port = 0) const {
    return "https://127.0.0.1:" + std::to_string(port ? port : mServer.Port()) + path;
  }
  // Polls the request until it has ended: its last result.
  int Complete(int slot, unsigned int& bytes, char** body = nullptr) {
    // A result of 0 does not end the polling, since it can mean that nothing has arrived yet. A
    // cancelled request also gives 0 once, and the poll after it gives -1, which does end the
    // loop.
    int r = 0;
    PollUntil([&] {
      r = TheHttpWii.CompleteAsync(slot, bytes, body);
      return r < 0 || r == 100;
    });
    return r;
  }
};

std::string Bytes(size_t n) {
  std::string s(n, 0);
  // The repeating alphabet makes a lost or shifted piece show up in a comparison, unless it is off
  // by a multiple of 26.
  for (size_t i = 0; i < n; i++) s[i] = char('a' + i % 26);
  return s;
}
}  // namespace

TEST_F(HttpTest, AFileComesOverHttpsIntoABufferOfItsLength) {
  // A TLS record holds at most 16384 bytes, so this body needs at least 19 of them and has to be
  // put together from many reads.
  std::string body = Bytes(300000);
  mServer.Serve("/dlc/art.png", body);
  int slot = TheHttpWii.GetFileAsync(Url("/dlc/art.png").c_str(), nullptr, 0);
  ASSERT_GE(slot, 0);
  unsigned int bytes = 0;
  char* got = nullptr;
  EXPECT_EQ(Complete(slot, bytes, &got), 100);
  ASSERT_EQ(bytes, body.size());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got, bytes), body);
  // The finished body belongs to the caller, who has to release it with MemFree.
  MemFree(got);
  EXPECT_EQ(TheHttpWii.CompleteAsync(slot, bytes), -1);  // the slot is free again
}

TEST_F(HttpTest, ProgressIsInPercentNeverReaching100BeforeTheEndAndAStallIsCancelledAfterAMinute) {
  OSSetManualClock(true);
  struct Case {
    size_t declared, sent;
    int percent;
  } cases[] = {{10000, 2500, 25}, {1000, 999, 99}};
  // Percentages are rounded down: 999 of 1000 bytes is 99.9 and must read 99, because 100 would
  // tell the caller that the body is complete.
  for (const Case& c : cases) {
    HttpsServer::Response r;
    r.mBody = Bytes(c.declared);
    r.mStallAfter = c.sent;
    mServer.Serve("/dlc/slow.bin", r);
    int slot = TheHttpWii.GetFileAsync(Url("/dlc/slow.bin").c_str(), nullptr, 0);
    ASSERT_GE(slot, 0);
    unsigned int bytes = 0;
    int percent = 0;
    ASSERT_TRUE(PollUntil([&] {
      percent = TheHttpWii.CompleteAsync(slot, bytes);
      return percent == c.percent;
    }));
    // Nothing more arrives: a minute on, the request is still waited for; past it, cancelled.
    OSAdvanceClock(OSMillisecondsToTicks(60000));
    EXPECT_EQ(TheHttpWii.CompleteAsync(slot, bytes), c.percent);
    OSAdvanceClock(OSMillisecondsToTicks(1));
    // The cancelling poll itself returns 0; only the next one returns -1, as for a free slot.
    EXPECT_EQ(TheHttpWii.CompleteAsync(slot, bytes), 0);
    EXPECT_EQ(TheHttpWii.CompleteAsync(slot, bytes), -1);
    // The slot's next request starts with a stall clock of its own.
    mServer.Serve("/dlc/quick.bin", "quick");
    int again = TheHttpWii.GetFileAsync(Url("/dlc/quick.bin").c_str(), nullptr, 0);
    EXPECT_EQ(again, slot);
    EXPECT_EQ(Complete(again, bytes), 100);
  }
}

TEST_F(HttpTest, RequestsAnsweredWithAnErrorOrTooLongABodyFail) {
  TheHttpWii.SetMaxBodySize(4096);
  struct Case {
    const char* name;
    int status;
    size_t body;
    bool declare;
    long long declared;
  } cases[] = {
      {"not found", 404, 10, true, -1},
      {"server error", 500, 10, true, -1},
      {"declared over the limit", 200, 10, true, 1 << 30},
      {"undeclared over the limit", 200, 5000, false, -1},
  };
  // The third case is refused for its declared 1073741824 bytes although only 10 exist. The last
  // declares nothing, so its 5000 bytes can only be found too many by counting them against 4096
  // as they arrive.
  for (const Case& c : cases) {
    HttpsServer::Response r;
    r.mStatus = c.status;
    r.mBody = Bytes(c.body);
    r.mDeclareLength = c.declare;
    r.mDeclaredLength = c.declared;
    mServer.Serve("/dlc/x", r);
    int slot = TheHttpWii.GetFileAsync(Url("/dlc/x").c_str(), nullptr, 0);
    ASSERT_GE(slot, 0) << c.name;
    unsigned int bytes = 0;
    EXPECT_EQ(Complete(slot, bytes), -1) << c.name;
  }
  // Within the limit, a body without a declared length is fine.
  HttpsServer::Response r;
  r.mBody = Bytes(4000);
  r.mDeclareLength = false;
  mServer.Serve("/dlc/y", r);
  int slot = TheHttpWii.GetFileAsync(Url("/dlc/y").c_str(), nullptr, 0);
  unsigned int bytes = 0;
  char* body = nullptr;
  EXPECT_EQ(Complete(slot, bytes, &body), 100);
  EXPECT_EQ(std::string(body, bytes), r.mBody);
  MemFree(body);
}

TEST_F(HttpTest, AServerTheRootDoesNotSignIsRefused) {
  TestCertificateAuthority stranger("Some Other Root");
  HttpsServer impostor(stranger);
  impostor.Serve("/dlc/art.png", "not to be trusted");
  int slot = TheHttpWii.GetFileAsync(Url("/dlc/art.png", impostor.Port()).c_str(), nullptr, 0);
  // The request still gets a slot, because the certificate is judged later, during the handshake;
  // the failure shows up when polling.
  ASSERT_GE(slot, 0);
  unsigned int bytes = 0;
  EXPECT_EQ(Complete(slot, bytes), -1);
  EXPECT_EQ(NHTTPGetError(), NHTTP_ERROR_SSL);
  EXPECT_TRUE(impostor.Paths().empty());  // no request was ever sent to it
}

TEST_F(HttpTest, WithoutARootCertificateOrAShopConnectionNothingGoesOut) {
  mServer.Serve("/dlc/a", "a");
  mDisc.Write("net/root.pem", "");
  TheHttpWii.Init();
  EXPECT_FALSE(TheHttpWii.HasCertificate());
  EXPECT_EQ(TheHttpWii.GetFileAsync(Url("/dlc/a").c_str(), nullptr, 0), -1);
  TheWiiCommerceMgr.DestroyCommerce();
  // With the root certificate back in place, the missing shop connection is what makes the next
  // request fail. Init has to run again to pick up the changed file.
  mDisc.Write("net/root.pem", mRoot.RootPem());
  TheHttpWii.Init();
  EXPECT_EQ(TheHttpWii.GetFileAsync(Url("/dlc/a").c_str(), nullptr, 0), -1);
  EXPECT_EQ(mServer.Requests(), 0);
}

TEST_F(HttpTest, TenSlotsAndNoMore) {
  HttpsServer::Response r;
  r.mBody = Bytes(100);
  // Stalling after 10 of 100 bytes keeps every request unfinished, so no slot comes free while the
  // loop fills them.
  r.mStallAfter = 10;
  mServer.Serve("/dlc/s", r);
  int slots[HttpWii::kNumSlots];
  for (int i = 0; i < HttpWii::kNumSlots; i++) {
    slots[i] = TheHttpWii.GetFileAsync(Url("/dlc/s").c_str(), nullptr, 0);
    EXPECT_EQ(slots[i], i);
  }
  EXPECT_EQ(TheHttpWii.GetFileAsync(Url("/dlc/s").c_str(), nullptr, 0), -1);
  EXPECT_TRUE(TheHttpWii.CancelAsync(3));
  EXPECT_FALSE(TheHttpWii.CancelAsync(3));
  // Slot 3 is the only free one, so the new request must land there.
  EXPECT_EQ(TheHttpWii.GetFileAsync(Url("/dlc/s").c_str(), nullptr, 0), 3);
  for (int i = 0; i < HttpWii::kNumSlots; i++) TheHttpWii.CancelAsync(i);
}

TEST_F(HttpTest, AConnectionThatCannotBeMadeTakesTheConsoleOffline) {
  // Start out connected, so that the check below proves the failed connection changed the state.
  ThePlatformMgr.SetConnected(true);
  ClosedLoopbackPort closed;
  int slot = TheHttpWii.GetFileAsync(Url("/dlc/a", closed.Port()).c_str(), nullptr, 0);
  ASSERT_GE(slot, 0);
  unsigned int bytes = 0;
  EXPECT_EQ(Complete(slot, bytes), -1);
  EXPECT_EQ(NHTTPGetError(), NHTTP_ERROR_CONNECT);
  EXPECT_FALSE(ThePlatformMgr.IsConnected());
  // Let the connection threads come to rest before the test ends, so that their work does not run
  // on into teardown.
  ASSERT_TRUE(PollUntil([] { return ThePlatformMgr.ConnectionThreadsIdle(); }));
}
