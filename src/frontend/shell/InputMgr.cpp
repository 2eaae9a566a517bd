// InputMgr: the press and release gates, the limits, the lefty flip, the double-strum filter and
// the controller checks with their pad swaps.
#include "frontend/shell/InputMgr.h"

#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "script/Dir.h"
#include "ui/UIManager.h"

// Decides whether a joypad press or release goes on to the screens: HandleUIMsg unwraps the
// message, the matching OnMsg runs it through the gates, and an unhandled answer lets it through.
// AllowInput is the central gate. It rests on the limit, the set user and the current UI event,
// which the remote exit and the controller checks consult too. A new limit or user must therefore
// be stored before CheckControllers runs. The controller checks can also move pads between users,
// so asking for a fix changes joypad state even through a const method.
InputMgr* TheInputMgr = nullptr;

namespace {
struct InputKeys {
  Symbol sessionBusy{"session_busy"}, padLost{"pad_lost"}, remoteExit{"remote_exit"}, init{"init"},
      none{"none"}, zGuitar{"wii_zguitar"}, zDrums{"wii_zdrums"},
      allowWhileBusy{"allow_input_while_network_busy"}, allowNonLeader{"allow_non_leader_option_button_down"};
};
const InputKeys& IK() {
  // Built on first use, so the symbols do not depend on the order in which static objects of
  // different files are constructed.
  static const InputKeys sKeys;
  return sKeys;
}

constexpr JoypadButton kStrumUp = kPadDUp;
constexpr JoypadButton kStrumDown = kPadDDown;
// The actions an option button of a non-leader may still send, when the screen says so.
constexpr JoypadAction kActionOption = 3, kActionOption2 = 16;
// A player the synchroniser's script marks this way is not asked for a controller.
constexpr int kNetUIStateNoControllerCheck = 2;
constexpr int kNetUIStateRemoteExit = 6;

// An unhandled answer counts as a refusal, just like a handled zero; the type is tested first so
// that the value is read only from a real answer.
bool HandledNonZero(const DataNode& r) { return r.Type() != kDataUnhandled && r.Int() != 0; }

// Without a UI manager there is no transition to wait for, so that case counts as idle.
bool UIIdle() { return !TheUI || TheUI->GetTransitionState() == UIManager::kIdle; }

// The instrument models that never stand for another instrument.
bool FixedInstrument(Symbol padType) { return padType == IK().zGuitar || padType == IK().zDrums; }

Symbol PadType(const LocalBandUser* user) { return JoypadControllerTypePadNum(user->GetPadNum()); }
}  // namespace

InputMgr::InputMgr() : InputMgr(TheBandUserMgr, TheUIEventMgr, TheNetSync) {}

InputMgr::InputMgr(BandUserMgr* users, UIEventMgr* events, NetSync* sync)
    : mBandUserMgr(users), mUIEventMgr(events), mNetSync(sync) {
  // Reset also exports the status message, so this already happens during construction.
  Reset();
  mStrumStart = OSGetTime();
  if (TheNetSession) TheNetSession->AddSink(this, IK().sessionBusy);
}

InputMgr::~InputMgr() {
  if (TheNetSession) TheNetSession->RemoveSink(this, IK().sessionBusy);
}

void InputMgr::Init() {
  if (TheInputMgr) return;
  // The three pointers are copied here once and have no setter; a manager that is still null at
  // this point stays null for this object, and the methods then skip what depends on it.
  TheInputMgr = new InputMgr(TheBandUserMgr, TheUIEventMgr, TheNetSync);
  TheInputMgr->SetName("input_mgr", ObjectDir::sMainDir);
}

void InputMgr::Terminate() {
  delete TheInputMgr;
  TheInputMgr = nullptr;
}

// ---- Limits -------------------------------------------------------------------------------------

void InputMgr::Reset() {
  // The limit and the user go back to their defaults together; the busy and block flags and the
  // strum times are left alone.
  mLimit = kLimitEverybody;
  mUser = nullptr;
  ExportStatusChangedMsg();
}

void InputMgr::SetLimit(InputLimitType limit) {
  mLimit = limit;
  // Runs after the limit is stored because the check reads it: with no set user, kLimitEverybody
  // asks nobody for a controller, while a stricter limit can raise the lost pad event at once.
  CheckControllers(false);
  ExportStatusChangedMsg();
}

void InputMgr::SetUser(BandUser* user) {
  mUser = user;
  CheckControllers(false);
  ExportStatusChangedMsg();
  // With no user set, kLimitSetUserLocal would make AllowInSession refuse everyone, so clearing
  // the user falls back to the participants' limit that needs a local leader.
  if (!user && mLimit == kLimitSetUserLocal) mLimit = kLimitLocalParticipantsLeaderLocal;
}

void InputMgr::ExportStatusChangedMsg() {
  static Message& sMsg = *new Message(Symbol("input_status_changed"));
  Export(sMsg, true);
}

void InputMgr::ExportLimitChangedMsg() {
  static Message& sMsg = *new Message(Symbol("input_limit_changed"));
  Export(sMsg, true);
}

bool InputMgr::TakesPart(const BandUser* user) const {
  return user && (user->IsParticipating() || user->IsSittingOutFromMissingPart());
}

bool InputMgr::InSession(const BandUser* user) const { return user && TheNetSession && TheNetSession->HasUser(user); }

bool InputMgr::AllowInput(BandUser* user) const {
  // The order of these tests is the priority: a blocked transition stops even the answer to an
  // event's dialog, and an event overrides both the set user and the limit.
  if (mNetSync && mNetSync->IsBlockingTransition()) return false;
  // Anybody answers an event's dialog.
  if (mUIEventMgr && !mUIEventMgr->CurrentEvent().Null()) return true;
  if (mUser) {
    // Here the set user only has to be local; the one who acts may be any user who takes part.
    // Under the other limits the two must be the same user.
    if (mLimit == kLimitSetUserLocal) return mUser->IsLocal() && TakesPart(user);
    return user == mUser;
  }
  if (mLimit == kLimitEverybody) return true;
  return AllowInSession(user);
}

bool InputMgr::AllowInSession(BandUser* user) const {
  if (!TakesPart(user) || !user->IsLocal()) return false;
  if (mLimit == kLimitLocalParticipants) return true;
  if (mLimit == kLimitLocalParticipantsLeaderLocal) {
    BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
    // A missing leader counts as local, so local participants are not locked out when there is no
    // session manager or no leader yet.
    return !leader || leader->IsLocal();
  }
  return false;
}

bool InputMgr::AllowRemoteExit() const {
  bool remoteExitState = mNetSync && mNetSync->GetUIState() == kNetUIStateRemoteExit;
  bool remoteSession = TheNetSession && !TheNetSession->IsLocal();
  // A current event rules the remote exit out, and so does a missing event manager, since the exit
  // itself is raised as an event.
  if (!mUIEventMgr || !mUIEventMgr->CurrentEvent().Null()) return false;
  if (!(mNetSync && mNetSync->IsEnabled()) && !remoteExitState) return false;
  // A set user settles the answer before the limit is looked at: a local player may leave only
  // while somebody remote holds control.
  if (mUser) return !mUser->IsLocal();
  if (remoteExitState && remoteSession) return true;
  return mLimit == kLimitLocalParticipantsLeaderLocal && !IsLeaderLocal();
}

// ---- The gates ----------------------------------------------------------------------------------

JoypadAction InputMgr::FilterAction(LocalBandUser* user, JoypadAction action) const {
  if (!user) return action;
  Symbol type = PadType(user);
  // A pad with no controller type has no flip to look up, so its action passes unchanged.
  if (type == IK().none) return action;
  if (!JoypadTypeHasLeftyFlip(type) || !user->GetGameplayOptions()->GetLefty()) return action;
  switch (action) {
    case kActionNavUp:
      return kActionNavDown;
    case kActionNavDown:
      return kActionNavUp;
    case kActionNavRight:
      return kActionNavLeft;
    case kActionNavLeft:
      return kActionNavRight;
    default:
      return action;
  }
}

bool InputMgr::IsDoubleStrum(BandUser* user, int button) {
  if (button != kStrumUp && button != kStrumDown) return false;
  LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
  if (!local) return false;
  int pad = local->GetPadNum();
  if (pad < 0 || pad >= kNumJoypads) {
    TheDebug.Notify(kNoticeFrontEnd, "input_mgr: a strum of %s on pad %d, which is not 0 to 7, is let through",
                    Cvn::PathName(local), pad);
    return false;
  }
  OSTime now = OSGetTime() - mStrumStart;
  // One time is kept per pad for both directions, so an up strum soon after a down strum counts as
  // a double.
  OSTime elapsed = now - mLastStrum[pad];
  // Stored even when the strum is dropped, so the gap is measured from the last strum and not from
  // the last accepted one. Strums at 1000, 1040 and 1080 ms lose the second and third; one at 1130
  // ms is exactly 50 ms later and passes.
  mLastStrum[pad] = now;
  return elapsed < OSMillisecondsToTicks(kDoubleStrumMs);
}

DataNode InputMgr::OnMsg(const ButtonDownMsg& msg) {
  if (mBlockAllInput) return DataNode(0);
  if (mNetworkBusy) {
    static Message& sAllow = *new Message(IK().allowWhileBusy);
    // While the session is busy a press gets through only if the UI answers this message with a
    // nonzero value; silence means no.
    if (!TheUI || !HandledNonZero(TheUI->Handle(sAllow, false))) return DataNode(0);
  }
  BandUser* user = mBandUserMgr ? mBandUserMgr->GetBandUser(msg.GetUser()) : nullptr;
  LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
  JoypadAction action = msg.GetAction();
  // Tested before AllowInput, because a player who may leave remotely is usually one whose input
  // is refused below. The UI must be idle, with no dialog event active and no component select
  // open, so that the cancel is not taken from them.
  if (action == kActionCancel && mUIEventMgr && !mUIEventMgr->HasActiveDialogEvent() && UIIdle() &&
      !(TheUI && TheUI->InComponentSelect()) && AllowRemoteExit() && InSession(user)) {
    mUIEventMgr->TriggerEvent(IK().remoteExit, nullptr);
    return DataNode(0);
  }
  if (!AllowInput(user)) {
    // A refused option press can still reach the screens under the leader's limit, but only for a
    // session member, with the UI idle and the screen's consent. It returns before the lefty flip
    // and the strum filter.
    if ((action == kActionOption || action == kActionOption2) && mLimit == kLimitLocalParticipantsLeaderLocal &&
        UIIdle() && InSession(user)) {
      static Message& sAllow = *new Message(IK().allowNonLeader);
      if (TheUI && HandledNonZero(TheUI->Handle(sAllow, false))) return DataNode(kDataUnhandled, 0);
    }
    return DataNode(0);
  }
  if (mRemapPresses) {
    JoypadAction mapped = FilterAction(local, action);
    if (mapped != action) {
      static ButtonDownMsg& sRemapped = *new ButtonDownMsg(nullptr, kPadNumButtons, kActionNone, 0);
      sRemapped.Arg(0) = DataNode(static_cast<Cvn::Object*>(msg.GetUser()));
      // Only the action is swapped; the button stays the physical one, so the strum filter still
      // recognises it on the second pass.
      sRemapped.Arg(1) = DataNode(int(msg.GetButton()));
      sRemapped.Arg(2) = DataNode(mapped);
      sRemapped.Arg(3) = DataNode(msg.GetPadNum());
      // The flipped press is sent through the UI again and can come back here. With the flag down
      // it is not flipped a second time, which would restore the old direction or loop without
      // end. The flag must go up again right after the call.
      mRemapPresses = false;
      if (TheUI) TheUI->Handle(sRemapped, false);
      mRemapPresses = true;
      // The original is swallowed before the strum filter, so a flipped strum is timed once, in
      // the resent message, and does not count as its own double.
      return DataNode(0);
    }
  }
  if (IsDoubleStrum(user, msg.GetButton())) return DataNode(1);
  return DataNode(kDataUnhandled, 0);
}

DataNode InputMgr::OnMsg(const ButtonUpMsg& msg) {
  // Releases have no exception for a busy session, and the block on all input is not consulted
  // here.
  if (mNetworkBusy) return DataNode(0);
  BandUser* user = mBandUserMgr ? mBandUserMgr->GetBandUser(msg.GetUser()) : nullptr;
  LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
  if (!AllowInput(user)) return DataNode(0);
  if (mRemapReleases) {
    JoypadAction mapped = FilterAction(local, msg.GetAction());
    if (mapped != msg.GetAction()) {
      static ButtonUpMsg& sRemapped = *new ButtonUpMsg(nullptr, kPadNumButtons, kActionNone, 0);
      sRemapped.Arg(0) = DataNode(static_cast<Cvn::Object*>(msg.GetUser()));
      sRemapped.Arg(1) = DataNode(int(msg.GetButton()));
      sRemapped.Arg(2) = DataNode(mapped);
      sRemapped.Arg(3) = DataNode(msg.GetPadNum());
      // Releases have a flag of their own, so a press being resent does not switch off the flip
      // for a release, or the other way round.
      mRemapReleases = false;
      if (TheUI) TheUI->Handle(sRemapped, false);
      mRemapReleases = true;
      return DataNode(0);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

// ---- Controllers --------------------------------------------------------------------------------

bool InputMgr::HasValidController(LocalBandUser* user, ControllerType type, bool fix) const {
  if (!user) return false;
  const ControllerType own = user->GetControllerType();
  // A swap is tried only for a participant whose own instrument is asked for and whose pad is
  // missing or of another kind. Locked pads and vocalists are left as they are.
  if (fix && !(user->IsJoypadConnected() && user->ConnectedControllerType() == own) && TakesPart(user) &&
      type == own && !user->IsJoypadLocked() && own != kControllerVocals && mBandUserMgr) {
    bool swapped = false, sawOther = false;
    for (LocalBandUser* other : mBandUserMgr->GetLocalBandUsers()) {
      if (other == user) continue;
      const ControllerType connected = other->ConnectedControllerType();
      if (connected == own) {
        // Another player who needs this kind keeps it: a guitarist does not lose a guitar to mend
        // a second guitarist.
        if (other->GetControllerType() == own || FixedInstrument(PadType(other))) continue;
        JoypadSwapUsers(user, other);
        swapped = true;
        break;
      }
      sawOther = true;
      Symbol padType = PadType(other);
      if (other->IsJoypadConnected() && !FixedInstrument(padType) && PadTypeToControllerType(padType) == own) {
        JoypadSwapUsers(user, other);
        swapped = true;
        break;
      }
    }
    if (!swapped && sawOther) {
      // With no swap among the players, a connected pad that belongs to no user and fits the
      // instrument can take the place of this user's pad.
      for (int pad = 0; pad < kNumJoypads; pad++) {
        JoypadData* data = JoypadGetPadData(pad);
        if (!data || data->mUser || !JoypadIsConnectedPadNum(pad)) continue;
        Symbol padType = JoypadControllerTypePadNum(pad);
        if (FixedInstrument(padType) || PadTypeToControllerType(padType) != own) continue;
        JoypadSwapPads(user->GetPadNum(), pad);
        break;
      }
    }
  }
  // The connection and type are read afresh from here on, so a swap made above already counts in
  // this call's answer.
  if (!user->IsJoypadConnected()) return false;
  const ControllerType connected = user->ConnectedControllerType();
  const bool lenient =
      (!mUser && mLimit == kLimitEverybody) || (mUIEventMgr && !mUIEventMgr->CurrentEvent().Null());
  // The lenient test ignores the user's own instrument. A drummer holding a guitar, asked about a
  // guitar, passes here but fails the strict test below, where the own type must be none or the
  // one asked for.
  if (lenient) return type == kControllerNone || type == connected;
  return (own == kControllerNone || own == type) && (type == kControllerNone || type == connected);
}

LocalBandUser* InputMgr::GetUserWithInvalidController(bool fix) const {
  if (!mUser && mLimit == kLimitEverybody) return nullptr;
  if (!mBandUserMgr) return nullptr;
  const LocalBandUser* setUser = mUser ? mUser->GetLocalBandUser() : nullptr;
  for (LocalBandUser* user : mBandUserMgr->GetLocalBandUsers()) {
    // The set user is checked even when not in the session; other local users outside it are
    // passed over.
    if (!InSession(user) && user != setUser) continue;
    if (HasValidController(user, user->GetControllerType(), fix)) continue;
    return user->GetNetUIState() == kNetUIStateNoControllerCheck ? nullptr : user;
  }
  return nullptr;
}

bool InputMgr::CheckControllers(bool) {
  // The fix is always asked for, whatever the argument, so calling this may swap pads before
  // anything is reported.
  LocalBandUser* user = GetUserWithInvalidController(true);
  // The event is not raised again while it is current, nor during an active transition event; the
  // result is still false then, so false does not mean that an event was just triggered.
  if (user && mUIEventMgr && mUIEventMgr->CurrentEvent() != IK().padLost && !mUIEventMgr->HasActiveTransitionEvent()) {
    static Message& sArgs = *new Message(IK().init, static_cast<Cvn::Object*>(nullptr));
    sArgs.Arg(0) = DataNode(static_cast<Cvn::Object*>(user));
    mUIEventMgr->TriggerEvent(IK().padLost, sArgs);
  }
  return !user;
}

bool InputMgr::IsActiveAndConnected(ControllerType type) const {
  if (!mBandUserMgr) return false;
  for (LocalBandUser* user : mBandUserMgr->GetLocalBandUsers()) {
    // Asked without the fix, so a query for the icons leaves the pads where they are.
    if (!HasValidController(user, type, false)) continue;
    if (AllowInput(user) || (AllowRemoteExit() && InSession(user))) return true;
  }
  return false;
}

bool InputMgr::IsValidButtonForShell(int button, ControllerType type) {
  if (button < 0 || button >= kPadNumButtons) return false;
  // R1, R3 and every button from the right stick's up onward are refused for drums and guitars,
  // and accepted for other types, kControllerNone included.
  if (button == kPadR1 || button == kPadR3 || button >= kPadRStickUp) {
    return type != kControllerDrum && type != kControllerGuitar;
  }
  return true;
}

// ---- Messages -----------------------------------------------------------------------------------

namespace {
InputMgr::InputLimitType LimitArg(DataArray* msg) {
  int limit = msg->Int(2);
  // Script numbers are checked before the cast, so mLimit holds only the four known values.
  if (limit < InputMgr::kLimitEverybody || limit > InputMgr::kLimitSetUserLocal) {
    TheDebug.Notify(kNoticeFrontEnd, "input_mgr: set_limit %d is not a limit (0 to 3); 0 is taken", limit);
    return InputMgr::kLimitEverybody;
  }
  return InputMgr::InputLimitType(limit);
}

ControllerType ControllerArg(DataArray* msg, int i) {
  int type = msg->Int(i);
  // An unknown number becomes kControllerNone without a notice.
  return type >= 0 && type < kNumControllerTypes ? ControllerType(type) : kControllerNone;
}
}  // namespace

DataNode InputMgr::HandleUIMsg(DataArray* _msg) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  if (_sym == JoypadConnectionMsg::Type()) {
    ExportStatusChangedMsg();
    CheckControllers(false);
    // Left unhandled on purpose of the contract: the connection change is acted on here, yet
    // others still get to see the message.
    return DataNode(kDataUnhandled, 0);
  }
  if (_sym == ButtonDownMsg::Type()) return OnMsg(ButtonDownMsg(_msg));
  if (_sym == ButtonUpMsg::Type()) return OnMsg(ButtonUpMsg(_msg));
  if (_sym == IK().sessionBusy) {
    // The busy state is read from the session itself and not from the message, so a late or
    // repeated message still stores the current state.
    mNetworkBusy = TheNetSession && TheNetSession->IsBusy();
    return DataNode(1);
  }
  // Script arguments start at index 2. For set_user, an object that is not a BandUser casts to
  // null and so clears the user, as clear_user does.
  HANDLE_EXPR(has_user, mUser != nullptr)
  HANDLE_EXPR(get_user, static_cast<Cvn::Object*>(mUser))
  HANDLE_ACTION(reset, Reset())
  HANDLE_ACTION(set_limit, SetLimit(LimitArg(_msg)))
  HANDLE_ACTION(set_user, SetUser(dynamic_cast<BandUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(clear_user, SetUser(nullptr))
  HANDLE_EXPR(check_controllers, CheckControllers(false))
  HANDLE_EXPR(get_user_with_invalid_controller, static_cast<Cvn::Object*>(GetUserWithInvalidController(_msg->Int(2) != 0)))
  HANDLE_EXPR(network_busy, mNetworkBusy)
  HANDLE_EXPR(allow_remote_exit, AllowRemoteExit())
  HANDLE_EXPR(get_limit, int(mLimit))
  HANDLE_EXPR(is_valid_button_for_shell, IsValidButtonForShell(_msg->Int(2), ControllerArg(_msg, 3)))
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(InputMgr)
  {
    DataNode r = HandleUIMsg(_msg);
    // The superclasses are asked only when the manager's own messages gave no answer; a swallowing
    // 0 or 1 ends the handling here.
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(InputMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
