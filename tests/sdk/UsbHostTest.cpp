// The USB host library's stand-in: notifications, opening and closing, isochronous packets, what
// a device pulled out does to its requests, and the microphones' answers to class requests.
#include "sdk/usb/UsbHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/usb/UsbCapture.h"
#include "sdk/usb/UsbMicDescriptor.h"

namespace {
// Every callback's result, in order, tagged by its context.
std::vector<std::string> gCalls;
// The context has to be a null-terminated string, as it is read as the tag: "iso" with a result of
// 4097 is kept as "iso 4097".
int32_t Record(int32_t result, void* context) {
  gCalls.push_back(std::string(static_cast<const char*>(context)) + " " + std::to_string(result));
  return 0;
}

// The handle an open's callback gave.
int32_t gHandle = -1;
// Only Open() passes this callback, and it reads gHandle back once the callbacks have been
// delivered.
int32_t Opened(int32_t result, void*) {
  gHandle = result;
  return 0;
}

constexpr uint16_t kVendor = 0x1234;
constexpr uint16_t kProduct = 0x5678;

// The host's devices, handles and waiting requests outlive a single test, so they are reset on
// both sides of each one, and the library is opened only after the reset.
class UsbHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    USBHostReset();
    gCalls.clear();
    gHandle = -1;
    ASSERT_EQ(IUSB_OpenLib(), IUSB_OK);
  }
  void TearDown() override { USBHostReset(); }

  static int Plug() { return USBHostAttach(USBMicDevice(USBMicLayout(), kVendor, kProduct)); }
  // The handle comes through the callback and not from the call, so the delivery has to stand
  // between the request and the return. A result of -1 can mean that the callback never ran.
  static int32_t Open() {
    gHandle = -1;
    EXPECT_EQ(IUSB_OpenDeviceIdsAsync(IUSB_HOST_CONTROLLER, kVendor, kProduct, Opened, nullptr), IUSB_OK);
    USBHostDeliver();
    return gHandle;
  }
  static int32_t Control(int32_t h, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                         std::vector<uint8_t>& data) {
    // The length sent is the size of the vector, so an empty vector makes a request with no data
    // stage.
    return IUSB_WriteCtrlMsg(h, type, request, value, index, uint16_t(data.size()), data.data());
  }
};

// Refuses one sampling rate.
class Picky : public USBHostListener {
 public:
  bool OnSampleRate(int, uint32_t rate) override { return rate != 12345; }
  void OnClosed(int) override { mClosed++; }
  int mClosed = 0;
};
}  // namespace

TEST_F(UsbHostTest, InsertionNotificationsAnnounceEachDeviceOnce) {
  int first = Plug();
  int second = Plug();
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, kVendor, kProduct, Record, (void*)"a");
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, 0x9999, kProduct, Record, (void*)"other");
  USBHostDeliver();
  // The second delivery shows that a notification fires once: two devices match "a", yet it is
  // called for one of them only.
  USBHostDeliver();
  EXPECT_EQ(gCalls, std::vector<std::string>{"a 0"});
  // The next notification is for the second; a third waits for a third device.
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, kVendor, kProduct, Record, (void*)"b");
  // One device is still unannounced here, and "b" was asked for before "c", so "b" takes it and
  // "c" stays waiting until the next Plug().
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, kVendor, kProduct, Record, (void*)"c");
  USBHostDeliver();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a 0", "b 0"}));
  Plug();
  USBHostDeliver();
  EXPECT_EQ(gCalls.back(), "c 0");
  // The open goes by vendor and product alone, which three devices now share, so the check below
  // accepts either of the first two.
  EXPECT_GT(Open(), 0);
  EXPECT_TRUE(USBHostIsOpen(first) || USBHostIsOpen(second));
  // A controller path the host does not know is refused by the call itself, so "x" is never
  // queued.
  EXPECT_EQ(IUSB_DeviceInsertionNotifyAsync("/dev/usb/elsewhere", kVendor, kProduct, Record, (void*)"x"),
            IUSB_ERR_NO_DEVICE);
  // Closing the library drops everything without a call; opened again, the devices are new.
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, 0x9999, 1, Record, (void*)"dropped");
  // The handle from Open() is still open and "dropped" is still waiting, so the two zero counts
  // below show that closing the library clears both. Emptying the log first lets the later
  // emptiness check catch a stray call.
  gCalls.clear();
  EXPECT_EQ(IUSB_CloseLib(), IUSB_OK);
  EXPECT_EQ(USBHostOpenHandles(), 0);
  EXPECT_EQ(USBHostWaiting(), 0);
  EXPECT_EQ(IUSB_OpenLib(), IUSB_OK);
  USBHostDeliver();
  EXPECT_TRUE(gCalls.empty());
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, kVendor, kProduct, Record, (void*)"again");
  USBHostDeliver();
  EXPECT_EQ(gCalls, std::vector<std::string>{"again 0"});
}

TEST_F(UsbHostTest, PacketsFillTheirPlacesCutToTheLengthAsked) {
  int device = Plug();
  int32_t h = Open();
  uint8_t buffer[12];
  // The filler makes bytes that no packet wrote stand out in the comparison below.
  std::memset(buffer, 0xEE, sizeof(buffer));
  // On the way in an entry is the length asked for. Three entries of 4 place the packets at bytes
  // 0, 4 and 8 of the buffer, however short an earlier packet turns out.
  uint16_t entries[3] = {4, 4, 4};
  ASSERT_EQ(IUSB_IsoMsgAsync(h, 0x81, 3, entries, buffer, Record, (void*)"iso"), IUSB_OK);
  EXPECT_EQ(IUSB_IsoMsgAsync(h, 0x82, 3, entries, buffer, Record, (void*)"wrong"), IUSB_ERR_STALL);
  EXPECT_EQ(IUSB_IsoMsgAsync(h, 0x81, 9, entries, buffer, Record, (void*)"many"), IUSB_ERR_INVALID);
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  USBHostPacket p[2];
  // A packet is its status, the length it reports, its bytes and how many bytes there are; the
  // reported length and the byte count may differ, as in the next packet.
  p[0] = {IUSB_ISO_DATA_UNDERRUN, 2, data, 2};
  p[1] = {IUSB_ISO_OK, 0x1FFF, data, 6};  // more than its place, and a length above twelve bits
  ASSERT_TRUE(USBHostCompleteIso(device, p, 2));
  // Completing the request only queues its callback, which runs in the delivery below.
  EXPECT_TRUE(gCalls.empty());
  USBHostDeliver();
  // The result adds up the reported lengths, each held to twelve bits: 2 + 4095 = 4097, although
  // only 2 + 4 bytes reached the buffer.
  EXPECT_EQ(gCalls, std::vector<std::string>{"iso " + std::to_string(2 + 0xFFF)});
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 12),
            (std::vector<uint8_t>{1, 2, 0xEE, 0xEE, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
  // The entries are rewritten in place with each packet's status and length. Only two packets were
  // given for three entries, so the last is marked as not accessed.
  EXPECT_EQ(entries[0], IUSBIsoEntry(IUSB_ISO_DATA_UNDERRUN, 2));
  EXPECT_EQ(IUSBIsoLength(entries[1]), 0xFFF);
  EXPECT_EQ(IUSBIsoStatus(entries[2]), IUSB_ISO_NOT_ACCESSED);
  // The one request has been completed, so there is nothing left for these packets to fill.
  EXPECT_FALSE(USBHostCompleteIso(device, p, 2));
}

// Pulled out: waiting transfers fail, the removal notification fires, new requests are refused,
// and the handle lives until it is closed.
TEST_F(UsbHostTest, ADevicePulledOutFailsItsTransfersThenReportsItsRemoval) {
  int device = Plug();
  int32_t h = Open();
  uint8_t buffer[16];
  uint16_t entries[2] = {8, 8};
  IUSB_IsoMsgAsync(h, 0x81, 2, entries, buffer, Record, (void*)"iso");
  IUSB_DeviceRemovalNotifyAsync(h, Record, (void*)"removed");
  // The handle's first removal notification is still waiting, so a second is refused and "twice"
  // is never called.
  EXPECT_EQ(IUSB_DeviceRemovalNotifyAsync(h, Record, (void*)"twice"), IUSB_ERR_BUSY);
  USBHostDetach(device);
  USBHostDeliver();
  // The order matters: the transfer's failure is told before the removal.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"iso " + std::to_string(IUSB_ERR_NO_DEVICE), "removed 0"}));
  EXPECT_EQ(IUSB_IsoMsgAsync(h, 0x81, 2, entries, buffer, Record, (void*)"late"), IUSB_ERR_NO_DEVICE);
  EXPECT_EQ(IUSB_ReadCtrlMsgAsync(h, 0x80, 6, 0x200, 0, 9, buffer, Record, (void*)"late"), IUSB_ERR_NO_DEVICE);
  // Watching for the removal of a device already gone fires at once.
  gCalls.clear();
  EXPECT_EQ(IUSB_DeviceRemovalNotifyAsync(h, Record, (void*)"gone"), IUSB_OK);
  USBHostDeliver();
  EXPECT_EQ(gCalls, std::vector<std::string>{"gone 0"});
  EXPECT_EQ(USBHostOpenHandles(), 1);
  EXPECT_EQ(IUSB_CloseDevice(h), IUSB_OK);
  EXPECT_EQ(USBHostOpenHandles(), 0);
  EXPECT_EQ(IUSB_CloseDevice(h), IUSB_ERR_INVALID);
}

// Closing completes what still waits, as cancelled, before the close returns; the removal
// notification is dropped. An asynchronous close queues the same.
TEST_F(UsbHostTest, ClosingADeviceCancelsItsRequestsInsideTheClose) {
  for (bool async : {false, true}) {
    gCalls.clear();
    int device = Plug();
    int32_t h = Open();
    uint8_t a[8], b[8];
    uint16_t ea[1] = {8}, eb[1] = {8};
    IUSB_IsoMsgAsync(h, 0x81, 1, ea, a, Record, (void*)"done");
    IUSB_IsoMsgAsync(h, 0x81, 1, eb, b, Record, (void*)"waiting");
    IUSB_DeviceRemovalNotifyAsync(h, Record, (void*)"removed");
    USBHostPacket p;
    // The first request now has its packet, but its callback is still queued when the close comes.
    ASSERT_TRUE(USBHostCompleteIso(device, &p, 1));
    if (async) {
      IUSB_CloseDeviceAsync(h, Record, (void*)"closed");
      EXPECT_TRUE(gCalls.empty());
      USBHostDeliver();
    } else {
      IUSB_CloseDevice(h);
    }
    std::string cancelled = std::to_string(IUSB_ERR_CANCELLED);
    // The request still waiting is reported ahead of the one whose callback was queued, and that
    // one also reports cancelled, although its packet had arrived.
    std::vector<std::string> want = {"waiting " + cancelled, "done " + cancelled};
    if (async) want.push_back("closed 0");
    EXPECT_EQ(gCalls, want) << async;
    EXPECT_FALSE(USBHostIsOpen(device));
    EXPECT_EQ(USBHostWaiting(), 0);
    // Had the removal notification survived the close, pulling the device out would fire it here.
    // It also leaves no old device for the next round's Open() to find.
    USBHostDetach(device);
    USBHostDeliver();
    EXPECT_EQ(gCalls, want);
  }
}

TEST_F(UsbHostTest, AMicrophoneAnswersItsClassRequests) {
  Picky picky;
  USBHostMic mic = USBMicDevice(USBMicLayout(), kVendor, kProduct);
  mic.volumeMin = -3000;
  mic.volumeMax = 1000;
  mic.listener = &picky;
  int device = USBHostAttach(mic);
  int32_t h = Open();
  uint8_t answer[16] = {};
  // The configuration, cut to what is asked.
  EXPECT_EQ(IUSB_ReadCtrlMsgAsync(h, 0x80, 6, 0x0200, 0, 9, answer, Record, (void*)"config"), IUSB_OK);
  // The high byte of the index names the unit, here 2, and the answer goes in at byte 10, clear of
  // the nine configuration bytes.
  EXPECT_EQ(IUSB_ReadCtrlMsgAsync(h, 0xA1, 0x82, 0x0200, 0x0200, 2, answer + 10, Record, (void*)"min"), IUSB_OK);
  // A unit the function does not have.
  EXPECT_EQ(IUSB_ReadCtrlMsgAsync(h, 0xA1, 0x82, 0x0200, 0x0700, 2, answer + 12, Record, (void*)"unit"), IUSB_OK);
  USBHostDeliver();
  // A read that succeeds gives its byte count. The unknown unit was accepted by the call, so its
  // stall shows only in the callback.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"config 9", "min 2", "unit " + std::to_string(IUSB_ERR_STALL)}));
  EXPECT_EQ(answer[1], 2);
  // The volume is a signed 16-bit number, low byte first: -3000 is 0xF448, sent as 48 F4. Without
  // the cast it would read as 62536.
  EXPECT_EQ(int16_t(answer[10] | answer[11] << 8), -3000);

  std::vector<uint8_t> volume = {0x00, 0xFF};  // -256
  EXPECT_EQ(Control(h, 0x21, 1, 0x0200, 0x0200, volume), 2);
  EXPECT_EQ(USBHostVolume(device), -256);
  std::vector<uint8_t> mute = {1};
  EXPECT_EQ(Control(h, 0x21, 1, 0x0100, 0x0200, mute), 1);
  EXPECT_TRUE(USBHostMuted(device));
  // A sampling rate is three bytes, low byte first: 44 AC 00 is 0x00AC44, or 44100. The request is
  // addressed to endpoint 0x81.
  std::vector<uint8_t> rate = {0x44, 0xAC, 0x00};
  EXPECT_EQ(Control(h, 0x22, 1, 0x0100, 0x81, rate), 3);
  EXPECT_EQ(USBHostSampleRate(device), 44100u);
  std::vector<uint8_t> refused = {0x39, 0x30, 0x00};  // 12345
  EXPECT_EQ(Control(h, 0x22, 1, 0x0100, 0x81, refused), IUSB_ERR_STALL);
  // The refused rate leaves the one set before in force.
  EXPECT_EQ(USBHostSampleRate(device), 44100u);
  std::vector<uint8_t> none;
  EXPECT_EQ(Control(h, 0x40, 99, 0, 0, none), IUSB_ERR_STALL);
  // Stalled requests are logged too: three reads and five writes make eight.
  EXPECT_EQ(USBHostControls(device).size(), 8u);

  // The last two numbers let one request through and then fail one, so the three writes below give
  // 1, busy and 1.
  USBHostFail(USBHostFault::kControlSync, IUSB_ERR_BUSY, 1, 1);
  EXPECT_EQ(Control(h, 0x21, 1, 0x0100, 0x0200, mute), 1);
  EXPECT_EQ(Control(h, 0x21, 1, 0x0100, 0x0200, mute), IUSB_ERR_BUSY);
  EXPECT_EQ(Control(h, 0x21, 1, 0x0100, 0x0200, mute), 1);
  IUSB_CloseDevice(h);
  EXPECT_EQ(picky.mClosed, 1);
}

// The filter is split at commas, the spaces around a part are ignored, and a part matches anywhere
// in the name whatever its case. An empty part matches nothing, or "," would count every device.
TEST(UsbCapture, TheFilterCountsDevicesByPartsOfTheirNames) {
  struct Case {
    const char* filter;
    const char* name;
    bool counts;
  } cases[] = {
      {"all", "Built-in Audio Analog Stereo", true},
      {"none", "USB Microphone", false},
      {"", "USB Microphone", false},
      {"usb mic", "Singer's USB MIC 2", true},
      {"headset, usb", "A USB Microphone", true},
      {"headset , webcam", "Webcam Mic", true},
      {"headset,webcam", "Built-in Audio", false},
      {",", "Anything", false},
  };
  for (const Case& c : cases) EXPECT_EQ(USBCaptureCounts(c.filter, c.name), c.counts) << c.filter << " / " << c.name;
  USBHostSetCapture("usb, headset");
  EXPECT_STREQ(USBHostCapture(), "usb, headset");
  // This test has no fixture to reset the host, so the filter is not left at "usb, headset" for
  // the tests that follow.
  USBHostSetCapture("none");
}
