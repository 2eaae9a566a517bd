// Joypad: the pad records, detection of controller types, the per-frame poll and its messages.
#include "platform/Joypad.h"

#include <cmath>

#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformBindings.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "sdk/os/OS.h"

namespace {
JoypadData gJoypadData[kNumJoypads];
bool gJoypadDisabled[kNumJoypads];
DataArray* gControllersCfg = nullptr;
DataArray* gButtonMeanings = nullptr;
bool gJoypadLibInitialized = false;
// Cleared while JoypadPollForButton runs its own poll. Messages met while it is false are dropped,
// not kept for later.
bool gExportMsgs = true;
constexpr float kAnalogRestPos = 0.0f;

// Made on first use and kept: the sinks outlive any order of static destruction.
MsgSource& JoypadMsgSource() {
  static MsgSource* sSource = new MsgSource;
  return *sSource;
}

void Send(DataArray* msg) {
  if (gExportMsgs) JoypadMsgSource().Export(msg, false);
}

// Replaces a held reference. The new array gains its reference before the old one is released, so
// holding the same array again cannot drop its count to zero in between. A null array just empties
// the slot.
void Hold(DataArray*& slot, DataArray* a) {
  if (a) a->AddRef();
  if (slot) slot->Release();
  slot = a;
}

// The three kinds of symbol the poll compares, interned once.
struct Keys {
  Symbol none{"none"}, unknown{"unknown"}, kick{"cv_kick_xbox"};
  Symbol detect{"detect"}, orList{"or"}, type{"type"}, button{"button"}, stick{"stick"},
      trigger{"trigger"}, y{"Y"};
  Symbol hasSticks{"has_analog_sticks"}, translate{"translate_sticks"}, ignoreButtons{"ignore_buttons"},
      isDrum{"is_drum"}, cymbal{"cymbal_mask"}, green{"green_cymbal_mask"}, yellow{"yellow_cymbal_mask"},
      blue{"blue_cymbal_mask"}, quorvin{"is_quorvin_guitar"}, lefty{"lefty_flip"};
};

const Keys& K() {
  static const Keys sKeys;
  return sKeys;
}

bool IsArray(const DataArray* a, int i) { return i < a->Size() && a->Type(i) == kDataArray; }

// Element i as an integer, or def when absent or of another kind.
int JoypadIntAt(const DataArray* a, int i, int def) {
  if (i >= a->Size()) return def;
  DataType t = a->Type(i);
  if (t == kDataInt) return a->LiteralInt(i);
  // Floats are cut toward zero, so 2.9 reads as 2 and -2.9 as -2.
  if (t == kDataFloat) return int(a->LiteralFloat(i));
  return def;
}

float FloatAt(const DataArray* a, int i, float def) {
  if (i >= a->Size()) return def;
  DataType t = a->Type(i);
  if (t == kDataFloat) return a->LiteralFloat(i);
  if (t == kDataInt) return float(a->LiteralInt(i));
  return def;
}

// A rule of a detect alternative against the record.
bool RuleHolds(const DataArray* rule, const JoypadData& d) {
  // A rule without a leading symbol, or with a head not known here, counts as holding, so it does
  // not keep an entry from matching.
  if (rule->Size() == 0 || rule->Type(0) != kDataSymbol) return true;
  Symbol head = rule->LiteralSym(0);
  const Keys& k = K();
  if (head == k.type) return d.mType == JoypadIntAt(rule, 1, -1);
  if (head == k.button) {
    int n = JoypadIntAt(rule, 1, -1);
    // A missing button number reads as -1 and fails. The upper bound also keeps the shift within
    // the 32 bits of the mask.
    return n >= 0 && n < 32 && (d.mButtons & (1u << n));
  }
  if (head == k.stick) {
    int n = JoypadIntAt(rule, 1, -1);
    if (n < 0 || n > 1) return false;
    bool y = rule->Size() > 2 && rule->Type(2) == kDataSymbol && rule->LiteralSym(2) == k.y;
    // The comparison is exact, so a rule can ask for 1.0, which is what a raw 127 becomes in
    // PollPad. A missing value reads as NAN, which equals nothing, so the rule fails.
    return d.mSticks[n][y ? 1 : 0] == FloatAt(rule, 3, NAN);
  }
  if (head == k.trigger) {
    int n = JoypadIntAt(rule, 1, -1);
    return n >= 0 && n < 2 && d.mTriggers[n] == FloatAt(rule, 2, NAN);
  }
  return true;
}

// Element 0 is a label; every rule after it must hold.
bool AlternativeMatches(const DataArray* alt, const JoypadData& d) {
  // With no rules after the label this matches any pad, so such an entry hides those listed after
  // it in the controllers list.
  for (int i = 1; i < alt->Size(); i++) {
    if (alt->Type(i) == kDataArray && !RuleHolds(alt->Node(i).LiteralArray(), d)) return false;
  }
  return true;
}

bool DetectMatches(const DataArray* detect, const JoypadData& d) {
  // With an "or" list one matching alternative is enough, and an empty list matches nothing.
  // Without it the detect array is itself the single alternative, its own tag serving as the
  // label.
  if (const DataArray* alts = detect->FindArray(K().orList, false)) {
    for (int i = 1; i < alts->Size(); i++) {
      if (IsArray(alts, i) && AlternativeMatches(alts->Node(i).LiteralArray(), d)) return true;
    }
    return false;
  }
  return AlternativeMatches(detect, d);
}

// The controllers entry of a type, or null.
DataArray* TypeEntry(Symbol type) { return gControllersCfg ? gControllersCfg->FindArray(type, false) : nullptr; }

// A match is also stored in the pad's mControllerType, so testing a type changes the record.
bool EntryMatches(DataArray* entry, JoypadData& d) {
  DataArray* detect = entry->FindArray(K().detect, true);
  if (!detect || !DetectMatches(detect, d)) return false;
  d.mControllerType = entry->LiteralSym(0);
  return true;
}

// The default covers a missing type, a missing key and a value that is not a number alike.
int EntryInt(Symbol type, Symbol key, int def) {
  DataArray* entry = TypeEntry(type);
  DataArray* a = entry ? entry->FindArray(key, false) : nullptr;
  return a ? JoypadIntAt(a, 1, def) : def;
}

int8_t ToByte(float v) {
  // Cuts toward zero and then clamps to a signed byte: 0.5 gives 63.5 and so 63, 1.0 gives 127,
  // and -1.5 gives -190, held at -128.
  float t = std::trunc(127.0f * v);
  return int8_t(t < -128.0f ? -128 : t > 127.0f ? 127 : int(t));
}

// The stick buttons of one stick: positive x is right, positive y is down.
uint32_t StickButtons(int s, float x, float y, float t) {
  // Each stick has its own four bits, the second stick's lying 4 higher. The axes are judged
  // apart, so a diagonal sets two bits. The test is strict: with a threshold of 0.5, 0.6 sets
  // right and exactly 0.5 sets nothing.
  uint32_t b = 0;
  const float r = kAnalogRestPos;
  if (x - r > t) b |= 1u << (kPadLStickRight + 4 * s);
  else if (r - t > x) b |= 1u << (kPadLStickLeft + 4 * s);
  if (y - r > t) b |= 1u << (kPadLStickDown + 4 * s);
  else if (r - t > y) b |= 1u << (kPadLStickUp + 4 * s);
  return b;
}

bool CymbalMaskHeld(Symbol type, Symbol key, uint32_t held) {
  // All bits of the mask must be held together. A type without the key gets 0xFFFF, which asks for
  // all sixteen low buttons at once.
  uint32_t mask = uint32_t(EntryInt(type, key, 0xFFFF));
  return (mask & held) == mask;
}

// What went down on each pad over the readings of the frame so far.
uint32_t gPressedThisFrame[kNumJoypads] = {};

void PollPad(int p, int64_t readAt) {
  JoypadData& d = gJoypadData[p];
  const Keys& k = K();
  // A disabled pad is still read if it was last detected as the kick controller.
  if (gJoypadDisabled[p] && d.mControllerType != k.kick) return;
  d.mReadAt = readAt;
  // The sticks go into the read holding the last poll's values, while triggers, sensors and
  // pressures start from zero.
  char lx = ToByte(d.mSticks[0][0]), ly = ToByte(d.mSticks[0][1]);
  char rx = ToByte(d.mSticks[1][0]), ry = ToByte(d.mSticks[1][1]);
  char tl = 0, tr = 0;
  float sensors[3] = {};
  float pressures[8] = {};
  uint32_t held = 0;
  JoypadType type = ReadSingleJoypad(p, &held, &lx, &ly, &rx, &ry, &tl, &tr, sensors, pressures);
  bool connecting = false, disconnecting = false;
  if (type == kJoypadNone) {
    // A pad that was not connected before has nothing to report. One that just went away carries
    // on with no buttons held, so whatever was down gets its release message: old buttons 0x5 give
    // two ButtonUpMsg. Its type is "none" by then, so those carry kActionNone.
    if (!d.mConnected) return;
    d.mConnected = false;
    held = 0;
    disconnecting = true;
  } else {
    if (!d.mConnected) {
      d.mConnected = true;
      connecting = true;
    }
    // Stored before the type is looked up, since a detect rule may test it.
    d.mType = type;
  }

  // The type is detected here against the last poll's sticks and triggers, to decide whether the
  // stick bytes count, and again below against the new ones. Button rules see the previous buttons
  // both times, as mButtons is written later.
  bool analog = EntryInt(JoypadControllerTypePadNum(p), k.hasSticks, 0) != 0;
  d.mSticks[0][0] = analog ? lx / 127.0f : 0.0f;
  d.mSticks[0][1] = analog ? ly / 127.0f : 0.0f;
  d.mSticks[1][0] = analog ? rx / 127.0f : 0.0f;
  d.mSticks[1][1] = analog ? ry / 127.0f : 0.0f;
  d.mTriggers[0] = tl / 127.0f;
  d.mTriggers[1] = tr / 127.0f;
  for (int i = 0; i < 3; i++) d.mSensors[i] = sensors[i];
  for (int i = 0; i < 8; i++) d.mPressures[i] = pressures[i];

  Symbol t = JoypadControllerTypePadNum(p);
  DataArray* entry = TypeEntry(t);
  // A type that has an entry but no translate_sticks key gets the translation, as the default is
  // 1.
  if (entry && EntryInt(t, k.translate, 1) != 0) {
    for (int s = 0; s < 2; s++) held |= StickButtons(s, d.mSticks[s][0], d.mSticks[s][1], d.mDistFromRest);
  }
  if (type != kJoypadNone && t != k.unknown && entry) {
    // Runs after the stick bits are added, so the list can remove those as well as real buttons.
    if (DataArray* ignore = entry->FindArray(k.ignoreButtons, false)) {
      for (int i = 1; i < ignore->Size(); i++) {
        int b = JoypadIntAt(ignore, i, -1);
        if (b >= 0 && b < 32) held &= ~(1u << b);
      }
    }
  }
  const uint32_t up = 1u << kPadDUp, down = 1u << kPadDDown, right = 1u << kPadDRight, left = 1u << kPadDLeft;
  // Opposite directions cancel each other, leaving neither. This follows the ignore list, so an
  // ignored down cannot cancel a real up.
  if ((held & (up | down)) == (up | down)) held &= ~(up | down);
  if ((held & (right | left)) == (right | left)) held &= ~(right | left);

  uint32_t old = d.mButtons;
  // The exclusive or marks the buttons that changed. With old 0110 and held 0011 it is 0101, so
  // 0001 was pressed and 0100 released.
  d.mNewPressed = (held ^ old) & held;
  d.mNewReleased = (held ^ old) & old;
  d.mButtons = held;
  // Gathered with an or because a frame may hold several readings, and a press seen in an early
  // one must survive the later ones.
  gPressedThisFrame[p] |= d.mNewPressed;

  bool drum = EntryInt(t, k.isDrum, 0) != 0;
  // These three flags are set on the first hit and the poll does not clear them; they go when the
  // whole record is reset in JoypadTerminateCommon.
  if (CymbalMaskHeld(t, k.green, held)) d.mHasGreenCymbal = true;
  if (CymbalMaskHeld(t, k.yellow, held)) d.mHasYellowCymbal = true;
  if (CymbalMaskHeld(t, k.blue, held)) d.mHasBlueCymbal = true;
  bool cymbalHit = drum && CymbalMaskHeld(t, k.cymbal, held);

  if (d.mNewPressed | d.mNewReleased) {
    for (int b = 0; b < kPadNumButtons; b++) {
      uint32_t bit = 1u << b;
      if (!((d.mNewPressed | d.mNewReleased) & bit)) continue;
      // While the cymbal mask is held, changes of D-pad up and down send no message. They still
      // show in mNewPressed, mNewReleased and mButtons.
      if (cymbalHit && (b == kPadDUp || b == kPadDDown)) continue;
      JoypadAction action = ButtonToAction(JoypadButton(b), t);
      if (d.mNewReleased & bit) {
        ButtonUpMsg msg(d.mUser, JoypadButton(b), action, p);
        Send(msg);
      } else {
        ButtonDownMsg msg(d.mUser, JoypadButton(b), action, p);
        Send(msg);
      }
    }
  }
  // Connection messages follow the button messages, so a listener gets the releases of a lost pad
  // before hearing that it is gone.
  if (disconnecting) {
    d.mType = kJoypadNone;
    JoypadConnectionMsg msg(d.mUser, false, kJoypadNone);
    Send(msg);
  } else if (connecting) {
    JoypadConnectionMsg msg(d.mUser, true, type);
    Send(msg);
  }
}
}  // namespace

// ---- Records ------------------------------------------------------------------------------------

float JoypadData::GetAxis(Symbol axis) const {
  // Names and values are matched by position, so both lists must change together. An unknown axis
  // reads as 0.
  static const Symbol kNames[] = {"LX", "LY", "RX", "RY", "TL", "TR", "SX", "SY", "SZ"};
  const float values[] = {mSticks[0][0], mSticks[0][1], mSticks[1][0], mSticks[1][1], mTriggers[0],
                          mTriggers[1],  mSensors[0],   mSensors[1],   mSensors[2]};
  for (int i = 0; i < 9; i++) {
    if (axis == kNames[i]) return values[i];
  }
  return 0.0f;
}

int JoypadData::FloatToBucket(float v) {
  // Bucket 0 means no hit. Above that the numbers run backwards, from 6 for the softest to 1 for
  // the hardest: 0.2 gives 6, 0.5 gives 4 and 0.95 gives 1.
  if (v < 0.11f) return 0;
  if (v < 0.31f) return 6;
  if (v < 0.46f) return 5;
  if (v < 0.61f) return 4;
  if (v < 0.77f) return 3;
  if (v < 0.89f) return 2;
  return 1;
}

int JoypadData::GetVelocityBucket(Symbol axis) const {
  float v = GetAxis(axis);
  // Moves negative readings into the range the buckets expect: -0.25 becomes 0.75, which is bucket
  // 3.
  if (v < 0) v += 1;
  return FloatToBucket(v);
}

int JoypadData::GetPressureBucket(JoypadButton b) const { return b >= 0 && b < 8 ? FloatToBucket(mPressures[b]) : 0; }

// The index is not checked, so the caller must pass a pad from 0 to kNumJoypads - 1;
// JoypadValidPad does that test and names the caller in its notice.
JoypadData* JoypadGetPadData(int pad) { return &gJoypadData[pad]; }

bool JoypadValidPad(int pad, const char* caller) {
  if (pad >= 0 && pad < kNumJoypads) return true;
  TheDebug.Notify(kNoticeJoypad, "%s: pad %d is not one of the pads 0 to %d", caller, pad, kNumJoypads - 1);
  return false;
}

void JoypadSetVibrate(int pad, bool on) {
  JoypadSetActuatorsImp(pad, 0, 0);
  gJoypadData[pad].mVibrateEnabled = on;
}

bool JoypadVibrate(int pad) { return gJoypadData[pad].mVibrateEnabled; }

void JoypadSubscribe(Cvn::Object* sink) { JoypadMsgSource().AddSink(sink); }

void JoypadUnsubscribe(Cvn::Object* sink) { JoypadMsgSource().RemoveSink(sink); }

// ---- Start-up and poll -------------------------------------------------------------------------

void JoypadInitCommon(DataArray* cfg) {
  // Pad 0's present value is the fallback, so a configuration without "threshold" gives it to all
  // pads.
  float threshold = gJoypadData[0].mDistFromRest;
  if (cfg) cfg->FindData("threshold", threshold, false);
  for (int p = 0; p < kNumJoypads; p++) {
    gJoypadData[p].mDistFromRest = threshold;
    // Cleared before the ignore list is read, so a second start does not keep pads disabled by the
    // first.
    gJoypadDisabled[p] = false;
  }
  if (DataArray* ignore = cfg ? cfg->FindArray("ignore", false) : nullptr) {
    for (int i = 1; i < ignore->Size(); i++) {
      int p = JoypadIntAt(ignore, i, -1);
      if (p >= 0 && p < kNumJoypads) gJoypadDisabled[p] = true;
    }
  }
  Hold(gControllersCfg, cfg ? cfg->FindArray("controllers", true) : nullptr);
  Hold(gButtonMeanings, cfg ? cfg->FindArray("button_meanings", true) : nullptr);
  JoypadBindingsInit();
  // Set last: polls return early until the configuration and the bindings are in place.
  gJoypadLibInitialized = true;
}

void JoypadPollCommon(int64_t readAt, bool firstOfFrame) {
  if (!gJoypadLibInitialized) return;
  // A negative time means now. It is taken once, before the loop, so all pads of one reading carry
  // the same time.
  if (readAt < 0) readAt = OSGetTime();
  for (int p = 0; p < kNumJoypads; p++) {
    if (firstOfFrame) gPressedThisFrame[p] = 0;
    PollPad(p, readAt);
  }
}

uint32_t JoypadPollForButton(int pad) {
  if (!gJoypadLibInitialized || pad < -1 || pad >= kNumJoypads) return 0;
  // The records still move on while messages are off. A press caught by this poll is therefore not
  // sent by a later one, which sees the button as already held.
  gExportMsgs = false;
  JoypadPoll();
  uint32_t pressed = 0;
  for (int p = 0; p < kNumJoypads; p++) {
    // With -1 this looks at the same pads PollPad reads: those not disabled, and a disabled one
    // last detected as the kick controller.
    bool look = pad == -1 ? !gJoypadDisabled[p] || gJoypadData[p].mControllerType == K().kick : p == pad;
    if (look) pressed |= gPressedThisFrame[p];
  }
  gExportMsgs = true;
  return pressed;
}

bool JoypadLibInitialized() { return gJoypadLibInitialized; }

void JoypadTerminateCommon() {
  for (int p = 0; p < kNumJoypads; p++) {
    // Resetting the record also forgets the pad's user, its connection and its cymbal flags.
    gJoypadData[p] = JoypadData();
    gJoypadDisabled[p] = false;
  }
  Hold(gControllersCfg, nullptr);
  Hold(gButtonMeanings, nullptr);
  gJoypadLibInitialized = false;
  gExportMsgs = true;
}

// ---- Pads and users ---------------------------------------------------------------------------

void AssociateUserAndPad(LocalUser* user, int pad) {
  // The user's earlier pad is not cleared here. If two pads name the same user,
  // JoypadGetUsersPadNum returns the lower enabled one.
  if (pad >= 0 && pad < kNumJoypads) gJoypadData[pad].mUser = user;
}

void ResetAllUsersPads() {
  for (JoypadData& d : gJoypadData) d.mUser = nullptr;
}

int JoypadGetUsersPadNum(LocalUser* user) {
  // Without this test a null user would match the first enabled pad that has no user.
  if (!user) return -1;
  for (int p = 0; p < kNumJoypads; p++) {
    if (!gJoypadDisabled[p] && gJoypadData[p].mUser == user) return p;
  }
  return -1;
}

int GetUsersPadNum(LocalUser* user) { return JoypadGetUsersPadNum(user); }

bool UserHasController(LocalUser* user) { return JoypadGetUsersPadNum(user) != -1; }

LocalUser* JoypadGetUserFromPadNum(int pad) { return pad >= 0 && pad < kNumJoypads ? gJoypadData[pad].mUser : nullptr; }

void JoypadSwapUsers(LocalUser* a, LocalUser* b) {
  // A missing user becomes pad -1, which JoypadSwapPads refuses, so nothing is swapped.
  JoypadSwapPads(a ? a->GetPadNum() : -1, b ? b->GetPadNum() : -1);
}

void JoypadSwapPads(int p, int q) {
  if (p < 0 || p >= kNumJoypads || q < 0 || q >= kNumJoypads) return;
  // Only the users change places; buttons, type and connection stay with the pad they were read
  // from.
  LocalUser* u = gJoypadData[p].mUser;
  gJoypadData[p].mUser = gJoypadData[q].mUser;
  gJoypadData[q].mUser = u;
}

// ---- Controller types and meanings -----------------------------------------------------------

Symbol JoypadControllerTypePadNum(int pad) {
  const Keys& k = K();
  if (pad < 0 || pad >= kNumJoypads || gJoypadDisabled[pad] || !gJoypadData[pad].mConnected || !gControllersCfg) {
    return k.none;
  }
  // The first matching entry wins, so narrow types must stand before broad ones in the list. A
  // match updates mControllerType, while the answers "none" and "unknown" leave the last detected
  // type there.
  for (int i = 1; i < gControllersCfg->Size(); i++) {
    if (!IsArray(gControllersCfg, i)) continue;
    DataArray* entry = gControllersCfg->Node(i).LiteralArray();
    if (entry->Size() > 0 && entry->Type(0) == kDataSymbol && EntryMatches(entry, gJoypadData[pad])) {
      return entry->LiteralSym(0);
    }
  }
  return k.unknown;
}

bool JoypadIsControllerTypePadNum(int pad, Symbol type) {
  DataArray* entry = TypeEntry(type);
  // Tests one entry whatever its place in the list, and does not ask whether the pad is connected
  // or disabled. A match overwrites the pad's mControllerType.
  return entry && pad >= 0 && pad < kNumJoypads && EntryMatches(entry, gJoypadData[pad]);
}

bool JoypadIsConnectedPadNum(int pad) { return pad >= 0 && pad < kNumJoypads && gJoypadData[pad].mConnected; }

bool JoypadIsQuorvinGuitar(int pad) {
  DataArray* entry = TypeEntry(JoypadControllerTypePadNum(pad));
  DataArray* value = entry ? entry->FindArray(K().quorvin, true) : nullptr;
  return value && JoypadIntAt(value, 1, 0) != 0;
}

bool JoypadTypeHasLeftyFlip(Symbol type) {
  DataArray* entry = TypeEntry(type);
  DataArray* value = entry ? entry->FindArray(K().lefty, true) : nullptr;
  return value && JoypadIntAt(value, 1, 0) != 0;
}

JoypadAction ButtonToAction(JoypadButton b, Symbol type) {
  if (type == K().none || !gButtonMeanings) return kActionNone;
  DataArray* pairs = gButtonMeanings->FindArray(type, false);
  if (!pairs) return kActionNone;
  for (int i = 1; i < pairs->Size(); i++) {
    if (!IsArray(pairs, i)) continue;
    DataArray* pair = pairs->Node(i).LiteralArray();
    // Each pair is (button action), and the first one for the button decides. No match gives
    // kActionNone.
    if (JoypadIntAt(pair, 0, -1) == b) return JoypadIntAt(pair, 1, kActionNone);
  }
  return kActionNone;
}

JoypadButton JoypadActionToButton(int pad, JoypadAction a) {
  if (pad < 0 || pad >= kNumJoypads || !gButtonMeanings) return kPadNumButtons;
  // Uses the stored type instead of detecting it again, so the answer follows the last match.
  // kPadNumButtons stands for no button; with several buttons for one action the first listed is
  // returned.
  DataArray* pairs = gButtonMeanings->FindArray(gJoypadData[pad].mControllerType, false);
  if (!pairs) return kPadNumButtons;
  for (int i = 1; i < pairs->Size(); i++) {
    if (!IsArray(pairs, i)) continue;
    DataArray* pair = pairs->Node(i).LiteralArray();
    int b = JoypadIntAt(pair, 0, -1);
    if (JoypadIntAt(pair, 1, kActionNone) == a && b >= 0 && b < kPadNumButtons) return JoypadButton(b);
  }
  return kPadNumButtons;
}

void JoypadSetActuatorsImp(int pad, int left, int right) {}
