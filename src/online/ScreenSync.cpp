// ScreenSync: who may change screens, announcing the leader's changes, performing the ones that
// arrive, deferring what cannot run yet, and the wire forms of the synchroniser's messages.
#include "online/ScreenSync.h"

#include "frontend/shell/BandUI.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "frontend/shell/MultiFocusScreen.h"
#include "gameplay/NetSession.h"
#include "gameplay/SyncStore.h"
#include "online/NetMessenger.h"
#include "online/SkyhallGateway.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UISlider.h"
#include "ui/UIScreen.h"
#include "util/BinStream.h"

namespace {
// Returns null for an empty name as well as for a name the main directory does not hold.
// HandleStartTransitionMsg needs the difference, so it looks at the name again: empty means a
// change without a screen, anything else is refused.
UIScreen* FindScreen(const String& name) {
  if (name.empty() || !ObjectDir::sMainDir) return nullptr;
  return ObjectDir::sMainDir->Find<UIScreen>(name.c_str(), false);
}

// Without a session nobody counts as a member, so LeaderIsLocalMember is then false and GetUIState
// gives kStateOff.
bool IsMember(const BandUser* u) { return u && TheNetSession && TheNetSession->HasUser(u); }

unsigned char CodeOf(const char* name) { return TheNetMessageFactory.GetNetMessageByteCode(name); }

// The focus panel's loaded scene, where the mirrored components are looked up by name.
PanelDir* FocusDir() {
  UIPanel* panel = TheUI ? TheUI->FocusPanel() : nullptr;
  return panel ? panel->LoadedDir() : nullptr;
}

// A missing UI reads as unhandled, so the component messages go on to their own default action,
// which tests for the UI again.
DataNode UIAnswer(Message& msg) { return TheUI ? TheUI->Handle(msg, false) : DataNode(kDataUnhandled, 0); }
}  // namespace

// ---- The messages -------------------------------------------------------------------------------

void StartTransitionMsg::SetScreen(UIScreen* screen) { mScreen = screen && screen->Name() ? screen->Name() : ""; }

// Each level writes its base's fields first and Load reads them back in the same order. A goto
// message is therefore the lock's part, the screen name, force, then back; a field added to one
// side must be added at the same place on the other.
void StartTransitionMsg::Save(BinStream& s) const {
  StartLockMsg::Save(s);
  s << mScreen;
}

void StartTransitionMsg::Load(BinStream& s) {
  StartLockMsg::Load(s);
  s >> mScreen;
}

// The sender is checked before the base class sees the message, so a refused one never reaches the
// lock. The base runs before HandleStartTransitionMsg because that handler answers the lock only
// if InLock already holds.
void StartTransitionMsg::Dispatch() {
  if (!ScreenSync::SenderHoldsLeader(Name())) return;
  StartLockMsg::Dispatch();
  if (auto* sync = dynamic_cast<ScreenSync*>(TheNetSync)) sync->HandleStartTransitionMsg(this);
}

void NetGotoScreenMsg::Save(BinStream& s) const {
  StartTransitionMsg::Save(s);
  s << mForce << mBack;
}

void NetGotoScreenMsg::Load(BinStream& s) {
  StartTransitionMsg::Load(s);
  s >> mForce >> mBack;
}

unsigned char NetGotoScreenMsg::ByteCode() const { return CodeOf(Name()); }
unsigned char NetPushScreenMsg::ByteCode() const { return CodeOf(Name()); }
unsigned char NetPopScreenMsg::ByteCode() const { return CodeOf(Name()); }

void NetSyncScreenMsg::Save(BinStream& s) const {
  StartTransitionMsg::Save(s);
  s << mPush;
}

void NetSyncScreenMsg::Load(BinStream& s) {
  StartTransitionMsg::Load(s);
  s >> mPush;
}

unsigned char NetSyncScreenMsg::ByteCode() const { return CodeOf(Name()); }

void ComponentNetMsg::Set(User* user, UIComponent* component) {
  mUser = user ? user->GetUserGuid() : UserGuid();
  mComponent = component && component->Name() ? component->Name() : "";
}

// A null guid passes with user left null, so the callers hand the scripts a null player. Otherwise
// the player must be known here, remote, a member, and owned by the station that sent last: a
// message from station 7 about a player of station 9 is refused. It reads GetLastSender, so call
// it while the message is being dispatched.
bool ComponentNetMsg::Accepted(Cvn::Object*& user) const {
  user = nullptr;
  if (!TheNetSync || !TheNetSync->IsEnabled()) return false;
  if (mUser.IsNull()) return true;
  BandUser* u = TheBandUserMgr ? TheBandUserMgr->GetBandUser(mUser, false) : nullptr;
  if (!u || u->IsLocal() || !IsMember(u) || u->GetMachineID() != int(TheNetMessenger.GetLastSender())) {
    TheDebug.Notify(kNoticeNet, "%s: a player who is not a member of station %u is refused", Name(),
                    TheNetMessenger.GetLastSender());
    return false;
  }
  user = u;
  return true;
}

void ComponentFocusNetMsg::Dispatch() {
  Cvn::Object* user;
  if (!Accepted(user)) return;
  static Message& sFocus = *new Message(Symbol("net_component_focus"), 0, 0);
  sFocus.Arg(0) = DataNode(user);
  sFocus.Arg(1) = DataNode(mComponent);
  // The scripts get the first say. The focus moves here only when none of them handled the
  // message, and a name the panel's directory lacks changes nothing.
  if (UIAnswer(sFocus).Type() != kDataUnhandled) return;
  UIPanel* panel = TheUI ? TheUI->FocusPanel() : nullptr;
  ObjectDir* dir = panel ? panel->DataDir() : nullptr;
  if (UIComponent* c = dir ? dir->Find<UIComponent>(mComponent.c_str(), false) : nullptr) panel->SetFocusComponent(c);
}

void ComponentSelectNetMsg::Dispatch() {
  Cvn::Object* user;
  if (!Accepted(user)) return;
  static Message& sSelect = *new Message(Symbol("net_component_select"), 0, 0);
  sSelect.Arg(0) = DataNode(user);
  sSelect.Arg(1) = DataNode(mComponent);
  // The scripts hear of every accepted selection, but the mock select also needs the sender's
  // flag, which OnComponentSelect sets when its component was focused or selecting.
  if (UIAnswer(sSelect).Type() != kDataUnhandled || !mFocusedOrSelecting) return;
  PanelDir* dir = FocusDir();
  if (UIComponent* c = dir ? dir->FindComponent(mComponent.c_str()) : nullptr) c->MockSelect();
}

void ComponentScrollNetMsg::Dispatch() {
  Cvn::Object* user;
  if (!Accepted(user)) return;
  static Message& sScroll = *new Message(Symbol("net_component_scroll"), 0, 0, 0, 0);
  static Message& sPost = *new Message(Symbol("net_component_post_scroll"), 0, 0, 0, 0);
  // Both messages are reused between calls, so all four arguments are rewritten in each before the
  // first goes out.
  for (Message* m : {&sScroll, &sPost}) {
    m->Arg(0) = DataNode(user);
    m->Arg(1) = DataNode(mComponent);
    m->Arg(2) = DataNode(int(mSelected));
    m->Arg(3) = DataNode(int(mFirstShown));
  }
  if (UIAnswer(sScroll).Type() == kDataUnhandled) {
    PanelDir* dir = FocusDir();
    UIComponent* c = dir ? dir->FindComponent(mComponent.c_str()) : nullptr;
    if (auto* list = dynamic_cast<UIList*>(c)) {
      // A list takes both positions. The slider below takes the selected one alone, since its
      // sender fills the other with -1.
      list->SetSelected(mSelected, mFirstShown);
    } else if (auto* slider = dynamic_cast<UISlider*>(c)) {
      slider->SetCurrent(mSelected);
    }
  }
  // Sent whether a script or the code above did the scrolling, so listeners can count on the new
  // position being tried first.
  UIAnswer(sPost);
}

void ComponentNetMsg::Save(BinStream& s) const { s << mUser << mComponent; }

void ComponentNetMsg::Load(BinStream& s) { s >> mUser >> mComponent; }

unsigned char ComponentFocusNetMsg::ByteCode() const { return CodeOf(Name()); }

void ComponentSelectNetMsg::Save(BinStream& s) const {
  ComponentNetMsg::Save(s);
  s << mFocusedOrSelecting;
}

void ComponentSelectNetMsg::Load(BinStream& s) {
  ComponentNetMsg::Load(s);
  s >> mFocusedOrSelecting;
}

unsigned char ComponentSelectNetMsg::ByteCode() const { return CodeOf(Name()); }

void ComponentScrollNetMsg::Save(BinStream& s) const {
  ComponentNetMsg::Save(s);
  s << mSelected << mFirstShown;
}

void ComponentScrollNetMsg::Load(BinStream& s) {
  ComponentNetMsg::Load(s);
  s >> mSelected >> mFirstShown;
}

unsigned char ComponentScrollNetMsg::ByteCode() const { return CodeOf(Name()); }

// ---- Start-up -----------------------------------------------------------------------------------

ScreenSync::ScreenSync() : mDeferredScreen(this), mLockStep("ui_lock_step", this) {
  SetName("net_sync", ObjectDir::sMainDir);
}

ScreenSync::~ScreenSync() {}

// Registers the message types before the object exists. ByteCode looks codes up by the class's
// Name(), so a new message needs an entry here under that same name.
NetSync* ScreenSync::Make() {
  NetMessageFactory& f = TheNetMessageFactory;
  f.RegisterNetMessage("ComponentFocusNetMsg", ComponentFocusNetMsg::NewNetMessage);
  f.RegisterNetMessage("ComponentSelectNetMsg", ComponentSelectNetMsg::NewNetMessage);
  f.RegisterNetMessage("ComponentScrollNetMsg", ComponentScrollNetMsg::NewNetMessage);
  f.RegisterNetMessage("NetGotoScreenMsg", NetGotoScreenMsg::NewNetMessage);
  f.RegisterNetMessage("NetPushScreenMsg", NetPushScreenMsg::NewNetMessage);
  f.RegisterNetMessage("NetPopScreenMsg", NetPopScreenMsg::NewNetMessage);
  f.RegisterNetMessage("NetSyncScreenMsg", NetSyncScreenMsg::NewNetMessage);
  return new ScreenSync;
}

// ---- Who leads ----------------------------------------------------------------------------------

bool ScreenSync::LeaderIsLocalMember() const {
  // False for a remote leader, for no leader at all and for a leader outside the session. Callers
  // that want a console without a leader to act freely must test for that themselves, as
  // SyncScreen does.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  return leader && leader->IsLocal() && IsMember(leader);
}

void ScreenSync::StartLock(StartLockMsg& msg) {
  // SendStartTransition and SyncScreen both start their locks through here, so the sync store is
  // polled ahead of each announcement.
  if (TheSyncStore) TheSyncStore->Poll();
  mLockStep.StartLock(msg);
}

bool ScreenSync::SenderHoldsLeader(const char* what) {
  // The mirror of LeaderIsLocalMember: that one needs a local leader, this one a remote leader. At
  // any moment a console can thus announce changes or accept them, but not both.
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  int sender = int(TheNetMessenger.GetLastSender());
  if (leader && !leader->IsLocal() && IsMember(leader) && leader->GetMachineID() == sender) return true;
  TheDebug.Notify(kNoticeNet, "net_sync: a %s from station %d, whose console does not hold the band leader, is refused",
                  what, sender);
  return false;
}

int ScreenSync::GetUIState() const {
  if (!TheBandUserMgr) return kStateOff;
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    // The first local member speaks for the console. That works because SetUIState writes the same
    // value to all local members.
    if (u->IsLocal() && IsMember(u)) return u->GetNetUIState();
  }
  return kStateOff;
}

void ScreenSync::SetUIState(int state) {
  if (TheBandUserMgr) {
    for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
      if (u->IsLocal() && IsMember(u)) u->SetNetUIState(state);
    }
  }
  // Exported after the states are written, so whoever reacts to it by reading them finds the new
  // value.
  if (TheInputMgr) TheInputMgr->ExportLimitChangedMsg();
}

bool ScreenSync::IsTransitionAllowed(UIScreen* screen) const {
  // The order matters. A change being performed for another console passes before the event
  // manager can veto it; a local one faces the veto first. After that, anyone may change screens
  // while syncing is off or there is no leader, and otherwise just the console with the leader.
  if (mPerformingRemote) return true;
  if (TheUIEventMgr && !TheUIEventMgr->IsTransitionAllowed(screen)) return false;
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  if (!IsEnabled() || !leader) return true;
  return LeaderIsLocalMember();
}

// Asks each panel that is up whether it blocks the event and stops at the first non-zero answer. A
// null event blocks nothing, and a panel that does not handle the question counts as a no.
bool ScreenSync::IsBlockingEvent(Symbol event) const {
  if (event.Null() || !ObjectDir::sMainDir) return false;
  static Message& sBlock = *new Message(Symbol("block_event"), Symbol());
  sBlock.Arg(0) = DataNode(event);
  for (ObjDirItr<UIPanel> p(ObjectDir::sMainDir, true); p; ++p) {
    if (p->GetState() != UIPanel::kUp) continue;
    DataNode r = p->Handle(sBlock, false);
    if (r.Type() != kDataUnhandled && r.Int() != 0) return true;
  }
  return false;
}

// ---- Changes ------------------------------------------------------------------------------------

void ScreenSync::SendStartTransition(Transition kind, UIScreen* screen, bool force, bool back) {
  // Needs a transition already under way, so call it after the UI has begun the change.
  // AttemptTransition raises mSuppressAnnounce to keep its own changes from being announced a
  // second time here, since SyncScreen sends its own message.
  if (mSuppressAnnounce || !TheUI || !TheUI->InTransition() || !IsEnabled() || !LeaderIsLocalMember()) return;
  switch (kind) {
    case kGotoScreen: {
      NetGotoScreenMsg msg;
      msg.SetScreen(screen);
      msg.SetFlags(force, back);
      StartLock(msg);
      break;
    }
    case kPushScreen: {
      NetPushScreenMsg msg;
      msg.SetScreen(screen);
      StartLock(msg);
      break;
    }
    case kPopScreen: {
      NetPopScreenMsg msg;
      msg.SetScreen(screen);
      StartLock(msg);
      break;
    }
  }
}

void ScreenSync::HandleStartTransitionMsg(StartTransitionMsg* msg) {
  auto* sync = dynamic_cast<NetSyncScreenMsg*>(msg);
  if (sync) {
    // A sync message is the one kind that turns following on; the other kinds are dropped while it
    // is off.
    Enable();
  } else if (!IsEnabled()) {
    // Not following: the lock hears so at once rather than waiting for this console.
    if (mLockStep.InLock() && !mLockStep.Responded()) mLockStep.RespondToLock(false);
    return;
  }
  if (!TheUI) return;
  UIScreen* screen = FindScreen(msg->ScreenName());
  if (!screen && !msg->ScreenName().empty()) {
    TheDebug.Notify(kNoticeNet, "net_sync: the %s names screen %s, which %s does not hold; the change is refused",
                    msg->Name(), msg->ScreenName().c_str(), Cvn::PathName(ObjectDir::sMainDir));
    if (mLockStep.InLock() && !mLockStep.Responded()) mLockStep.RespondToLock(false);
    return;
  }
  bool old = mPerformingRemote;
  // The leader is on another console here, so IsTransitionAllowed would say no without this flag.
  // The old value is put back afterwards rather than false, which keeps nested changes right.
  mPerformingRemote = true;
  if (auto* go = dynamic_cast<NetGotoScreenMsg*>(msg)) {
    TheUI->GotoScreen(screen, go->Force(), go->Back());
  } else if (dynamic_cast<NetPushScreenMsg*>(msg)) {
    TheUI->PushScreen(screen);
  } else if (dynamic_cast<NetPopScreenMsg*>(msg)) {
    TheUI->PopScreen(screen);
  } else if (sync) {
    SyncScreen(screen, sync->Push());
  }
  mPerformingRemote = old;
}

void ScreenSync::SyncScreen(UIScreen* screen, int push) {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  bool mayLead = !leader || LeaderIsLocalMember();
  // IsTransitionAllowed can say yes while syncing is off, even with a remote leader, so the second
  // test is what holds such a console back. A screen already deferred is not replaced by a new
  // attempt.
  if (IsTransitionAllowed(screen) && (mayLead || mPerformingRemote) && !mDeferredScreen) {
    Enable();
    AttemptTransition(screen, push);
  }
  // A console performing the leader's message has a remote leader, so mayLead is false and the
  // message is not sent on again. Without a leader the change stays local.
  if (leader && mayLead) {
    NetSyncScreenMsg msg;
    msg.SetScreen(screen);
    msg.SetPush(push);
    StartLock(msg);
  }
}

// Changes the screen now, or stores it and returns false when the UI, the session or a panel is in
// the way. Poll retries the stored screen, so callers may ignore the result.
bool ScreenSync::AttemptTransition(UIScreen* screen, int push) {
  bool busy = TheNetSession && TheNetSession->IsBusy();
  bool blocked = TheUIEventMgr && IsBlockingEvent(TheUIEventMgr->CurrentEvent());
  if (!TheUI || TheUI->InTransition() || TheUI->InComponentSelect() || busy || blocked) {
    mDeferredScreen = screen;
    mDeferredPush = push;
    return false;
  }
  // Comes after the deferral test, so an attempt that is put off leaves the outstanding calls
  // alone.
  Skyhall.FailAllOutstandingCalls();
  UIPanel* loading = ObjectDir::sMainDir->Find<UIPanel>("meta_loading", false);
  // While the loading panel is up a push is turned into a replacement: the bottom screen gets a
  // goto, a screen above it a pop.
  if (loading && loading->GetState() == UIPanel::kUp) push = 0;
  bool oldRemote = mPerformingRemote, oldSuppress = mSuppressAnnounce;
  // The first flag makes IsTransitionAllowed agree to the calls below, the second keeps
  // SendStartTransition quiet about them.
  mPerformingRemote = true;
  mSuppressAnnounce = true;
  // A push happens only from the bottom screen. With push 1, the bottom screen gets PushScreen and
  // a screen above it GotoScreen, so repeated pushes through here do not pile up. With push 0 the
  // same two cases give GotoScreen and PopScreen.
  if (TheUI->CurrentScreen() == TheUI->BottomScreen()) {
    if (push) {
      TheUI->PushScreen(screen);
    } else {
      TheUI->GotoScreen(screen, false, false);
    }
  } else if (push) {
    TheUI->GotoScreen(screen, false, false);
  } else {
    TheUI->PopScreen(screen);
  }
  mPerformingRemote = oldRemote;
  mSuppressAnnounce = oldSuppress;
  // Without this, Poll would perform the same deferred change again once the transition ended.
  mDeferredScreen = nullptr;
  mDeferredPush = -1;
  return true;
}

void ScreenSync::DisableAndGoto(UIScreen* screen) {
  if (TheBandUI) TheBandUI->SetDisbandStatus(BandUI::kDisbandStatusNone);
  // The session is left before the change is tried. If it is still busy, AttemptTransition defers
  // the screen and Poll finishes the job.
  if (TheNetSession) TheNetSession->Disconnect();
  AttemptTransition(screen, 0);
}

// ---- The frame and messages ---------------------------------------------------------------------

void ScreenSync::Poll() {
  if (!TheUI) return;
  if (TheUI->InTransition()) {
    UIScreen* target = TheUI->TransitionScreen();
    UIScreen* current = TheUI->CurrentScreen();
    // The lock gets its yes once the target screen is loaded and the current one has finished
    // leaving. Responded keeps this to one answer per lock, though the test runs every frame.
    bool ready = (!target || target->IsLoaded()) && (!current || !current->Exiting());
    if (ready && mLockStep.InLock() && !mLockStep.Responded()) mLockStep.RespondToLock(true);
  } else if (mDeferredScreen && TheUI->CurrentScreen()) {
    AttemptTransition(mDeferredScreen, mDeferredPush);
  }
}

void ScreenSync::SendNetFocus(User* user, UIComponent* component) {
  if (!IsEnabled() || !component) return;
  BandUser* u = user && TheBandUserMgr ? TheBandUserMgr->GetBandUser(user) : nullptr;
  // A remote member's focus is for that player's own console to send; receivers would refuse it
  // from this one, because Accepted compares the player's station with the sender.
  if (u && IsMember(u) && !u->IsLocal()) return;
  ComponentFocusNetMsg msg;
  msg.Set(user, component);
  if (TheNetSession) TheNetSession->SendMsgToAll(msg, kReliablePacket);
}

DataNode ScreenSync::OnComponentFocus(DataArray* msg) {
  auto* component = msg->Size() > 2 ? dynamic_cast<UIComponent*>(msg->GetObj(2)) : nullptr;
  bool dialog = TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent();
  bool multi = TheUI && dynamic_cast<MultiFocusScreen*>(TheUI->CurrentScreen());
  if (component && IsEnabled() && !dialog && !multi && LeaderIsLocalMember()) {
    ComponentFocusNetMsg out;
    // LeaderIsLocalMember has just shown that the session manager and the leader exist, so neither
    // is tested again. The focus goes out in the leader's name, whichever player moved it.
    out.Set(TheSessionMgr->GetLeaderUser(), component);
    if (TheNetSession) TheNetSession->SendMsgToAll(out, kReliablePacket);
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode ScreenSync::OnComponentSelect(DataArray* msg) {
  bool dialog = TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent();
  // mSelectForwarding is down while the UI handles the message below. If the same selection comes
  // back here during that call, it is left unhandled instead of looping and being sent twice.
  if (!mSelectForwarding || !IsEnabled() || dialog || !TheUI) return DataNode(kDataUnhandled, 0);
  auto* component = msg->Size() > 2 ? dynamic_cast<UIComponent*>(msg->GetObj(2)) : nullptr;
  User* user = msg->Size() > 3 ? dynamic_cast<User*>(msg->GetObj(3)) : nullptr;
  // This console acts on the selection first, then tells the others.
  mSelectForwarding = false;
  TheUI->Handle(msg, false);
  mSelectForwarding = true;
  ComponentSelectNetMsg out;
  out.Set(user, component);
  // Read after the local handling, so the flag reflects what the selection did to the component. A
  // missing component counts as normal, which sends no mock select.
  UIComponent::State state = component ? component->GetState() : UIComponent::kNormal;
  out.SetMockSelect(state == UIComponent::kFocused || state == UIComponent::kSelecting);
  if (TheNetSession) TheNetSession->SendMsgToAll(out, kReliablePacket);
  // The UI has already handled the message above, so it is reported as handled rather than left
  // for others.
  return DataNode(1);
}

DataNode ScreenSync::OnComponentScroll(DataArray* msg) {
  if (!IsEnabled()) return DataNode(kDataUnhandled, 0);
  if (UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr) {
    static Message& sAsk = *new Message(Symbol("net_sync_scroll"));
    DataNode r = screen->HandleType(sAsk);
    // The current screen can keep its scrolling private by answering 0; a screen that does not
    // handle the question lets it be sent.
    if (r.Type() != kDataUnhandled && r.Int() == 0) return DataNode(kDataUnhandled, 0);
  }
  auto* component = msg->Size() > 2 ? dynamic_cast<UIComponent*>(msg->GetObj(2)) : nullptr;
  User* user = msg->Size() > 3 ? dynamic_cast<User*>(msg->GetObj(3)) : nullptr;
  BandUser* u = user && TheBandUserMgr ? TheBandUserMgr->GetBandUser(user) : nullptr;
  // Stricter than SendNetFocus: the player must be known, local and a member, so a scroll without
  // a player is never sent.
  if (!u || !u->IsLocal() || !IsMember(u)) return DataNode(kDataUnhandled, 0);
  ComponentScrollNetMsg out;
  out.Set(user, component);
  if (auto* list = dynamic_cast<UIList*>(component)) {
    out.SetPositions(list->Selected(), list->FirstShowing());
  } else if (auto* slider = dynamic_cast<UISlider*>(component)) {
    out.SetPositions(slider->Current(), -1);
  } else {
    // Only a list or a slider scrolls.
    return DataNode(kDataUnhandled, 0);
  }
  if (TheNetSession) TheNetSession->SendMsgToAll(out, kReliablePacket);
  return DataNode(kDataUnhandled, 0);
}

DataNode ScreenSync::HandleUIMsg(DataArray* _msg) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  HANDLE_EXPR(is_enabled, IsEnabled() ? 1 : 0)
  HANDLE_EXPR(get_ui_state, GetUIState())
  HANDLE_ACTION(enable, Enable())
  HANDLE_ACTION(disable, Disable())
  HANDLE_ACTION(set_ui_state, SetUIState(_msg->Int(2)))
  HANDLE_ACTION(send_net_focus, SendNetFocus(dynamic_cast<User*>(_msg->GetObj(2)),
                                              dynamic_cast<UIComponent*>(_msg->GetObj(3))))
  if (_sym == UIComponentFocusChangeMsg::Type()) return OnComponentFocus(_msg);
  if (_sym == UIComponentSelectMsg::Type()) return OnComponentSelect(_msg);
  if (_sym == UIComponentScrollMsg::Type()) return OnComponentScroll(_msg);
  HANDLE_ACTION(sync_screen, SyncScreen(dynamic_cast<UIScreen*>(_msg->GetObj(2)), _msg->Int(3)))
  {
    OBJ_NAME_MATCHES(transition_complete) {
      // Poll answers only during a transition, so one that ends before Poll finds it ready is
      // answered here. The message stays unhandled so that others can see it too.
      if (IsEnabled() && mLockStep.InLock() && !mLockStep.Responded()) mLockStep.RespondToLock(true);
      return DataNode(kDataUnhandled, 0);
    }
  }
  HANDLE_EXPR(lock_step_start, 1)
  {
    OBJ_NAME_MATCHES(lock_step_complete) {
      // Every console enters the new screen in the frame the lock ends.
      if (TheUI && TheUI->InTransition()) TheUI->Poll();
      return DataNode(1);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(ScreenSync)
  {
    // The UI messages come first; the base classes are asked only when the answer is unhandled.
    // That is why the focus and scroll handlers return unhandled even after sending.
    DataNode r = HandleUIMsg(_msg);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(NetSync)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ScreenSync)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
