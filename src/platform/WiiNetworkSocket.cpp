// WiiNetworkSocket: socket calls and how their results become the socket's state.
#include "platform/WiiNetworkSocket.h"

#include <atomic>

#include "platform/Debug.h"
#include "sdk/so/SO.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

namespace {
// Written by the online connection's clean-up thread as well as the main thread.
std::atomic<bool> gLayerStarted{false};

// BytesAvailable copies at most this many bytes into a buffer on its stack, so its answer tops out
// here: with 4000 bytes waiting it reports no more than 1500.
constexpr int kPeekBytes = 1500;
}  // namespace

NetworkSocket* NetworkSocket::Create(bool streaming) { return new WiiNetworkSocket(streaming); }

// The value is reduced modulo 2^32: -1 becomes 4294967295 and 0x100000002 becomes 2.
unsigned int Int64ToUInt(long long v) { return static_cast<unsigned int>(static_cast<unsigned long long>(v)); }

void* WiiNetworkSocket::Alloc(uint32_t, int32_t size) {
  if (size <= 0) return nullptr;
  // The request stays in size because the heap may lower got to what it really gave; the
  // comparison below needs both.
  int got = size;
  void* p = WiiAllocHeap(got, true);
  // The heap may offer a smaller block when it is nearly full; the library needs all it asked.
  if (p && got < size) {
    WiiFreeHeap(p, true);
    return nullptr;
  }
  return p;
}

void WiiNetworkSocket::Free(uint32_t, void* block, int32_t size) {
  if (block && size != 0) WiiFreeHeap(block, true);
}

// SO_EALREADY counts as success in both calls, since the library may already be running. The flag
// is set only after both steps pass, so a failed start is tried again by the next call.
bool WiiNetworkSocket::Init() {
  if (gLayerStarted.load()) return true;
  SOLibraryConfig config;
  config.alloc = Alloc;
  config.free = Free;
  int r = SOInit(&config);
  if (r != SO_SUCCESS && r != SO_EALREADY) return false;
  r = SOStartup();
  if (r != SO_SUCCESS && r != SO_EALREADY) return false;
  gLayerStarted = true;
  return true;
}

// Only the flag changes; no library call is made. The next Init goes through SOInit and SOStartup
// again.
void WiiNetworkSocket::Clean() { gLayerStarted = false; }

bool WiiNetworkSocket::Started() { return gLayerStarted.load(); }

// Creating a socket starts the layer on demand. Any negative descriptor is folded into -1 with
// mFail set, so a caller learns of the failure from Fail() after construction.
WiiNetworkSocket::WiiNetworkSocket(bool streaming) : mDescriptor(-1), mStreaming(streaming), mFail(false) {
  Init();
  mDescriptor = SOSocket(SO_PF_INET, streaming ? SO_SOCK_STREAM : SO_SOCK_DGRAM, 0);
  if (mDescriptor < 0) {
    mDescriptor = -1;
    mFail = true;
    return;
  }
  SetNonBlocking();
}

WiiNetworkSocket::WiiNetworkSocket(int descriptor, bool streaming)
    : mDescriptor(descriptor), mStreaming(streaming), mFail(false) {
  SetNonBlocking();
}

WiiNetworkSocket::~WiiNetworkSocket() { Disconnect(); }

void WiiNetworkSocket::SetNonBlocking() {
  int flags = SOFcntl(mDescriptor, SO_F_GETFL, 0);
  // A failed read counts as no flags; otherwise the bits of a negative error code would be set as
  // flags.
  SOFcntl(mDescriptor, SO_F_SETFL, (flags < 0 ? 0 : flags) | SO_O_NONBLOCK);
}

// Takes ip and port in host byte order. On a non-blocking socket the connection is usually still
// under way on return, which counts as success; CanSend later turns true, or sets mFail if it was
// refused.
bool WiiNetworkSocket::Connect(unsigned int ip, unsigned short port) {
  SOSockAddrIn addr;
  addr.port = SOHtoNs(port);
  addr.addr = SOHtoNl(ip);
  int r = SOConnect(mDescriptor, &addr);
  if (r == SO_SUCCESS || r == SO_EINPROGRESS) return true;
  mFail = true;
  return false;
}

int WiiNetworkSocket::Listen() { return SOListen(mDescriptor, 5); }

// Null also means that nobody is waiting, since the listening socket does not block. The caller
// owns the new socket.
NetworkSocket* WiiNetworkSocket::Accept() {
  int d = SOAccept(mDescriptor, nullptr);
  return d >= 0 ? new WiiNetworkSocket(d, mStreaming) : nullptr;
}

void WiiNetworkSocket::Disconnect() {
  if (mDescriptor < 0) return;
  SOShutdown(mDescriptor, SO_SHUT_RDWR);
  SOClose(mDescriptor);
  // The -1 makes a second call, such as the destructor's, do nothing.
  mDescriptor = -1;
}

int WiiNetworkSocket::Bind(unsigned short port) {
  int one = 1;
  // Must come before SOBind: it lets a port be bound again soon after an earlier socket on it
  // closed.
  SOSetSockOpt(mDescriptor, SO_SOL_SOCKET, SO_SO_REUSEADDR, &one, sizeof(one));
  SOSockAddrIn addr;
  addr.port = SOHtoNs(port);
  addr.addr = SOHtoNl(SO_INADDR_ANY);
  return SOBind(mDescriptor, &addr);
}

bool WiiNetworkSocket::CanSend() const {
  SOPollFD fd;
  fd.fd = mDescriptor;
  fd.events = SO_POLLWRNORM;
  if (SOPoll(&fd, 1, 0) <= 0) return false;
  // A connection that was refused or reset polls writable with an error: it has failed.
  if (fd.revents & (SO_POLLERR | SO_POLLHUP)) {
    mFail = true;
    return false;
  }
  return fd.revents & SO_POLLWRNORM;
}

bool WiiNetworkSocket::Readable() const {
  SOPollFD fd;
  fd.fd = mDescriptor;
  fd.events = SO_POLLRDNORM;
  // Hang-up and error count as readable so that Recv goes on to SORecv and finds out that the
  // connection ended.
  return SOPoll(&fd, 1, 0) > 0 && (fd.revents & (SO_POLLRDNORM | SO_POLLHUP | SO_POLLERR));
}

unsigned int WiiNetworkSocket::BytesAvailable() const {
  char peek[kPeekBytes];
  int r = SORecv(mDescriptor, peek, kPeekBytes, SO_MSG_PEEK);
  return r > 0 ? unsigned(r) : 0;
}

// A result of 0 means either that the library is full for now or that the socket failed; Fail()
// tells them apart. Fewer bytes than asked may be taken.
int WiiNetworkSocket::Send(const void* data, unsigned long size) {
  if (mFail) return 0;
  int r = SOSend(mDescriptor, data, int(size), 0);
  if (r >= 0) return r;
  if (r == SO_EAGAIN) return 0;
  // A reset or unconnected socket keeps its descriptor until Disconnect or the destructor; other
  // errors close it here.
  if (r != SO_ECONNRESET && r != SO_ENOTCONN) Disconnect();
  mFail = true;
  return 0;
}

int WiiNetworkSocket::Recv(void* buffer, unsigned long size) {
  if (mFail || !Readable()) return 0;
  int r = SORecv(mDescriptor, buffer, int(size), 0);
  if (r > 0) return r;
  // Readable with nothing to read: the peer closed its side, and nothing more will come. Waiting
  // readers would otherwise wait for ever.
  if (r == 0 && size > 0) mFail = true;
  if (r == SO_ECONNRESET || r == SO_ENOTCONN) mFail = true;
  return 0;
}

bool WiiNetworkSocket::SetNoDelay(bool noDelay) {
  int v = noDelay ? 1 : 0;
  return SOSetSockOpt(mDescriptor, SO_IPPROTO_TCP, SO_TCP_NODELAY, &v, sizeof(v)) == SO_SUCCESS;
}

int WiiNetworkSocket::NotAvailable(const char* op) const {
  TheDebug.Print(MakeString("%s, need to implement: %s\n", __FILE_NAME__, op));
  return 0;
}

int WiiNetworkSocket::GetRemoteIP(unsigned int&, unsigned short&) {
  return NotAvailable("WiiNetworkSocket::GetRemoteIP");
}
int WiiNetworkSocket::InqBoundPort(unsigned short&) const {
  return NotAvailable("WiiNetworkSocket::InqBoundPort");
}
int WiiNetworkSocket::SendTo(const void*, unsigned long, unsigned int, unsigned short) {
  return NotAvailable("WiiNetworkSocket::SendTo");
}
int WiiNetworkSocket::BroadcastTo(const void*, unsigned long, unsigned short) {
  return NotAvailable("WiiNetworkSocket::BroadcastTo");
}
int WiiNetworkSocket::RecvFrom(void*, unsigned long, unsigned int&, unsigned short&) {
  return NotAvailable("WiiNetworkSocket::RecvFrom");
}
