// Loopback: a TCP listener on this machine's loopback address for tests that play the other end
// of a connection, with plain blocking sockets whose waits are bounded.
#pragma once

#include <string>

class LoopbackPeer;

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 on a port the system picks.
  explicit LoopbackListener(int backlog = 4);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  unsigned short Port() const { return mPort; }
  // A waiting connection, within `ms` of real time; -1 when none came.
  int Accept(int ms = 5000);

 private:
  int mFd;
  unsigned short mPort;
};

// One accepted connection.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(int fd) : mFd(fd) {}
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  bool Valid() const { return mFd >= 0; }
  bool Send(const std::string& bytes);
  // Exactly n bytes, within `ms` of real time; fewer when the connection ended or time ran out.
  std::string Recv(int n, int ms = 5000);
  // Closes with a reset rather than an orderly end.
  void Reset();
  void Close();

 private:
  int mFd;
};

// A port on the loopback address where nothing listens, for as long as it lives: its socket is
// bound and never listens, so connections to it are refused and no other test can take the port.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  ~ClosedLoopbackPort();
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
  unsigned short Port() const { return mPort; }

 private:
  unsigned short mPort = 0;  // before mFd: binding fills it
  int mFd;
};
