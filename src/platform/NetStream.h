// NetStream: a little-endian binary stream over a connected TCP socket; reads and writes wait
// until every byte has moved or the socket fails.
#pragma once

#include "platform/NetworkSocket.h"
#include "util/BinStream.h"

class NetStream : public BinStream {
 public:
  NetStream();
  ~NetStream() override;

  // Connects and waits until the socket can send; fails when the socket fails or when 1000 ms
  // pass first.
  void ClientConnect(const NetAddress& address);

  void Flush() override {}
  int Tell() override { return 0; }
  // Nothing is waiting to be read.
  bool Eof() override;
  bool Fail() override { return mFail; }

  int BytesRead() const { return mBytesRead; }
  int BytesWritten() const { return mBytesWritten; }
  NetworkSocket* Socket() const { return mSocket; }

  static constexpr float kConnectTimeoutMs = 1000.0f;

 protected:
  void ReadImpl(void* data, int bytes) override;
  void WriteImpl(const void* data, int bytes) override;
  void SeekImpl(int offset, SeekType type) override {}

 private:
  // Moves bytes through `step` until all have gone, the socket fails or the time-out passes.
  template <class Step>
  bool Transfer(int bytes, Step step);

  NetworkSocket* mSocket;
  bool mFail;
  float mTimeout;  // ms; 0 waits for ever
  int mBytesRead;
  int mBytesWritten;
};
