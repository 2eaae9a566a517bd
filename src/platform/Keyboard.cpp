// Keyboard: the keyboard library's key events turned into key messages.
#include "platform/Keyboard.h"

#include "platform/Tessel.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/kbd/KBD.h"
#include "util/ServiceLog.h"

namespace {
alignas(32) uint8_t __kbd_mem[KBD_MEMORY_SIZE];

// Num Lock is set in the modifier state and on the LEDs together, so the light and the state agree
// from the moment a keyboard attaches.
void OnAttach(uint8_t channel) {
  KBDSetCountry(channel, 17);
  KBDSetModState(channel, KBD_MS_NUM_LOCK);
  KBDSetLedsRetry(channel, 1);
}

void OnDetach(uint8_t channel) {}

// Turns one library event into at most one message. Only a first press gets through: releases lack
// the down bit, and auto-repeats carry the repeat bit as well.
void OnKey(const KBDKeyEvent& e) {
  if ((e.keyMode & (KBD_KM_DOWN | KBD_KM_REPEAT)) != KBD_KM_DOWN) return;
  // Caps Lock, Num Lock or Scroll Lock has just changed the lock state, which sits in bits 8 to 10
  // of modState; shifted down, it becomes the LED mask. This comes before the modifier return so
  // that a lock key with a character in that range still updates its lights.
  if (e.hid == 0x39 || e.hid == 0x53 || e.unicode == KBK_SCROLL_LOCK) {
    KBDSetLedsRetry(e.channel, uint8_t((e.modState >> 8) & 7));
  }
  if (e.unicode >= KBK_MODIFIER_FIRST && e.unicode <= KBK_MODIFIER_LAST) return;
  KeyboardSendMsg(KeyboardKeyCode(e.hid, e.unicode), e.modState & KBD_MS_SHIFT, e.modState & KBD_MS_CTRL,
                  e.modState & KBD_MS_ALT);
}
}  // namespace

KeyboardKeyMsg::KeyboardKeyMsg(int key, bool shift, bool ctrl, bool alt)
    : Message(Type(), key, int(shift), int(ctrl), int(alt)) {}

Symbol KeyboardKeyMsg::Type() {
  static const Symbol sType("key");
  return sType;
}

int KeyboardKeyCode(int usage, int character) {
  // The usages are consecutive, so one offset serves all twelve: 0x3A is 58 and gives 401, 0x45 is
  // 69 and gives 412.
  if (usage >= 0x3A && usage <= 0x45) return usage + 343;  // F1 to F12
  switch (usage) {
    case 0x28: return 10;
    case 0x29: return 302;
    case 0x2A: return 8;
    case 0x2B: return 9;
    case 0x39: return 290;
    case 0x46: return 300;
    case 0x47: return 292;
    case 0x48: return 301;
    case 0x49: return 310;
    case 0x4A: return 312;
    case 0x4B: return 314;
    case 0x4C: return 311;
    case 0x4D: return 313;
    case 0x4E: return 315;
    case 0x4F: return 321;
    case 0x50: return 320;
    case 0x51: return 323;
    case 0x52: return 322;
    case 0x53: return 291;
    default: return character;
  }
}

// Made on first use and kept: the sinks outlive any order of static destruction.
MsgSource& KeyboardSource() {
  static MsgSource* sSource = new MsgSource;
  return *sSource;
}

void KeyboardSubscribe(Cvn::Object* sink) { KeyboardSource().AddSink(sink); }

void KeyboardUnsubscribe(Cvn::Object* sink) { KeyboardSource().RemoveSink(sink); }

void KeyboardSendMsg(int key, bool shift, bool ctrl, bool alt) {
  KeyboardKeyMsg msg(key, shift, ctrl, alt);
  KeyboardSource().Export(msg, false);
}

void KeyboardInit() {
  KBDInit(__kbd_mem, OnAttach, OnDetach);
  KBDInitRegionUS();
  KBDInitRegionJP();
  KBDInitRegionEU();
}

void KeyboardTerminate() {}

void KeyboardPoll() {
  ServiceLog("KeyboardPoll");
  HostKeysPoll();
  for (uint8_t c = 0; c < KBD_MAX_CHANNELS; c++) {
    KBDChanStatus status;
    if (KBDGetChannelStatus(c, &status) != KBD_SUCCESS || status != KBD_CS_OK) continue;
    // Drains the channel's queue in one frame. A failed read or usage 0 ends it, while usage 0xFF
    // is skipped without ending it, so keys queued behind it still arrive.
    for (;;) {
      KBDKeyEvent e;
      if (KBDGetKey(c, &e) != KBD_SUCCESS || e.hid == 0) break;
      if (e.hid == 0xFF) continue;
      OnKey(e);
    }
  }
  TesselClientPollKeyboard(false);
}
