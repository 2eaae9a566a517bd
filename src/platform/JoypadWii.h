// JoypadWii: the console's remotes, their guitar and drum attachments and the USB instruments as
// logical pads 0 to 3: which controller serves which pad, locks during online play, more than
// four controllers, and each kind's raw buttons and analog values turned into the engine's.
#pragma once

#include <cstdint>

#include "platform/Joypad.h"

// The pointer report the on-screen keyboard reads, in the remote library's button bits.
struct kPadInfo {
  float x;  // screen units, 0 at the centre
  float y;
  uint32_t triggered;
  int8_t error;
  uint32_t held;
  uint32_t released;
};

// From the system pre-start: the "joypad" configuration, the slots, the libraries, the pads'
// users. JoypadTerminate lets go of all of it.
void JoypadInit();
void JoypadTerminate();
// Clears every pad's user, gives the user manager's first four local users pads 0 to 3, and
// disconnects every slot.
void JoypadReset();
// Once per frame unless the configuration disabled joypads or the HOME menu shows.
void JoypadPoll();

// The reader the joypad poll calls for every pad; the pad's kind, 0 when nothing serves it. The
// stick bytes keep what they held when the kind supplies no stick.
JoypadType ReadSingleJoypad(int pad, uint32_t* held, char* lx, char* ly, char* rx, char* ry, char* tl,
                            char* tr, float* sensors, float* pressures);

// Nothing on this console.
void JoypadSetMtapConfig(bool a, bool b);
void JoypadKeepAlive(int pad, bool on);

// Reads channels 0 to 3 without the engine's poll: 14 when the first channel with a button held
// has HOME among them, 1 when it has another button, 0 when no channel has one.
int JoypadPollWiiRemotes();

// Online play keeps a user's pad on its kind of remote (remote and attachment kinds only).
void LockWiiJoypad(int pad);
void UnlockWiiJoypad(int pad);
void UnlockAllWiiJoypads();
// Switches off the controller serving the pad at its next read.
void DisableWiiJoypad(int pad);
// The sensor guitar's mode: 0, 1 or another value (sent as 255, 64 or 1).
void JoypadSetQuorvinMode(int pad, int mode);
// The remotes' pointer sensing on all four channels.
void JoypadWiiEnableDPD(bool on);
// Readers for the on-screen keyboard.
void getKpadsInfo(kPadInfo& info, int pad);
// The pad's USB instrument's buttons, translated; -1 when the pad has none.
int USBPoll(int pad);
// Starts the remote library; the first call wins (the boot splash's, with the console's own heap,
// or the engine's with its heap).
void WiiJoypadInitCommon(bool useEngineHeap);

// The name of the UI's current screen, or null; the UI installs it (a lock is released when a pad
// disconnects on the matchmaking screen).
typedef const char* JoypadScreenNameFunc();
void JoypadSetCurrentScreenNameFunc(JoypadScreenNameFunc* func);
// The renderer's aspect setting (2 is wide); the renderer installs it. The keyboard's pointer
// reaches further across a wide screen.
typedef int JoypadAspectFunc();
void JoypadSetAspectFunc(JoypadAspectFunc* func);

// The host controller serving the pad now, as "name (profile)"; null when none does.
const char* JoypadHostName(int pad);

// The controller overflow check's last answer.
bool JoypadOverflow();

// The multitap layer: reports nothing on this console.
void MtapInit();
void MtapPoll();
void MtapTerminate();
