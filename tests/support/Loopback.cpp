// Loopback: POSIX sockets on 127.0.0.1 with poll-bounded waits.
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {
int Remaining(std::chrono::steady_clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Port 0 lets the system choose. The socket is bound but not listening, and port is written only
// on success.
int BindLoopback(unsigned short& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}
}  // namespace

LoopbackListener::LoopbackListener(int backlog) : mFd(-1), mPort(0) {
  mFd = BindLoopback(mPort);
  if (mFd >= 0 && listen(mFd, backlog) < 0) {
    close(mFd);
    mFd = -1;
  }
}

LoopbackListener::~LoopbackListener() {
  if (mFd >= 0) close(mFd);
}

// Gives -1 on a timeout or failure; otherwise the caller owns the descriptor.
int LoopbackListener::Accept(int ms) {
  if (mFd < 0) return -1;
  pollfd p{mFd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  return accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
}

LoopbackPeer::~LoopbackPeer() { Close(); }

bool LoopbackPeer::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // false instead of SIGPIPE.
    ssize_t n = send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string LoopbackPeer::Recv(int n, int ms) {
  std::string got;
  // One deadline covers all the reads, so a trickle of bytes cannot extend it; what arrived by
  // then is returned.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (int(got.size()) < n) {
    pollfd p{mFd, POLLIN, 0};
    if (poll(&p, 1, Remaining(end)) <= 0) break;
    char buf[4096];
    ssize_t r = recv(mFd, buf, std::min<size_t>(sizeof(buf), size_t(n) - got.size()), 0);
    if (r <= 0) break;
    got.append(buf, size_t(r));
  }
  return got;
}

void LoopbackPeer::Reset() {
  if (mFd < 0) return;
  // Lingering for 0 seconds makes close send a reset instead of an orderly end.
  linger l{1, 0};
  setsockopt(mFd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  Close();
}

void LoopbackPeer::Close() {
  if (mFd >= 0) close(mFd);
  // Lets the destructor run after an explicit Close without closing the descriptor twice.
  mFd = -1;
}

// Holding the port without listening makes connections fail and keeps others from taking it.
ClosedLoopbackPort::ClosedLoopbackPort() : mFd(BindLoopback(mPort)) {}

ClosedLoopbackPort::~ClosedLoopbackPort() {
  if (mFd >= 0) close(mFd);
}
