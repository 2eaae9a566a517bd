// SO: the console's socket library on the host: POSIX IPv4 sockets whose errors come back as the
// console's negative codes, a start-up state, and faults that tests can inject.
#pragma once

#include <cstdint>

// Results: 0 or a count on success, else one of these.
enum SOResult {
  SO_SUCCESS = 0,
  SO_EACCES = -1,
  SO_EADDRINUSE = -3,
  SO_EAGAIN = -6,  // would block
  SO_EALREADY = -7,  // started already; an operation already under way
  SO_EBADF = -8,
  SO_ECONNREFUSED = -13,
  SO_ECONNRESET = -15,
  SO_EHOSTUNREACH = -23,
  SO_EINPROGRESS = -26,
  SO_EINVAL = -28,
  SO_EISCONN = -30,
  SO_EMFILE = -33,
  SO_ENETUNREACH = -45,
  SO_ENOBUFS = -50,
  SO_ENOTCONN = -56,
  SO_EPIPE = -62,
  SO_ETIMEDOUT = -76,
  SO_EFAULT = -99,  // anything else the host reports
};

enum { SO_PF_INET = 2 };
enum { SO_SOCK_STREAM = 1, SO_SOCK_DGRAM = 2 };
enum { SO_F_GETFL = 3, SO_F_SETFL = 4 };
enum { SO_O_NONBLOCK = 4 };
enum { SO_SHUT_RD = 0, SO_SHUT_WR = 1, SO_SHUT_RDWR = 2 };
// Receive and send flags.
enum { SO_MSG_PEEK = 2, SO_MSG_DONTWAIT = 4 };
// Option levels and names as the console numbers them.
enum { SO_SOL_SOCKET = 0xFFFF, SO_IPPROTO_TCP = 6 };
enum { SO_SO_REUSEADDR = 4, SO_TCP_NODELAY = 0x2001 };
// Poll events.
enum { SO_POLLRDNORM = 0x1, SO_POLLWRNORM = 0x8, SO_POLLERR = 0x20, SO_POLLHUP = 0x40 };

constexpr uint32_t SO_INADDR_ANY = 0;
constexpr uint32_t SO_INADDR_LOOPBACK = 0x7F000001;

// Addresses and ports in network order, as the console's calls take them.
struct SOSockAddrIn {
  uint8_t len = sizeof(SOSockAddrIn);
  uint8_t family = SO_PF_INET;
  uint16_t port = 0;
  uint32_t addr = 0;
};

struct SOPollFD {
  int fd = -1;
  int16_t events = 0;
  int16_t revents = 0;
};

struct SOHostEnt {
  const char* name = nullptr;
  char** aliases = nullptr;
  int16_t addrType = SO_PF_INET;
  int16_t length = 4;      // bytes of each address
  uint8_t** addrList = nullptr;  // null-terminated; addresses in network order
};

typedef void* (*SOAllocFunc)(uint32_t name, int32_t size);
typedef void (*SOFreeFunc)(uint32_t name, void* block, int32_t size);

struct SOLibraryConfig {
  SOAllocFunc alloc = nullptr;
  SOFreeFunc free = nullptr;
};

// The library's life: SOInit records the allocator (SO_EALREADY once done), SOStartup brings the
// network up (SO_EALREADY when up), SOCleanup and SOFinish take it down again.
int SOInit(const SOLibraryConfig* config);
int SOStartup();
int SOCleanup();
int SOFinish();
bool SOStarted();

int SOSocket(int domain, int type, int protocol);
int SOClose(int s);
int SOShutdown(int s, int how);
int SOFcntl(int s, int cmd, int arg);
int SOConnect(int s, const SOSockAddrIn* addr);
int SOBind(int s, const SOSockAddrIn* addr);
int SOListen(int s, int backlog);
// The new descriptor, or a negative result; addr (when given) receives the peer.
int SOAccept(int s, SOSockAddrIn* addr);
int SOSetSockOpt(int s, int level, int name, const void* value, int length);
// The port a socket is bound to, in host order (the host's own query; tests use it).
int SOGetSockPort(int s);
// The number of ready descriptors, or a negative result. The time-out is in time-base ticks; 0
// does not wait.
int SOPoll(SOPollFD* fds, uint32_t count, int64_t timeout);
// Bytes moved, or a negative result; a receive of 0 bytes from a readable socket means the peer
// closed its side.
int SOSend(int s, const void* data, int length, int flags);
int SORecv(int s, void* buffer, int length, int flags);

uint32_t SOHtoNl(uint32_t v);
uint16_t SOHtoNs(uint16_t v);
uint32_t SONtoHl(uint32_t v);
uint16_t SONtoHs(uint16_t v);

// The host's first IPv4 address for the name, or null (the error goes to SOGetLastError). The
// entry stays valid until the next lookup on the same thread.
SOHostEnt* SOGetHostByName(const char* name);
// The last lookup error of the calling thread.
int SOGetLastError();

// The network start-up error code the console shows for a failed SOStartup result.
int NETGetStartupErrorCode(int result);

// ---- Faults for tests ----------------------------------------------------------------------
// The next SOInit and SOStartup answer `result` (0 clears).
void SOInjectStartupResult(int result);
// The next `times` SOFinish calls answer SO_EAGAIN.
void SOInjectFinishBusy(int times);
// The next `polls` SOPoll calls report nothing ready.
void SOInjectPollSilence(int polls);
// Name lookups go to `resolver`, which fills the IPv4 address bytes (network order) and their
// count and answers 0, or answers a negative result. Null restores the host's lookup.
typedef int (*SOResolver)(const char* name, uint8_t* addr, int16_t* length);
void SOSetResolver(SOResolver resolver);
void SOClearFaults();
