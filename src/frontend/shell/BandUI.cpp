// BandUI: the front end's start-up order, the shared panels' frame, checked and announced screen
// changes, and the events it raises for the session, the connection, the disc and content reads.
#include "frontend/shell/BandUI.h"

#include <new>

#include "frontend/matchmaking/MicInputPanel.h"
#include "frontend/matchmaking/SessionPanels.h"
#include "frontend/shell/BandScreen.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "platform/Timer.h"
#include "platform/User.h"
#include "script/Dir.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
// Made before main and never destroyed: what it points at outlives the program's static teardown.
alignas(BandUI) unsigned char gBandUIStorage[sizeof(BandUI)];

// Placement new builds the manager without registering a destructor for it. TheUI is set in the
// same call, so both globals name the same object once TheBandUI's initialiser has run.
BandUI* MakeBandUI() {
  BandUI* ui = new (gBandUIStorage) BandUI;
  TheUI = ui;
  return ui;
}

struct BandUIKeys {
  Symbol remoteUserLeft{"remote_user_left"}, processedJoinRequest{"processed_join_request"},
      inviteAccepted{"invite_accepted"}, connectionStatusChanged{"connection_status_changed"},
      diskError{"disk_error"}, overflowGone{"overflow_gone"}, disband{"disband"}, disbandError{"disband_error"},
      lostConnection{"lost_connection"}, discError{"disc_error"}, dataError{"data_error"}, signOut{"sign_out"},
      init{"init"}, h2h{"h2h"}, ranked{"ranked"}, localNetwork{"local_network"},
      disableScreenSaver{"disable_screen_saver"}, getDlcFailed{"get_dlc_failed"};
};
// The symbols are made on the first call, not during static initialisation, so they do not depend
// on the order in which other files' globals are constructed.
const BandUIKeys& BUK() {
  static const BandUIKeys sKeys;
  return sKeys;
}

// True for a missing session as well as a disabled one, so code that has passed this test may
// dereference TheNetSession.
bool NoSession() { return !TheNetSession || TheNetSession->IsDisabled(); }

// Without a game mode every property reads as 0, so the game then counts as neither ranked nor on
// a local network.
int GameModeInt(Symbol name) { return TheGameMode ? TheGameMode->IntProperty(name) : 0; }

// Leaves the session and the online server, unless the mode plays on a local network.
void LeaveSessionUnlessLocalNetwork() {
  if (GameModeInt(BUK().localNetwork) != 0) return;
  // The session is not checked here: callers must have ruled out NoSession() first.
  TheNetSession->Disconnect();
  if (TheShellNetServices.serverLogout) TheShellNetServices.serverLogout();
}

// A missing panel counts as not up, so callers test presence and state in one call.
bool Up(const UIPanel* p) { return p && p->GetState() == UIPanel::kUp; }
}  // namespace

BandUI* TheBandUI = MakeBandUI();

// Disbands raise "disband" from the start, because the status begins as kDisbandStatusDisband and
// stays so until set_disband_status or SetDisbandStatus changes it.
BandUI::BandUI()
    : mInviteAccepted(false),
      mDisbandStatus(kDisbandStatusDisband),
      mPanelsFound(false),
      mInitDone(false),
      mHelpBar(this),
      mEventDialog(this),
      mNetworkBusy(this),
      mContentLoading(this),
      mPassiveMessages(this) {}

// For an instance that does get destroyed. If Terminate has already run, mInitDone is false and
// this second call ends right after UIManager::Terminate.
BandUI::~BandUI() { BandUI::Terminate(); }

// ---- Start-up and teardown ----------------------------------------------------------------------

void BandUI::Init() {
  const BandUIKeys& k = BUK();
  // A session that does not exist yet at this point gets no subscription here.
  if (TheNetSession) {
    TheNetSession->AddSink(this, k.remoteUserLeft);
    TheNetSession->AddSink(this, k.processedJoinRequest);
  }
  // Both the hook and the source it returns may be missing; the invitation is then simply not
  // subscribed to.
  if (MsgSource* invitations = TheShellNetServices.invitations ? TheShellNetServices.invitations() : nullptr) {
    invitations->AddSink(this, k.inviteAccepted);
  }
  ThePlatformMgr.AddSink(this, k.connectionStatusChanged);
  ThePlatformMgr.AddSink(this, k.diskError);
  // The synchroniser's and the lock-step manager's messages take their codes here, in this order.
  NetSync::Init();
  UIEventMgr::Init();
  InputMgr::Init();
  if (TheShellNetServices.lockStepInit) TheShellNetServices.lockStepInit();
  UIManager::Init();
  // Set last, since Terminate undoes the services and subscriptions above only when it finds this
  // flag.
  mInitDone = true;
}

// The session and the invitation source are looked up again, not remembered from Init, so the
// sinks come off whichever ones exist now.
void BandUI::Unsubscribe() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  if (MsgSource* invitations = TheShellNetServices.invitations ? TheShellNetServices.invitations() : nullptr) {
    invitations->RemoveSink(this);
  }
  ThePlatformMgr.RemoveSink(this);
}

void BandUI::Terminate() {
  // An answer still waiting must not be replayed by a Poll after a later Init.
  mHeldInviteAnswer = -1;
  // The UI manager goes down first, while the input manager, the event manager and the
  // synchroniser still exist.
  UIManager::Terminate();
  // Everything below pairs with Init, so it is skipped when Init has not run or was already
  // undone.
  if (!mInitDone) return;
  mInitDone = false;
  // These three go down in the reverse of the order in which Init brought them up.
  InputMgr::Terminate();
  UIEventMgr::Terminate();
  NetSync::Terminate();
  MicInputPanel::Terminate();
  if (TheShellNetServices.micInputTerminate) TheShellNetServices.micInputTerminate();
  Unsubscribe();
  // Clearing the flag stops Poll and Draw from touching the shared panels and lets InitPanels
  // search again after another start-up.
  mPanelsFound = false;
  mHelpBar = nullptr;
  mEventDialog = nullptr;
  mNetworkBusy = nullptr;
  mContentLoading = nullptr;
  mPassiveMessages = nullptr;
}

void BandUI::InitPanels() {
  if (mPanelsFound) return;
  // Set before the search, so a panel that is missing now is neither looked for nor reported again
  // on a later call.
  mPanelsFound = true;
  ObjectDir* dir = ObjectDir::sMainDir;
  // The table pairs each name with its panel for the loop below, and its initialisers also assign
  // the members, so the search and the notice cannot disagree about a name.
  struct Shared {
    const char* name;
    UIPanel* panel;
  } shared[] = {
      {"helpbar", mHelpBar = dir->Find<HelpBarPanel>("helpbar", false)},
      {"event_dialog_panel", mEventDialog = dir->Find<UIPanel>("event_dialog_panel", false)},
      {"network_busy_panel", mNetworkBusy = dir->Find<UIPanel>("network_busy_panel", false)},
      {"content_loading_panel", mContentLoading = dir->Find<UIPanel>("content_loading_panel", false)},
      {"passive_messages_panel", mPassiveMessages = dir->Find<UIPanel>("passive_messages_panel", false)},
  };
  for (const Shared& s : shared) {
    if (s.panel) {
      s.panel->CheckIsLoaded();
    } else {
      TheDebug.Notify(kNoticeFrontEnd, "the band UI has no shared panel %s; it goes without", s.name);
    }
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void BandUI::Poll() {
  if (TheNetSync) TheNetSync->Poll();
  UIManager::Poll();
  // Tested after the screens were polled, so a screen change that ended in this frame already
  // counts as finished.
  if (mHeldInviteAnswer >= 0 && MenusFree()) {
    const int failure = mHeldInviteAnswer;
    // Cleared before the message is sent: should Handle find the menus busy after all, it stores
    // the answer again, and clearing afterwards would lose it.
    mHeldInviteAnswer = -1;
    // Arguments start at slot 2 of a message, so the two zeros put the failure in slot 4, where
    // Handle reads it.
    Handle(Message(BUK().inviteAccepted, 0, 0, failure), false);
  }
  // Until InitPanels has run, only the synchroniser and the screens are polled.
  if (!mPanelsFound) return;
  if (HelpBarPanel* helpbar = mHelpBar) helpbar->Poll();
  if (UIPanel* passive = mPassiveMessages) passive->Poll();
  // The loading panel is polled by its showing flag, while the dialog and the busy indicator go by
  // their up state; the help bar and the passive messages are polled whenever they exist.
  if (UIPanel* loading = mContentLoading; loading && loading->Showing()) loading->Poll();
  if (UIPanel* dialog = mEventDialog; Up(dialog)) dialog->Poll();
  if (UIPanel* busy = mNetworkBusy; Up(busy)) busy->Poll();
}

// The order of the calls is the stacking order: a panel drawn later lies over the earlier ones, so
// the help bar covers the event dialog and the loading panel covers everything.
void BandUI::Draw() {
  UIManager::Draw();
  if (!mPanelsFound) return;
  const bool transition = GetTransitionState() != kIdle;
  const bool dialogEvent = TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent();
  if (UIPanel* dialog = mEventDialog; dialog && dialogEvent && !transition) dialog->Draw();
  // The help bar is hidden only when a dialog event and a screen change coincide, the case in
  // which the dialog is not drawn either. With just one of the two it stays.
  if (HelpBarPanel* helpbar = mHelpBar; helpbar && !(dialogEvent && transition)) helpbar->Draw();
  // Exiting panels are drawn too, so that their way out is still seen after they have left the up
  // state.
  if (UIPanel* busy = mNetworkBusy; busy && !transition && (Up(busy) || busy->Exiting())) {
    // The word class is needed: inside BandUI the plain name finds the accessor NetworkBusyPanel()
    // instead of the type. A panel of that type takes the help bar's height directly, any other
    // through the hook, so the indicator follows the help bar.
    if (auto* indicator = dynamic_cast<class NetworkBusyPanel*>(busy); indicator && mHelpBar) {
      indicator->SetHeightFrame(mHelpBar->GetHeightFrame());
    } else if (TheShellNetServices.setNetworkBusyHeightFrame && mHelpBar) {
      TheShellNetServices.setNetworkBusyHeightFrame(busy, mHelpBar->GetHeightFrame());
    }
    busy->Draw();
  }
  if (UIPanel* passive = mPassiveMessages; passive && (Up(passive) || passive->Exiting())) passive->Draw();
  // Polled whenever it shows, but drawn only while a screen change runs.
  if (UIPanel* loading = mContentLoading; loading && transition && loading->Showing()) loading->Draw();
}

bool BandUI::IsTimelineResetAllowed() const {
  UIPanel* passive = mPassiveMessages;
  return !passive || !(Up(passive) || passive->Exiting());
}

bool BandUI::MenusShow() const {
  auto menu = [](UIScreen* s) { return dynamic_cast<BandScreen*>(s) != nullptr; };
  const TransitionState state = GetTransitionState();
  // The target matters only while leaving or popping; in other states it stays null and the
  // current screen alone is judged.
  UIScreen* next = state == kLeaving || state == kPopping ? TransitionScreen() : nullptr;
  // A push leaves no current screen while it runs.
  UIScreen* shown = CurrentScreen() ? CurrentScreen() : next;
  // No screen at all fails too, because the cast of a null pointer gives null.
  if (!menu(shown) || (next && !menu(next))) return false;
  // One other screen anywhere in the stack is enough: a menu pushed over a song's screen still
  // gives false.
  for (UIScreen* under : PushedScreens()) {
    if (!menu(under)) return false;
  }
  return true;
}

// Handle holds an invitation's answer back by this test and Poll releases it by the same one, so
// the two must stay in step.
bool BandUI::MenusFree() const {
  return GetTransitionState() == kIdle && MenusShow() && (!TheUIEventMgr || TheUIEventMgr->Queue().empty());
}

bool BandUI::IsBlockingTransition() { return TheNetSync && TheNetSync->IsBlockingTransition(); }

// ---- Screen changes -----------------------------------------------------------------------------

bool BandUI::TransitionAllowed(UIScreen* screen) const {
  if (TheNetSync) return TheNetSync->IsTransitionAllowed(screen);
  return !TheUIEventMgr || TheUIEventMgr->IsTransitionAllowed(screen);
}

// The order is check, change, announce. A refused change returns before the other two steps, so
// the other consoles are told only of changes started here.
void BandUI::GotoScreen(UIScreen* screen, bool force, bool back) {
  if (!TransitionAllowed(screen)) return;
  UIManager::GotoScreen(screen, force, back);
  if (TheNetSync) TheNetSync->SendStartTransition(NetSync::kGotoScreen, screen, force, back);
}

void BandUI::PushScreen(UIScreen* screen) {
  if (!TransitionAllowed(screen)) return;
  UIManager::PushScreen(screen);
  if (TheNetSync) TheNetSync->SendStartTransition(NetSync::kPushScreen, screen, false, false);
}

void BandUI::PopScreen(UIScreen* screen) {
  if (HelpBarPanel* helpbar = mHelpBar) helpbar->Restore();
  if (!TransitionAllowed(screen)) return;
  UIManager::PopScreen(screen);
  if (TheNetSync) TheNetSync->SendStartTransition(NetSync::kPopScreen, screen, false, false);
}

// ---- Events -------------------------------------------------------------------------------------

void BandUI::TriggerDisbandEvent(DisbandError error) {
  // One message serves every call and is deliberately never freed, so no destructor runs for it at
  // exit. Its argument is overwritten before each trigger.
  static Message& sArgs = *new Message(BUK().init, 0);
  sArgs.Arg(0) = DataNode(int(error));
  if (!TheUIEventMgr) return;
  // A kick raises "disband" whatever the status is. With status 1, a leader's leaving raises
  // "disband_error" with argument 2, while a kick raises "disband" with 3; with status 0 only the
  // kick raises anything.
  if (mDisbandStatus == kDisbandStatusDisband || error == kDisbandKicked) {
    TheUIEventMgr->TriggerEvent(BUK().disband, sArgs);
  } else if (mDisbandStatus == kDisbandStatusError) {
    TheUIEventMgr->TriggerEvent(BUK().disbandError, sArgs);
  }
}

DataNode BandUI::OnTransitionComplete(DataArray* msg) {
  if (UIScreen* screen = msg->Size() > 2 ? dynamic_cast<UIScreen*>(msg->GetObj(2)) : nullptr) {
    // A screen without the property keeps the screen saver on; only a nonzero value turns it off.
    const DataNode* off = screen->Property(BUK().disableScreenSaver, false);
    ThePlatformMgr.SetScreenSaver(!(off && off->Int() != 0));
  }
  // An event that belongs to a screen change is dismissed here only once it reports itself
  // finished; an unfinished one stays active.
  if (TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent() && TheUIEventMgr->IsTransitionEventFinished()) {
    TheUIEventMgr->DismissEvent();
  }
  if (HelpBarPanel* helpbar = mHelpBar) helpbar->HandleType(msg);
  return DataNode(kDataUnhandled, 0);
}

DataNode BandUI::OnRemoteUserLeft(DataArray* msg) {
  User* user = msg->Size() > 2 ? dynamic_cast<User*>(msg->GetObj(2)) : nullptr;
  BandUser* left = TheBandUserMgr && user ? TheBandUserMgr->GetBandUser(user) : nullptr;
  // A transition event already under way, or no live session, means there is nothing to disband.
  // The 0 still counts as handled, so the message goes no further.
  if ((TheUIEventMgr && TheUIEventMgr->HasActiveTransitionEvent()) || NoSession()) return DataNode(0);
  if (TheGameMode && TheGameMode->InMode(BUK().h2h)) {
    TriggerDisbandEvent(GameModeInt(BUK().ranked) != 0 ? kDisbandH2HRanked : kDisbandH2HUnranked);
  } else {
    BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
    // The leaving of a member other than the leader raises nothing; the band plays on.
    if (!leader || leader == left) TriggerDisbandEvent(kDisbandLeaderLeft);
  }
  return DataNode(1);
}

DataNode BandUI::OnConnectionStatusChanged(DataArray* msg) {
  // Only a status of 0, the connection gone, needs any work.
  if (msg->Int(2) != 0) return DataNode(1);
  // The invited session cannot be joined without the connection.
  mHeldInviteAnswer = -1;
  bool mandatory = TheShellNetServices.isLoginMandatory && TheShellNetServices.isLoginMandatory();
  // The event is raised only where a login is mandatory, and not over a sign-out event that is
  // already current.
  if (mandatory && TheUIEventMgr && TheUIEventMgr->CurrentEvent() != BUK().signOut) {
    static Message& sArgs = *new Message(BUK().init, 0);
    // The argument tells the causes apart: 0 with the network cable still in, 2 with it out.
    sArgs.Arg(0) = DataNode(ThePlatformMgr.IsEthernetCableConnected() ? 0 : 2);
    TheUIEventMgr->TriggerEvent(BUK().lostConnection, sArgs);
  }
  // Done whether or not an event was raised.
  if (TheShellNetServices.forceLogout) TheShellNetServices.forceLogout();
  return DataNode(1);
}

DataNode BandUI::OnDiskError(DataArray* msg) {
  switch (msg->Int(2)) {
    case 0:
      if (NoSession()) break;
      // On a local network this leaves the session alone, yet the disc error below is still
      // raised.
      LeaveSessionUnlessLocalNetwork();
      if (TheUIEventMgr) TheUIEventMgr->TriggerEvent(BUK().discError, nullptr);
      break;
    case 1:
      // LeaveSessionUnlessLocalNetwork tests the local network itself; testing it here as well
      // skips the sleep. This case raises no event.
      if (NoSession() || GameModeInt(BUK().localNetwork) != 0) break;
      LeaveSessionUnlessLocalNetwork();
      Timer::Sleep(1);
      break;
    case 2:
      // Raised with or without a session, and the session is left as it is.
      if (TheUIEventMgr) TheUIEventMgr->TriggerEvent(BUK().discError, nullptr);
      break;
    default:
      break;
  }
  return DataNode(1);
}

DataNode BandUI::OnContentFileReadFailed(DataArray* msg) {
  static Message& sArgs = *new Message(BUK().init, 0, 0);
  static Message& sGetDlcFailed = *new Message(BUK().getDlcFailed);
  // The content manager is asked first: a nonzero answer blames downloaded content, and the event
  // then carries the current song's name in place of a file's.
  bool contentFailed = TheContentMgr && TheContentMgr->Handle(sGetDlcFailed, false).Int() != 0;
  if (contentFailed) {
    MetaPerformer* set = MetaPerformer::Current();
    const char* song = set && TheSongMgr ? TheSongMgr->SongName(set->Song()) : "";
    // Without a performer or a song manager the name is already empty; a null name from the song
    // manager becomes empty too.
    sArgs.Arg(0) = DataNode(song ? song : "");
    sArgs.Arg(1) = DataNode("");
  } else {
    // Slot 3 says whether slot 2 holds a usable name: a 1 there gives the arguments 1 and the
    // name, a 0 gives 0 and an empty string.
    bool named = msg->Int(3) != 0;
    sArgs.Arg(0) = DataNode(named ? 1 : 0);
    sArgs.Arg(1) = DataNode(named ? msg->Str(2) : "");
  }
  if (TheUIEventMgr) TheUIEventMgr->TriggerEvent(BUK().dataError, sArgs);
  return DataNode(1);
}

DataNode BandUI::OnOverflowGone() {
  HelpBarPanel* helpbar = mHelpBar;
  // Without an earlier configuration the help bar is left untouched.
  if (helpbar && helpbar->LastConfig()) helpbar->SetConfig(helpbar->LastConfig(), true);
  return DataNode(1);
}

namespace {
// Numbers from script are checked before the cast, so TriggerDisbandEvent sees only listed values:
// 5 passes, while 6 or -1 gives a notice and becomes 2.
BandUI::DisbandError DisbandArg(DataArray* msg) {
  int error = msg->Int(2);
  if (error < BandUI::kDisbandH2HUnranked || error > BandUI::kDisbandBadConfig) {
    TheDebug.Notify(kNoticeFrontEnd, "trigger_disband_event: %d is no disband error (0 to 5); 2 is taken", error);
    return BandUI::kDisbandLeaderLeft;
  }
  return BandUI::DisbandError(error);
}
}  // namespace

DataNode BandUI::Handle(DataArray* _msg, bool _warn) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  const BandUIKeys& k = BUK();
  {
    HANDLE_ACTION(set_disband_status, mDisbandStatus = _msg->Int(2))
    HANDLE(content_file_read_failed, OnContentFileReadFailed)
    HANDLE_ACTION(set_invite_accepted, mInviteAccepted = _msg->Int(2) != 0)
    HANDLE_EXPR(get_invite_accepted, mInviteAccepted ? 1 : 0)
    HANDLE_ACTION(trigger_disband_event, TriggerDisbandEvent(DisbandArg(_msg)))
  }
  // The result is dropped on purpose, so the message goes on to the synchroniser, the input
  // manager and the screens.
  if (_sym == UITransitionCompleteMsg::Type()) OnTransitionComplete(_msg);
  if (_sym == k.remoteUserLeft) return OnRemoteUserLeft(_msg);
  // Swallowed here, so nothing further down the chain hears it.
  if (_sym == k.processedJoinRequest) return DataNode(0);
  if (_sym == k.connectionStatusChanged) return OnConnectionStatusChanged(_msg);
  if (_sym == k.diskError) return OnDiskError(_msg);
  if (_sym == k.overflowGone) return OnOverflowGone();
  if (_sym == k.inviteAccepted && !MenusFree()) {
    // A message without an integer in slot 4 counts as failure 1. There is room for one answer, so
    // a later one replaces it. When the menus are free this branch is skipped and the message
    // takes the normal path.
    mHeldInviteAnswer = _msg->Size() > 4 && _msg->Type(4) == kDataInt ? _msg->Int(4) : 1;
    return DataNode(1);
  }
  // The first of the two gates to return anything but unhandled ends the message's way.
  if (TheNetSync) {
    DataNode r = TheNetSync->HandleUIMsg(_msg);
    if (r.Type() != kDataUnhandled) return r;
  }
  if (TheInputMgr) {
    DataNode r = TheInputMgr->HandleUIMsg(_msg);
    if (r.Type() != kDataUnhandled) return r;
  }
  // A menu screen gives a dialog event its buttons; any other screen (a song's, a tutorial
  // level's) does the same here, or a dialog raised over it could never be answered.
  if (_sym == ButtonDownMsg::Type() && TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent() &&
      !dynamic_cast<BandScreen*>(CurrentScreen())) {
    // The button is swallowed even if the dialog is missing or not yet up, so it never reaches the
    // screen underneath.
    if (UIPanel* dialog = mEventDialog; dialog && dialog->GetState() == UIPanel::kUp) dialog->Handle(_msg, false);
    return DataNode(1);
  }
  return UIManager::Handle(_msg, _warn);
}

BEGIN_PROPSYNCS(BandUI)
  SYNC_SUPERCLASS(UIManager)
END_PROPSYNCS
