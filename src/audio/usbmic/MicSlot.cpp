// MicSlot: one slot's stream (open, read, close) and its feature unit's volume and mute.
#include <cstring>

#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {
namespace {
constexpr uint8_t kClassEndpointOut = 0x22;
constexpr uint8_t kClassInterfaceOut = 0x21;
constexpr uint8_t kSetCur = 0x01;
constexpr uint16_t kSamplingFreqControl = 0x0100;
constexpr uint16_t kMuteControl = 0x0100;
constexpr uint16_t kVolumeControl = 0x0200;
constexpr uint16_t kSilence = 0x8000;
constexpr int kBusyWaits = 10;

bool OfferedRate(uint32_t rate) {
  for (uint32_t r : kRateList) {
    if (r == rate) return true;
  }
  return false;
}

// Mic_Close and Mic_CloseFinalize come here only with no transfer in flight, since the transfers
// write into what is released here.
void FreeStream(Mic* m) {
  urDelete(m->request);
  rbFree(m->ring);
}

// A volume or mute request is back: its kind is free again.
template <std::atomic<bool> Mic::*Busy>
int32_t OnFeatureUnitDone(int32_t result, void* context) {
  Mic* m = static_cast<Mic*>(context);
  // The mark belongs to one kind of request, so a volume change never waits for a mute.
  m->*Busy = false;
  Mic_DecOutstandingRequests(m);
  return 0;
}

// Waits a little for the previous request of the same kind, then takes the mark.
void TakeBusy(std::atomic<bool>& busy) {
  for (int i = 0; i < kBusyWaits && busy; i++) OSSleepTicks(OSMillisecondsToTicks(1));
  busy = true;
}

// SET_CUR on the feature unit from the control area.
int Mic_SetCurrFeatureUnit(Mic* m, uint16_t control, uint8_t channel, uint8_t* area, uint16_t bytes,
                           IUSBCallback done) {
  const MicFunction& f = m->function;
  // Counted before the request starts, because its callback takes the count down again. When the
  // start fails no callback will do so, and the count is dropped below.
  m->outstanding++;
  // The unit goes in the index's high byte and the interface in the low one: unit 5 on interface 0
  // gives 0x0500. Volume on channel 1 gives the value 0x0201.
  if (IUSB_WriteCtrlMsgAsync(m->usbHandle, kClassInterfaceOut, kSetCur, uint16_t(control | channel),
                             uint16_t(f.featureUnit << 8 | f.controlInterface), bytes, area, done, m) < 0) {
    Mic_DecOutstandingRequests(m);
    return kMicErrControl;
  }
  return 0;
}
}  // namespace

void Mic_Initialize(Mic* m) {
  m->streamState = kStreamClosed;
  m->usbHandle = -1;
  m->openHandle = -1;
  // The 1 stands for the device itself. Library_OnRemove or Library_Abandon gives it up, so the
  // count cannot reach 0 while the device is merely idle.
  m->outstanding = 1;
  m->settle = 0;
  m->settleTick = 0;
  m->function = MicFunction();
  m->volumeMin = 0;
  m->volumeMax = 0;
  m->volumeBusy = false;
  m->muteBusy = false;
}

void Mic_DeInitialize(Mic* m) {
  FreeStream(m);
  Mic_Initialize(m);
  // A free slot has no device to count, so the 1 just set is taken back.
  m->outstanding = 0;
}

void Mic_DecOutstandingRequests(Mic* m) {
  bool level = OSDisableInterrupts();
  // Callbacks come here too, so the slot is not freed on the spot: Library_QueueForRemoval runs
  // later under the mutex and checks the state and count again.
  if (--m->outstanding == 0) DPC_Queue(Library_QueueForRemoval, m);
  OSRestoreInterrupts(level);
}

// Returns the new handle, or an error with the ring and request released. The caller has checked
// that the stream is closed; otherwise rbInit would overwrite storage still in use.
int Mic_Open(Mic* m, const micOpenParam* p) {
  if (!p || p->channels != 1 || p->bitsPerSample != 16 || !OfferedRate(p->sampleRate)) return kMicErrBadArgument;
  if (int r = rbInit(m->ring, *p)) return r;
  if (int r = urInit(m->request, m, m->function.maxPacket)) {
    rbFree(m->ring);
    return r;
  }
  m->streamState = kStreamOpening;
  // Low byte first: 48000 is 0xBB80 and goes out as 80 BB 00.
  uint8_t rate[3] = {uint8_t(p->sampleRate), uint8_t(p->sampleRate >> 8), uint8_t(p->sampleRate >> 16)};
  if (IUSB_WriteCtrlMsg(m->usbHandle, kClassEndpointOut, kSetCur, kSamplingFreqControl, m->function.endpoint,
                        sizeof(rate), rate) < 0) {
    FreeStream(m);
    m->streamState = kStreamClosed;
    return kMicErrControl;
  }
  // The counter keeps the handle positive.
  gDriver.openCount = (gDriver.openCount + 1) & 0x7FFFFF;
  // The third open, on slot 2, gives 3 << 8 | 2 = 770. The count makes a handle from an earlier
  // open of the slot differ from the current one.
  m->openHandle = int32_t(gDriver.openCount << 8) | m->index;
  m->streamState = kStreamRecording;
  if (int r = urStartRecording(m)) {
    // A transfer that did start comes back before the stream is gone.
    Mic_Close(m);
    return r;
  }
  return m->openHandle;
}

int Mic_Close(Mic* m) {
  if (m->streamState == kStreamClosed) return 0;
  // The state changes and the in-flight count is read with interrupts off, so no callback can come
  // between them. With transfers still out, the memory stays until Mic_CloseFinalize.
  bool level = OSDisableInterrupts();
  m->streamState = kStreamClosing;
  m->request.running = false;
  bool idle = m->request.inFlight == 0;
  OSRestoreInterrupts(level);
  if (idle) {
    FreeStream(m);
    m->streamState = kStreamClosed;
  }
  return 0;
}

void Mic_CloseFinalize(Mic* m) {
  // Does nothing when Mic_Close has already freed the stream, or while another transfer is still
  // to come back.
  if (m->streamState != kStreamClosing || m->request.inFlight > 0) return;
  FreeStream(m);
  m->streamState = kStreamClosed;
}

int Mic_Read(Mic* m, void* dst, unsigned long* bytes) {
  if (!dst || !bytes) {
    if (bytes) *bytes = 0;
    return kMicErrBadArgument;
  }
  if (!m->ring.storage) {
    *bytes = 0;
    return kMicErrNoDevice;
  }
  // `bytes` holds the room on entry and the amount copied on return. That amount stands even when
  // urStartRecording then returns an error.
  rbGetBlockUpto(m->ring, static_cast<uint8_t*>(dst), bytes);
  return urStartRecording(m);
}

int Mic_SetVolume(Mic* m, unsigned short volume) {
  const MicFunction& f = m->function;
  uint8_t* area = m->request.VolumeArea();
  if (f.volumeChannel == kNoControl || !area) return 0;
  if (volume > 255) volume = 255;
  // Volumes 1 to 255 spread evenly over the device's range. With -6144 to 0, 1 gives -6144, 128
  // gives -6144 + 127 * 6144 / 254 = -3072, and 255 gives 0.
  int16_t value = volume == 0 ? int16_t(kSilence)
                              : int16_t(m->volumeMin + (volume - 1) * (m->volumeMax - m->volumeMin) / 254);
  TakeBusy(m->volumeBusy);
  area[0] = uint8_t(value);
  area[1] = uint8_t(uint16_t(value) >> 8);
  // No callback follows a failed start, so the mark is cleared here. The caller still gets 0.
  if (Mic_SetCurrFeatureUnit(m, kVolumeControl, f.volumeChannel, area, 2, OnFeatureUnitDone<&Mic::volumeBusy>) < 0) m->volumeBusy = false;
  return 0;
}

int Mic_SetMute(Mic* m, bool mute) {
  const MicFunction& f = m->function;
  uint8_t* area = m->request.MuteArea();
  if (f.muteChannel == kNoControl || !area) return 0;
  TakeBusy(m->muteBusy);
  // Written only after the wait, since an earlier mute request may still be using this byte.
  area[0] = mute ? 1 : 0;
  if (Mic_SetCurrFeatureUnit(m, kMuteControl, f.muteChannel, area, 1, OnFeatureUnitDone<&Mic::muteBusy>) < 0) m->muteBusy = false;
  return 0;
}

}  // namespace usbmic
