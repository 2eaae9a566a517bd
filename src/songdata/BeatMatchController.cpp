// BeatMatchController: the lane map, the checks on joypad messages, the pad lookups every kind
// shares, and the choice of a controller kind by controller type.
#include "songdata/BeatMatchController.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchControllerSink.h"
#include "songdata/GuitarController.h"
#include "songdata/JoypadController.h"
#include "songdata/JoypadGuitarController.h"

namespace {
// The (button lane) pair at element i of the lane map, or false.
bool SlotPair(const DataArray* slots, int i, int& button, int& lane) {
  // The types are checked before the literal reads, so a malformed entry is passed over and the
  // rest of the map still works.
  if (slots->Type(i) != kDataArray) return false;
  const DataArray* pair = slots->Node(i).LiteralArray();
  if (pair->Size() < 2 || pair->Type(0) != kDataInt || pair->Type(1) != kDataInt) return false;
  button = pair->LiteralInt(0);
  lane = pair->LiteralInt(1);
  return true;
}
}  // namespace

BeatMatchController::BeatMatchController(User* user, const DataArray* config, BeatMatchControllerSink* sink,
                                         bool lefty)
    : mUser(user), mLefty(lefty), mSink(sink) {
  static const Symbol kForce("force_mercury"), kSlots("slots");
  if (config) {
    config->FindData(kForce, mForceMercuryBut, false);
    mSlots = config->FindArray(kSlots, false);
  }
  if (mSlots) {
    // The lane map belongs to the configuration, so a reference keeps it alive until the
    // destructor.
    mSlots->AddRef();
  } else {
    TheDebug.Notify(kNoticeBeatMatch, "the controller settings of %s have no slots; no button has a lane",
                    config && config->Size() > 0 ? config->Node(0).Str() : "this controller type");
  }
  // Comes last, once the lane map that button messages are looked up in is ready.
  JoypadSubscribe(this);
}

BeatMatchController::~BeatMatchController() {
  // Unsubscribes before the lane map is released, so no message arrives that would look it up.
  JoypadUnsubscribe(this);
  if (mSlots) mSlots->Release();
}

// Element 0 is the array's name, so pairs start at 1, and the first match wins. With (slots (5 0)
// (6 1)), button 6 gives lane 1 and button 7 gives -1.
int BeatMatchController::ButtonToSlot(JoypadButton button) const {
  for (int i = 1; mSlots && i < mSlots->Size(); i++) {
    int b, lane;
    if (SlotPair(mSlots, i, b, lane) && b == button) return lane;
  }
  return -1;
}

// The reverse lookup. Pairs whose button is out of range are skipped, and a lane without a button
// gives kPadNumButtons, which PadHeld answers with false.
JoypadButton BeatMatchController::SlotToButton(int slot) const {
  for (int i = 1; mSlots && i < mSlots->Size(); i++) {
    int b, lane;
    if (SlotPair(mSlots, i, b, lane) && lane == slot && b >= 0 && b < kPadNumButtons) return JoypadButton(b);
  }
  return kPadNumButtons;
}

LocalUser* BeatMatchController::GetLocalUser() const { return mUser ? mUser->GetLocalUser() : nullptr; }

const JoypadData* BeatMatchController::PadData() const {
  LocalUser* user = GetLocalUser();
  int pad = user ? user->GetPadNum() : -1;
  // Null when there is no local user or the pad number is out of range; callers must check.
  return pad >= 0 && pad < kNumJoypads ? JoypadGetPadData(pad) : nullptr;
}

bool BeatMatchController::PadHeld(int button) const {
  const JoypadData* pad = PadData();
  return pad && button >= 0 && button < kPadNumButtons && (pad->mButtons & (1u << button));
}

DataArray* BeatMatchController::PadTypeConfig() const {
  static const Symbol kJoypad("joypad"), kControllers("controllers");
  LocalUser* user = GetLocalUser();
  int pad = user ? user->GetPadNum() : -1;
  if (pad < 0) return nullptr;
  return SystemConfig(kJoypad, kControllers, JoypadControllerTypePadNum(pad));
}

// Brings the sink in line with the pad by sending only the differences, and returns the new mask
// for the caller to keep. With lanes 0 and 1 held (3) and the pad holding 1 and 2, it sends up for
// 0 and down for 2 and returns 6.
int BeatMatchController::ReconcileLanes(int held) {
  constexpr int kLanes = 5;
  // Without a pad to read or a sink to tell, the caller's mask stands unchanged.
  if (!PadData() || !mSink) return held;
  int pad = 0;
  for (int lane = 0; lane < kLanes; lane++) {
    bool down = PadHeld(SlotToButton(lane));
    if (down) pad |= 1 << lane;
    if (down == bool(held & (1 << lane))) continue;
    if (down) {
      mSink->FretButtonDown(lane);
    } else {
      mSink->FretButtonUp(lane);
    }
  }
  return pad;
}

// Sends an up for each set bit. The mask is passed by value, so the caller must clear its own, or
// the same lanes are released again next time.
void BeatMatchController::ReleaseLanes(int held) {
  for (int lane = 0; lane < 32 && mSink; lane++) {
    if (held & int(1u << lane)) mSink->FretButtonUp(lane);
  }
}

int BeatMatchController::LaneButtonUp(JoypadButton button, int held) {
  if (!mSink) return held;
  // Tested before the lane lookup, because the force mercury button need not have a lane. If it
  // has one, the lane is released as well.
  if (button == mForceMercuryBut) mSink->ForceMercurySwitch(false);
  int lane = ButtonToSlot(button);
  if (lane < 0 || lane >= 32) return held;
  mSink->FretButtonUp(lane);
  // Returns the mask without this lane; the caller must store it. With lanes 0 and 2 held (5),
  // releasing lane 2 returns 1.
  return held & ~int(1u << lane);
}

bool BeatMatchController::ReadButtonMsg(DataArray* msg, JoypadButton& button) {
  // [0, selector, user, button, action, pad]: a message from script may be anything.
  bool wellFormed = msg->Size() >= 6 && msg->Evaluate(2).Type() == kDataObject;
  for (int i = 3; wellFormed && i < 6; i++) wellFormed = msg->Evaluate(i).Type() == kDataInt;
  // The button is read only from a well-formed message; -1 stands in otherwise.
  int b = wellFormed ? msg->Evaluate(3).LiteralInt() : -1;
  if (!wellFormed || b < 0 || b >= kPadNumButtons) {
    TheDebug.Notify(kNoticeBeatMatch, "%s: a %s message needs a user, a button from 0 to %d, an action and a pad; "
                    "it is ignored", ClassName().Str(), Cvn::MsgSelector(msg).Str(), kPadNumButtons - 1);
    return false;
  }
  LocalUser* local = GetLocalUser();
  Cvn::Object* from = msg->Evaluate(2).GetObj();
  // A well-formed message from another user, or one that comes while the controller is disabled,
  // is dropped without a notice. The cast brings both pointers to the same base type, so that they
  // compare by identity.
  if (!local || from != static_cast<Cvn::Object*>(local) || IsDisabled()) return false;
  button = JoypadButton(b);
  return true;
}

void BeatMatchController::CatchUpToReading(DataArray* msg) {
  // The pad's reading that sent the message was made when the button moved, which may be well
  // after the listener's last frame.
  int pad = msg->Evaluate(5).LiteralInt();
  // The pad number has only been checked to be an integer, so its range is tested before the
  // lookup.
  if (mSink && pad >= 0 && pad < kNumJoypads) mSink->InputTime(JoypadGetPadData(pad)->mReadAt);
}

DataNode BeatMatchController::OnButtonDownMsg(DataArray* msg) {
  JoypadButton b;
  if (ReadButtonMsg(msg, b)) {
    // The sink gets the reading's time before the button is handled, so that the press is judged
    // at the moment it was made.
    CatchUpToReading(msg);
    OnButtonDown(b);
  }
  // Answers 0 whether the message was used or ignored.
  return DataNode(0);
}

DataNode BeatMatchController::OnButtonUpMsg(DataArray* msg) {
  JoypadButton b;
  if (ReadButtonMsg(msg, b)) {
    CatchUpToReading(msg);
    OnButtonUp(b);
  }
  return DataNode(0);
}

BEGIN_HANDLERS(BeatMatchController)
  HANDLE(button_down, OnButtonDownMsg)
  HANDLE(button_up, OnButtonUpMsg)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BeatMatchController)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

Symbol ControllerKind(Symbol controllerType) {
  static const Symbol kBeatmatcher("beatmatcher"), kControllers("controllers"),
      kMapping("beatmatch_controller_mapping");
  DataArray* mapping = SystemConfig(kBeatmatcher, kControllers, kMapping);
  DataArray* entry = mapping ? mapping->FindArray(controllerType, false) : nullptr;
  // An entry is (type kind). One that is missing or whose second element is not a symbol falls
  // through to the notice and gives an empty symbol, for which NewController makes nothing.
  if (entry && entry->Size() > 1 && entry->Type(1) == kDataSymbol) return entry->LiteralSym(1);
  TheDebug.Notify(kNoticeBeatMatch, "the controller type %s has no kind in beatmatch_controller_mapping",
                  controllerType.Str());
  return Symbol();
}

BeatMatchController* NewController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled,
                                   bool lefty) {
  static const Symbol kGuitar("guitar"), kJoypad("joypad"), kJoypadGuitar("joypad_guitar");
  BeatMatchController* c = nullptr;
  // The kind is looked up by element 0, so it must be known to be a symbol before it is read as
  // one.
  if (!config || config->Size() == 0 || config->Type(0) != kDataSymbol) {
    TheDebug.Notify(kNoticeBeatMatch,
                    "controller settings must begin with their controller type; no controller is made");
  } else {
    Symbol kind = ControllerKind(config->LiteralSym(0));
    if (kind == kGuitar) {
      c = new GuitarController(user, config, sink, disabled, lefty);
    } else if (kind == kJoypad) {
      c = new JoypadController(user, config, sink, disabled, lefty);
    } else if (kind == kJoypadGuitar) {
      c = new JoypadGuitarController(user, config, sink, disabled, lefty);
    }
  }
  // The sink is told even when no controller was made; it must accept null.
  if (sink) sink->SetController(c);
  return c;
}
