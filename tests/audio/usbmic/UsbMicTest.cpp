// The microphone driver over the simulated USB host: devices attaching and settling, recording
// through every packet status, reads, closing, volume and mute, four slots and a fifth device,
// devices that fail or vanish at any point, and all memory and device handles given back.
#include "audio/usbmic/UsbMic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "sdk/os/OS.h"
#include "sdk/usb/UsbHost.h"
#include "sdk/usb/UsbMicDescriptor.h"
#include "support/SimulatedMics.h"

namespace {
// The driver's memory, counted.
struct Heap {
  static inline std::map<void*, unsigned long> sLive;
  static inline int sCount = 0;
  static inline int sFailAt = -1;  // the allocation that is refused
  static void* Alloc(unsigned long size, unsigned long align) {
    if (sCount++ == sFailAt) return nullptr;
    void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
    sLive[p] = size;
    return p;
  }
  static void Free(void* p) {
    EXPECT_EQ(sLive.erase(p), 1u) << "freed twice or never allocated";
    std::free(p);
  }
};

typedef std::vector<int16_t> Samples;

constexpr auto UsbMicBytes = SimulatedMics::Bytes;
constexpr auto Sequence = SimulatedMics::Sequence;
void Append(Samples& to, const Samples& more) { to.insert(to.end(), more.begin(), more.end()); }
typedef SimPacket Packet;

class UsbMicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Heap::sLive.clear();
    Heap::sCount = 0;
    Heap::sFailAt = -1;
    ASSERT_EQ(micInit(Heap::Alloc, Heap::Free), 0);
  }

  void TearDown() override {
    micShutdown();
    EXPECT_TRUE(Heap::sLive.empty()) << Heap::sLive.size() << " blocks of the driver left";
    EXPECT_EQ(USBHostOpenHandles(), 0);
    EXPECT_EQ(USBHostWaiting(), 0);
  }

  int Plug(const USBMicLayout& l = USBMicLayout()) { return mMics.Plug(l); }
  void Deliver(int times = 8) { mMics.Deliver(times); }
  void Wait(int ms) { mMics.Wait(ms); }
  static int Probe(int slot) {
    micDesc d;
    return micProbe(slot, &d);
  }
  // Through the settle time: the probe that ends it still answers no device.
  void Settle() {
    mMics.Settle();
    for (int slot = 0; slot < kMicSlots; slot++) Probe(slot);
  }
  static int Open(int slot, uint32_t rate = 11025, uint8_t channels = 1, uint8_t bits = 16) {
    micOpenParam p{channels, bits, 100, rate};
    return micOpen(slot, &p);
  }
  // A device plugged in, settled and recording on the slot it took.
  int Record(int& device) {
    device = Plug();
    Settle();
    return Open(0);
  }
  void Complete(int device, const std::vector<Packet>& packets) { EXPECT_TRUE(mMics.Complete(device, packets)); }
  void CompleteRun(int device, int first, int perPacket) {
    EXPECT_TRUE(mMics.CompleteRun(device, first, perPacket));
  }
  static Samples Read(int handle, unsigned long bytes, int* result = nullptr, unsigned long* moved = nullptr) {
    std::vector<int16_t> out(bytes / 2 + 1);
    unsigned long n = bytes;
    int r = micRead(handle, out.data(), &n);
    if (result) *result = r;
    if (moved) *moved = n;
    out.resize(n / 2);
    return out;
  }
  static std::vector<USBHostControl> Sent(int device, uint8_t type) {
    std::vector<USBHostControl> out;
    for (const USBHostControl& c : USBHostControls(device)) {
      if (c.requestType == type) out.push_back(c);
    }
    return out;
  }

  SimulatedMics mMics;
};
}  // namespace

TEST_F(UsbMicTest, AMicrophoneIsOfferedAfterItsDescriptorsAndSettleTime) {
  int device = Plug();
  Deliver();
  // What the attach asked: the descriptor's header, then all of it, the volume range, the setting.
  std::vector<USBHostControl> c = USBHostControls(device);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].requestType, 0x80);
  EXPECT_EQ(c[0].request, 6);
  EXPECT_EQ(c[0].value, 0x0200);
  EXPECT_EQ(c[0].length, 9);
  EXPECT_EQ(c[1].length, USBMicConfiguration(USBMicLayout()).size());
  EXPECT_EQ(c[2].requestType, 0xA1);
  EXPECT_EQ(c[2].request, 0x82);
  EXPECT_EQ(c[2].value, 0x0200);
  EXPECT_EQ(c[2].index, 0x0200);
  EXPECT_EQ(c[3].request, 0x83);
  EXPECT_EQ(c[4].requestType, 0x01);
  EXPECT_EQ(c[4].request, 11);
  EXPECT_EQ(c[4].value, 1);
  EXPECT_EQ(c[4].index, 1);
  EXPECT_EQ(USBHostAltSetting(device), 1);

  Wait(300);
  EXPECT_EQ(Probe(0), kMicErrNoDevice);
  Wait(199);
  EXPECT_EQ(Probe(0), kMicErrNoDevice);
  // The first look at 500 ms ends the wait and still answers no device.
  Wait(1);
  EXPECT_EQ(Probe(0), kMicErrNoDevice);
  micDesc d;
  ASSERT_EQ(micProbe(0, &d), 0);
  EXPECT_EQ(d.numFormats, 1u);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.bitsPerSample, 16);
  ASSERT_EQ(d.numSampleRates, 5u);
  EXPECT_EQ(std::vector<uint32_t>(d.sampleRates, d.sampleRates + 5),
            (std::vector<uint32_t>{8000, 11025, 22050, 44100, 48000}));
  for (int slot : {1, 2, 3, 4, -1}) EXPECT_EQ(Probe(slot), kMicErrNoDevice) << slot;
  EXPECT_EQ(micProbe(0, nullptr), kMicErrBadArgument);
}

// A device the driver cannot use stays unoffered until it is pulled out, and leaves its slot free
// for the next.
TEST_F(UsbMicTest, AnUnusableDeviceIsNeverOfferedAndGoesWhenPulled) {
  USBMicLayout twoRates;
  twoRates.rates = {44100, 48000};
  int device = Plug(twoRates);
  Settle();
  Wait(1000);
  EXPECT_EQ(Probe(0), kMicErrNoDevice);
  USBHostDetach(device);
  Deliver();
  Probe(0);
  EXPECT_EQ(USBHostOpenHandles(), 0);
  Plug();
  Settle();
  EXPECT_EQ(Probe(0), 0);
}

TEST_F(UsbMicTest, SamplesArriveInOrderThroughEveryPacketStatus) {
  int device = 0;
  int h = Record(device);
  ASSERT_GE(h, 0);
  EXPECT_EQ(h % 4, 0);
  // The rate went out first, little-endian to the endpoint, and two transfers wait.
  std::vector<USBHostControl> rate = Sent(device, 0x22);
  ASSERT_EQ(rate.size(), 1u);
  EXPECT_TRUE(rate[0].sync);
  EXPECT_EQ(rate[0].value, 0x0100);
  EXPECT_EQ(rate[0].index, 0x81);
  EXPECT_EQ(rate[0].data, (std::vector<uint8_t>{0x11, 0x2B, 0x00}));
  EXPECT_EQ(USBHostSampleRate(device), 11025u);
  EXPECT_EQ(USBHostPendingIso(device), 2);

  // Statuses 0, 8 and 9 are taken; the rest are skipped, and the transfer goes straight back.
  const uint8_t statuses[8] = {0, 8, 9, 1, 4, 0, 12, 14};
  std::vector<Packet> p;
  for (int i = 0; i < 8; i++) p.push_back({statuses[i], 20, UsbMicBytes(10 * i, 10)});
  Complete(device, p);
  EXPECT_EQ(USBHostPendingIso(device), 2);
  Samples want = Sequence(0, 30);
  Append(want, Sequence(50, 10));
  int result = 1;
  EXPECT_EQ(Read(h, 8192, &result), want);
  EXPECT_EQ(result, 0);

  // A device that did not answer in one packet: the others are kept, the transfer is not resent
  // until the next read.
  p.clear();
  for (int i = 0; i < 8; i++) p.push_back({uint8_t(i == 1 ? 5 : 0), 20, UsbMicBytes(100 + 10 * i, 10)});
  Complete(device, p);
  EXPECT_EQ(USBHostPendingIso(device), 1);
  want = Sequence(100, 10);
  Append(want, Sequence(120, 60));
  EXPECT_EQ(Read(h, 8192), want);
  EXPECT_EQ(USBHostPendingIso(device), 2);
}

TEST_F(UsbMicTest, ReadsMoveWholeSamplesInOrderAcrossTheRingsEnd) {
  int device = 0;
  int h = Record(device);
  ASSERT_GE(h, 0);
  // 10 bytes waiting: a read of 1001 moves those 10.
  std::vector<Packet> p = {{IUSB_ISO_OK, 10, UsbMicBytes(0, 5)}};
  Complete(device, p);
  unsigned long moved = 0;
  EXPECT_EQ(Read(h, 1001, nullptr, &moved), Sequence(0, 5));
  EXPECT_EQ(moved, 10u);

  // The ring holds 2400 bytes; 96 samples come in a transfer and 75 leave with each read.
  Samples got;
  int next = 5;
  for (int i = 0; i < 50; i++) {
    CompleteRun(device, next, 12);
    next += 96;
    Samples s = Read(h, 151, nullptr, &moved);
    EXPECT_EQ(moved, 150u);
    Append(got, s);
  }
  Append(got, Read(h, 8192));
  EXPECT_EQ(got, Sequence(5, next - 5));

  // A request above what waits is cut to what waits, in whole samples.
  CompleteRun(device, next, 12);
  EXPECT_EQ(Read(h, 1001, nullptr, &moved).size(), 96u);
  EXPECT_EQ(moved, 192u);
}

TEST_F(UsbMicTest, PacketsLongerThanTheirPlaceGiveOnlyTheirPlace) {
  int device = 0;
  int h = Record(device);
  ASSERT_GE(h, 0);
  // A packet's place holds 96 bytes: a length of 4095 gives those 96; an odd length its whole
  // samples.
  std::vector<Packet> p = {{IUSB_ISO_OK, 0xFFF, UsbMicBytes(0, 200)}, {IUSB_ISO_OK, 11, UsbMicBytes(1000, 6)}};
  Complete(device, p);
  Samples want = Sequence(0, 48);
  Append(want, Sequence(1000, 5));
  EXPECT_EQ(Read(h, 8192), want);

  // The ring holds 2400 bytes: three transfers of lying packets and one more packet fill it; a
  // transfer that does not fit is dropped whole, and recording stops until the next read.
  for (int i = 0; i < 3; i++) {
    std::vector<Packet> full;
    for (int k = 0; k < 8; k++) full.push_back({IUSB_ISO_OK, 0xFFF, UsbMicBytes(384 * i + 48 * k, 48)});
    Complete(device, full);
  }
  Complete(device, {{IUSB_ISO_OK, 96, UsbMicBytes(3 * 384, 48)}});
  EXPECT_EQ(USBHostPendingIso(device), 2);
  Complete(device, {{IUSB_ISO_OK, 2, UsbMicBytes(5000, 1)}});
  Complete(device, {{IUSB_ISO_OK, 2, UsbMicBytes(5000, 1)}});
  EXPECT_EQ(USBHostPendingIso(device), 0);
  EXPECT_EQ(Read(h, 8192), Sequence(0, 1200));
  EXPECT_EQ(USBHostPendingIso(device), 2);
}

TEST_F(UsbMicTest, AStreamClosesWhenItsLastTransferIsBackAndReopensWithANewHandle) {
  int device = 0;
  int h = Record(device);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Open(0), kMicErrNotClosed);
  CompleteRun(device, 0, 10);
  EXPECT_EQ(micClose(h), 0);
  // Closing: the handle still reads what was captured, but recording cannot start again.
  int result = 0;
  EXPECT_EQ(Read(h, 40, &result), Sequence(0, 20));
  EXPECT_EQ(result, kMicErrNoDevice);
  EXPECT_EQ(Open(0), kMicErrNotClosed);
  EXPECT_EQ(USBHostPendingIso(device), 2);
  // Transfers coming back are not resent; the last one ends the close.
  CompleteRun(device, 80, 10);
  EXPECT_EQ(USBHostPendingIso(device), 1);
  EXPECT_EQ(Open(0), kMicErrNotClosed);
  CompleteRun(device, 160, 10);
  EXPECT_EQ(USBHostPendingIso(device), 0);
  int h2 = Open(0);
  EXPECT_EQ(Read(h, 40, &result).size(), 0u);
  EXPECT_EQ(result, kMicErrNoDevice);
  EXPECT_EQ(micClose(h), kMicErrNoDevice);
  ASSERT_GE(h2, 0);
  EXPECT_NE(h2, h);
  EXPECT_EQ(h2 % 4, 0);
  // Nothing of the old stream is left in the new one.
  CompleteRun(device, 7, 1);
  EXPECT_EQ(Read(h2, 8192), Sequence(7, 8));
}

TEST_F(UsbMicTest, VolumeSpreadsOverTheDevicesRangeAndMuteIsOneByte) {
  int device = 0;
  int h = Record(device);
  ASSERT_GE(h, 0);
  struct Case {
    unsigned short volume;
    int16_t sent;
  } cases[] = {{0, int16_t(0x8000)}, {1, -5632}, {128, -2816}, {255, 0}, {300, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(micSetVolume(h, c.volume), 0);
    std::vector<USBHostControl> sent = Sent(device, 0x21);
    ASSERT_FALSE(sent.empty());
    const USBHostControl& last = sent.back();
    EXPECT_EQ(last.request, 1);
    EXPECT_EQ(last.value, 0x0200);  // volume, master channel
    EXPECT_EQ(last.index, 0x0200);  // feature unit 2, interface 0
    ASSERT_EQ(last.data.size(), 2u);
    EXPECT_EQ(int16_t(last.data[0] | last.data[1] << 8), c.sent) << c.volume;
    EXPECT_EQ(USBHostVolume(device), c.sent);
    USBHostDeliver();
  }
  EXPECT_EQ(micSetMute(h, true), 0);
  const USBHostControl mute = Sent(device, 0x21).back();
  EXPECT_EQ(mute.value, 0x0100);
  EXPECT_EQ(mute.data, std::vector<uint8_t>{1});
  EXPECT_TRUE(USBHostMuted(device));
  USBHostDeliver();
  micSetMute(h, false);
  EXPECT_FALSE(USBHostMuted(device));
  USBHostDeliver();

  // A request still out is waited for 10 ms at most, then the next goes anyway.
  OSTime before = OSGetTime();
  micSetVolume(h, 10);
  EXPECT_EQ(OSGetTime(), before);
  micSetVolume(h, 20);
  EXPECT_EQ(OSTicksToMilliseconds(OSGetTime() - before), 10);
  USBHostDeliver();
  // A request that cannot start leaves nothing to wait for.
  USBHostFail(USBHostFault::kControl, IUSB_ERR_BUSY);
  EXPECT_EQ(micSetVolume(h, 30), 0);
  before = OSGetTime();
  micSetVolume(h, 40);
  EXPECT_EQ(OSGetTime(), before);
  USBHostDeliver();
  EXPECT_EQ(micSetVolume(h + 4, 40), kMicErrNoDevice);
}

TEST_F(UsbMicTest, WithoutAFeatureUnitVolumeAndMuteDoNothing) {
  USBMicLayout l;
  l.featureUnit = 0;
  int device = Plug(l);
  Settle();
  int h = Open(0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(micSetVolume(h, 200), 0);
  EXPECT_EQ(micSetMute(h, true), 0);
  EXPECT_TRUE(Sent(device, 0x21).empty());
  EXPECT_TRUE(Sent(device, 0xA1).empty());
}

TEST_F(UsbMicTest, FourSlotsFillAndAFifthDeviceIsNeverOffered) {
  int devices[5];
  for (int& d : devices) d = Plug();
  Settle();
  for (int slot = 0; slot < 4; slot++) EXPECT_EQ(Probe(slot), 0) << slot;
  // The fifth is held open only to see it go; it is never asked anything.
  EXPECT_TRUE(USBHostIsOpen(devices[4]));
  EXPECT_TRUE(USBHostControls(devices[4]).empty());
  int handles[4];
  for (int slot = 0; slot < 4; slot++) {
    handles[slot] = Open(slot);
    ASSERT_GE(handles[slot], 0);
    EXPECT_EQ(handles[slot] % 4, slot);
  }
  // A slot set free is not given to the fifth, which was announced already.
  USBHostDetach(devices[1]);
  Deliver();
  Settle();
  EXPECT_EQ(Probe(1), kMicErrNoDevice);
  EXPECT_TRUE(USBHostControls(devices[4]).empty());
  USBHostDetach(devices[4]);
  Deliver();
  EXPECT_FALSE(USBHostIsOpen(devices[4]));
  // A new device takes the free slot.
  int late = Plug();
  Settle();
  EXPECT_EQ(Probe(1), 0);
  EXPECT_FALSE(USBHostControls(late).empty());
}

// Pulled out while recording: with a transfer received and not yet handed over, with both
// waiting, or with the stream closing. The slot frees itself once its transfers are back.
TEST_F(UsbMicTest, AMicrophonePulledOutMidTransferFreesItsSlot) {
  for (int variant = 0; variant < 3; variant++) {
    int device = Plug();
    Settle();
    int h = Open(0);
    ASSERT_GE(h, 0);
    if (variant == 0) {
      std::vector<USBHostPacket> p(8);
      ASSERT_TRUE(USBHostCompleteIso(device, p.data(), 8));
    }
    if (variant == 2) micClose(h);
    USBHostDetach(device);
    Deliver();
    EXPECT_EQ(Probe(0), kMicErrNoDevice) << variant;
    int result = 0;
    EXPECT_TRUE(Read(h, 100, &result).empty());
    EXPECT_EQ(result, kMicErrNoDevice);
    EXPECT_EQ(USBHostOpenHandles(), 0) << variant;
    EXPECT_EQ(Heap::sLive.size(), 1u) << "only the descriptor buffer is left";
  }
  int device = Plug();
  Settle();
  int h = Open(0);
  ASSERT_GE(h, 0);
  CompleteRun(device, 0, 4);
  EXPECT_EQ(Read(h, 8192), Sequence(0, 32));
}

// A device pulled out at any point of its attach sequence leaves nothing behind, and the next
// device attaches as usual.
TEST_F(UsbMicTest, AMicrophonePulledOutWhileAttachingLeavesNothingBehind) {
  for (int deliveries = 0; deliveries < 7; deliveries++) {
    int device = Plug();
    Deliver(deliveries);
    USBHostDetach(device);
    Deliver();
    Probe(0);
    EXPECT_EQ(USBHostOpenHandles(), 0) << deliveries;
    EXPECT_FALSE(USBHostIsOpen(device));
  }
  Plug();
  Settle();
  EXPECT_EQ(Probe(0), 0);
}

TEST_F(UsbMicTest, FailuresWhileAttachingLeaveTheSlotForTheNextDevice) {
  struct Case {
    USBHostFault fault;
    const char* what;
  } cases[] = {
      {USBHostFault::kOpen, "the open does not start"},
      {USBHostFault::kOpenDone, "the open fails"},
      {USBHostFault::kRemovalNotify, "the removal cannot be watched"},
      {USBHostFault::kControl, "the descriptor request does not start"},
      {USBHostFault::kControlDone, "the descriptor request fails"},
  };
  for (const Case& c : cases) {
    USBHostFail(c.fault, IUSB_ERR_STALL);
    int bad = Plug();
    Settle();
    EXPECT_EQ(Probe(0), kMicErrNoDevice) << c.what;
    USBHostDetach(bad);
    Deliver();
    Probe(0);
    int good = Plug();
    Settle();
    EXPECT_EQ(Probe(0), 0) << c.what;
    USBHostDetach(good);
    Deliver();
    Probe(0);
    EXPECT_EQ(USBHostOpenHandles(), 0) << c.what;
  }
}

TEST_F(UsbMicTest, AnOpenThatFailsGivesBackWhatItTook) {
  int device = Plug();
  Settle();
  for (auto params : {micOpenParam{2, 16, 100, 11025}, micOpenParam{1, 8, 100, 11025}, micOpenParam{1, 16, 100, 16000}}) {
    EXPECT_EQ(micOpen(0, &params), kMicErrBadArgument);
  }
  EXPECT_EQ(micOpen(0, nullptr), kMicErrBadArgument);
  USBHostFail(USBHostFault::kControlSync, IUSB_ERR_STALL);
  EXPECT_EQ(Open(0), kMicErrControl);
  EXPECT_EQ(USBHostPendingIso(device), 0);
  // The ring, then the transfers, refused.
  for (int refused = 0; refused < 2; refused++) {
    Heap::sFailAt = Heap::sCount + refused;
    EXPECT_EQ(Open(0), kMicErrNoMemory);
  }
  EXPECT_EQ(Heap::sLive.size(), 1u);
  // The second transfer does not start: the first ends the failed stream when it comes back.
  USBHostFail(USBHostFault::kIso, IUSB_ERR_BUSY, 1, 1);
  EXPECT_EQ(Open(0), kMicErrUsb);
  EXPECT_EQ(USBHostPendingIso(device), 1);
  EXPECT_EQ(Open(0), kMicErrNotClosed);
  CompleteRun(device, 0, 1);
  EXPECT_GE(Open(0), 0);
}

TEST_F(UsbMicTest, CallsOutsideTheDriversLifeAreRefused) {
  EXPECT_EQ(micInit(Heap::Alloc, Heap::Free), kMicErrInitialized);
  int device = Plug();
  Settle();
  int h = Open(0);
  ASSERT_GE(h, 0);
  int16_t buffer[4];
  unsigned long bytes = 8;
  EXPECT_EQ(micRead(h, nullptr, &bytes), kMicErrBadArgument);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(micRead(h, buffer, nullptr), kMicErrBadArgument);
  for (int wrong : {-1, h + 1, h + 256}) {
    bytes = 8;
    EXPECT_EQ(micRead(wrong, buffer, &bytes), kMicErrNoDevice) << wrong;
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(micClose(wrong), kMicErrNoDevice);
    EXPECT_EQ(micSetMute(wrong, true), kMicErrNoDevice);
  }
  // Shut down while recording and while a second device is attaching.
  Plug();
  USBHostDeliver();
  EXPECT_EQ(micShutdown(), 0);
  EXPECT_TRUE(Heap::sLive.empty());
  EXPECT_EQ(USBHostOpenHandles(), 0);
  EXPECT_EQ(USBHostWaiting(), 0);
  EXPECT_FALSE(USBHostLibOpen());
  bytes = 8;
  EXPECT_EQ(micRead(h, buffer, &bytes), kMicErrNotInitialized);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(Probe(0), kMicErrNotInitialized);
  EXPECT_EQ(Open(0), kMicErrNotInitialized);
  EXPECT_EQ(micClose(h), kMicErrNotInitialized);
  EXPECT_EQ(micSetVolume(h, 1), kMicErrNotInitialized);
  EXPECT_EQ(micShutdown(), kMicErrNotInitialized);
  EXPECT_EQ(micInit(nullptr, Heap::Free), kMicErrBadArgument);
  Heap::sFailAt = Heap::sCount;
  EXPECT_EQ(micInit(Heap::Alloc, Heap::Free), kMicErrNoMemory);
  // Up again, the devices still plugged in are found anew.
  ASSERT_EQ(micInit(Heap::Alloc, Heap::Free), 0);
  Settle();
  EXPECT_EQ(Probe(0), 0);
  EXPECT_EQ(Probe(1), 0);
  EXPECT_TRUE(USBHostIsOpen(device));
}

// Four streams closing while their devices are pulled out leave eight calls waiting for the
// next interface call; every slot frees itself.
TEST_F(UsbMicTest, EveryDeferredCallRunsWhenAllFourGoAtOnce) {
  int devices[4];
  int handles[4];
  for (int& d : devices) d = Plug();
  Settle();
  for (int slot = 0; slot < 4; slot++) {
    handles[slot] = Open(slot);
    ASSERT_GE(handles[slot], 0);
  }
  for (int h : handles) micClose(h);
  for (int d : devices) USBHostDetach(d);
  Deliver();
  EXPECT_EQ(Probe(0), kMicErrNoDevice);
  EXPECT_EQ(USBHostOpenHandles(), 0);
  EXPECT_EQ(Heap::sLive.size(), 1u);
  for (int i = 0; i < 4; i++) Plug();
  Settle();
  for (int slot = 0; slot < 4; slot++) EXPECT_EQ(Probe(slot), 0) << slot;
}
