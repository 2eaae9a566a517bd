// JoypadController: pad hits, cymbal rules, lane mirroring and velocities.
#include "songdata/JoypadController.h"

#include <algorithm>

#include "platform/Debug.h"
#include "platform/User.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchControllerSink.h"

namespace {
constexpr int kKick = 0, kRed = 1, kYellow = 2, kBlue = 3, kGreen = 4;
constexpr int kYellowCymbal = 5, kBlueCymbal = 7, kGreenPad = 8;

// Takes the reference that the destructor gives back; null passes through for an optional list.
DataArray* Held(DataArray* a) {
  if (a) a->AddRef();
  return a;
}

// The first value of a shift button's entry in the pad type's settings.
int ShiftButton(DataArray* type, const char* key, Symbol typeName) {
  DataArray* entry = type ? type->FindArray(Symbol(key), false) : nullptr;
  if (entry && entry->Size() > 1 && entry->Type(1) == kDataInt) return entry->LiteralInt(1);
  TheDebug.Notify(kNoticeBeatMatch, "the joypad controller type %s has no %s; drums see no such button",
                  typeName.Str(), key);
  // kPadNumButtons stands for "no such button": GetVirtualSlot tests for it and then leaves lanes
  // as they are.
  return kPadNumButtons;
}
}  // namespace

JoypadController::JoypadController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled,
                                   bool lefty)
    : BeatMatchController(user, config, sink, lefty), mDisabled(disabled) {
  static const Symbol kAxes("velocity_axes"), kPressures("velocity_pressures"), kNone("none");
  if (config) {
    mVelocityAxes = Held(config->FindArray(kAxes, false));
    mVelocityPressures = Held(config->FindArray(kPressures, false));
  }
  mLocalUser = GetLocalUser();
  if (mLocalUser) {
    int pad = mLocalUser->GetPadNum();
    Symbol type = JoypadControllerTypePadNum(pad);
    // A user without a pad yet has no type to read: its buttons come with its next controller.
    if (type != kNone) {
      DataArray* entry = PadTypeConfig();
      mPadShiftButton = ShiftButton(entry, "pad_shift_button", type);
      mCymbalShiftButton = ShiftButton(entry, "cymbal_shift_button", type);
    }
  }
  // Buttons may be down already when the controller is made, so the lane mask starts from the
  // pad's state.
  if (!mDisabled) ReconcileFretState();
}

JoypadController::~JoypadController() {
  if (mVelocityAxes) mVelocityAxes->Release();
  if (mVelocityPressures) mVelocityPressures->Release();
}

// Off drums the lanes mirror as 4 - slot, so 0 and 4 swap. On drums the kick stays and the rest
// mirror as 5 - slot: 1 and 4 swap, 2 and 3 swap. Negative slots mean no lane and pass through.
int JoypadController::MapSlot(int slot) const {
  if (!mLefty || slot < 0) return slot;
  if (!mDrum) return 4 - slot;
  if (slot == kKick) return kKick;
  // A green cymbal hit stays on lane 4, so the result depends on the shift buttons held at the
  // time of the call. During such a hit the mapping is not its own inverse: 1 gives 4, and 4 gives
  // 4.
  if (slot == kGreen && IsCymbal(kGreen)) return kGreen;
  return 5 - slot;
}

int JoypadController::ButtonToSlot(JoypadButton button) const { return MapSlot(UnmappedSlot(button)); }

JoypadButton JoypadController::SlotToButton(int slot) const { return UnmappedButton(MapSlot(slot)); }

bool JoypadController::IsCymbal(int slot) const {
  if (!mLocalUser) return false;
  bool cymbal = PadHeld(mCymbalShiftButton), pad = PadHeld(mPadShiftButton);
  bool up = PadHeld(kPadDUp), down = PadHeld(kPadDDown);
  // The cymbal button alone makes all three lanes cymbals. With the pad button held as well, the
  // d-pad decides: up for yellow, down for blue, neither for green.
  switch (slot) {
    case kYellow: return cymbal && (up || !pad);
    case kBlue: return cymbal && (down || !pad);
    case kGreen: return cymbal && !(pad && (up || down));
    default: return false;
  }
}

int JoypadController::GetVirtualSlot(int slot) const {
  const JoypadData* data = PadData();
  if (!mLocalUser || !data || mPadShiftButton == kPadNumButtons) return slot;
  switch (slot) {
    case kYellow: {
      // The kit tells whether it has the cymbal; otherwise the player's setting decides.
      bool reported = mLefty ? data->mHasBlueCymbal : data->mHasYellowCymbal;
      // MapSlot has already swapped yellow and blue for a left-handed player, so both the kit's
      // flag and the shift test are taken from the opposite lane.
      bool cymbal = reported ? IsCymbal(mLefty ? kBlue : kYellow) : mAlternateMapping;
      return cymbal ? kYellowCymbal : kYellow;
    }
    case kBlue: return IsCymbal(mLefty ? kYellow : kBlue) ? kBlueCymbal : kBlue;
    case kGreen: {
      bool cymbal = data->mHasGreenCymbal ? IsCymbal(kGreen) : mAlternateMapping;
      return cymbal ? kGreen : kGreenPad;
    }
    default: return slot;
  }
}

const DataArray* JoypadController::LaneEntry(const DataArray* list, int slot) const {
  // The list is written in right-handed lanes, so the player's lane is mapped back before the
  // search. Entries start at 1, after the list's key.
  int lane = MapSlot(slot);
  for (int i = 1; i < list->Size(); i++) {
    if (list->Type(i) != kDataArray) continue;
    const DataArray* e = list->Node(i).LiteralArray();
    if (e->Size() > 1 && e->Type(0) == kDataInt && e->LiteralInt(0) == lane) return e;
  }
  return nullptr;
}

int JoypadController::GetVelocityBucket(int slot) const {
  const JoypadData* data = PadData();
  if (!mLocalUser || !data) return 0;
  // An axis list takes precedence: a lane it lacks gives bucket 0 and the pressure list is not
  // consulted.
  if (mVelocityAxes) {
    const DataArray* e = LaneEntry(mVelocityAxes, slot);
    return e && e->Type(1) == kDataSymbol ? data->GetVelocityBucket(e->LiteralSym(1)) : 0;
  }
  if (mVelocityPressures) {
    const DataArray* e = LaneEntry(mVelocityPressures, slot);
    return e && e->Type(1) == kDataInt ? data->GetPressureBucket(JoypadButton(e->LiteralInt(1))) : 0;
  }
  return 0;
}

float JoypadController::GetWhammyBar() const {
  const JoypadData* data = mLocalUser ? PadData() : nullptr;
  // Only the negative half of the stick axis counts: -0.4 gives -0.4, while 0.7 gives 0.
  return data ? std::min(data->mSticks[0][1], 0.0f) : 0.0f;
}

void JoypadController::OnButtonDown(JoypadButton button) {
  if (!mSink) return;
  if (button == mForceMercuryBut) mSink->ForceMercurySwitch(true);
  const JoypadData* data = PadData();
  if (button == mPadShiftButton || button == mCymbalShiftButton) {
    // A shift button can arrive together with a lane button in the same update. Only when no lane
    // is newly pressed is it handled as a strike by itself.
    bool lanePressed = false;
    for (int lane = kRed; lane <= kGreen && data; lane++) {
      JoypadButton b = UnmappedButton(lane);
      if (b < kPadNumButtons && (data->mNewPressed & (1u << b))) lanePressed = true;
    }
    // A shift button alone: a left-handed kit strikes the mirrored pads through it.
    if (!lanePressed) {
      if (mLefty && PadHeld(SlotToButton(kGreen))) {
        mSink->Swing(button == mCymbalShiftButton ? kGreen : kRed, false, true, false);
      }
      return;
    }
  }
  int lane = ButtonToSlot(button);
  // The upper bound keeps the shift into the lane mask defined; -1 is a button without a lane.
  if (lane < 0 || lane >= 32) return;
  mSink->Swing(lane, false, true, false);
  mLanes |= int(1u << lane);
  // With both shift buttons held and no d-pad direction, IsCymbal takes green for a cymbal, so the
  // swing above went to lane 4. Its mirror, 5 - 4 = 1, is struck as well, provided no other pad is
  // held.
  if (mLefty && UnmappedSlot(button) == kGreen && PadHeld(mPadShiftButton) && PadHeld(mCymbalShiftButton) &&
      !PadHeld(kPadDUp) && !PadHeld(kPadDDown) && !PadHeld(UnmappedButton(kRed)) &&
      !PadHeld(UnmappedButton(kYellow)) && !PadHeld(UnmappedButton(kBlue))) {
    mSink->Swing(kRed, false, true, false);
  }
}

void JoypadController::OnButtonUp(JoypadButton button) { mLanes = LaneButtonUp(button, mLanes); }

void JoypadController::Disable(bool on) {
  mDisabled = on;
  if (on) {
    // ReleaseLanes works from the mask of held lanes, so it has to run before the mask is cleared.
    ReleaseLanes(mLanes);
    mLanes = 0;
  } else {
    ReconcileFretState();
  }
}

void JoypadController::ReconcileFretState() {
  if (!PadData() || !mSink) return;
  // Brings the mask up to the pad's present state, for changes that came while button messages
  // were not followed.
  mLanes = ReconcileLanes(mLanes);
  mSink->ForceMercurySwitch(PadHeld(mForceMercuryBut));
}

BEGIN_HANDLERS(JoypadController)
  HANDLE_SUPERCLASS(BeatMatchController)
END_HANDLERS

BEGIN_PROPSYNCS(JoypadController)
  SYNC_SUPERCLASS(BeatMatchController)
END_PROPSYNCS
