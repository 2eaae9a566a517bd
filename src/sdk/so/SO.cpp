// SO: the socket calls over POSIX, the host's errno turned into the console's codes.
#include "sdk/so/SO.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
// Carries the console's socket calls onto POSIX descriptors, which callers hold directly. A call
// translates its arguments, makes the host call and turns a failure into a negative console code.
// The library's own state runs through SOInit, SOStartup, SOCleanup and SOFinish under gLock; the
// descriptor calls do not consult it. Injected faults are atomics looked at before the lock or the
// host call. Name lookups keep their entry and last error per thread.
std::mutex gLock;
bool gInitialised = false;
bool gStarted = false;
// A copy, so the caller's struct may go after SOInit, but its two functions must stay callable
// until SOCleanup has run.
SOLibraryConfig gConfig;
// The library's own work area, taken through the caller's allocator while it is up.
void* gWorkArea = nullptr;
constexpr int32_t kWorkAreaBytes = 0x1000;

// Read without being used up, unlike the two counters below, so it answers until it is set back to
// 0.
std::atomic<int> gStartupFault{0};
std::atomic<int> gFinishBusy{0};
std::atomic<int> gPollSilence{0};
std::atomic<SOResolver> gResolver{nullptr};

// Set only by SOGetHostByName; the other calls return their code directly.
thread_local int tLastError = 0;

// Several host errors share one console code, so the mapping cannot be reversed. Pass errno at
// once, before another call can overwrite it.
int Code(int err) {
  switch (err) {
    case 0: return SO_SUCCESS;
    case EACCES:
    case EPERM: return SO_EACCES;
    case EADDRINUSE:
    case EADDRNOTAVAIL: return SO_EADDRINUSE;
    case EAGAIN: return SO_EAGAIN;
    case EALREADY: return SO_EALREADY;
    case EBADF:
    case ENOTSOCK: return SO_EBADF;
    case ECONNREFUSED: return SO_ECONNREFUSED;
    case ECONNRESET:
    case ECONNABORTED: return SO_ECONNRESET;
    case EHOSTUNREACH: return SO_EHOSTUNREACH;
    case EINPROGRESS: return SO_EINPROGRESS;
    case EINVAL:
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT: return SO_EINVAL;
    case EISCONN: return SO_EISCONN;
    case EMFILE:
    case ENFILE: return SO_EMFILE;
    case ENETUNREACH:
    case ENETDOWN: return SO_ENETUNREACH;
    case ENOBUFS:
    case ENOMEM: return SO_ENOBUFS;
    case ENOTCONN: return SO_ENOTCONN;
    case EPIPE: return SO_EPIPE;
    case ETIMEDOUT: return SO_ETIMEDOUT;
    default: return SO_EFAULT;
  }
}

// The result of a host call: its value, or the console's code for errno.
int Result(int r) { return r < 0 ? Code(errno) : r; }

// Port and address are copied without swapping, because both structs hold them in network order.
// The caller checks a for null, and its len and family are not read.
sockaddr_in HostAddr(const SOSockAddrIn* a) {
  sockaddr_in h{};
  h.sin_family = AF_INET;
  h.sin_port = a->port;
  h.sin_addr.s_addr = a->addr;
  return h;
}

// Uses up one count and returns the value from before: a fault set to 2 gives 2, 1, then 0. A
// failed exchange reloads v, so two threads cannot take the same count.
int TakeFault(std::atomic<int>& f) {
  int v = f.load();
  while (v > 0 && !f.compare_exchange_weak(v, v - 1)) {
  }
  return v;
}

int HostLevel(int level) { return level == SO_SOL_SOCKET ? SOL_SOCKET : level == SO_IPPROTO_TCP ? IPPROTO_TCP : -1; }

// Level and name are matched as a pair, since an option number has meaning only within its level.
// The -1 becomes SO_EINVAL in SOSetSockOpt.
int HostOption(int level, int name) {
  if (level == SO_SOL_SOCKET && name == SO_SO_REUSEADDR) return SO_REUSEADDR;
  if (level == SO_IPPROTO_TCP && name == SO_TCP_NODELAY) return TCP_NODELAY;
  return -1;
}

int HostFlags(int flags) {
  int h = MSG_NOSIGNAL;  // a closed peer is an error result, never a signal
  if (flags & SO_MSG_PEEK) h |= MSG_PEEK;
  if (flags & SO_MSG_DONTWAIT) h |= MSG_DONTWAIT;
  return h;
}

int HostResolve(const char* name, uint8_t* addr, int16_t* length) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int r = getaddrinfo(name, nullptr, &hints, &found);
  if (r != 0 || !found) {
    if (found) freeaddrinfo(found);
    // getaddrinfo returns its own error numbers, so Code, which expects errno values, cannot
    // translate them.
    return r == EAI_NONAME || r == EAI_NODATA ? SO_EHOSTUNREACH : SO_ENETUNREACH;
  }
  const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(addr, &in->sin_addr.s_addr, 4);
  *length = 4;
  freeaddrinfo(found);
  return 0;
}

// One entry per thread, as the console's lookup keeps one.
struct HostEntry {
  // Its pointers lead into the members below, so the entry is filled in place; a copy would still
  // point at the original's storage.
  SOHostEnt ent;
  uint8_t addr[16];
  uint8_t* list[2];
  char name[256];
};
thread_local HostEntry tEntry;
}  // namespace

int SOInit(const SOLibraryConfig* config) {
  if (int f = gStartupFault.load()) return f;
  std::lock_guard<std::mutex> lock(gLock);
  if (gInitialised) return SO_EALREADY;
  if (!config || !config->alloc || !config->free) return SO_EINVAL;
  gConfig = *config;
  gInitialised = true;
  return SO_SUCCESS;
}

int SOStartup() {
  if (int f = gStartupFault.load()) return f;
  std::lock_guard<std::mutex> lock(gLock);
  if (!gInitialised) return SO_EINVAL;
  if (gStarted) return SO_EALREADY;
  // The allocator runs with gLock held, so it must not call back into SOStarted or the other state
  // calls. gStarted is set only after it succeeds, which lets a failed start be tried again.
  gWorkArea = gConfig.alloc(0, kWorkAreaBytes);
  if (!gWorkArea) return SO_ENOBUFS;
  gStarted = true;
  return SO_SUCCESS;
}

int SOCleanup() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gStarted) return SO_ENOTCONN;
  gStarted = false;
  gConfig.free(0, gWorkArea, kWorkAreaBytes);
  gWorkArea = nullptr;
  return SO_SUCCESS;
}

int SOFinish() {
  // Taken before the state is looked at, so an injected busy answer leaves the library as it was
  // and a retry can succeed.
  if (TakeFault(gFinishBusy) > 0) return SO_EAGAIN;
  std::lock_guard<std::mutex> lock(gLock);
  if (gStarted) return SO_EAGAIN;  // still up: SOCleanup first
  gInitialised = false;
  return SO_SUCCESS;
}

bool SOStarted() {
  std::lock_guard<std::mutex> lock(gLock);
  return gStarted;
}

int SOSocket(int domain, int type, int protocol) {
  if (domain != SO_PF_INET) return SO_EINVAL;
  int hostType = type == SO_SOCK_STREAM ? SOCK_STREAM : type == SO_SOCK_DGRAM ? SOCK_DGRAM : -1;
  if (hostType < 0) return SO_EINVAL;
  // The protocol argument is not used; 0 lets the host choose the usual one for the type.
  return Result(socket(AF_INET, hostType | SOCK_CLOEXEC, 0));
}

int SOClose(int s) { return Result(close(s)); }

int SOShutdown(int s, int how) {
  // Any value other than the read and write ones shuts both directions.
  int h = how == SO_SHUT_RD ? SHUT_RD : how == SO_SHUT_WR ? SHUT_WR : SHUT_RDWR;
  return Result(shutdown(s, h));
}

int SOFcntl(int s, int cmd, int arg) {
  if (cmd == SO_F_GETFL) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Code(errno);
    return (flags & O_NONBLOCK) ? SO_O_NONBLOCK : 0;
  }
  if (cmd == SO_F_SETFL) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Code(errno);
    // Changes the one bit the console knows and writes back the host's other flags as they were
    // read.
    flags = (arg & SO_O_NONBLOCK) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return Result(fcntl(s, F_SETFL, flags));
  }
  return SO_EINVAL;
}

int SOConnect(int s, const SOSockAddrIn* addr) {
  if (!addr) return SO_EINVAL;
  sockaddr_in h = HostAddr(addr);
  return Result(connect(s, reinterpret_cast<sockaddr*>(&h), sizeof(h)));
}

int SOBind(int s, const SOSockAddrIn* addr) {
  if (!addr) return SO_EINVAL;
  sockaddr_in h = HostAddr(addr);
  return Result(bind(s, reinterpret_cast<sockaddr*>(&h), sizeof(h)));
}

int SOListen(int s, int backlog) { return Result(listen(s, backlog)); }

int SOAccept(int s, SOSockAddrIn* addr) {
  sockaddr_in h{};
  socklen_t len = sizeof(h);
  int r = accept4(s, reinterpret_cast<sockaddr*>(&h), &len, SOCK_CLOEXEC);
  if (r < 0) return Code(errno);
  if (addr) {
    addr->port = h.sin_port;
    addr->addr = h.sin_addr.s_addr;
  }
  return r;
}

int SOSetSockOpt(int s, int level, int name, const void* value, int length) {
  int hl = HostLevel(level), ho = HostOption(level, name);
  if (hl < 0 || ho < 0 || !value) return SO_EINVAL;
  return Result(setsockopt(s, hl, ho, value, socklen_t(length)));
}

int SOGetSockPort(int s) {
  sockaddr_in h{};
  socklen_t len = sizeof(h);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&h), &len) < 0) return Code(errno);
  return ntohs(h.sin_port);
}

int SOPoll(SOPollFD* fds, uint32_t count, int64_t timeout) {
  if (TakeFault(gPollSilence) > 0) {
    for (uint32_t i = 0; i < count; i++) fds[i].revents = 0;
    return 0;
  }
  // The two sides number their event bits differently, so the request goes through a host array:
  // events of 0x9 becomes POLLIN with POLLOUT.
  std::vector<pollfd> host(count);
  for (uint32_t i = 0; i < count; i++) {
    host[i].fd = fds[i].fd;
    host[i].events = short(((fds[i].events & SO_POLLRDNORM) ? POLLIN : 0) |
                           ((fds[i].events & SO_POLLWRNORM) ? POLLOUT : 0));
  }
  // Ticks to milliseconds, at the console's timer rate of 60.75 MHz.
  int ms = timeout <= 0 ? 0 : int(timeout / 60750);
  // The division drops fractions, so 91125 ticks wait 1 ms and fewer than 60750 do not wait.
  int r = poll(host.data(), count, ms);
  if (r < 0) return Code(errno);
  for (uint32_t i = 0; i < count; i++) {
    short e = host[i].revents;
    fds[i].revents = int16_t(((e & POLLIN) ? SO_POLLRDNORM : 0) | ((e & POLLOUT) ? SO_POLLWRNORM : 0) |
                             ((e & POLLERR) ? SO_POLLERR : 0) | ((e & POLLHUP) ? SO_POLLHUP : 0));
  }
  return r;
}

int SOSend(int s, const void* data, int length, int flags) {
  // A negative length would turn into a huge size_t in the call below.
  if (length < 0) return SO_EINVAL;
  return int(Result(int(send(s, data, size_t(length), HostFlags(flags)))));
}

int SORecv(int s, void* buffer, int length, int flags) {
  if (length < 0) return SO_EINVAL;
  return int(Result(int(recv(s, buffer, size_t(length), HostFlags(flags)))));
}

uint32_t SOHtoNl(uint32_t v) { return htonl(v); }
uint16_t SOHtoNs(uint16_t v) { return htons(v); }
uint32_t SONtoHl(uint32_t v) { return ntohl(v); }
uint16_t SONtoHs(uint16_t v) { return ntohs(v); }

SOHostEnt* SOGetHostByName(const char* name) {
  if (!name || !*name) {
    tLastError = SO_EINVAL;
    return nullptr;
  }
  HostEntry& e = tEntry;
  // Ends the life of this thread's previous result. The zero fill also terminates the name, as at
  // most 255 of its 256 bytes are copied later.
  e = HostEntry{};
  int16_t length = 0;
  SOResolver resolver = gResolver.load();
  int r = resolver ? resolver(name, e.addr, &length) : HostResolve(name, e.addr, &length);
  if (r < 0) {
    tLastError = r;
    return nullptr;
  }
  // A resolver's count outside 0 to 16 is taken as 0; the lookup then succeeds with an empty
  // address list.
  if (length < 0 || length > int16_t(sizeof(e.addr))) length = 0;
  std::strncpy(e.name, name, sizeof(e.name) - 1);
  e.list[0] = length > 0 ? e.addr : nullptr;
  e.list[1] = nullptr;
  e.ent.name = e.name;
  e.ent.addrType = SO_PF_INET;
  e.ent.length = length;
  e.ent.addrList = e.list;
  tLastError = 0;
  return &e.ent;
}

int SOGetLastError() { return tLastError; }

// The sign is dropped and the remainder keeps the code within its range: -50 gives -50050, and
// -12345 gives -52345.
int NETGetStartupErrorCode(int result) {
  // The console shows start-up failures as five-digit codes from 50000 on; the socket result
  // picks the code within that range.
  return -(50000 + (result < 0 ? -result : result) % 10000);
}

void SOInjectStartupResult(int result) { gStartupFault = result; }
void SOInjectFinishBusy(int times) { gFinishBusy = times; }
void SOInjectPollSilence(int polls) { gPollSilence = polls; }
void SOSetResolver(SOResolver resolver) { gResolver = resolver; }

// Restores the host's lookup too, but leaves the library's start-up state alone.
void SOClearFaults() {
  gStartupFault = 0;
  gFinishBusy = 0;
  gPollSilence = 0;
  gResolver = nullptr;
}
