// KBD: per-channel key queues, modifier and lock state, and the keyboard layout.
#include "sdk/kbd/KBD.h"

#include <deque>
#include <vector>

namespace {
// State of one channel. modState carries held modifiers and lock bits from key to key, while queue
// holds finished events whose character is already worked out, so a later change of modState does
// not alter them.
struct Channel {
  bool attached = false;
  uint32_t modState = 0;
  uint8_t leds = 0;
  uint8_t country = 0;
  std::deque<KBDKeyEvent> queue;
};

// An attach or detach waiting for KBDHostDeliver; one list holds both kinds so that they are
// delivered in the order they happened.
struct AttachEvent {
  uint8_t channel;
  bool attach;
};

bool gInitialized = false;
int gRegions = 0;
KBDAttachCallback gAttach = nullptr;
KBDAttachCallback gDetach = nullptr;
Channel gChannels[KBD_MAX_CHANNELS];
std::vector<AttachEvent> gAttachEvents;

// Null for a channel out of range, which the callers turn into KBD_ERR_BAD_VALUE, no action or 0.
Channel* Get(uint8_t channel) { return channel < KBD_MAX_CHANNELS ? &gChannels[channel] : nullptr; }

// The held modifier a usage sets, or 0.
uint32_t ModifierBit(uint8_t usage) {
  switch (usage) {
    case 0xE0: case 0xE4: return KBD_MS_CTRL;
    case 0xE1: case 0xE5: return KBD_MS_SHIFT;
    case 0xE2: case 0xE6: return KBD_MS_ALT;
    case 0xE3: case 0xE7: return KBD_MS_GUI;
    default: return 0;
  }
}

// The lock state a usage toggles, or 0, which makes the XOR in KBDHostKey leave the word
// unchanged.
uint32_t LockBit(uint8_t usage) {
  switch (usage) {
    case 0x39: return KBD_MS_CAPS_LOCK;
    case 0x47: return KBD_MS_SCROLL_LOCK;
    case 0x53: return KBD_MS_NUM_LOCK;
    default: return 0;
  }
}

// Usages 0x1E to 0x38: the digit row and the punctuation, plain and shifted (0x28 to 0x2C are
// Enter, Escape, Backspace, Tab and Space).
const char kRow[] = "1234567890\n\x1b\b\t -=[]\\#;'`,./";
// Must stay as long as kRow, 27 characters, since both are indexed by usage - 0x1E.
const char kRowShifted[] = "!@#$%^&*()\n\x1b\b\t _+{}|~:\"~<>?";
// Keypad 0x54 to 0x63.
const char kKeypad[] = "/*-+\n1234567890.";
}  // namespace

uint16_t KBDUsageToChar(uint8_t usage, uint32_t modState) {
  bool shift = modState & KBD_MS_SHIFT;
  if (usage >= 0x04 && usage <= 0x1D) {
    // Shift and caps lock cancel out: usage 0x05 gives 'B' with either one and 'b' with both or
    // neither.
    bool upper = shift != bool(modState & KBD_MS_CAPS_LOCK);
    return uint16_t((upper ? 'A' : 'a') + (usage - 0x04));
  }
  if (usage >= 0x1E && usage <= 0x38) return uint8_t((shift ? kRowShifted : kRow)[usage - 0x1E]);
  if (usage >= 0x54 && usage <= 0x63) {
    // Without num lock the digits are the navigation keys.
    bool digit = usage >= 0x59;
    // Usage 0x59 gives '1' with num lock and 0xF159 without; the operators and Enter below it
    // ignore the lock.
    if (!digit || (modState & KBD_MS_NUM_LOCK)) return uint8_t(kKeypad[usage - 0x54]);
    return uint16_t(KBK_KEY_BASE + usage);
  }
  if (usage >= 0xE0 && usage <= 0xE7) return uint16_t(KBK_MODIFIER_FIRST + (usage - 0xE0));
  switch (usage) {
    case 0x39: return KBK_CAPS_LOCK;
    case 0x47: return KBK_SCROLL_LOCK;
    case 0x53: return KBK_NUM_LOCK;
    default: return uint16_t(KBK_KEY_BASE + usage);
  }
}

KBDEc KBDInit(void* memory, KBDAttachCallback attach, KBDAttachCallback detach) {
  if (!memory) return KBD_ERR_BAD_VALUE;
  gInitialized = true;
  gAttach = attach;
  gDetach = detach;
  // A keyboard attached before init recorded no event at the time, so it is announced here; its
  // callback runs at the next KBDHostDeliver.
  for (uint8_t c = 0; c < KBD_MAX_CHANNELS; c++) {
    if (gChannels[c].attached) gAttachEvents.push_back({c, true});
  }
  return KBD_SUCCESS;
}

KBDEc KBDInitRegionUS() {
  // The region's bit is recorded even when the call then reports KBD_ERR_NOT_INITIALIZED.
  gRegions |= 1;
  return gInitialized ? KBD_SUCCESS : KBD_ERR_NOT_INITIALIZED;
}

KBDEc KBDInitRegionJP() {
  gRegions |= 2;
  return gInitialized ? KBD_SUCCESS : KBD_ERR_NOT_INITIALIZED;
}

KBDEc KBDInitRegionEU() {
  gRegions |= 4;
  return gInitialized ? KBD_SUCCESS : KBD_ERR_NOT_INITIALIZED;
}

KBDEc KBDGetChannelStatus(uint8_t channel, KBDChanStatus* status) {
  Channel* c = Get(channel);
  if (!c || !status) return KBD_ERR_BAD_VALUE;
  if (!gInitialized) return KBD_ERR_NOT_INITIALIZED;
  *status = c->attached ? KBD_CS_OK : KBD_CS_DISCONNECTED;
  return KBD_SUCCESS;
}

KBDEc KBDGetKey(uint8_t channel, KBDKeyEvent* event) {
  Channel* c = Get(channel);
  if (!c || !event) return KBD_ERR_BAD_VALUE;
  if (!gInitialized) return KBD_ERR_NOT_INITIALIZED;
  // An empty queue is no error: the event carries hid 0 and the current modifier word, so a caller
  // draining the queue stops on hid, not on the return code.
  if (c->queue.empty()) {
    *event = KBDKeyEvent{channel, 0, 0, c->modState, 0};
    return KBD_SUCCESS;
  }
  *event = c->queue.front();
  c->queue.pop_front();
  return KBD_SUCCESS;
}

KBDEc KBDSetCountry(uint8_t channel, uint8_t country) {
  Channel* c = Get(channel);
  if (!c) return KBD_ERR_BAD_VALUE;
  c->country = country;
  return KBD_SUCCESS;
}

KBDEc KBDSetModState(uint8_t channel, uint32_t modState) {
  Channel* c = Get(channel);
  if (!c) return KBD_ERR_BAD_VALUE;
  c->modState = modState;
  return KBD_SUCCESS;
}

KBDEc KBDGetModState(uint8_t channel, uint32_t* modState) {
  Channel* c = Get(channel);
  if (!c || !modState) return KBD_ERR_BAD_VALUE;
  *modState = c->modState;
  return KBD_SUCCESS;
}

KBDEc KBDSetLedsRetry(uint8_t channel, uint8_t leds) {
  Channel* c = Get(channel);
  if (!c) return KBD_ERR_BAD_VALUE;
  // Unlike the country and the modifier word, the LEDs can only be set while a keyboard is
  // attached.
  if (!c->attached) return KBD_ERR_NOT_ATTACHED;
  c->leds = leds;
  return KBD_SUCCESS;
}

// ---- Host side --------------------------------------------------------------------------------

void KBDHostAttach(uint8_t channel) {
  Channel* c = Get(channel);
  // A repeated attach is ignored, so it cannot wipe the queue; a real one starts from a fresh
  // Channel, with locks, LEDs and country cleared.
  if (!c || c->attached) return;
  *c = Channel();
  c->attached = true;
  if (gInitialized) gAttachEvents.push_back({channel, true});
}

void KBDHostDetach(uint8_t channel) {
  Channel* c = Get(channel);
  if (!c || !c->attached) return;
  c->attached = false;
  c->queue.clear();
  if (gInitialized) gAttachEvents.push_back({channel, false});
}

void KBDHostKey(uint8_t channel, uint8_t usage, bool down, bool repeat) {
  Channel* c = Get(channel);
  // Usage 0 is refused because KBDGetKey uses it to mark an empty queue.
  if (!c || !c->attached || usage == 0) return;
  if (uint32_t bit = ModifierBit(usage)) c->modState = down ? c->modState | bit : c->modState & ~bit;
  // Repeats must not toggle, or holding caps lock down would keep flipping it.
  if (down && !repeat) c->modState ^= LockBit(usage);
  // Checked after the modifier update, so that a shift release dropped from a full queue still
  // clears its bit.
  if (int(c->queue.size()) >= KBD_QUEUE_SIZE) return;
  uint32_t mode = (down ? uint32_t(KBD_KM_DOWN) : 0u) | (down && repeat ? uint32_t(KBD_KM_REPEAT) : 0u);
  c->queue.push_back({channel, usage, mode, c->modState, KBDUsageToChar(usage, c->modState)});
}

void KBDHostDeliver() {
  std::vector<AttachEvent> events;
  // The list is emptied before any callback runs, so a callback that attaches or detaches adds to
  // a fresh list for the next delivery instead of changing the one being looped over.
  events.swap(gAttachEvents);
  for (const AttachEvent& e : events) {
    KBDAttachCallback cb = e.attach ? gAttach : gDetach;
    if (cb) cb(e.channel);
  }
}

uint8_t KBDHostLeds(uint8_t channel) {
  Channel* c = Get(channel);
  return c ? c->leds : 0;
}

uint8_t KBDHostCountry(uint8_t channel) {
  Channel* c = Get(channel);
  return c ? c->country : 0;
}

int KBDHostRegions() { return gRegions; }

bool KBDHostInitialized() { return gInitialized; }

void KBDHostReset() {
  gInitialized = false;
  gRegions = 0;
  gAttach = nullptr;
  gDetach = nullptr;
  for (Channel& c : gChannels) c = Channel();
  gAttachEvents.clear();
}
