// KBD: the console's USB keyboard library on the host. A host source (SDL key events, or a test's
// script) presses keys by their USB usage; the library keeps each channel's modifier and lock
// state and gives every key event the character its layout gives with those modifiers. Attach and
// detach reach their handlers when the host delivers (KBDHostDeliver).
#pragma once

#include <cstdint>

constexpr int KBD_MAX_CHANNELS = 4;
// The work memory KBDInit is given.
constexpr uint32_t KBD_MEMORY_SIZE = 3264;
// Queued events per channel; keys pressed while the queue is full are dropped.
constexpr int KBD_QUEUE_SIZE = 64;

enum KBDEc {
  KBD_SUCCESS = 0,
  KBD_ERR_OTHER = 1,
  KBD_ERR_NOT_INITIALIZED = 2,
  KBD_ERR_BAD_VALUE = 4,
  KBD_ERR_NOT_ATTACHED = 5,
};

enum KBDChanStatus { KBD_CS_OK = 0, KBD_CS_DISCONNECTED = 1 };

// The modifier word: held modifiers in the low bits, lock states from bit 8.
enum KBDModState : uint32_t {
  KBD_MS_CTRL = 1 << 0,
  KBD_MS_SHIFT = 1 << 1,
  KBD_MS_ALT = 1 << 2,
  KBD_MS_GUI = 1 << 3,
  KBD_MS_NUM_LOCK = 1 << 8,
  KBD_MS_CAPS_LOCK = 1 << 9,
  KBD_MS_SCROLL_LOCK = 1 << 10,
};

// The event word.
enum KBDKeyMode : uint32_t { KBD_KM_DOWN = 1 << 0, KBD_KM_REPEAT = 1 << 1 };

// Character codes beyond the printable ones: 0xF000 to 0xF01F modifier and dead keys, the three
// lock keys from 0xF020, every other key without a character 0xF100 plus its usage.
enum KBDSpecialChar : uint16_t {
  KBK_MODIFIER_FIRST = 0xF000,
  KBK_MODIFIER_LAST = 0xF01F,
  KBK_NUM_LOCK = 0xF020,
  KBK_SCROLL_LOCK = 0xF021,
  KBK_CAPS_LOCK = 0xF022,
  KBK_KEY_BASE = 0xF100,
};

struct KBDKeyEvent {
  uint8_t channel;
  uint8_t hid;  // the key's USB usage; 0 when the queue was empty
  uint32_t keyMode;
  uint32_t modState;  // after the key
  uint16_t unicode;
};

typedef void (*KBDAttachCallback)(uint8_t channel);

KBDEc KBDInit(void* memory, KBDAttachCallback attach, KBDAttachCallback detach);
KBDEc KBDInitRegionUS();
KBDEc KBDInitRegionJP();
KBDEc KBDInitRegionEU();
KBDEc KBDGetChannelStatus(uint8_t channel, KBDChanStatus* status);
KBDEc KBDGetKey(uint8_t channel, KBDKeyEvent* event);
KBDEc KBDSetCountry(uint8_t channel, uint8_t country);
KBDEc KBDSetModState(uint8_t channel, uint32_t modState);
KBDEc KBDGetModState(uint8_t channel, uint32_t* modState);
KBDEc KBDSetLedsRetry(uint8_t channel, uint8_t leds);

// The character of a usage under a modifier word (the layout every region shares on the host).
uint16_t KBDUsageToChar(uint8_t usage, uint32_t modState);

// ---- Host side --------------------------------------------------------------------------------

void KBDHostAttach(uint8_t channel);
void KBDHostDetach(uint8_t channel);
// A key goes down (repeat: held down long enough to repeat) or up.
void KBDHostKey(uint8_t channel, uint8_t usage, bool down, bool repeat);
void KBDHostDeliver();
uint8_t KBDHostLeds(uint8_t channel);
uint8_t KBDHostCountry(uint8_t channel);
// The layouts loaded, one bit each: 1 United States, 2 Japan, 4 Europe.
int KBDHostRegions();
bool KBDHostInitialized();
void KBDHostReset();
