// HostPads: SDL controllers placed on wireless channels and USB devices, read through their
// profiles into the remote and USB libraries' records.
#include "sdk/hostinput/HostPads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdk/os/OS.h"
#include "sdk/usb/Hid.h"
#include "sdk/wpad/WPAD.h"

namespace {
// Turns SDL controllers and the seated keyboard into the records that the remote and USB libraries
// hand on. Each entry of gPads joins a device to a profile whose control names Bind has looked up
// once; a refresh reads those controls, builds a whole record from nothing and passes it to the
// pad's channel or USB device. HostPadsPoll does this in one go; HostPadsPollStep plays the queued
// key events one per call and reads the controllers last. HostPadsOpen comes first but opens no
// device: the next poll finds, opens and places them. The lists are shared without a lock.
constexpr uint32_t kPadSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
// The USB instruments' reports: buttons, hat, four analog bytes, four spare, four pressures.
constexpr uint32_t kUsbReportBytes = 27;

// Also settles the range of a reading: an axis gives -1 to 1, the others 0 or 1.
enum class Source { kButton, kAxis, kHat, kKey };

// A binding after its name was looked up. What index counts depends on the pad: SDL's game
// controller button or axis, a plain joystick's own number, or a scancode for the keyboard.
struct Resolved {
  Source source;
  int index;
  int hatMask;
  HostPadTarget target;
  int a;
  int b;
};

struct Pad {
  // SDL's instance id, which stays with the device while device indices shift. The keyboard keeps
  // -1, an id OpenNew does not take.
  SDL_JoystickID id = -1;
  // When set, it owns the joystick below, and ClosePad closes only this one.
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  // Points into gProfiles, so that list must not change while pads exist.
  const HostPadProfile* profile = nullptr;
  std::vector<Resolved> bindings;
  int channel = -1;        // wireless channel, when placed as a remote
  uint32_t usbHandle = 0;  // USB device, when placed as an instrument
  bool keyboard = false;   // the host's keyboard, seated as an instrument
  std::string description;
};

// The seated keyboard's keys by scancode: held now, and pressed since the last refresh (a tap
// between two polls is seen once); the events not read yet, in order.
constexpr int kPadKeys = 512;
bool gKeyHeld[kPadKeys] = {};
bool gKeyTapped[kPadKeys] = {};
// The usage indexes the key arrays without a further check; HostPadsKey has checked its range
// before queueing.
struct KeyEvent {
  int usage;
  bool down;
  int64_t at;
};
std::vector<KeyEvent> gKeyEvents;
// A poll read step by step: the next event to read, once the controllers are updated.
bool gStepping = false;
// Counts only while gStepping. The events before it are already in gKeyHeld, so HostPadsPoll can
// finish a poll begun in steps without applying them again.
size_t gNextEvent = 0;

bool gPadsOpen = false;
bool gVirtualOnly = false;
std::string gError;
std::vector<HostPadProfile> gProfiles;
// In the order of opening, which is what a controller's number in PadNamed counts. The pointers
// keep each Pad in place when the vector grows.
std::vector<std::unique_ptr<Pad>> gPads;
// Devices turned down or not opened, remembered so that OpenNew does not try them at each poll.
// One plugged in again gets a new id from SDL, and so a new chance.
std::vector<SDL_JoystickID> gSkipped;

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, as in a name with UTF-8 letters.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The first fit wins, so a profile without match texts takes whatever reaches it, and those listed
// after it are never picked by name. A null name is matched as an empty one.
const HostPadProfile* MatchProfile(const char* name) {
  std::string lower = Lower(name ? name : "");
  for (const HostPadProfile& p : gProfiles) {
    if (p.keyboard) continue;
    if (p.match.empty()) return &p;
    for (const std::string& m : p.match) {
      if (lower.find(Lower(m)) != std::string::npos) return &p;
    }
  }
  return nullptr;
}

// "button3", "axis1", "hat0_up": the number after the prefix, else -1.
int Numbered(const std::string& s, const char* prefix, std::string* rest) {
  size_t n = std::strlen(prefix);
  // A digit must follow the prefix at once, since strtol would also take a space or a sign:
  // "axis-1" gives -1.
  if (s.compare(0, n, prefix) != 0 || s.size() == n || !std::isdigit(static_cast<unsigned char>(s[n]))) return -1;
  char* end = nullptr;
  long v = std::strtol(s.c_str() + n, &end, 10);
  // With rest the caller judges what follows the number ("hat0_up" gives 0 and "_up"); without it
  // anything left over fails, as in "button3x".
  if (rest) *rest = end;
  else if (*end) return -1;
  // Also turns down a number too long for strtol, which comes back as the largest long.
  return v >= 0 && v < 256 ? int(v) : -1;
}

// Looks a control's name up for the kind of device the pad is, so keyboard, controller and
// joystick must be set before. False makes Bind leave the binding out.
bool Resolve(const Pad& pad, const HostPadBinding& b, Resolved& out) {
  out = {Source::kButton, -1, 0, b.target, b.a, b.b};
  if (pad.keyboard) {
    // A scancode is the key's USB usage, so HostPadsKey can compare the index with the usage it is
    // given.
    SDL_Scancode key = SDL_GetScancodeFromName(b.control.c_str());
    out.source = Source::kKey;
    out.index = key;
    return key != SDL_SCANCODE_UNKNOWN && key < kPadKeys;
  }
  if (pad.controller) {
    SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(b.control.c_str());
    if (button != SDL_CONTROLLER_BUTTON_INVALID) {
      out.index = button;
      return true;
    }
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(b.control.c_str());
    if (axis != SDL_CONTROLLER_AXIS_INVALID) {
      out.source = Source::kAxis;
      out.index = axis;
      return true;
    }
    return false;  // a game controller is read by its controls' names only
  }
  std::string rest;
  // Each try overwrites index, with -1 when the prefix does not fit, and the next one goes on from
  // there.
  if ((out.index = Numbered(b.control, "button", nullptr)) >= 0) return true;
  if ((out.index = Numbered(b.control, "axis", nullptr)) >= 0) {
    out.source = Source::kAxis;
    return true;
  }
  if ((out.index = Numbered(b.control, "hat", &rest)) >= 0) {
    static const struct {
      const char* name;
      int mask;
    } kDirs[] = {{"_up", SDL_HAT_UP}, {"_right", SDL_HAT_RIGHT}, {"_down", SDL_HAT_DOWN}, {"_left", SDL_HAT_LEFT}};
    // The whole remainder must be a direction: "hat0" alone, or "hat0_upper", falls through to
    // false.
    for (const auto& d : kDirs) {
      if (rest == d.name) {
        out.source = Source::kHat;
        out.hatMask = d.mask;
        return true;
      }
    }
  }
  return false;
}

// A button or hat direction reads 0 or 1; an axis -1 to 1.
float Read(const Pad& pad, const Resolved& r) {
  switch (r.source) {
    case Source::kButton:
      return pad.controller ? SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(r.index))
                            : SDL_JoystickGetButton(pad.joystick, r.index);
    case Source::kAxis: {
      int v = pad.controller ? SDL_GameControllerGetAxis(pad.controller, SDL_GameControllerAxis(r.index))
                             : SDL_JoystickGetAxis(pad.joystick, r.index);
      // The lowest reading, -32768, would come out just under -1; the clamp holds it there.
      return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f);
    }
    case Source::kHat:
      return (SDL_JoystickGetHat(pad.joystick, r.index) & r.hatMask) ? 1.0f : 0.0f;
    case Source::kKey:
      // A key let go before the refresh still reads 1 once, through gKeyTapped.
      return gKeyHeld[r.index] || gKeyTapped[r.index] ? 1.0f : 0.0f;
  }
  return 0;
}

// The bit (or hat direction) a control sets: a button or one-sided axis sets a; with b, an
// axis's negative side sets a and its positive side b. -1 for none.
int BitOf(const Resolved& r, float v) {
  // With a = 4 and b = 5 an axis at -0.8 gives 4, at 0.8 gives 5 and at 0.2 none; without b, -0.8
  // gives none.
  if (r.source != Source::kAxis) return v > 0.5f ? r.a : -1;
  if (r.b < 0) return v > 0.5f ? r.a : -1;
  return v < -0.5f ? r.a : v > 0.5f ? r.b : -1;
}

// The fraction is cut off, so 127.5 becomes 127. The clamp comes before the narrowing cast, which
// would otherwise wrap.
uint8_t ToByte(float v) { return uint8_t(std::clamp(int(v), 0, 255)); }
// Symmetric, so -128 does not occur: 0.5 gives 63, -1 gives -127.
int8_t ToSigned(float v) { return int8_t(std::clamp(int(v * 127.0f), -127, 127)); }

// Starts from a fresh state each time, so a control let go leaves nothing behind. Button bits from
// several bindings add up; for a stick, pointer or whammy the last binding in the profile wins.
void RefreshRemote(Pad& pad) {
  WPADHostState s;
  for (const Resolved& r : pad.bindings) {
    float v = Read(pad, r);
    bool button = r.source != Source::kAxis;
    int bit = BitOf(r, v);
    switch (r.target) {
      case HostPadTarget::kCore:
        // Leaves out BitOf's -1 and any bit the 16-bit word has no room for.
        if (bit >= 0 && bit < 16) s.button |= uint16_t(1u << bit);
        break;
      case HostPadTarget::kExt:
        if (bit >= 0 && bit < 16) s.extButton |= uint16_t(1u << bit);
        break;
      case HostPadTarget::kTilt:
        // An axis at 0.5 gives 63. A button that is up writes nothing, so it does not undo a tilt
        // set by an earlier binding.
        if (!button) s.accY = int16_t(v * 127.0f);
        else if (v > 0.5f) s.accY = -100;
        break;
      case HostPadTarget::kWhammy:
        // From 128 at rest to 200: half way gives 164, and the negative half of an axis counts as
        // rest.
        s.whammy = ToByte(128.0f + std::max(v, 0.0f) * 72.0f);
        break;
      case HostPadTarget::kStickX:
        s.stickX = ToSigned(v);
        break;
      case HostPadTarget::kStickY:
        s.stickY = ToSigned(v);
        break;
      case HostPadTarget::kPointerX:
        s.pointerX = v;
        break;
      case HostPadTarget::kPointerY:
        s.pointerY = v;
        break;
      default:
        break;
    }
  }
  // A bound whammy gives at least 128, so a 0 here comes from no binding and is set to rest.
  if (!s.whammy) s.whammy = 128;
  WPADHostSetState(pad.channel, s);
}

// Builds the report anew: buttons in bytes 0 and 1, the hat in 2, analog bytes 3 to 6, pressures
// 11 to 14. The bytes between and after them stay 0.
void RefreshUsb(Pad& pad) {
  uint8_t report[kUsbReportBytes] = {};
  // Rest for the analog bytes that no binding writes.
  for (int i = 0; i < 4; i++) report[3 + i] = 127;
  uint16_t buttons = 0;
  bool dirs[4] = {};
  for (const Resolved& r : pad.bindings) {
    float v = Read(pad, r);
    bool button = r.source != Source::kAxis;
    int bit = BitOf(r, v);
    switch (r.target) {
      case HostPadTarget::kUsb:
        if (bit >= 0 && bit < 16) buttons |= uint16_t(1u << bit);
        break;
      case HostPadTarget::kHat:
        if (bit >= 0 && bit < 4) dirs[bit] = true;
        break;
      case HostPadTarget::kAnalog:
        // An axis gives 0 at -1 (the sum of -1 is clamped), 127 at 0 and 255 at 1. A button gives
        // 0 or 255, so when up it replaces the 127.
        if (r.a >= 0 && r.a < 4) report[3 + r.a] = ToByte(button ? v * 255.0f : 127.0f + v * 128.0f);
        break;
      case HostPadTarget::kPressure:
        if (r.a >= 0 && r.a < 4) report[11 + r.a] = ToByte(std::max(v, 0.0f) * 255.0f);
        break;
      default:
        break;
    }
  }
  // Hat values: 0 up, then clockwise in eighths; 8 centred.
  uint8_t hat = 8;
  // Opposite directions cancel out: up, down and right together give 2, as right alone does.
  bool up = dirs[0] && !dirs[2], down = dirs[2] && !dirs[0];
  bool right = dirs[1] && !dirs[3], left = dirs[3] && !dirs[1];
  if (up) hat = right ? 1 : left ? 7 : 0;
  else if (down) hat = right ? 3 : left ? 5 : 4;
  else if (right) hat = 2;
  else if (left) hat = 6;
  // Low byte first: button 9 is bit 1 of byte 1.
  report[0] = uint8_t(buttons);
  report[1] = uint8_t(buttons >> 8);
  report[2] = hat;
  HIDHostSetReport(pad.usbHandle, report, sizeof(report));
}

uint32_t DeviceType(HostPadAs as) {
  switch (as) {
    case HostPadAs::kGuitar: return WPAD_DEV_GUITAR;
    case HostPadAs::kDrum: return WPAD_DEV_DRUM;
    default: return WPAD_DEV_CORE;
  }
}

// A remote takes the lowest wireless channel no other controller holds; an instrument attaches.
void Place(Pad& pad) {
  // A handle of 0 counts as not placed, as does a pad left without a channel; Refresh then tries
  // again at the next poll.
  if (pad.profile->as == HostPadAs::kUsb) {
    pad.usbHandle = HIDHostAttach(pad.profile->usbVendor, pad.profile->usbProduct);
    return;
  }
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
    // The pad itself may be in the list already; its channel of -1 matches none of those tried.
    bool taken = std::any_of(gPads.begin(), gPads.end(), [&](const std::unique_ptr<Pad>& p) { return p->channel == c; });
    if (!taken) {
      pad.channel = c;
      WPADHostConnect(c, DeviceType(pad.profile->as));
      return;
    }
  }
}

// The resets make a second call do nothing, and let the next Refresh place the pad afresh.
void Unplace(Pad& pad) {
  if (pad.channel >= 0) WPADHostDisconnect(pad.channel);
  if (pad.usbHandle) HIDHostDetach(pad.usbHandle);
  pad.channel = -1;
  pad.usbHandle = 0;
}

void ClosePad(Pad& pad) {
  Unplace(pad);
  // Closing a game controller closes the joystick under it too, so only one of the two may be
  // closed here.
  if (pad.controller) SDL_GameControllerClose(pad.controller);
  else if (pad.joystick) SDL_JoystickClose(pad.joystick);
  pad.controller = nullptr;
  pad.joystick = nullptr;
}

bool Known(SDL_JoystickID id) {
  for (const auto& p : gPads) {
    if (p->id == id) return true;
  }
  return std::find(gSkipped.begin(), gSkipped.end(), id) != gSkipped.end();
}

void Bind(Pad& pad, const HostPadProfile* profile, const char* name);

void OpenNew() {
  // Device indices hold only for this pass; what is kept is the instance id.
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || Known(id)) continue;
    const char* name = SDL_JoystickNameForIndex(i);
    const HostPadProfile* profile = MatchProfile(name);
    if ((gVirtualOnly && !SDL_JoystickIsVirtual(i)) || !profile) {
      gSkipped.push_back(id);
      continue;
    }
    auto pad = std::make_unique<Pad>();
    pad->id = id;
    // How the device is opened decides which names its bindings may use: a game controller's
    // control names, or "buttonN" and the like.
    if (SDL_IsGameController(i)) {
      pad->controller = SDL_GameControllerOpen(i);
      // Borrowed from the controller, for the attached test in UpdateControllers.
      pad->joystick = pad->controller ? SDL_GameControllerGetJoystick(pad->controller) : nullptr;
    } else {
      pad->joystick = SDL_JoystickOpen(i);
    }
    if (!pad->joystick) {
      gSkipped.push_back(id);
      continue;
    }
    // Only now, as Resolve looks at the controller handle to know which names to accept.
    Bind(*pad, profile, name ? name : "controller");
    gPads.push_back(std::move(pad));
  }
}
}  // namespace

bool HostPadsOpen(const std::vector<HostPadProfile>& profiles, bool virtualOnly) {
  if (gPadsOpen) HostPadsClose();
  // The engine handles the signals itself; controllers are read without a focused window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(kPadSubsystems) != 0) {
    // Copied, since SDL's own text changes with the next error.
    gError = SDL_GetError();
    return false;
  }
  // The state is read each poll; the event queue is left to whoever owns it.
  SDL_JoystickEventState(SDL_IGNORE);
  // Without events SDL is not asked to update by itself here; UpdateControllers calls
  // SDL_JoystickUpdate for it.
  SDL_GameControllerEventState(SDL_IGNORE);
  gProfiles = profiles;
  gVirtualOnly = virtualOnly;
  gError.clear();
  gPadsOpen = true;
  return true;
}

// The pads go first: they hold SDL handles that must be closed before the subsystems end, and
// pointers into gProfiles.
void HostPadsClose() {
  if (!gPadsOpen) return;
  for (auto& p : gPads) ClosePad(*p);
  gPads.clear();
  gSkipped.clear();
  gProfiles.clear();
  SDL_QuitSubSystem(kPadSubsystems);
  gPadsOpen = false;
}

bool HostPadsOpened() { return gPadsOpen; }

const char* HostPadsError() { return gError.c_str(); }

namespace {
// Drops the unplugged before it looks for new ones, so a controller swapped between two polls can
// take over the freed channel at once.
void UpdateControllers() {
  SDL_JoystickUpdate();
  for (auto it = gPads.begin(); it != gPads.end();) {
    // The keyboard has no joystick and leaves only by HostPadsUnseatKeyboard or HostPadsClose.
    if (!(*it)->keyboard && !SDL_JoystickGetAttached((*it)->joystick)) {
      ClosePad(**it);
      it = gPads.erase(it);
    } else {
      ++it;
    }
  }
  OpenNew();
}

// Placing is put off until here, so a pad that found all channels taken gets one at the first poll
// after one falls free.
void Refresh(Pad& p) {
  if (p.channel < 0 && !p.usbHandle) Place(p);
  if (p.channel >= 0) RefreshRemote(p);
  else if (p.usbHandle) RefreshUsb(p);
}

// Taps are cleared only after all pads were read, so each shows in exactly one refresh. The queue
// must have been applied by then, as it is emptied here.
void RefreshAll() {
  for (auto& p : gPads) Refresh(*p);
  std::fill(std::begin(gKeyTapped), std::end(gKeyTapped), false);
  gKeyEvents.clear();
}
}  // namespace

// Folds all waiting key events into one reading. A key pressed and let go since the last poll ends
// with gKeyHeld false and gKeyTapped true: it reads 1 now and 0 at the next poll.
void HostPadsPoll() {
  if (gPadsOpen) {
    if (!gStepping) UpdateControllers();
    for (size_t i = gStepping ? gNextEvent : 0; i < gKeyEvents.size(); i++) {
      const KeyEvent& e = gKeyEvents[i];
      gKeyHeld[e.usage] = e.down;
      gKeyTapped[e.usage] = gKeyTapped[e.usage] || e.down;
    }
    RefreshAll();
  }
  gStepping = false;
  // Outside the test, so the libraries' callbacks run even when no pads are open.
  WPADHostDeliver();
  HIDHostDeliver();
}

// To be called until it answers false: with two events queued the answers are true, true, false.
// Taps need no marking, because a press and its release each get a refresh of their own.
bool HostPadsPollStep(int64_t& at) {
  // Only the first call of a poll updates the controllers; the later ones go on from gNextEvent.
  if (gPadsOpen && !gStepping) {
    UpdateControllers();
    gStepping = true;
    gNextEvent = 0;
  }
  if (gPadsOpen && gNextEvent < gKeyEvents.size()) {
    const KeyEvent& e = gKeyEvents[gNextEvent++];
    gKeyHeld[e.usage] = e.down;
    at = e.at;
    // Only the keyboard's record changes between events; the controllers keep theirs until the
    // last call. USB callbacks wait for that call too.
    for (auto& p : gPads) {
      if (p->keyboard) Refresh(*p);
    }
    WPADHostDeliver();
    return true;
  }
  at = OSGetTime();
  // Also empties the queue, so the next poll starts again from its first event.
  if (gPadsOpen) RefreshAll();
  gStepping = false;
  WPADHostDeliver();
  HIDHostDeliver();
  return false;
}

const char* HostPadsOnChannel(int chan) {
  for (const auto& p : gPads) {
    // Without the second test, asking for channel -1 would find a pad that has no place. The text
    // belongs to the pad and lasts until it is bound anew or closed.
    if (p->channel == chan && chan >= 0) return p->description.c_str();
  }
  return nullptr;
}

const char* HostPadsOnUsb(uint32_t handle) {
  for (const auto& p : gPads) {
    if (p->usbHandle == handle && handle) return p->description.c_str();
  }
  return nullptr;
}

std::vector<std::string> HostPadsDescribe() {
  std::vector<std::string> out;
  for (const auto& p : gPads) {
    std::string where = p->channel >= 0 ? "channel " + std::to_string(p->channel) : p->usbHandle ? "USB" : "no free channel";
    out.push_back(p->description + ": " + where);
  }
  return out;
}

// ---- Seating ----------------------------------------------------------------------------------

namespace {
Pad* PadNamed(const char* which) {
  if (!which || !*which) return nullptr;
  std::vector<Pad*> controllers;
  for (auto& p : gPads) {
    if (!p->keyboard) controllers.push_back(p.get());
  }
  char* end = nullptr;
  long index = std::strtol(which, &end, 10);
  // Text that is a number throughout is only ever a place: "7" with two controllers open gives
  // null, while "360 pad" goes on to the search by name.
  if (*end == 0) return index >= 0 && index < long(controllers.size()) ? controllers[size_t(index)] : nullptr;
  std::string lower = Lower(which);
  for (Pad* p : controllers) {
    // The description is searched, so a part of the profile's name picks the controller too.
    if (Lower(p->description).find(lower) != std::string::npos) return p;
  }
  return nullptr;
}

const HostPadProfile* ProfileAs(HostPadAs as, bool keyboard) {
  for (const HostPadProfile& p : gProfiles) {
    if (p.keyboard == keyboard && p.as == as) return &p;
  }
  return nullptr;
}

// Swaps the profile and its looked-up controls but leaves the pad's place alone; moving or
// reconnecting it is up to the caller. Controls the device does not know are left out silently.
void Bind(Pad& pad, const HostPadProfile* profile, const char* name) {
  pad.profile = profile;
  pad.bindings.clear();
  for (const HostPadBinding& b : profile->bindings) {
    Resolved r;
    if (Resolve(pad, b, r)) pad.bindings.push_back(r);
  }
  // OwnName cuts at the last " (", so a controller's name may have brackets of its own: "Pad (USB)
  // (guitar)" gives back "Pad (USB)". A profile name containing " (" would upset this.
  pad.description = std::string(name) + " (" + profile->name + ")";
}

// The controller's own name, the description without its profile.
std::string OwnName(const Pad& pad) { return pad.description.substr(0, pad.description.rfind(" (")); }
}  // namespace

bool HostPadsSeatAs(const char* which, HostPadAs as) {
  Pad* pad = PadNamed(which);
  if (!pad) return false;
  // As a remote the controller is matched by its own name again, just as when it was opened, so
  // the profile found may be of another kind.
  const HostPadProfile* profile = as == HostPadAs::kRemote ? MatchProfile(OwnName(*pad).c_str()) : ProfileAs(as, false);
  if (!profile) return false;
  if (profile == pad->profile) return true;
  bool wireless = pad->channel >= 0;
  // Only a move from one wireless kind to another keeps the place; to or from USB the pad is
  // unplaced, and the next poll places it.
  bool stays = wireless && profile->as != HostPadAs::kUsb;
  if (!stays) Unplace(*pad);
  // OwnName returns a copy, so Bind can overwrite the description while it still reads the name.
  Bind(*pad, profile, OwnName(*pad).c_str());
  // A remote whose attachment changes stays on its channel, as one plugged into it.
  if (stays) WPADHostConnect(pad->channel, DeviceType(profile->as));
  return true;
}

const char* HostPadsFind(const char* which) {
  Pad* pad = PadNamed(which);
  return pad ? pad->description.c_str() : nullptr;
}

// Adds a pad without an SDL handle; it gets its place at the next poll, like a new controller.
bool HostPadsSeatKeyboard(HostPadAs as) {
  bool seated = std::any_of(gPads.begin(), gPads.end(), [](const std::unique_ptr<Pad>& p) { return p->keyboard; });
  const HostPadProfile* profile = ProfileAs(as, true);
  if (!gPadsOpen || seated || !profile) return false;
  auto pad = std::make_unique<Pad>();
  pad->keyboard = true;
  Bind(*pad, profile, "keyboard");
  // Keys and events from an earlier seating must not count as played on this one.
  std::fill(std::begin(gKeyHeld), std::end(gKeyHeld), false);
  gKeyEvents.clear();
  gPads.push_back(std::move(pad));
  return true;
}

// Like HostPadsSeatAs, but for the keyboard: a new profile on the same pad, and nothing to do when
// it has that profile already.
bool HostPadsReseatKeyboard(HostPadAs as) {
  const HostPadProfile* profile = ProfileAs(as, true);
  auto it = std::find_if(gPads.begin(), gPads.end(), [](const std::unique_ptr<Pad>& p) { return p->keyboard; });
  if (it == gPads.end() || !profile) return false;
  Pad& pad = **it;
  if (profile == pad.profile) return true;
  Bind(pad, profile, "keyboard");
  // A key held across the change reads as up until it is pressed again, and events taken for the
  // old bindings are dropped.
  std::fill(std::begin(gKeyHeld), std::end(gKeyHeld), false);
  gKeyEvents.clear();
  // The same channel, its attachment changed: the pad's user keeps it.
  if (pad.channel >= 0) WPADHostConnect(pad.channel, DeviceType(profile->as));
  return true;
}

void HostPadsUnseatKeyboard() {
  for (auto it = gPads.begin(); it != gPads.end(); ++it) {
    if ((*it)->keyboard) {
      Unplace(**it);
      // Erasing ends the use of the iterator, hence the return; HostPadsSeatKeyboard lets only one
      // keyboard in.
      gPads.erase(it);
      return;
    }
  }
}

bool HostPadsKey(int usage, bool down, int64_t at) {
  // The usage becomes an index into arrays of kPadKeys entries; 0 is SDL's unknown key.
  if (usage <= 0 || usage >= kPadKeys) return false;
  for (const auto& p : gPads) {
    if (!p->keyboard) continue;
    for (const Resolved& r : p->bindings) {
      if (r.index != usage) continue;
      // Events come in order; a stamp earlier than the last one read keeps the order.
      int64_t last = gKeyEvents.empty() ? at : gKeyEvents.back().at;
      // With the last event at 1000, one stamped 990 is stored as 1000. One event is enough
      // however many bindings use the key, since each reads the same held state.
      gKeyEvents.push_back({usage, down, std::max(at, last)});
      return true;
    }
  }
  return false;
}

// ---- Virtual controllers ----------------------------------------------------------------------

namespace {
struct Virtual {
  SDL_JoystickID id;
  SDL_Joystick* joystick;
};
std::vector<Virtual> gVirtuals;

Virtual* FindVirtual(int id) {
  for (Virtual& v : gVirtuals) {
    if (v.id == id) return &v;
  }
  return nullptr;
}
}  // namespace

// Takes its own hold on the joystick subsystem, which SDL counts, so pads may be opened and closed
// independently. HostVirtualPadDetach gives the hold back.
int HostVirtualPadAttach(const char* name) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  // The directional pad's right button is the last one wanted; counting from 0 this makes 15.
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.name = name;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joystick) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return -1;
  }
  // The instance id, not the device index, which shifts as devices come and go.
  SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  gVirtuals.push_back({id, joystick});
  return id;
}

void HostVirtualPadButton(int id, const char* button, bool down) {
  Virtual* v = FindVirtual(id);
  SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button);
  // The button's enum value serves as the joystick's own button number. Readers see the change
  // after SDL's next joystick update.
  if (v && b != SDL_CONTROLLER_BUTTON_INVALID) SDL_JoystickSetVirtualButton(v->joystick, b, down ? 1 : 0);
}

void HostVirtualPadAxis(int id, const char* axis, float value) {
  Virtual* v = FindVirtual(id);
  SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axis);
  if (v && a != SDL_CONTROLLER_AXIS_INVALID) {
    SDL_JoystickSetVirtualAxis(v->joystick, a, Sint16(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
  }
}

void HostVirtualPadDetach(int id) {
  auto it = std::find_if(gVirtuals.begin(), gVirtuals.end(), [&](const Virtual& v) { return v.id == id; });
  if (it == gVirtuals.end()) return;
  // SDL detaches by device index, so the current one is looked up from the id first.
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    if (SDL_JoystickGetDeviceInstanceID(i) == it->id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  SDL_JoystickClose(it->joystick);
  gVirtuals.erase(it);
  // Pairs with the SDL_InitSubSystem of the attach; an unknown id has returned before this.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
