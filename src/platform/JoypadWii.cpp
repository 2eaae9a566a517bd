// JoypadWii: the eight controller slots behind logical pads 0 to 3, with their assignment, locks,
// reads and the check for more than four controllers.
//
// Sections: kinds and tables; slots; reading a slot; assigning a pad; the poll and its overflow
// check; start-up and reset; direct readers; the multitap layer.
#include "platform/JoypadWii.h"

#include <cmath>
#include <cstring>

#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/Timer.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "platform/UsbWii.h"
#include "script/DataArray.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/kpad/KPAD.h"
#include "sdk/vi/VI.h"
#include "sdk/wpad/WPAD.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

namespace {

// ---- Kinds and tables -------------------------------------------------------------------------

constexpr int kNoButton = -1;
// Counted in reads of the slot, not in frames or time: a poll that takes several host readings
// uses up several. Until it runs out, the slot reports its kind with no button held.
constexpr int kReadDelay = 30;
// The first four slots are wireless channels 0 to 3, the last four USB devices 0 to 3.
constexpr int kNumSlots = 8;

bool IsRemoteKind(JoypadType k) { return k >= kJoypadWiiCore && k <= kJoypadWiiClassic; }
bool IsAttachmentKind(JoypadType k) { return k == kJoypadWiiGuitar || k == kJoypadWiiDrums; }
bool IsWirelessKind(JoypadType k) { return IsRemoteKind(k) || IsAttachmentKind(k); }
bool IsUsbKind(JoypadType k) { return k >= kJoypadUsbKind1 && k <= kJoypadUsbKind4; }

// The kind a wireless device type gives; 0 for a type this game does not take.
JoypadType KindOfDevice(uint32_t type) {
  switch (type) {
    case WPAD_DEV_CORE:
    case WPAD_DEV_NUNCHUK:
    case WPAD_DEV_CLASSIC:
    case WPAD_DEV_FUTURE:
    case WPAD_DEV_UNKNOWN:
      return kJoypadWiiCore;
    case WPAD_DEV_GUITAR:
      return kJoypadWiiGuitar;
    case WPAD_DEV_DRUM:
      return kJoypadWiiDrums;
    default:
      return kJoypadNone;
  }
}

uint32_t FormatOfKind(JoypadType k) {
  switch (k) {
    case kJoypadWiiFS: return WPAD_FMT_CORE_ACC_DPD;
    case kJoypadWiiGuitar: return WPAD_FMT_GUITAR;
    case kJoypadWiiDrums: return WPAD_FMT_DRUM;
    default: return WPAD_FMT_CORE;
  }
}

// Raw bit i to engine button, for the remote's own word and the attachments' words.
const int kWiiRemoteButton[16] = {15, 13, 14, 12, 11, -1, -1, -1, 4, 7, 5, 6, 8, -1, -1, 10};
const int kWiiRemoteGuitarButton[16] = {14, 12, 13, 15, 11, -1, -1, -1, 4, 7, 5, 6, 8, -1, -1, 10};
const int kWiiGuitarButton[16] = {12, 15, 3, 4, 6, 7, 5, 2, -1, 1, 11, 10, 8, 0, 14, 13};
const int kWiiRemoteDrumButton[16] = {12, 14, 15, 13, 11, -1, -1, -1, 4, 7, 5, 6, 8, -1, -1, 9};
const int kWiiDrumButton[16] = {-1, -1, 2, 7, 6, 4, 5, 3, -1, 1, 11, 9, 8, 0, -1, -1};
const int kWiiUSBButton[24] = {7, 6, 5, 4, 2, 3, 0, 1, 8, 11, 9, 10, -1, -1, -1, -1, 12, 14, 15, 13, -1, -1, -1, -1};

// Raw bits whose entry is kNoButton are dropped. With kWiiRemoteButton, raw 0x10 is bit 4, whose
// entry is 11, so the result is 0x800, kPadStart.
template <int N>
uint32_t Translate(const int (&table)[N], uint32_t raw) {
  uint32_t out = 0;
  for (int i = 0; i < N; i++) {
    if ((raw & (1u << i)) && table[i] != kNoButton) out |= 1u << table[i];
  }
  return out;
}

const char* KindName(JoypadType k) {
  switch (k) {
    case kJoypadWiiCore: return "remote";
    case kJoypadWiiGuitar: return "guitar on a remote";
    case kJoypadWiiDrums: return "drums on a remote";
    case kJoypadUsbKind1: return "USB guitar";
    case kJoypadUsbKind2: return "USB sensor guitar";
    case kJoypadUsbKind3: return "USB drums";
    case kJoypadUsbKind4: return "USB drums (second kind)";
    default: return "controller";
  }
}

// ---- Slots --------------------------------------------------------------------------------------

bool gDisabled = false;
bool gInitialized = false;
// Set at the end of a poll and read by the pad reads of the next one, which then pass on only a
// few buttons.
bool gOverflow = false;
UsbWii* gUsb = nullptr;
JoypadScreenNameFunc* gScreenName = nullptr;
JoypadAspectFunc* gAspect = nullptr;

class WiiJoypad;
WiiJoypad* gSlots[kNumSlots] = {};

WiiJoypad* Serving(int pad);

// One physical controller slot: a wireless channel (remote kinds) or a USB device record.
class WiiJoypad {
 public:
  WiiJoypad(JoypadType kind, int channel);

  // Whether the controller this slot expects is there; t is the kind now on its channel.
  bool Connected(JoypadType& t);
  void Connect(JoypadType kind, int pad);
  void Disconnect();
  void SetEnabled(bool on);
  // A kind outside 18 to 27 becomes 0. The kind also tells a wireless slot from a USB one, so
  // Disconnect keeps it.
  void SetJoypadType(JoypadType k) { mKind = k >= kJoypadWiiCore && k <= kJoypadUsbKind4 ? k : kJoypadNone; }
  bool Wireless() const { return IsWirelessKind(mKind) || mKind == kJoypadWiiTwoChannel; }
  // The host controller behind the slot, for the log.
  const char* HostName() const;

  // The logical pad served, -1 while the slot is free. At most one slot may serve a pad, because
  // Serving returns the first match.
  int mPad = -1;
  int mChannel = -1;
  JoypadType mKind = kJoypadNone;
  int mTilt = 0;
  int mReadDelay = 0;
  bool mEnabled = true;
  bool mDisableRequest = false;
  // The lock can outlive the connection: a disconnect clears mPad, while this keeps the pad for an
  // equivalent controller.
  int mLockPad = -1;
  JoypadType mLockKind = kJoypadNone;
};

WiiJoypad::WiiJoypad(JoypadType kind, int channel) {
  SetJoypadType(kind);
  int channels = kind == kJoypadWiiTwoChannel ? 2 : 4;
  bool taken = false;
  // The new slot is not in gSlots yet, so it cannot match itself. A channel that is out of range,
  // or already used by a slot of the same kind, leaves mChannel at -1, and Connected is then
  // false.
  for (WiiJoypad* s : gSlots) {
    if (s && s->mKind == mKind && s->mChannel == channel) taken = true;
  }
  mChannel = channel >= 0 && channel < channels && !taken ? channel : -1;
}

// The kind the wireless channel shows now, 0 when none.
JoypadType ProbeKind(int chan) {
  uint32_t type = WPAD_DEV_NOT_FOUND;
  int32_t r = WPADProbe(chan, &type);
  return r == WPAD_ERR_NONE || r == WPAD_ERR_BUSY ? KindOfDevice(type) : kJoypadNone;
}

// This also changes the slot: a free one takes over whatever kind its channel shows. A slot in use
// must still show the kind it was connected as, so a guitar plugged into a remote counts as the
// remote leaving, unless the slot is locked.
bool WiiJoypad::Connected(JoypadType& t) {
  t = kJoypadNone;
  if (mChannel < 0) return false;
  if (IsUsbKind(mKind)) t = gUsb ? gUsb->Kind(mChannel) : kJoypadNone;
  else t = ProbeKind(mChannel);
  if (mPad == -1 && t != kJoypadNone) {
    SetJoypadType(t);
    return true;
  }
  if (mLockPad >= 0 && IsRemoteKind(mKind) && IsAttachmentKind(t)) {
    t = mKind;
    return true;
  }
  return t != kJoypadNone && t == mKind;
}

const char* WiiJoypad::HostName() const {
  const char* name = IsUsbKind(mKind) ? HostPadsOnUsb(gUsb ? gUsb->Device(mChannel) : 0) : HostPadsOnChannel(mChannel);
  return name ? name : "";
}

void WiiJoypad::Connect(JoypadType kind, int pad) {
  SetJoypadType(kind);
  WiiJoypad* other = pad >= 0 ? Serving(pad) : nullptr;
  // A pad that another slot serves is not taken; mPad then keeps its old value.
  if (!other || other == this) mPad = pad;
  mReadDelay = kReadDelay;
  if (Wireless()) {
    WPADSetDataFormat(mChannel, FormatOfKind(mKind));
  } else if (gUsb) {
    gUsb->SetLED(mChannel, mPad);
  }
  if (HostControllersLogging() && mPad >= 0) {
    TheDebug.Print(MakeString("joypad: pad %d is %s, %s (kind %d)\n", mPad, HostName(), KindName(mKind), mKind));
  }
}

void WiiJoypad::Disconnect() {
  const char* screen = gScreenName ? gScreenName() : nullptr;
  // On this one screen a disconnect gives up the slot's own lock; elsewhere the lock stays. The
  // test needs mPad, so it comes before the clearing.
  if (screen && std::strcmp(screen, "matchmaking_screen") == 0 && mPad >= 0 && mLockPad == mPad) {
    mLockPad = -1;
    mLockKind = kJoypadNone;
  }
  mReadDelay = kReadDelay;
  mPad = -1;
}

void WiiJoypad::SetEnabled(bool on) {
  mEnabled = on;
  if (on || mChannel < 0) return;
  if (Wireless()) WPADDisconnect(mChannel);
  else if (gUsb) gUsb->SetLED(mChannel, -1);
}

// The pad must be 0 or more: -1 would match the first free slot.
WiiJoypad* Serving(int pad) {
  for (WiiJoypad* s : gSlots) {
    if (s && s->mPad == pad) return s;
  }
  return nullptr;
}

// ---- Reading a slot -----------------------------------------------------------------------------

struct Reading {
  uint32_t held = 0;
  char lx = 0, ly = 0, rx = 0, ry = 0, tl = 0, tr = 0;
  uint8_t pressures[4] = {};
};

// kJoypadNone means there was no reading. During the read delay, or after a wireless read error,
// the slot's kind is still returned with held 0. Fields of r that a path does not fill keep the
// caller's values.
JoypadType ReadWiiJoypad(WiiJoypad& s, Reading& r) {
  r.held = 0;
  if (IsUsbKind(s.mKind)) {
    r.tl = r.tr = 0;
    uint32_t raw = 0;
    JoypadType k = gUsb ? gUsb->ReadInstrument(s.mChannel, &raw, &r.lx, &r.ly, &r.rx, &r.ry, r.pressures) : 0;
    if (k == kJoypadNone) return kJoypadNone;
    s.SetJoypadType(k);
    if (s.mReadDelay > 0) {
      s.mReadDelay--;
      return k;
    }
    r.held = Translate(kWiiUSBButton, raw);
    // Keeps the console from dimming the screen while a USB instrument is played. The raw word is
    // tested, so bits without a button count too.
    if (raw) VIResetDimmingCount();
    return k;
  }
  if (!IsWirelessKind(s.mKind)) return kJoypadNone;
  if (s.mReadDelay > 0) {
    s.mReadDelay--;
    return s.mKind;
  }
  WPADExtStatus status;  // room for every format's record
  WPADRead(s.mChannel, &status);
  if (status.err != WPAD_ERR_NONE) {
    s.mReadDelay = kReadDelay;
    return s.mKind;
  }
  if (IsRemoteKind(s.mKind)) {
    r.held = Translate(kWiiRemoteButton, status.button);
  } else if (s.mKind == kJoypadWiiGuitar) {
    r.held = Translate(kWiiRemoteGuitarButton, status.button) | Translate(kWiiGuitarButton, status.extButton);
    if (status.accY <= -85) r.held |= 1u << kPadR1;  // the guitar tilted up
    s.mTilt = status.accY;
    // The whammy value is scaled to the stick range and cut toward zero: 150 gives 529.2 - 578.6 =
    // -49.4, so -49, and 100 gives -225, clamped to -127.
    float whammy = std::trunc(3.528f * status.whammy - 578.6f);
    r.rx = char(whammy < -127.0f ? -127 : whammy > 127.0f ? 127 : int(whammy));
  } else {
    r.held = Translate(kWiiRemoteDrumButton, status.button) | Translate(kWiiDrumButton, status.extButton);
    // Either of these two buttons also sets kPadR3: extension bit 5 alone is button 4, 0x10, and
    // held becomes 0x410.
    if (r.held & ((1u << kPadR1) | (1u << kPadFaceTop))) r.held |= 1u << kPadR3;
    std::memset(r.pressures, 0, sizeof(r.pressures));
  }
  return s.mKind;
}

// ---- Assigning a pad ----------------------------------------------------------------------------

bool IsEquivalentToLockedType(JoypadType lock, JoypadType k) {
  // Remote kinds stand for each other, as do kinds 24 and 25, and 26 and 27. A lock of 18 accepts
  // 20 but refuses 22, and a guitar or drums on a remote matches only its own kind.
  if (lock == k) return true;
  if (IsRemoteKind(lock)) return IsRemoteKind(k);
  if (lock == kJoypadUsbKind1 || lock == kJoypadUsbKind2) return k == kJoypadUsbKind1 || k == kJoypadUsbKind2;
  if (lock == kJoypadUsbKind3 || lock == kJoypadUsbKind4) return k == kJoypadUsbKind3 || k == kJoypadUsbKind4;
  return false;
}

WiiJoypad* LockFor(int pad) {
  for (WiiJoypad* s : gSlots) {
    if (s && s->mLockPad == pad) return s;
  }
  return nullptr;
}

// Connects the slot for the pad unless a lock of the pad refuses the kind; the slot that serves.
WiiJoypad* ConnectUnderLock(WiiJoypad* slot, JoypadType t, int pad) {
  // With a lock, the slot that holds it is the one connected and returned, not the argument. A
  // refusal returns null, and AddWiiJoypad goes on searching.
  if (WiiJoypad* lock = LockFor(pad)) {
    if (!IsEquivalentToLockedType(lock->mLockKind, t)) return nullptr;
    lock->Connect(t, pad);
    return lock;
  }
  slot->Connect(t, pad);
  return slot;
}

WiiJoypad* SlotOf(int channel, bool usb) {
  for (WiiJoypad* s : gSlots) {
    // Wireless and USB channel numbers overlap, so the kind decides: channel 0 is slot 0 for
    // wireless and slot 4 for USB.
    if (s && s->mChannel == channel && (usb ? IsUsbKind(s->mKind) : IsWirelessKind(s->mKind))) return s;
  }
  return nullptr;
}

// The remote on channel c always gets pad c; a USB instrument takes a free pad and gives way when
// the remote of its pad's channel connects.
WiiJoypad* AddWiiJoypad(int p) {
  if (WiiJoypad* s = Serving(p)) return s;
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
    JoypadType t = ProbeKind(c);
    if (t == kJoypadNone) continue;
    if (c != p) {
      // For example, a USB guitar has pad 1, a remote appears on channel 1, and pad 3 is being
      // filled. The guitar moves to pad 3, and pad 1 is then free for the remote at its own next
      // read.
      WiiJoypad* usb = Serving(c);
      if (usb && IsUsbKind(usb->mKind)) {
        JoypadSwapPads(c, p);
        JoypadData* d = JoypadGetPadData(c);
        d->mButtons = 0;
        d->mConnected = false;
        usb->mPad = p;
        if (gUsb) gUsb->SetLED(usb->mChannel, p);
        return usb;
      }
      continue;
    }
    WiiJoypad* s = SlotOf(c, false);
    if (!s || s->mPad != -1 || !s->mEnabled) continue;
    if (WiiJoypad* served = ConnectUnderLock(s, t, p)) return served;
  }
  for (int u = 0; u < UsbWii::kNumDevices; u++) {
    JoypadType t = gUsb ? gUsb->Kind(u) : kJoypadNone;
    if (t == kJoypadNone) continue;
    WiiJoypad* s = SlotOf(u, true);
    if (!s || s->mPad != -1 || !s->mEnabled) continue;
    if (WiiJoypad* served = ConnectUnderLock(s, t, p)) return served;
  }
  return nullptr;
}

// ---- The overflow check ------------------------------------------------------------------------

bool CheckOverflow() {
  // Counts the slots serving a pad, then the connected spares that are enabled. Four served pads
  // and one spare make 5, which is an overflow; switching the spare off with its start button
  // brings the count back to 4.
  int count = 0;
  for (WiiJoypad* s : gSlots) {
    if (s && s->mPad >= 0) count++;
  }
  for (WiiJoypad* s : gSlots) {
    if (!s || s->mPad >= 0) continue;
    JoypadType t;
    bool connected = s->Connected(t);
    if (connected && s->mEnabled) {
      Reading scratch;
      JoypadType k = ReadWiiJoypad(*s, scratch);
      if (k == kJoypadNone) continue;
      if (scratch.held & (1u << kPadStart)) {
        s->SetEnabled(false);  // the extra controller switched off by its start button
        s->mReadDelay = kReadDelay;
        continue;
      }
      count++;
      HomeMenu* home = ThePlatformMgr.GetHomeMenu();
      bool homeHeld = scratch.held & ((1u << kPadL3) | (1u << kPadR3));
      if (k != kJoypadUsbKind3 && k != kJoypadUsbKind4 && homeHeld && !home->BanIconActive()) {
        home->ActivateBanIcon(true);
      }
    } else if (!connected) {
      // The controller is gone, so the slot may be used again when one comes back.
      s->SetEnabled(true);
    }
  }
  return count > 4;
}

void OnSync(int32_t result, int32_t num) {
  // A sync that ended with result 0 starts the next one, so controllers can go on being added.
  if (result == 0) WPADStartSyncDevice();
}

void OnConnect(int32_t chan, int32_t reason) {
  uint32_t type = WPAD_DEV_NOT_FOUND;
  int32_t r = WPADProbe(chan, &type);
  if (r != WPAD_ERR_NONE && r != WPAD_ERR_BUSY) return;
  JoypadType k = KindOfDevice(type);
  if (k != kJoypadNone) WPADSetDataFormat(chan, FormatOfKind(k));
}

void* EngineAlloc(uint32_t size) { return MemAlloc(int(size), 32); }
int32_t EngineFree(void* p) {
  MemFree(p);
  return 1;
}
void* ConsoleAlloc(uint32_t size) { return WiiMalloc(int(size)); }
int32_t ConsoleFree(void* p) {
  WiiFree(p);
  return 1;
}

// JoypadTerminate leaves this true, so a second JoypadInit does not start the library again.
bool gWiiJoypadInitCommon = false;
}  // namespace

// ---- The poll -----------------------------------------------------------------------------------

JoypadType ReadSingleJoypad(int pad, uint32_t* held, char* lx, char* ly, char* rx, char* ry, char* tl, char* tr,
                            float* sensors, float* pressures) {
  // Only pads 0 to 3 are served, although there are eight logical pads.
  if (gDisabled || !gInitialized || pad < 0 || pad > 3) return kJoypadNone;
  WiiJoypad* s = Serving(pad);
  if (!s) s = AddWiiJoypad(pad);
  if (!s) return kJoypadNone;
  // A request to disable waits until here, where the pad reports kJoypadNone in the same read that
  // frees its slot.
  if (s->mDisableRequest) {
    s->SetEnabled(false);
    s->Disconnect();
    s->mDisableRequest = false;
    return kJoypadNone;
  }
  JoypadType t;
  if (!(s->Connected(t) && s->mEnabled)) {
    // A different kind on the channel, or an overflow, ends this read with kJoypadNone, so the pad
    // is seen leaving before a later read can add the new controller. Otherwise a replacement is
    // looked for right away.
    if ((t != kJoypadNone && t != s->mKind) || gOverflow) {
      s->Disconnect();
      return kJoypadNone;
    }
    s->Disconnect();
    s = AddWiiJoypad(pad);
    if (!s) return kJoypadNone;
  }
  Reading r;
  // The caller's stick values go in because some reads do not touch them: a plain remote fills
  // none, so they come back unchanged.
  r.lx = *lx;
  r.ly = *ly;
  r.rx = *rx;
  r.ry = *ry;
  JoypadType kind = ReadWiiJoypad(*s, r);
  // In an overflow only buttons 9, 10 and 11 get through, the mask 0xE00; sticks, triggers and
  // pressures read as 0.
  if (gOverflow) {
    *held = r.held & ((1u << kPadL3) | (1u << kPadR3) | (1u << kPadStart));
    *lx = *ly = *rx = *ry = *tl = *tr = 0;
    for (int i = 0; i < 8; i++) pressures[i] = 0.0f;
  } else {
    *held = r.held;
    *lx = r.lx;
    *ly = r.ly;
    *rx = r.rx;
    *ry = r.ry;
    *tl = r.tl;
    *tr = r.tr;
    // The four raw pressures go to buttons 4 to 7, scaled to 0 to 1, so 51 becomes 0.2. Buttons 0
    // to 3 get 0.
    for (int i = 0; i < 4; i++) {
      pressures[i] = 0.0f;
      pressures[4 + i] = r.pressures[i] / 255.0f;
    }
  }
  return kind;
}

void JoypadPoll() {
  ServiceLog("JoypadPoll");
  if (gDisabled || !gInitialized) return;
  // The host's controllers fill the libraries' records and their callbacks run: on the console
  // the libraries do this by themselves between frames. Each of the host's readings since the
  // last frame is read in turn, so that its messages carry the time it was played at: the keys
  // pressed up to now among them.
  HostKeysRead();
  bool first = true;
  // The body runs at least once, so the pads are polled even when the first step says there is no
  // more to come.
  for (bool more = true; more; first = false) {
    int64_t at = 0;
    more = HostPadsPollStep(at);
    // USB devices are polled once a frame, at the last step, just before the pads are read for it.
    if (!more && gUsb) gUsb->Poll();
    JoypadPollCommon(at, first);
  }
  // Must follow the pad reads: they hand free controllers to pads, and only what is left over
  // counts as a spare. The pad reads see the result from the next poll on.
  gOverflow = CheckOverflow();
  ThePlatformMgr.SetControllerOverflow(gOverflow);
}

bool JoypadOverflow() { return gOverflow; }

const char* JoypadHostName(int pad) {
  WiiJoypad* s = pad >= 0 ? Serving(pad) : nullptr;
  JoypadType t;
  if (!s || !s->Connected(t)) return nullptr;
  const char* name = s->HostName();
  return *name ? name : nullptr;
}

// ---- Start-up and reset -------------------------------------------------------------------------

void WiiJoypadInitCommon(bool useEngineHeap) {
  if (gWiiJoypadInitCommon) return;
  gWiiJoypadInitCommon = true;
  if (useEngineHeap) WPADRegisterAllocator(EngineAlloc, EngineFree);
  else WPADRegisterAllocator(ConsoleAlloc, ConsoleFree);
  WPADInit();
}

void JoypadInit() {
  DataArray* cfg = RequiredSystemConfig("joypad");
  int disable = 0;
  cfg->FindData("disable", disable, false);
  gDisabled = disable != 0;
  if (gDisabled) return;
  // These are starting kinds only: they fix which slots are wireless and which are USB, and
  // Connected replaces them with what it finds. Slots of the same kind differ in channel, so the
  // constructor finds no duplicate.
  static const JoypadType kKinds[kNumSlots] = {kJoypadWiiCore,  kJoypadWiiCore,  kJoypadWiiCore,  kJoypadWiiCore,
                                               kJoypadUsbKind1, kJoypadUsbKind1, kJoypadUsbKind3, kJoypadUsbKind3};
  static const int kChannels[kNumSlots] = {0, 1, 2, 3, 0, 1, 2, 3};
  for (int i = 0; i < kNumSlots; i++) gSlots[i] = new WiiJoypad(kKinds[i], kChannels[i]);
  int vendor = 0;
  cfg->FindData("usb_instrument_vendor", vendor, false);
  gUsb = new UsbWii(uint16_t(vendor));
  WiiJoypadInitCommon(true);
  KPADInit();
  WPADSetSyncDeviceCallback(OnSync);
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) KPADSetConnectCallback(c, OnConnect);
  WPADSetAutoSleepTime(15);
  // Set before the two calls below, because without it JoypadReset leaves the slots and formats
  // alone.
  gInitialized = true;
  JoypadInitCommon(cfg);
  JoypadReset();
}

void JoypadTerminate() {
  for (WiiJoypad*& s : gSlots) {
    delete s;
    s = nullptr;
  }
  delete gUsb;
  gUsb = nullptr;
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) KPADSetConnectCallback(c, nullptr);
  gInitialized = false;
  gDisabled = false;
  gOverflow = false;
  JoypadTerminateCommon();
}

void JoypadReset() {
  ResetAllUsersPads();
  if (TheUserMgr) {
    std::vector<LocalUser*> users;
    TheUserMgr->GetLocalUsers(users);
    for (int i = 0; i < 4 && i < int(users.size()); i++) AssociateUserAndPad(users[i], i);
  }
  if (!gInitialized) return;
  for (WiiJoypad* s : gSlots) {
    if (s) s->Disconnect();
  }
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) WPADSetDataFormat(c, WPAD_FMT_CORE);
}

void JoypadSetMtapConfig(bool, bool) {}

void JoypadKeepAlive(int, bool) {}

void JoypadSetCurrentScreenNameFunc(JoypadScreenNameFunc* func) { gScreenName = func; }

void JoypadSetAspectFunc(JoypadAspectFunc* func) { gAspect = func; }

// ---- Locks and requests -------------------------------------------------------------------------

void LockWiiJoypad(int pad) {
  WiiJoypad* s = Serving(pad);
  if (!s) return;
  // Locking a pad that a USB instrument serves clears that slot's lock instead of setting one.
  bool lockable = IsWirelessKind(s->mKind) || s->mKind == kJoypadWiiTwoChannel;
  s->mLockPad = lockable ? pad : -1;
  s->mLockKind = lockable ? s->mKind : kJoypadNone;
}

void UnlockWiiJoypad(int pad) {
  for (WiiJoypad* s : gSlots) {
    // Matched by the lock and not by the pad served, because a locked slot may be disconnected.
    if (s && s->mLockPad == pad) {
      s->mLockPad = -1;
      s->mLockKind = kJoypadNone;
    }
  }
}

void UnlockAllWiiJoypads() {
  for (WiiJoypad* s : gSlots) {
    if (s) {
      s->mLockPad = -1;
      s->mLockKind = kJoypadNone;
    }
  }
}

void DisableWiiJoypad(int pad) {
  // Takes effect at the pad's next read, in ReadSingleJoypad.
  if (WiiJoypad* s = Serving(pad)) s->mDisableRequest = true;
}

void JoypadSetQuorvinMode(int pad, int mode) {
  WiiJoypad* s = Serving(pad);
  if (!s || !IsUsbKind(s->mKind) || !gUsb) return;
  gUsb->SetQuorvin(s->mChannel, mode == 0 ? 255 : mode == 1 ? 64 : 1);
}

void JoypadWiiEnableDPD(bool on) {
  ServiceLog("JoypadWiiEnableDPD");
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
    if (on) KPADEnableDPD(c);
    else KPADDisableDPD(c);
  }
}

// ---- Direct readers -----------------------------------------------------------------------------

int JoypadPollWiiRemotes() {
  HostPadsPoll();  // the host's controllers, outside the engine's poll
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
    if (ProbeKind(c) == kJoypadNone) continue;
    WPADExtStatus s;
    WPADRead(c, &s);
    if (s.err != WPAD_ERR_NONE || !s.button) continue;
    // The lowest channel with a button down decides: HOME on channel 1 is not seen while channel 0
    // holds another button.
    return (s.button & WPAD_BUTTON_HOME) ? 14 : 1;
  }
  return 0;
}

void getKpadsInfo(kPadInfo& info, int pad) {
  HostPadsPoll();
  WiiJoypad* s = Serving(pad);
  JoypadType t = kJoypadNone;
  bool connected = s && s->Connected(t);
  auto fromPointer = [&info](int chan) {
    KPADStatus k;
    if (KPADRead(chan, &k, 1) < 1) return false;
    // The pointer's -1 to 1 across the screen in screen units.
    info.x = k.pos.x * 320.0f;
    info.y = k.pos.y * 240.0f;
    info.triggered = k.trig;
    info.error = k.wpadErr;
    info.held = k.hold;
    info.released = k.release;
    return true;
  };
  if (connected && s->mKind == kJoypadWiiCore && s->mChannel >= 0 && fromPointer(s->mChannel)) return;
  if (connected && IsAttachmentKind(s->mKind)) {
    WPADExtStatus st;
    WPADRead(s->mChannel, &st);
    float limitX = gAspect && gAspect() == 2 ? 413.0f : 305.0f;
    // A stick value of 1 moves the position 5 units per call, so the speed follows the call rate.
    // The y value is subtracted, so a positive stickY lowers info.y.
    info.x += 5.0f * st.stickX;
    info.y -= 5.0f * st.stickY;
    info.x = info.x < -limitX ? -limitX : info.x > limitX ? limitX : info.x;
    info.y = info.y < -230.0f ? -230.0f : info.y > 230.0f ? 230.0f : info.y;
    uint32_t last = info.held;
    info.held = st.extButton;
    // For example, held was 3 and is now 6, so 4 is triggered and 1 is released.
    info.triggered = st.extButton & ~last;
    info.released = last & ~st.extButton;
    info.error = st.err;
    return;
  }
  WiiJoypad* zero = SlotOf(0, false);
  JoypadType t0;
  if (zero && IsRemoteKind(zero->mKind) && zero->Connected(t0) && fromPointer(0)) return;
  // With no source left, the position is parked outside the 320 by 240 range of the pointer.
  info = kPadInfo{-400.0f, -300.0f, 0, -4, 0, 0};
}

int USBPoll(int pad) {
  WiiJoypad* s = Serving(pad);
  JoypadType t;
  if (!s || !IsUsbKind(s->mKind) || !gUsb || !s->Connected(t)) return -1;
  HostPadsPoll();
  gUsb->Poll();
  Reading r;
  uint32_t raw = 0;
  if (!gUsb->ReadInstrument(s->mChannel, &raw, &r.lx, &r.ly, &r.rx, &r.ry, r.pressures)) return -1;
  // The table goes no higher than button 15, so a reading cannot be mistaken for the -1 that means
  // no instrument.
  return int(Translate(kWiiUSBButton, raw));
}

// ---- The multitap layer -------------------------------------------------------------------------

namespace {
bool gMtapEnabled = false;
Timer gMtapTimer;
}  // namespace

void MtapInit() {
  DataArray* cfg = SystemConfig("system", "multitap");
  int disable = 0;
  if (cfg) cfg->FindData("disable", disable, false);
  gMtapEnabled = disable == 0;
  if (gMtapEnabled) gMtapTimer.Restart();
}

void MtapPoll() {
  if (!gMtapEnabled) return;
  // The ports would be checked every 1.5 ms; this console's port layer reports no multitap, so
  // nothing ever changes.
  if (gMtapTimer.SplitMs() >= 1.5f) gMtapTimer.Restart();
}

void MtapTerminate() { gMtapEnabled = false; }
