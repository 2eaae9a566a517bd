/*
 * These tests run a NetStream and the socket under it against a real peer on the loopback address.
 * Connect joins a stream to the fixture's listener and hands back the other end, so a test can
 * send, close or reset from there and watch what the stream reports. Startup results and silent
 * polls are injected into the socket layer, whose state outlives a single test, so TearDown clears
 * the faults and puts the clock back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/NetStream.h"
#include "platform/WiiNetworkSocket.h"
#include "sdk/os/OS.h"
#include "sdk/so/SO.h"
#include "support/Loopback.h"

namespace {
constexpr unsigned int kLoopback = 0x7F000001;

class SocketTest : public testing::Test {
 protected:
  void TearDown() override {
    SOClearFaults();
    OSSetManualClock(false);
  }

  // A stream connected to the listener, and the test's end of it.
  std::unique_ptr<LoopbackPeer> Connect(NetStream& s) {
    NetAddress a;
    a.mIP = kLoopback;
    a.mPort = mListener.Port();
    s.ClientConnect(a);
    // The accept follows the connect on the same thread, so the connect has to complete while the
    // connection still waits in the listener's queue.
    return std::make_unique<LoopbackPeer>(mListener.Accept());
  }

  // Polls until the socket has `n` bytes waiting, within a real-time bound.
  static bool WaitFor(NetworkSocket* s, unsigned n) {
    // The bound is a count of yields, so a missing byte ends in a failed check instead of a hang.
    for (int i = 0; i < 1000000 && s->BytesAvailable() < n; i++) OSYieldThread();
    return s->BytesAvailable() >= n;
  }

  LoopbackListener mListener;
};
}  // namespace

TEST_F(SocketTest, TheSocketLayerStartsOnceAndAcceptsAlreadyStarted) {
  struct Case {
    int injected;
    bool started;
  } cases[] = {{SO_EALREADY, true}, {SO_EFAULT, false}, {SO_ENOBUFS, false}};
  for (const Case& c : cases) {
    // Each round begins with a Clean so that Init has to start the layer again and meets the
    // injected result.
    WiiNetworkSocket::Clean();
    SOInjectStartupResult(c.injected);
    EXPECT_EQ(WiiNetworkSocket::Init(), c.started) << c.injected;
    EXPECT_EQ(WiiNetworkSocket::Started(), c.started) << c.injected;
  }
  SOClearFaults();
  WiiNetworkSocket::Clean();
  EXPECT_TRUE(WiiNetworkSocket::Init());
}

TEST_F(SocketTest, RecvWithNothingWaitingAnswersZeroAndTheSocketStaysWell) {
  NetStream s;
  auto peer = Connect(s);
  ASSERT_TRUE(peer->Valid());
  ASSERT_FALSE(s.Fail());
  char buf[16];
  // Zero means only that nothing is waiting. Eof follows the same reading: true here, false again
  // once bytes arrive.
  EXPECT_EQ(s.Socket()->Recv(buf, sizeof(buf)), 0);
  EXPECT_FALSE(s.Socket()->Fail());
  EXPECT_TRUE(s.Eof());

  ASSERT_TRUE(peer->Send("hello"));
  ASSERT_TRUE(WaitFor(s.Socket(), 5));
  EXPECT_FALSE(s.Eof());
  EXPECT_EQ(s.Socket()->Recv(buf, sizeof(buf)), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(SocketTest, APeerThatClosesFailsTheSocketRatherThanLeavingReadersWaiting) {
  NetStream s;
  auto peer = Connect(s);
  // The two bytes are one int16, low byte first, so the first read takes 5 and the second finds
  // nothing.
  ASSERT_TRUE(peer->Send(std::string("\x05\x00", 2)));
  peer->Close();
  int16_t a = 0, b = 0;
  s >> a;
  EXPECT_EQ(a, 5);
  EXPECT_FALSE(s.Fail());
  s >> b;  // the peer is gone: this read fails instead of waiting for ever
  EXPECT_TRUE(s.Fail());
  EXPECT_EQ(s.BytesRead(), 2);
}

TEST_F(SocketTest, SendAfterThePeerResetAnswersZeroAndFailsForGood) {
  NetStream s;
  auto peer = Connect(s);
  ASSERT_TRUE(peer->Valid());
  peer->Reset();
  NetworkSocket* sock = s.Socket();
  // Starts at 1 so that the zero checked below must come from a Send.
  int sent = 1;
  // The reset reaches the socket with the first send that meets it.
  for (int i = 0; i < 1000 && !sock->Fail(); i++) sent = sock->Send("x", 1);
  EXPECT_TRUE(sock->Fail());
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(sock->Send("y", 1), 0);
}

TEST_F(SocketTest, TheStreamIsLittleEndianOnTheWireAndCountsWhatMoved) {
  NetStream s;
  auto peer = Connect(s);
  s << int32_t(0x01020304) << int16_t(1);
  EXPECT_EQ(peer->Recv(6), std::string("\x04\x03\x02\x01\x01\x00", 6));
  EXPECT_EQ(s.BytesWritten(), 6);
  ASSERT_TRUE(peer->Send(std::string("\x78\x56\x34\x12", 4)));
  int32_t v = 0;
  s >> v;
  EXPECT_EQ(v, 0x12345678);
  EXPECT_EQ(s.BytesRead(), 4);
}

TEST_F(SocketTest, ConnectingFailsWhenRefusedAndWhenTheSocketStaysUnwritableForASecond) {
  {
    NetStream s;
    NetAddress a;
    a.mIP = kLoopback;
    ClosedLoopbackPort closed;
    a.mPort = closed.Port();
    s.ClientConnect(a);
    EXPECT_TRUE(s.Fail());
  }
  OSSetManualClock(true);
  struct Case {
    int silentPolls;  // polls that report nothing, one per millisecond of waiting
    bool fails;
  } cases[] = {{900, false}, {1100, true}};
  // At one poll per millisecond, 900 silent polls stay under the second and the connect succeeds,
  // while 1100 run past it and the attempt ends after about 1000 ms.
  for (const Case& c : cases) {
    NetStream s;
    SOInjectPollSilence(c.silentPolls);
    OSTime before = OSGetTime();
    Connect(s);
    EXPECT_EQ(s.Fail(), c.fails) << c.silentPolls;
    if (c.fails) { EXPECT_NEAR(double(OSTicksToMilliseconds(OSGetTime() - before)), 1000.0, 2.0); }
    // The failing case gives up with about 100 silent polls unused, which must not carry over.
    SOInjectPollSilence(0);
  }
}
