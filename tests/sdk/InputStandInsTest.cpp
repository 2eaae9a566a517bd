// The input stand-ins on their own: remotes switched off and woken, processed-input edges, USB
// requests and their completions, and the keyboard's layout and lock state.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/kbd/KBD.h"
#include "sdk/kpad/KPAD.h"
#include "sdk/usb/Hid.h"
#include "sdk/wpad/WPAD.h"

namespace {
// Holds (channel, reason) pairs in the order the callback ran. It outlives a single test, so a
// test clears it before it registers OnConnect.
std::vector<std::pair<int, int>> gConnects;
void OnConnect(int32_t chan, int32_t reason) { gConnects.push_back({chan, reason}); }

struct Done {
  // Counted rather than flagged, so a completion that runs twice shows up. The error and byte
  // count keep only the latest one.
  int calls = 0;
  int32_t error = 1;
  uint32_t bytes = 0;
};
// The context must point to a Done that is still alive at the delivery, since that is when a
// waiting request completes.
void OnDone(uint32_t, int32_t error, uint8_t*, uint32_t bytes, void* ctx) {
  Done* d = static_cast<Done*>(ctx);
  d->calls++;
  d->error = error;
  d->bytes = bytes;
}
}  // namespace

TEST(WPAD, ARemoteSwitchedOffStaysOffUntilItsButtonsAreUsed) {
  WPADHostReset();
  gConnects.clear();
  WPADInit();
  WPADSetConnectCallback(1, OnConnect);
  WPADHostConnect(1, WPAD_DEV_GUITAR);
  WPADHostDeliver();
  uint32_t type = 0;
  EXPECT_EQ(WPADProbe(1, &type), WPAD_ERR_NONE);
  EXPECT_EQ(type, uint32_t(WPAD_DEV_GUITAR));
  WPADDisconnect(1);
  EXPECT_EQ(WPADProbe(1, &type), WPAD_ERR_NO_CONTROLLER);
  WPADHostState idle;
  // A state with nothing pressed is not use, so feeding one to a remote that was switched off
  // leaves it off.
  WPADHostSetState(1, idle);
  EXPECT_FALSE(WPADHostConnected(1));
  WPADHostState pressed;
  // The press is on the attachment and not on the core remote, and it still wakes the channel.
  pressed.extButton = 1;
  WPADHostSetState(1, pressed);
  EXPECT_TRUE(WPADHostConnected(1));
  WPADHostDeliver();
  // Reason 1 is a connection and 0 a loss: the host's connect, the disconnect, then the wake. The
  // idle state added no pair.
  EXPECT_EQ(gConnects, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {1, 1}}));
  // The attachment's part of a read needs its format: the core format fills the core record only.
  WPADExtStatus s{};
  WPADRead(1, &s);
  EXPECT_EQ(s.extButton, 0);
  WPADSetDataFormat(1, WPAD_FMT_GUITAR);
  WPADRead(1, &s);
  EXPECT_EQ(s.extButton, 1);
  // A channel out of range gets its own error, apart from the one for an empty channel.
  EXPECT_EQ(WPADProbe(7, &type), WPAD_ERR_INVALID);
  WPADHostReset();
}

TEST(KPAD, ReadsGiveTheEdgesSinceTheLastRead) {
  WPADHostReset();
  KPADHostReset();
  KPADStatus k;
  // With no remote connected, a read yields no samples.
  EXPECT_EQ(KPADRead(0, &k, 1), 0);
  WPADHostConnect(0, WPAD_DEV_CORE);
  WPADHostState st;
  st.button = WPAD_BUTTON_A | WPAD_BUTTON_B;
  WPADHostSetState(0, st);
  ASSERT_EQ(KPADRead(0, &k, 1), 1);
  // Nothing was held before the first read, so both buttons count as newly pressed.
  EXPECT_EQ(k.trig, uint32_t(WPAD_BUTTON_A | WPAD_BUTTON_B));
  st.button = WPAD_BUTTON_B;
  WPADHostSetState(0, st);
  // A has been let go and B is still down. B is in hold but not in trig, because it was already
  // down at the last read.
  KPADRead(0, &k, 1);
  EXPECT_EQ(k.trig, 0u);
  EXPECT_EQ(k.release, uint32_t(WPAD_BUTTON_A));
  EXPECT_EQ(k.hold, uint32_t(WPAD_BUTTON_B));
  WPADHostReset();
}

TEST(Hid, RequestsCompleteAtTheDeliveryWithTheLatestReportOneAtATime) {
  HIDHostReset();
  static uint8_t memory[HID_WORK_MEMORY];
  // Too small a work area is refused, and the failed open does not stop the next one from
  // succeeding.
  EXPECT_EQ(HIDOpenAsync(memory, 100, nullptr, nullptr), HID_ERR_NO_MEMORY);
  ASSERT_EQ(HIDOpenAsync(memory, sizeof(memory), nullptr, nullptr), HID_ERR_NONE);
  uint32_t dev = HIDHostAttach(1, 2);
  uint8_t buf[64];
  Done read;
  ASSERT_EQ(HIDGetReportIntAsync(dev, buf, sizeof(buf), OnDone, &read), HID_ERR_NONE);
  // The refused request leaves the waiting one alone and never completes itself: the count below
  // reaches 1, not 2.
  EXPECT_EQ(HIDGetReportIntAsync(dev, buf, sizeof(buf), OnDone, &read), HID_ERR_BUSY);
  HIDHostDeliver();
  EXPECT_EQ(read.calls, 0);  // nothing sent yet: still waiting
  uint8_t report[20] = {7};
  HIDHostSetReport(dev, report, sizeof(report));
  // The report came after the request, which still gets it. The completion gives the report's 20
  // bytes, not the buffer's 64.
  HIDHostDeliver();
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(read.error, HID_ERR_NONE);
  EXPECT_EQ(read.bytes, 20u);
  EXPECT_EQ(buf[0], 7);
  // One injected refusal is used up by the next request, so the read after it is accepted.
  HIDHostInjectBusy(1);
  EXPECT_EQ(HIDSetProtocolAsync(dev, 0, 0, OnDone, &read), HID_ERR_BUSY);
  ASSERT_EQ(HIDGetReportIntAsync(dev, buf, sizeof(buf), OnDone, &read), HID_ERR_NONE);
  // Detaching does not swallow the waiting read: it completes at the next delivery with an error.
  // Requests made after that are refused at the call.
  HIDHostDetach(dev);
  HIDHostDeliver();
  EXPECT_EQ(read.calls, 2);
  EXPECT_EQ(read.error, HID_ERR_NO_DEVICE);
  EXPECT_EQ(HIDGetReportIntAsync(dev, buf, sizeof(buf), OnDone, &read), HID_ERR_NO_DEVICE);
  HIDHostReset();
}

TEST(KBD, TheLayoutGivesCharactersUnderTheModifiersAndLocks) {
  struct Case {
    uint8_t usage;
    // Shift and Caps Lock cancel out on a letter. A keypad digit without Num Lock gives a key
    // code, the base plus the usage, while the keypad's '*' needs no lock. Modifier keys count
    // from 0xE0, so 0xE1 is the first code plus 1.
    uint32_t mods;
    uint16_t want;
  } cases[] = {
      {0x04, 0, 'a'},
      {0x04, KBD_MS_SHIFT, 'A'},
      {0x04, KBD_MS_CAPS_LOCK, 'A'},
      {0x04, KBD_MS_CAPS_LOCK | KBD_MS_SHIFT, 'a'},
      {0x1E, KBD_MS_SHIFT, '!'},
      {0x27, 0, '0'},
      {0x2D, KBD_MS_SHIFT, '_'},
      {0x38, KBD_MS_SHIFT, '?'},
      {0x62, KBD_MS_NUM_LOCK, '0'},
      {0x62, 0, uint16_t(KBK_KEY_BASE + 0x62)},
      {0x55, 0, '*'},
      {0xE1, 0, uint16_t(KBK_MODIFIER_FIRST + 1)},
      {0x39, 0, KBK_CAPS_LOCK},
      {0x3A, 0, uint16_t(KBK_KEY_BASE + 0x3A)},
  };
  // The usage is cast because a uint8_t would print as a character.
  for (const Case& c : cases) EXPECT_EQ(KBDUsageToChar(c.usage, c.mods), c.want) << int(c.usage);
}

TEST(KBD, KeysQueueWithTheirModifierStateAndAFullQueueDropsNewKeys) {
  KBDHostReset();
  static uint8_t memory[KBD_MEMORY_SIZE];
  ASSERT_EQ(KBDInit(memory, nullptr, nullptr), KBD_SUCCESS);
  KBDHostAttach(0);
  KBDHostKey(0, 0xE0, true, false);
  KBDHostKey(0, 0x06, true, false);
  // Control is released before anything is read, yet the event for 0x06 still carries it: the
  // modifier state is taken when the key arrives, not when it is fetched.
  KBDHostKey(0, 0xE0, false, false);
  KBDKeyEvent e;
  KBDGetKey(0, &e);
  EXPECT_EQ(e.hid, 0xE0);
  KBDGetKey(0, &e);
  EXPECT_EQ(e.hid, 0x06);
  EXPECT_EQ(e.modState & KBD_MS_CTRL, uint32_t(KBD_MS_CTRL));
  EXPECT_EQ(e.keyMode, uint32_t(KBD_KM_DOWN));
  KBDGetKey(0, &e);
  EXPECT_EQ(e.keyMode, 0u);
  KBDGetKey(0, &e);
  EXPECT_EQ(e.hid, 0);  // empty
  // Each repeated press queues as an event of its own, and the ten past the queue's size are
  // dropped. The loop below stops at usage 0, the mark of an empty queue.
  for (int i = 0; i < KBD_QUEUE_SIZE + 10; i++) KBDHostKey(0, 0x04, true, false);
  int n = 0;
  for (KBDGetKey(0, &e); e.hid; KBDGetKey(0, &e)) n++;
  EXPECT_EQ(n, KBD_QUEUE_SIZE);
  KBDHostReset();
}
