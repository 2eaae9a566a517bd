// A memory barrier across the process: the host's membarrier, which has every running thread of
// the process pass a full barrier. A thread that orders its own accesses with no more than a
// compiler barrier can then be brought in step by another thread, which pays for the system call.
#pragma once

// Registers the process for the barrier on the first call; false where the host refuses it (an
// older kernel, a sandbox that filters the call) or a test refuses it.
bool OSProcessFenceAvailable();
// The barrier; only once OSProcessFenceAvailable answered true.
void OSProcessFence();
// Tests: the barrier is refused from now on (OSProcessFenceAvailable answers false), or offered again.
void OSHostRefuseProcessFence(bool refuse);
