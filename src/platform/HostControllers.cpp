// HostControllers: the mapping file read into profiles, and the host's controllers and keyboard
// opened with them.
#include "platform/HostControllers.h"

#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "sdk/hostinput/HostKeys.h"

namespace {
bool gLogging = false;

// Symbols and quoted strings are both accepted, so a name in the mapping file may be written
// either way. An element past the end or of another kind gives null.
const char* TextAt(const DataArray* a, int i) {
  if (i >= a->Size()) return nullptr;
  if (a->Type(i) == kDataSymbol) return a->LiteralSym(i).Str();
  if (a->Type(i) == kDataString) return a->LiteralStr(i);
  return nullptr;
}

// On failure out keeps its old value, so an optional element can leave a default in place.
bool IntAt(const DataArray* a, int i, int& out) {
  if (i >= a->Size() || a->Type(i) != kDataInt) return false;
  out = a->LiteralInt(i);
  return true;
}

struct TargetName {
  const char* name;
  HostPadTarget target;
};
const TargetName kTargets[] = {
    {"core", HostPadTarget::kCore},         {"ext", HostPadTarget::kExt},
    {"usb", HostPadTarget::kUsb},           {"hat", HostPadTarget::kHat},
    {"tilt", HostPadTarget::kTilt},         {"whammy", HostPadTarget::kWhammy},
    {"stick_x", HostPadTarget::kStickX},    {"stick_y", HostPadTarget::kStickY},
    {"analog", HostPadTarget::kAnalog},     {"pressure", HostPadTarget::kPressure},
    {"pointer_x", HostPadTarget::kPointerX}, {"pointer_y", HostPadTarget::kPointerY},
};

// A hat direction by name or number.
bool DirectionAt(const DataArray* a, int i, int& out) {
  // The position in this list is the direction's number: up 0, right 1, down 2, left 3. A text
  // that is not one of the four fails and is not tried as a number.
  static const char* const kDirs[] = {"up", "right", "down", "left"};
  if (const char* t = TextAt(a, i)) {
    for (int d = 0; d < 4; d++) {
      if (std::strcmp(t, kDirs[d]) == 0) {
        out = d;
        return true;
      }
    }
    return false;
  }
  return IntAt(a, i, out);
}

// (control target a [b])
bool ReadControl(const DataArray* c, HostPadBinding& b) {
  // The result is false as soon as a required part is missing, by which time b may be partly
  // filled. The caller must then throw b away.
  const char* control = TextAt(c, 0);
  const char* target = TextAt(c, 1);
  // A number key's name reads as a number.
  int number = 0;
  // The key 1 written bare in the file is parsed as an integer, so it is turned back into the text
  // "1" to serve as a control name like the others.
  if (!control && IntAt(c, 0, number)) b.control = std::to_string(number);
  else if (control) b.control = control;
  else return false;
  if (!target) return false;
  bool known = false;
  for (const TargetName& t : kTargets) {
    if (std::strcmp(target, t.name) == 0) {
      b.target = t.target;
      known = true;
    }
  }
  if (!known) return false;
  // These targets mean nothing without a number telling which button, direction or value is set.
  // For the rest, such as tilt or whammy, element 2 is not looked at.
  bool needsA = b.target == HostPadTarget::kCore || b.target == HostPadTarget::kExt ||
                b.target == HostPadTarget::kUsb || b.target == HostPadTarget::kHat ||
                b.target == HostPadTarget::kAnalog || b.target == HostPadTarget::kPressure;
  // A hat takes direction names as well as numbers, and a second one is optional: (control hat up
  // right) gives a = 0 and b = 1.
  if (b.target == HostPadTarget::kHat) {
    if (!DirectionAt(c, 2, b.a)) return false;
    if (c->Size() > 3 && !DirectionAt(c, 3, b.b)) return false;
    return true;
  }
  if (needsA && !IntAt(c, 2, b.a)) return false;
  if (c->Size() > 3 && !IntAt(c, 3, b.b)) return false;
  return true;
}

// False rejects the whole profile: no name, no usable kind, or a combination that cannot work. A
// bad control is milder: it costs one notice and the rest of the profile stands.
bool ReadProfile(const DataArray* e, uint16_t usbVendor, HostPadProfile& p) {
  const char* name = TextAt(e, 0);
  if (!name) return false;
  p.name = name;
  if (const DataArray* match = e->FindArray("match", false)) {
    // Element 0 is the word "match" itself, so the texts begin at 1. Elements that are not text
    // are passed over.
    for (int i = 1; i < match->Size(); i++) {
      if (const char* t = TextAt(match, i)) p.match.push_back(t);
    }
  }
  // The keyboard's profile is taken by a seat, never by a controller's name.
  p.keyboard = e->FindArray("keyboard", false) != nullptr;
  if (p.keyboard && !p.match.empty()) return false;
  const DataArray* as = e->FindArray("as", false);
  const char* kind = as ? TextAt(as, 1) : nullptr;
  // The "as" entry is required, because without it there is no telling which console device the
  // controller stands for.
  if (!kind) return false;
  if (std::strcmp(kind, "remote") == 0) p.as = HostPadAs::kRemote;
  else if (std::strcmp(kind, "guitar") == 0) p.as = HostPadAs::kGuitar;
  else if (std::strcmp(kind, "drum") == 0) p.as = HostPadAs::kDrum;
  else if (std::strcmp(kind, "usb") == 0) {
    int product = 0;
    // The range check comes before the cast to 16 bits: 65536 is refused here, where the cast
    // would have turned it into product 0.
    if (!IntAt(as, 2, product) || product < 0 || product > 0xFFFF) return false;
    p.as = HostPadAs::kUsb;
    p.usbVendor = usbVendor;
    p.usbProduct = uint16_t(product);
  } else {
    return false;
  }
  // Keys reach wireless records only.
  if (p.keyboard && p.as == HostPadAs::kUsb) return false;
  if (const DataArray* controls = e->FindArray("controls", false)) {
    for (int i = 1; i < controls->Size(); i++) {
      // A fresh binding for each control keeps values from a half-read one out of the next.
      HostPadBinding b;
      if (controls->Type(i) == kDataArray && ReadControl(controls->Node(i).LiteralArray(), b)) {
        p.bindings.push_back(b);
      } else {
        TheDebug.Notify(kNoticeJoypad, "host profile %s: control %d cannot be read (%s, line %d)", name, i,
                                   controls->File(), controls->Line());
      }
    }
  }
  return true;
}
}  // namespace

// Appends to out without clearing it, in file order. Top-level elements that are not arrays are
// skipped without a notice; an array that does not make a profile gets one.
void HostControllersProfiles(const DataArray* file, uint16_t usbVendor, std::vector<HostPadProfile>& out) {
  if (!file) return;
  for (int i = 0; i < file->Size(); i++) {
    if (file->Type(i) != kDataArray) continue;
    const DataArray* e = file->Node(i).LiteralArray();
    HostPadProfile p;
    if (ReadProfile(e, usbVendor, p)) {
      out.push_back(p);
    } else {
      TheDebug.Notify(kNoticeJoypad, "a host profile cannot be read (%s, line %d)", e->File(), e->Line());
    }
  }
}

bool HostControllersOpen(const DataArray* file, bool virtualOnly) {
  // The vendor stays 0 when the configuration has no "joypad" section or no such entry.
  int vendor = 0;
  if (DataArray* cfg = SystemConfig("joypad")) cfg->FindData("usb_instrument_vendor", vendor, false);
  std::vector<HostPadProfile> profiles;
  HostControllersProfiles(file, uint16_t(vendor), profiles);
  if (!HostPadsOpen(profiles, virtualOnly)) {
    TheDebug.Notify(kNoticeJoypad, "the host's controllers cannot be read: %s", HostPadsError());
    return false;
  }
  // Set only once the pads are open, so a failed start leaves logging as it was.
  gLogging = true;
  return true;
}

void HostControllersInit() {
  if (DataArray* file = DataReadFile("config/host_controllers.dta", false)) {
    HostControllersOpen(file, false);
    // The tree is this function's to release, whether or not the pads could be opened.
    file->Release();
  } else {
    TheDebug.Notify(kNoticeJoypad, "config/host_controllers.dta cannot be read: no host controller is used");
  }
  // The keyboard is opened even when the mapping file is missing or the controllers failed, as it
  // does not depend on either.
  if (!HostKeysOpen()) TheDebug.Notify(kNoticeKeyboard, "the host's keyboard cannot be read");
}

void HostControllersTerminate() {
  HostKeysClose();
  HostPadsClose();
  gLogging = false;
}

bool HostControllersLogging() { return gLogging; }
