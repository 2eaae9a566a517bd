// The online service's protocols byte for byte: requests as the back end receives them, and
// replies as the clients read them, against a stand-in back end in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "online/SkyhallProtocols.h"
#include "sdk/netkit/BackEnd.h"
#include "sdk/netkit/ServiceHost.h"

using namespace netkit;

namespace {

// Runs the client calls of a BackEnd over a loopback connection to a ServiceHost in the same
// process, and checks the request bytes and the decoded replies. SetUp opens the host and logs in,
// so a test starts with a link ready for calls. From there the order is fixed: make a call,
// Receive its request, Answer it, then Pump until the outcome shows. Pump runs the scheduler on
// the test's own thread, so a call must not be waited for before the test has answered it.
class SkyhallProtocolsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; the login below asks GetPort() for the one it got.
    ASSERT_TRUE(mHost.Open("127.0.0.1", 0, 4));
    CallContext ctx;
    Credentials c;
    // Login returns with the call still in progress. The test plays the server's part below, and
    // the credentials are checked only once the context has left kCallInProgress.
    ASSERT_TRUE(mLink.Login(&ctx, "Tester", "127.0.0.1", mHost.GetPort(), "key", "password", 1, &c));
    Request login;
    ASSERT_TRUE(Receive(login));
    ASSERT_EQ(login.protocol, kProtocolLogin);
    // The login result is the principal id followed by the name; 4242 must come out in
    // c.principalId.
    KitWriter w;
    w.U32(4242);
    w.String("Tester");
    Answer(login, kResultSuccess, w);
    ASSERT_TRUE(Pump([&] { return ctx.GetState() != CallContext::kCallInProgress; }));
    ASSERT_EQ(ctx.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(c.principalId, 4242u);
  }

  struct Request {
    uint32_t link = 0;
    uint16_t protocol = 0, method = 0;
    uint32_t callId = 0;
    std::vector<uint8_t> args;
  };
  // The condition is tested before any waiting, so one that already holds returns at once. The
  // ten-second limit turns a lost packet into a failed assertion rather than a hang.
  template <class Done>
  bool Pump(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Scheduler::GetInstance()->Dispatch(1, 0);
      Scheduler::GetInstance()->WaitForTraffic(1);
    }
    return true;
  }
  // Takes host events until a packet with a readable call header turns up; other events and
  // unreadable packets are dropped on the way.
  bool Receive(Request& out) {
    ServiceHost::Event e;
    bool got = false;
    bool ok = Pump([&] {
      // Stopping at the first call leaves later events with the host for the next Receive.
      while (!got && mHost.Next(0, e)) {
        if (e.kind == ServiceHost::Event::kLinkUp) mClient = e.link;
        if (e.kind != ServiceHost::Event::kPacket) continue;
        KitReader r(e.data.data(), e.data.size());
        RmcHeader h;
        if (!ReadRmcHeader(r, h)) continue;
        out.link = e.link;
        out.protocol = h.protocol;
        out.method = h.method;
        out.callId = h.callId;
        // What is left after the header is the arguments. They are copied, since the reader points
        // into e, which is local to this method.
        out.args.assign(r.Here(), r.Here() + r.Left());
        got = true;
      }
      return got;
    });
    return ok;
  }
  // Echoes the request's protocol and call id, so that the reply belongs to that call. A nonzero
  // method replaces the request's own, which is how a test sends a mismatched reply.
  void Answer(const Request& req, uint32_t result, const KitWriter& results, uint16_t method = 0) {
    KitWriter w;
    WriteResponseHeader(w, req.protocol, method ? method : req.method, req.callId, result);
    w.Raw(results.Data().data(), results.Data().size());
    mHost.Send(req.link, w.Data().data(), w.Data().size());
    mHost.Flush();
  }

  // Members are destroyed in reverse order, so mLink goes while the host it talks to still exists.
  ServiceHost mHost;
  BackEnd mLink;
  uint32_t mClient = 0;
};

TEST_F(SkyhallProtocolsTest, RequestsCarryTheirArgumentsInOrderLittleEndian) {
  TWLeaderboardsClient boards(&mLink);
  TWScoresClient scores(&mLink);
  TWConfigClient config(&mLink);
  TWLeaderboardsClient::Rows rows;
  std::string text, extra;
  struct Case {
    const char* what;
    std::function<bool(CallContext*)> call;
    uint16_t protocol, method;
    // Strings go out as a two-byte length that counts the closing zero: "abc" is 04 00 61 62 63
    // 00. Lists start with a four-byte count, and the score 258 is 02 01 00 00.
    std::vector<uint8_t> args;
  } cases[] = {
      {"mini board",
       [&](CallContext* c) { return boards.CallGetMiniLeaderboardStats(c, 5, 2, "abc", 1, 10, &rows); }, 104, 7,
       {0x05, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x61, 0x62, 0x63, 0x00, 0x01, 0x0A}},
      {"an empty list",
       [&](CallContext* c) { return boards.CallGetMiniLeaderboardStatsMU(c, {}, 0, "a", 0, 1, &rows); }, 104, 8,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x00, 0x00, 0x01}},
      {"rank range",
       [&](CallContext* c) { return boards.CallGetSoloHighScoresByRankRange(c, 1, "s", 10, 14, &rows); }, 104, 2,
       {0x01, 0x02, 0x00, 0x73, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00}},
      {"friends",
       [&](CallContext* c) { return boards.CallGetSoloCareerHighScoresByFriends(c, {{"ab", 0}}, 3, &rows); }, 104, 6,
       {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x62, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
      {"score",
       [&](CallContext* c) { return scores.CallRecordSoloScore(c, {7}, 0, "x", 258, 1, 3, 2, true, false, &text); },
       103, 1,
       {0x01, 0, 0, 0, 0x07, 0, 0, 0, 0x00, 0x02, 0x00, 0x78, 0x00, 0x02, 0x01, 0, 0, 0x01, 0, 0, 0, 0x03, 0x02, 0x01,
        0x00}},
      {"configuration", [&](CallContext* c) { return config.CallGetConfig(c, "((locale eng))", &text, &extra); }, 105,
       1, {0x0F, 0x00, '(', '(', 'l', 'o', 'c', 'a', 'l', 'e', ' ', 'e', 'n', 'g', ')', ')', 0x00}},
  };
  for (const Case& c : cases) {
    CallContext ctx;
    ASSERT_TRUE(c.call(&ctx)) << c.what;
    Request req;
    ASSERT_TRUE(Receive(req)) << c.what;
    EXPECT_EQ(req.protocol, c.protocol) << c.what;
    EXPECT_EQ(req.method, c.method) << c.what;
    EXPECT_EQ(req.args, c.args) << c.what;
    // A refusal needs no result data, so one empty answer ends calls of every shape, and each is
    // over before its context leaves scope.
    Answer(req, kResultAccessDenied, KitWriter());
    ASSERT_TRUE(Pump([&] { return ctx.GetState() != CallContext::kCallInProgress; }));
    EXPECT_EQ(ctx.GetState(), CallContext::kCallFailure);
  }
}

TEST_F(SkyhallProtocolsTest, RepliesFillTheirDestinationsOrFailTheCall) {
  TWLeaderboardsClient boards(&mLink);
  KitWriter row;
  // The row count comes first, then the fields in wire order. The ones checked below are the name,
  // player id 77, difficulty 3, rank 4, score 9000 and the last byte.
  row.U32(1);
  row.String("Ann");
  row.U64(0);
  row.U32(77);
  row.U8(3);
  row.U32(4);
  row.U32(0);
  row.U32(9000);
  row.U8(2);
  // Read back as a signed byte, 0xFF is -1.
  row.U8(0xFF);
  KitWriter none;
  none.U32(0);
  // Promises two rows and ends after the first name. The answer is still sent as a success, so the
  // failure must come from the client's own decoding.
  KitWriter shortRow;
  shortRow.U32(2);
  shortRow.String("Ann");
  struct Case {
    const char* what;
    const KitWriter* reply;
    uint16_t answerMethod;  // 0: the call's own
    CallContext::State state;
    uint32_t outcome;
    size_t rows;
  } cases[] = {
      {"one row", &row, 0, CallContext::kCallSuccess, kResultSuccess, 1},
      {"no rows", &none, 0, CallContext::kCallSuccess, kResultSuccess, 0},
      {"a method it does not know", &row, 3, CallContext::kCallFailure, kResultUnknownMethod, 0},
      {"rows cut short", &shortRow, 0, CallContext::kCallFailure, kResultInvalidArgument, 0},
  };
  for (const Case& c : cases) {
    // Starting with three entries tells a cleared vector from an untouched one; the failing cases
    // must end with none too.
    TWLeaderboardsClient::Rows rows(3);  // cleared by the call
    CallContext ctx;
    ASSERT_TRUE(boards.CallGetMiniLeaderboardStats(&ctx, 5, 2, "abc", 1, 10, &rows));
    Request req;
    ASSERT_TRUE(Receive(req));
    Answer(req, kResultSuccess, *c.reply, c.answerMethod);
    ASSERT_TRUE(Pump([&] { return ctx.GetState() != CallContext::kCallInProgress; })) << c.what;
    EXPECT_EQ(ctx.GetState(), c.state) << c.what;
    EXPECT_EQ(ctx.GetOutcome(), c.outcome) << c.what;
    EXPECT_EQ(rows.size(), c.rows) << c.what;
    if (c.rows == 1) {
      EXPECT_EQ(rows[0].name, "Ann");
      EXPECT_EQ(rows[0].playerId, 77u);
      EXPECT_EQ(rows[0].difficultyId, 3);
      EXPECT_EQ(rows[0].rank, 4u);
      EXPECT_EQ(rows[0].score, 9000u);
      EXPECT_EQ(rows[0].hardCore, -1);
    }
  }
}

TEST_F(SkyhallProtocolsTest, AContextDeletedBeforeItsReplyIsWrittenToByNothing) {
  TWLeaderboardsClient boards(&mLink);
  auto rows = std::make_unique<TWLeaderboardsClient::Rows>();
  auto ctx = std::make_unique<CallContext>();
  ASSERT_TRUE(boards.CallGetMiniLeaderboardStats(ctx.get(), 5, 2, "abc", 1, 10, rows.get()));
  Request req;
  ASSERT_TRUE(Receive(req));
  // The request is already at the host, so the reply will arrive for a call whose context and
  // destination are both gone.
  ctx.reset();
  rows.reset();
  KitWriter row;
  row.U32(0);
  Answer(req, kResultSuccess, row);
  // No context is left to watch, so the wait is on the link's count of pending calls. The late
  // reply must settle the call without counting as a damaged packet.
  ASSERT_TRUE(Pump([&] { return mLink.PendingCalls() == 0; }));
  EXPECT_EQ(mLink.DamagedPackets(), 0u);
}

}  // namespace
