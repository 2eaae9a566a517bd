// PlatformMgr: the region, the script's questions, the per-frame poll and draw, the HOME and
// overflow rules of the joypad messages, names and the name check. Power, reset and disc errors
// are in PlatformEvents.cpp.
#include "platform/PlatformMgr.h"

#include <cctype>
#include <cstdlib>

#include "platform/DiskErrorMsg.h"
#include "platform/PlatformJoypad.h"
#include "platform/PlatformUI.h"
#include "platform/User.h"
#include "platform/UserMgr.h"
#include "platform/WiiCommerceMgr.h"
#include "platform/WiiContentMgr.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "sdk/dwc/DWC.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"
#include "util/HttpWii.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/Option.h"
#include "util/ServiceLog.h"
#include "util/UTF8.h"

// Carries console and joypad state to the game as messages and answers the script's questions
// about it. Poll steps the HOME menu or the overflow dialog, follows an online attempt and the
// name check, and sends what has changed to the sinks. Draw shows the menu, the icons and the
// dialog that the poll prepared, and reports when the menu opens or closes. Button messages arrive
// through the subscription made in Init, which must therefore run first. The overflow and storage
// flags are set from outside and stay raised until a poll can act on them.
PlatformMgr ThePlatformMgr;

namespace {
// The button meanings the manager acts on.
constexpr int kActionSwitchOff = 4;
constexpr int kActionHome = 14;

// A user's pad, asked by message so that any user object answers ("get_pad_num"); -1 for none.
int PadOf(Cvn::Object* user) {
  // No user, or an answer that is not an integer, gives -1, which the sign-in mask tests treat as
  // false.
  if (!user) return -1;
  // The message is built once and never destroyed, so it stays usable even while static objects
  // are torn down at exit.
  static Message& sGetPad = *new Message("get_pad_num");
  DataNode n = user->Handle(sGetPad, false);
  return n.Type() == kDataInt ? n.Int() : -1;
}

// Arguments start at element 2 of a message.
Cvn::Object* UserArg(DataArray* msg) { return msg->Size() > 2 ? msg->GetObj(2) : nullptr; }
}  // namespace

Symbol PlatformRegionToSymbol(PlatformRegion region) {
  // The order must follow PlatformRegion, since the region is the index; kRegionNone has the empty
  // symbol.
  static const Symbol sRegions[kNumRegions] = {Symbol(), "na", "europe", "japan"};
  return region >= 0 && region < kNumRegions ? sRegions[region] : Symbol();
}

PlatformRegion SymbolToPlatformRegion(Symbol sym) {
  for (int r = 0; r < kNumRegions; r++) {
    // The empty symbol matches kRegionNone at once, so kNumRegions comes back only for a name that
    // is not in the table.
    if (PlatformRegionToSymbol(PlatformRegion(r)) == sym) return PlatformRegion(r);
  }
  return kNumRegions;
}

// The sign-in mask 15 sets bits 0 to 3, so pads 0 to 3 count as signed in and pad 4 does not.
// mProfanityWords points into this object's own buffer, so a bytewise copy would still refer to
// the original's text.
PlatformMgr::PlatformMgr()
    : mSigninMask(15),
      mSigninChangedMask(0),
      mGuideShowing(false),
      mConfirmCancelSwapped(false),
      mConnected(false),
      mRegion(kRegionNone),
      mDiskError(kDiskErrorNone),
      mNetsDisabled(false),
      mProfanityPending(false),
      mProfane(false),
      mProfanityBuffer{},
      mProfanityWords{mProfanityBuffer},
      mProfanityResults{},
      mBadWordCount(0),
      mWordCount(1),
      mOverflowPanel(this),
      mOverflowDialogUp(false),
      mControllerOverflow(false),
      mScreenSaver(false),
      mStorageChanged(false),
      mLastSavedOnlineError(0),
      mOnlinePlayRequired(false),
      mRestarting(false),
      mStorageWrite(false) {}


// ---- Region --------------------------------------------------------------------------------

void PlatformMgr::RegionInit() {
  uint8_t id = 0;
  // North America is the answer when the console gives no id or one outside the ranges below: id
  // 77 gives Europe, id 30 stays North America.
  PlatformRegion region = kRegionNA;
  if (SCGetSimpleAddressRegionIdHi(&id)) {
    if (id == 1 || id == 128) region = kRegionJapan;
    else if (id >= 64 && id <= 112) region = kRegionEurope;
  }
  SetRegion(region);
}

void PlatformMgr::SetRegion(PlatformRegion region) {
  const char* option = OptionStr("region", nullptr);
  // The option wins over the console's region. A name not in the table leaves mRegion at
  // kNumRegions.
  mRegion = option ? SymbolToPlatformRegion(option) : region;
  // An unknown region has no symbol, and so no macro.
  Symbol sym = PlatformRegionToSymbol(mRegion);
  if (sym.Null()) return;
  // Region "na" makes "REGION_na", which the next step turns into the macro name REGION_NA.
  String name(MakeString("REGION_%s", sym));
  name.ToUpper();
  DataArray* one = new DataArray(1);
  one->Node(0) = DataNode(1);
  DataSetMacro(name.c_str(), one);
  // Gives up the reference taken by new, so it has to come after the macro is set.
  one->Release();
}

// ---- Life and frame ------------------------------------------------------------------------

void PlatformMgr::Init() {
  ServiceLog("PlatformMgr::Init");
  SetName("platform_mgr", ObjectDir::sMainDir);
  PlatformJoypad().mSubscribe(this);
  mHomeMenu.Init();
  // The constructor leaves mScreenSaver false, so this call does reach the video library.
  SetScreenSaver(true);
  // There is no online service here: the online library starts, or fails with the code given.
  DWCSetInitResult(-std::abs(std::atoi(OptionStr("host_online_error", "0"))));
  TheHttpWii.Init();
}

void PlatformMgr::Poll() {
  ServiceLog("PlatformMgr::Poll");
  // While the HOME menu is open the overflow dialog neither opens nor closes; its flags keep their
  // values until the menu ends.
  if (mHomeMenu.IsActive()) {
    mHomeMenu.Poll();
  } else {
    PollOverflow();
  }
  if (mAttemptUnderWay) {
    // The call that starts an attempt also follows it, so it is repeated each frame. The count
    // comes afterwards and is what gives up an attempt that takes too long.
    InitNintendoConnection();
    CountConnectionPoll();
  }
  ReportConnectionStatus();
  bool profane = false;
  // The local verdict is dropped: the message says only that the check has ended, and the script
  // reads the result with is_profane.
  if (mProfanityPending && CheckProfanity(profane)) {
    mProfanityPending = false;
    static Message& sMsg = *new Message("dwc_profanity_result_msg", 0);
    SendToSinks(sMsg);
  }
  // In flash mode the card's contents are not the game's: the change waits for SD mode.
  if (mStorageChanged && TheWiiContentMgr.GetMode() != WiiContentMgr::kFlashMode) {
    // Lowered before sending, so a change raised while the sinks handle the message is kept for
    // the next poll. For the same reason did_storage_change already answers 0 inside a handler.
    mStorageChanged = false;
    static Message& sMsg = *new Message("storage_changed");
    SendToSinks(sMsg);
  }
  ServiceLog("WiiCommerceMgr::Poll");
  TheWiiCommerceMgr.Poll();
}

// Compares the joypad layer's overflow flag with whether the dialog is up, and acts only when they
// differ, so each message goes out once per change. Opening waits for a screen transition to end;
// closing does not.
void PlatformMgr::PollOverflow() {
  PlatformUI* ui = ThePlatformUI();
  bool transition = ui && ui->InTransition();
  if (mControllerOverflow && !mOverflowDialogUp && !transition) {
    // Looked up when first needed and then kept; if it was not found, the next overflow looks
    // again.
    if (!mOverflowPanel) mOverflowPanel = ObjectDir::sMainDir->FindObject("overflow_dialog_panel", false);
    if (auto* panel = dynamic_cast<PlatformPanel*>(mOverflowPanel.Ptr())) {
      panel->CheckIsLoaded();
      static Message& sSetup = *new Message("setup_overflow");
      mOverflowPanel->Handle(sSetup, true);
    }
    static Message& sMsg = *new Message("wii_controller_overflow");
    Export(sMsg, true);
    // Set even when no panel was found; otherwise the overflow message would be exported again
    // every poll.
    mOverflowDialogUp = true;
  } else if (!mControllerOverflow && mOverflowDialogUp) {
    auto* panel = dynamic_cast<PlatformPanel*>(mOverflowPanel.Ptr());
    // A panel that Draw has not yet entered is not up, so there is nothing to exit.
    if (panel && panel->GetState() == PlatformPanel::kUp) panel->Exit();
    static Message& sMsg = *new Message("overflow_gone");
    if (ui) ui->Handle(sMsg, false);
    mOverflowDialogUp = false;
  }
}

void PlatformMgr::Draw() {
  ServiceLog("PlatformMgr::Draw");
  if (mOverflowDialogUp) {
    if (auto* panel = dynamic_cast<PlatformPanel*>(mOverflowPanel.Ptr())) {
      // The poll only prepares the panel; it is entered here, at the first draw after the dialog
      // went up.
      if (panel->GetState() == PlatformPanel::kDown) panel->Enter();
      panel->Draw();
    }
  }
  if (mHomeMenu.SDIconActive()) mHomeMenu.ShowSDLoadingIcon();
  // The banned icon takes the place of the menu's drawing, while the SD icon above is shown in
  // addition to either.
  if (mHomeMenu.BanIconActive()) {
    mHomeMenu.ShowBannedIcon();
  } else if (mHomeMenu.IsActive()) {
    mHomeMenu.Show();
  }
  if (mHomeMenu.IsActive() != mGuideShowing) {
    // Updated before the message goes out, so guide_showing gives the new state to whoever handles
    // "ui_changed".
    mGuideShowing = mHomeMenu.IsActive();
    static Message& sMsg = *new Message("ui_changed", 0);
    sMsg.Arg(0) = DataNode(mGuideShowing);
    Export(sMsg, true);
  }
}

// ---- Joypad messages -----------------------------------------------------------------------

// "button_down" user button action pad.
DataNode PlatformMgr::OnButtonDown(DataArray* msg) {
  // The action is element 4, after the user and the button. A shorter message gives -1, which
  // matches no action.
  int action = msg->Size() > 4 ? msg->Int(4) : -1;
  // Switching a controller off works only while the overflow dialog is up; at other times this
  // action has no effect here.
  if (action == kActionSwitchOff && mOverflowDialogUp) {
    int pad = PadOf(UserArg(msg));
    // The user's own pad comes first; the pad in the message serves when there is no user or the
    // user has none.
    if (pad < 0 && msg->Size() > 5) pad = msg->Int(5);
    PlatformJoypad().mDisablePad(pad);
    return DataNode(0);
  }
  if (action == kActionHome) {
    PlatformUI* ui = ThePlatformUI();
    bool allowed = ui && ui->GetHomeMenuAllowed() && !mOnlinePlayRequired && !mOverflowDialogUp;
    // The decision is set before the menu is asked to open, and the request is made even when it
    // is refused, so the menu itself deals with a refusal.
    mHomeMenu.AllowHomeMenu(allowed);
    mHomeMenu.ActivateHomeMenu();
    return DataNode(1);
  }
  return DataNode(0);
}

DataNode PlatformMgr::OnButtonUp(DataArray* msg) {
  // Releasing HOME undoes the menu's lock, whether or not the press opened it.
  if (msg->Size() > 4 && msg->Int(4) == kActionHome) mHomeMenu.UnlockHomeMenu();
  return DataNode(0);
}

// ---- Users ---------------------------------------------------------------------------------

bool PlatformMgr::IsUserSignedIn(const LocalUser* user) const { return user && IsSignedIn(user->GetPadNum()); }

bool PlatformMgr::HasUserSigninChanged(const LocalUser* user) const {
  return user && HasSigninChanged(user->GetPadNum());
}

LocalUser* PlatformMgr::GetOwnerUserOfGuestUser(LocalUser* user) const {
  return OwnerOfGuest(user ? user->GetPadNum() : -1);
}

LocalUser* PlatformMgr::OwnerOfGuest(int pad) const {
  int owner = GetOwnerOfGuest(pad);
  // GetOwnerOfGuest gives -1 for any pad on this console, so the answer is null without asking the
  // user manager.
  return owner >= 0 && TheUserMgr ? TheUserMgr->GetLocalUserFromPadNum(owner) : nullptr;
}

// ---- Names ---------------------------------------------------------------------------------

String PlatformMgr::GetName(int pad) const {
  if (!mUsername.empty()) return MakeString("%s (%d)", mUsername.c_str(), pad + 1);
  // Pads count from 0 but are shown from 1: pad 2 without a nickname reads "player 3", with the
  // word localized.
  return MakeString("%s %d", Localize("player", nullptr), pad + 1);
}

String PlatformMgr::GetJustName(int pad) const {
  if (!mUsername.empty()) return MakeString("%s", mUsername.c_str());
  return MakeString("%s %d", Localize("player", nullptr), pad + 1);
}

// ---- Other operations ----------------------------------------------------------------------

void PlatformMgr::SetScreenSaver(bool on) {
  // An unchanged setting does not reach the video library.
  if (on == mScreenSaver) return;
  VIEnableDimming(on);
  mScreenSaver = on;
}

void PlatformMgr::NetworkPlayPoll() {
  if (!mConnected) return;
  static Message& sMsg = *new Message("virtual_keyboard_message", 0);
  SendToSinks(sMsg);
}

void PlatformMgr::AcceptInvite(const char* text) {
  static Message& sMsg = *new Message("invite_accepted", 0, 0, 0);
  // Null or text without leading digits gives 0; "12abc" gives 12. The id goes in the second
  // argument, and the other two stay 0.
  long long id = text ? std::strtoll(text, nullptr, 10) : 0;
  sMsg.Arg(1) = DataNode(int(id));
  SendToSinks(sMsg);
}

// ---- The name check ------------------------------------------------------------------------

bool PlatformMgr::StartProfanity(const char* name) {
  // The old verdict is cleared first, so is_profane cannot report the previous name while the new
  // check runs.
  mProfane = false;
  mWordCount = 1;
  std::fill(std::begin(mProfanityBuffer), std::end(mProfanityBuffer), 0);
  UTF8toUTF16(mProfanityBuffer, 501, name ? name : "");
  // The check ends in a later poll, so the text, the results and the count are members, not locals
  // that would be gone by then. If it does not start, the pending flag stays false and Poll does
  // not ask about it.
  mProfanityPending = DWC_CheckProfanityAsync(reinterpret_cast<const uint16_t**>(mProfanityWords), mWordCount,
                                              nullptr, -1, mProfanityResults, &mBadWordCount);
  return mProfanityPending;
}

bool PlatformMgr::CheckProfanity(bool& profane) {
  switch (DWC_CheckProfanityProcess()) {
    // False leaves the pending flag raised, so the next poll asks again; an unlisted state is
    // treated the same way.
    case DWC_PROF_STATE_OPERATING: return false;
    case DWC_PROF_STATE_SUCCESS:
      mProfanityPending = false;
      profane = false;
      // A result of 1 marks its word as profane, and one such word is enough for the verdict. The
      // count must not exceed the results array, which holds one entry.
      for (int i = 0; i < mWordCount; i++) profane |= mProfanityResults[i] == 1;
      mProfane = profane;
      return true;
    case DWC_PROF_STATE_NOT_INITIALIZED:
    case DWC_PROF_STATE_ERROR:
      // A failed check still counts as finished, with the name not profane, so the waiting script
      // gets its message.
      mProfanityPending = false;
      profane = false;
      mProfane = false;
      return true;
    default: return false;
  }
}

bool PlatformMgr::IsProfane() {
  // The verdict can be read once: a second call gives false until another check finds a profane
  // name.
  bool p = mProfane;
  mProfane = false;
  return p;
}

// ---- Script messages -----------------------------------------------------------------------

BEGIN_HANDLERS(PlatformMgr)
  HANDLE_EXPR(is_connected, mConnected)
  HANDLE_EXPR(is_ethernet_cable_connected, IsEthernetCableConnected())
  HANDLE_EXPR(signin, OnSignInUsers(_msg))
  HANDLE_EXPR(get_signin_mask, mSigninMask)
  HANDLE_EXPR(get_signin_changed_mask, mSigninChangedMask)
  HANDLE_EXPR(is_user_signed_in, IsSignedIn(PadOf(UserArg(_msg))))
  HANDLE_EXPR(has_user_signin_changed, HasSigninChanged(PadOf(UserArg(_msg))))
  HANDLE_EXPR(get_name, GetName(_msg->Int(2)))
  HANDLE_EXPR(is_user_signed_into_live, IsSignedIntoLive(PadOf(UserArg(_msg))))
  HANDLE_EXPR(has_online_privilege, HasOnlinePrivilege(_msg->Int(2)))
  HANDLE_EXPR(user_has_online_privilege, HasOnlinePrivilege(PadOf(UserArg(_msg))))
  HANDLE_EXPR(guide_showing, mGuideShowing)
  HANDLE_EXPR(is_user_a_guest, IsPadAGuest(PadOf(UserArg(_msg))))
  HANDLE_EXPR(get_owner_user_of_guest_user, OwnerOfGuest(PadOf(UserArg(_msg))))
  HANDLE_EXPR(show_user_friends, 0)
  HANDLE_EXPR(show_user_party, ShowPartyUI(PadOf(UserArg(_msg))))
  HANDLE_EXPR(is_in_party, IsInParty())
  HANDLE_EXPR(is_confirm_cancel_swapped, mConfirmCancelSwapped)
  HANDLE_ACTION(disable_xmp, DisableXMP())
  HANDLE_ACTION(enable_xmp, EnableXMP())
  HANDLE_ACTION(check_mailbox, CheckMailbox())
  HANDLE_ACTION(run_net_start_utility, RunNetStartUtility())
  HANDLE_ACTION(set_screen_saver, SetScreenSaver(_msg->Int(2) != 0))
  HANDLE_ACTION(set_notify_ui_location, SetNotifyUILocation(NotifyLocation(_msg->Int(2))))
  HANDLE_EXPR(get_region, int(mRegion))
  HANDLE_EXPR(last_net_result, mLastNetResult)
  HANDLE_EXPR(init_nintendo_connection, InitNintendoConnection())
  HANDLE_ACTION(close_nintendo_connection, CloseNintendoConnection(_msg->Int(2) != 0))
  HANDLE_EXPR(last_dwc_error, GetLastDWCError())
  HANDLE_EXPR(get_dwc_error_string, GetDWCErrorString(_msg->Int(2), false))
  HANDLE_EXPR(get_store_error_string, GetDWCErrorString(_msg->Int(2), true))
  HANDLE_ACTION(clear_dwc_error, ClearDWCError())
  HANDLE_EXPR(last_nhttp_error, GetLastNHTTPError())
  HANDLE_EXPR(last_saved_dwc_error, mLastSavedOnlineError)
  HANDLE_ACTION(set_connected, SetConnected(_msg->Int(2) != 0))
  HANDLE_ACTION(accept_invite, AcceptInvite(_msg->Str(2)))
  HANDLE_EXPR(check_profane, StartProfanity(_msg->Str(2)))
  HANDLE_EXPR(is_profane, IsProfane())
  HANDLE_EXPR(last_dns_error, GetLastDNSError())
  HANDLE_EXPR(did_storage_change, mStorageChanged)
  HANDLE_ACTION(set_is_restarting, mRestarting = _msg->Int(2) != 0)
  HANDLE_EXPR(home_menu_active, mHomeMenu.IsActive())
  HANDLE(button_down, OnButtonDown)
  HANDLE(button_up, OnButtonUp)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(PlatformMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
