// NetStream: connecting, and the waiting reads and writes.
#include "platform/NetStream.h"

#include "platform/Timer.h"

NetStream::NetStream()
    : BinStream(true), mSocket(NetworkSocket::Create(true)), mFail(false), mTimeout(0), mBytesRead(0),
      mBytesWritten(0) {}

NetStream::~NetStream() {
  mSocket->Disconnect();
  delete mSocket;
}

void NetStream::ClientConnect(const NetAddress& address) {
  if (mSocket->Fail() || !mSocket->Connect(address.mIP, address.mPort)) {
    mFail = true;
    return;
  }
  Timer wait;
  wait.Start();
  while (!mSocket->CanSend()) {
    if (mSocket->Fail() || wait.SplitMs() > kConnectTimeoutMs) {
      mFail = true;
      return;
    }
    Timer::Sleep(1);
  }
  // The loop looks at Fail only while the socket cannot send, so one that reports both ready and
  // failed is caught here.
  if (mSocket->Fail()) mFail = true;
}

// True means no bytes are waiting at this moment; more may still arrive on an open connection.
bool NetStream::Eof() { return mSocket->BytesAvailable() == 0; }

template <class Step>
bool NetStream::Transfer(int bytes, Step step) {
  // The clock covers the whole transfer and is not restarted when bytes move.
  Timer wait;
  wait.Start();
  for (int done = 0; done < bytes;) {
    done += step(done);
    // Tested before failure and time-out, so a last step that completes the count succeeds even if
    // the socket has just failed.
    if (done >= bytes) break;
    if (mSocket->Fail() || (mTimeout > 0 && wait.SplitMs() > mTimeout)) {
      mFail = true;
      return false;
    }
    // Nothing moved this time round: let the peer run.
    Timer::Sleep(0);
  }
  return true;
}

void NetStream::ReadImpl(void* data, int bytes) {
  char* p = static_cast<char*>(data);
  // Only whole reads are counted: if 60 of 100 bytes arrive before a failure, they stay in data
  // but mBytesRead is unchanged.
  if (Transfer(bytes, [&](int done) { return mSocket->Recv(p + done, unsigned(bytes - done)); })) {
    mBytesRead += bytes;
  }
}

void NetStream::WriteImpl(const void* data, int bytes) {
  const char* p = static_cast<const char*>(data);
  if (Transfer(bytes, [&](int done) { return mSocket->Send(p + done, unsigned(bytes - done)); })) {
    mBytesWritten += bytes;
  }
}
