// DPC: the calls the USB callbacks leave for the next interface call. The callbacks queue them
// with interrupts disabled; the interface calls run them under the driver's mutex, in order.
#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {

void DPC_Init(DPCContext& c) {
  c.read = 0;
  c.write = 0;
  c.count = 0;
}

void DPC_Queue(DPCFunc func, Mic* m) {
  DPCContext& c = gDriver.dpc;
  bool level = OSDisableInterrupts();
  // A call already waiting does the same work when it runs: losing a removal would leave its slot
  // taken for good, so none is ever dropped for want of room.
  bool waiting = false;
  for (int i = 0, at = c.read; i < c.count && !waiting; i++, at = (at + 1) % kDPCEntries) {
    waiting = c.entries[at].func == func && c.entries[at].mic == m;
  }
  if (!waiting && c.count < kDPCEntries) {
    c.entries[c.write] = {func, m};
    c.write = (c.write + 1) % kDPCEntries;
    c.count++;
  }
  OSRestoreInterrupts(level);
}

void DPC_Process() {
  DPCContext& c = gDriver.dpc;
  for (;;) {
    bool level = OSDisableInterrupts();
    if (c.count == 0) {
      OSRestoreInterrupts(level);
      return;
    }
    DPCEntry e = c.entries[c.read];
    c.read = (c.read + 1) % kDPCEntries;
    c.count--;
    OSRestoreInterrupts(level);
    e.func(e.mic);
  }
}

}  // namespace usbmic
