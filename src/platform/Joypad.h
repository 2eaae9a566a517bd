// Joypad: the eight logical pads, their button vocabulary, controller types from the "joypad"
// configuration, the per-frame poll that turns the back-end's readings into records and
// messages, and the association of pads with local users.
#pragma once

#include <cstdint>

#include "util/Symbol.h"

class DataArray;
class LocalUser;
namespace Cvn {
class Object;
}

enum JoypadButton {
  kPadL2 = 0,
  kPadR2 = 1,
  kPadL1 = 2,
  kPadR1 = 3,
  kPadFaceTop = 4,
  kPadFaceRight = 5,
  kPadFaceBottom = 6,
  kPadFaceLeft = 7,
  kPadSelect = 8,
  kPadL3 = 9,
  kPadR3 = 10,  // the remote's HOME button arrives here
  kPadStart = 11,
  kPadDUp = 12,
  kPadDRight = 13,
  kPadDDown = 14,
  kPadDLeft = 15,
  kPadLStickUp = 16,
  kPadLStickRight = 17,
  kPadLStickDown = 18,
  kPadLStickLeft = 19,
  kPadRStickUp = 20,
  kPadRStickRight = 21,
  kPadRStickDown = 22,
  kPadRStickLeft = 23,
  kPadNumButtons = 24,  // also no button
};

// A button's meaning; the pairs live in the configuration. The values the program reads itself:
typedef int JoypadAction;
enum {
  kActionNone = 0,
  kActionConfirm = 1,
  kActionCancel = 2,
  kActionNavUp = 6,
  kActionNavRight = 7,
  kActionNavDown = 8,
  kActionNavLeft = 9,
  kActionPageUp = 10,
  kActionPageDown = 11,
};

// The back-end's kind of a pad; 0 is not connected.
typedef int JoypadType;
enum {
  kJoypadNone = 0,
  kJoypadWiiCore = 18,
  kJoypadWiiFS = 19,
  kJoypadWiiClassic = 20,
  kJoypadWiiTwoChannel = 21,
  kJoypadWiiGuitar = 22,
  kJoypadWiiDrums = 23,
  kJoypadUsbKind1 = 24,
  kJoypadUsbKind2 = 25,
  kJoypadUsbKind3 = 26,
  kJoypadUsbKind4 = 27,
};

constexpr int kNumJoypads = 8;

struct JoypadData {
  uint32_t mButtons = 0;       // held this frame, bit n = button n
  uint32_t mNewPressed = 0;    // went down this frame
  uint32_t mNewReleased = 0;   // went up this frame
  float mSticks[2][2] = {};    // left x, y, right x, y; positive y is down
  float mTriggers[2] = {};
  float mSensors[3] = {};      // this console supplies none
  float mPressures[8] = {};    // buttons 0 to 7, 0 to 1
  LocalUser* mUser = nullptr;
  bool mConnected = false;
  bool mVibrateEnabled = true;
  JoypadType mType = kJoypadNone;
  Symbol mControllerType;
  float mDistFromRest = 0;     // the stick threshold
  bool mHasGreenCymbal = false;
  bool mHasYellowCymbal = false;
  bool mHasBlueCymbal = false;
  // The host time (OS ticks) of the reading this record holds: its messages were played then.
  int64_t mReadAt = 0;

  // "LX" "LY" "RX" "RY" (sticks), "TL" "TR" (triggers), "SX" "SY" "SZ" (sensors); 0 otherwise.
  float GetAxis(Symbol axis) const;
  // 0 below 0.11, then 6 down to 1 as the value grows.
  static int FloatToBucket(float v);
  int GetVelocityBucket(Symbol axis) const;
  int GetPressureBucket(JoypadButton b) const;
};

// ---- Start-up and poll -------------------------------------------------------------------------

// Once, from the back-end's start-up, with the "joypad" tree.
void JoypadInitCommon(DataArray* cfg);
// The per-frame poll, from the back-end's JoypadPoll: once for each reading the host made since
// the last frame, in order, with the host time (OS ticks) it was made at (-1: now); the first of
// a frame says so.
void JoypadPollCommon(int64_t readAt = -1, bool firstOfFrame = true);
// For screens that wait for a button outside the main loop: polls once without sending messages
// and returns the pressed mask of the pad, or with -1 of every enabled pad.
uint32_t JoypadPollForButton(int pad);
bool JoypadLibInitialized();
// Back to the state before JoypadInitCommon (the records, the configuration, the sinks).
void JoypadTerminateCommon();

// ---- Records ------------------------------------------------------------------------------------

// Pad 0 to 7; no bound check.
JoypadData* JoypadGetPadData(int pad);
// True for 0 to 7; otherwise a notice naming the caller.
bool JoypadValidPad(int pad, const char* caller);
void JoypadSetVibrate(int pad, bool on);
bool JoypadVibrate(int pad);

// Every message of the joypad source (empty filter, handle mode).
void JoypadSubscribe(Cvn::Object* sink);
void JoypadUnsubscribe(Cvn::Object* sink);

// ---- Pads and users ---------------------------------------------------------------------------

void AssociateUserAndPad(LocalUser* user, int pad);
void ResetAllUsersPads();
// The lowest enabled pad whose user is the user, else -1.
int JoypadGetUsersPadNum(LocalUser* user);
int GetUsersPadNum(LocalUser* user);
bool UserHasController(LocalUser* user);
// Null for a pad out of range.
LocalUser* JoypadGetUserFromPadNum(int pad);
void JoypadSwapUsers(LocalUser* a, LocalUser* b);
void JoypadSwapPads(int p, int q);

// ---- Controller types and meanings -----------------------------------------------------------

// "none" for -1, a disabled or unconnected pad; the first type whose rules match; "unknown".
Symbol JoypadControllerTypePadNum(int pad);
bool JoypadIsControllerTypePadNum(int pad, Symbol type);
bool JoypadIsConnectedPadNum(int pad);
bool JoypadIsQuorvinGuitar(int pad);
bool JoypadTypeHasLeftyFlip(Symbol type);
JoypadAction ButtonToAction(JoypadButton b, Symbol type);
// kPadNumButtons when no button of the pad's type has the action.
JoypadButton JoypadActionToButton(int pad, JoypadAction a);

// Sets the actuators; nothing on this console (the back-end).
void JoypadSetActuatorsImp(int pad, int left, int right);
