// The process-wide memory barrier on Linux's membarrier, the private expedited kind: it interrupts
// only the processors running this process's threads.
#include "sdk/os/OSFence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> gRefused{false};

long Membarrier(int cmd) { return syscall(__NR_membarrier, cmd, 0u, 0); }

bool Register() {
  long cmds = Membarrier(MEMBARRIER_CMD_QUERY);
  if (cmds < 0 || !(cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
  return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}
}  // namespace

bool OSProcessFenceAvailable() {
  static const bool sRegistered = Register();
  return sRegistered && !gRefused.load(std::memory_order_relaxed);
}

void OSProcessFence() {
  // Once registered the call cannot be refused; if it ever were, the threads relying on it would
  // no longer exclude each other, so nothing may go on.
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
    std::fprintf(stderr, "OSProcessFence: the host refused the barrier after registering it\n");
    std::abort();
  }
}

void OSHostRefuseProcessFence(bool refuse) { gRefused.store(refuse, std::memory_order_relaxed); }
