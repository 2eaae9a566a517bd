// HostPads: the host's game controllers and joysticks (through SDL2) standing for the console's
// controllers. Each controller takes the first profile whose match texts appear in its name; the
// profile says whether it is a remote (alone, or with a guitar or drum attachment), taking the
// lowest free wireless channel, or a USB instrument, taking a USB device; and which of its controls
// set which bits and bytes of the console's records. HostPadsPoll refreshes those records once per
// frame and delivers the libraries' queued callbacks (also when no host controller is open).
//
// The seated keyboard's keys come with the times they were pressed and let go: the engine's poll
// reads the records once for each key event, at its time, before it reads every controller as it
// is now (HostPadsPollStep), so that what was played between two frames keeps its order and its
// times. A controller's buttons are read when the host reads them, at the poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class HostPadAs { kRemote, kGuitar, kDrum, kUsb };

// What a control sets. A button sets its target fully; an axis (-1 to 1, triggers 0 to 1) sets a
// bit target's bit a below -0.5 and bit b above 0.5.
enum class HostPadTarget {
  kCore,      // the remote's button word, bit a (b)
  kExt,       // the attachment's button word, bit a (b)
  kUsb,       // the USB report's button bits 0 to 15, bit a (b)
  kHat,       // the USB report's hat: a is 0 up, 1 right, 2 down, 3 left
  kTilt,      // the remote's vertical acceleration: -127 to 127 (a held button: -100)
  kWhammy,    // the guitar attachment's whammy byte, 128 to 200
  kStickX,    // the attachment's stick, -127 to 127
  kStickY,
  kAnalog,    // the USB report's analog byte a (0 to 3), 127 at rest
  kPressure,  // the USB report's pressure byte a (0 to 3), 0 to 255
  kPointerX,  // the remote's pointer, -1 to 1
  kPointerY,
};

struct HostPadBinding {
  std::string control;  // a game controller's button or axis name ("a", "dpup", "lefttrigger"); for
                        // a joystick that is not one, "buttonN", "axisN", "hatN_up" (right, down, left)
  HostPadTarget target = HostPadTarget::kCore;
  int a = 0;
  int b = -1;
};

struct HostPadProfile {
  std::string name;
  // The host's keyboard seated as an instrument: its controls are key names ("1", "Up", "Space":
  // SDL's names of the keys' scancodes), and no controller takes it by its name.
  bool keyboard = false;
  std::vector<std::string> match;  // case ignored; none matches every controller
  HostPadAs as = HostPadAs::kRemote;
  uint16_t usbVendor = 0;
  uint16_t usbProduct = 0;
  std::vector<HostPadBinding> bindings;
};

// Starts SDL's joystick and game controller subsystems for the profiles; with virtualOnly only
// SDL's virtual joysticks are taken (tests). False when SDL cannot start (HostPadsError says why).
bool HostPadsOpen(const std::vector<HostPadProfile>& profiles, bool virtualOnly);
void HostPadsClose();
bool HostPadsOpened();
const char* HostPadsError();
// The records as the controllers are now, the seated keyboard's events since the last poll
// folded in (a key pressed and let go between two polls counts as held at this one).
void HostPadsPoll();
// The same, one reading at a time: each call that answers true has applied the next of the
// seated keyboard's events to its records, at the host time `at` (OS ticks); the last call of a
// poll reads every controller at the time now and answers false.
bool HostPadsPollStep(int64_t& at);

// The host controller behind a wireless channel or a USB device, as "name (profile)"; null when
// none.
const char* HostPadsOnChannel(int chan);
const char* HostPadsOnUsb(uint32_t handle);
// Every controller open now, as "name (profile): channel N" or "name (profile): USB".
std::vector<std::string> HostPadsDescribe();

// Seating. A controller is named by its place among those open now ("0", "1", ...) or by a part
// of its name (case ignored). Seated as a guitar or drums, it takes the first profile (not the
// keyboard's) of that kind, keeping its wireless channel; false when none matches, or there is no
// such profile. Seated as a remote, it is itself again.
bool HostPadsSeatAs(const char* which, HostPadAs as);
// The description ("name (profile)") of the controller that a name picks, or null.
const char* HostPadsFind(const char* which);
// The keyboard as the first keyboard profile of the kind: a controller on the next free wireless
// channel, read from the keys that profile binds, while the other keys stay the USB keyboard's.
// False when the keyboard is seated already or no keyboard profile is of that kind.
bool HostPadsSeatKeyboard(HostPadAs as);
void HostPadsUnseatKeyboard();
// The seated keyboard as the first keyboard profile of another kind, on its wireless channel
// still, as a remote whose attachment changes; false when it is not seated or no keyboard
// profile is of that kind.
bool HostPadsReseatKeyboard(HostPadAs as);
// A key event at the host time `at` (OS ticks): true when the seated keyboard binds the key (it
// is taken, for the next poll), false when it stays the USB keyboard's.
bool HostPadsKey(int usage, bool down, int64_t at);

// Virtual game controllers through SDL, for tests: 15 buttons and 6 axes named as a game
// controller's. The id is for the calls below.
int HostVirtualPadAttach(const char* name);
void HostVirtualPadButton(int id, const char* button, bool down);
// value -1 to 1 (triggers 0 to 1)
void HostVirtualPadAxis(int id, const char* axis, float value);
void HostVirtualPadDetach(int id);
