// MatchmakingScreen: the slots and their option handlers, readiness, the continue lock, going
// back and abandoning; the presses' routing, auto-join and the help bar.
#include "frontend/matchmaking/MatchmakingScreen.h"

#include "frontend/matchmaking/MatchmakingNet.h"
#include "frontend/matchmaking/MatchmakingSlot.h"
#include "frontend/shell/BandUI.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/PassiveMessenger.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UISlider.h"
#include "util/MakeString.h"

namespace {

// The symbols the screen looks up and compares by, kept together so that each is built from its
// string once and not on every message or poll.
struct ScreenKeys {
  Symbol playerPanels{"player_panels"}, options{"options"}, panel{"panel"}, type{"type"}, slots{"slots"};
  Symbol slotNum{"slot_num"}, slot{"slot"}, update{"update"}, poll{"poll"}, exit{"exit"}, isReady{"is_ready"};
  Symbol onConfirmBack{"on_confirm_back"}, allowLeader{"allow_leader_to_continue"}, back{"back"};
  Symbol h2h{"h2h"}, story{"story"}, padLost{"matchmaking_pad_lost"}, disband{"disband"};
  Symbol buttonDown{"button_down"}, ready{"ready"}, join{"join"};
};
// Built on the first call, not at program start, so it doesn't depend on the order in which other
// static objects are set up.
const ScreenKeys& SK() {
  static const ScreenKeys k;
  return k;
}

bool ScreenInH2h() { return TheGameMode && TheGameMode->InMode(SK().h2h); }
bool DialogActive() { return TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent(); }
// Compares the guids, so two objects that stand for one user still match. Null matches nothing,
// not even null: a lookup without a user can't land on an empty slot.
bool SameUser(const User* a, const User* b) { return a && b && a->GetUserGuid() == b->GetUserGuid(); }

}  // namespace

// The screen passes itself as the lock's owner, so the lock's messages arrive at OnLockStepStart
// and OnLockStepComplete. The screen owns the lock and deletes it in the destructor.
MatchmakingScreen::MatchmakingScreen() { mLock = mm::NewLock("mm_screen_lock", this); }

MatchmakingScreen::~MatchmakingScreen() {
  ClearSlots();
  delete mLock;
}

void MatchmakingScreen::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// mOptions points into the definition and takes no reference of its own, so it is good only as
// long as that definition is. It is replaced before the base class runs, and a null definition
// resets it.
void MatchmakingScreen::SetTypeDef(DataArray* def) {
  mOptions = def ? def->FindArray(SK().playerPanels, SK().options) : nullptr;
  AutoloadScreen::SetTypeDef(def);
}

void MatchmakingScreen::ClearSlots() {
  for (MatchmakingSlot* s : mSlots) delete s;
  mSlots.clear();
}

MatchmakingSlot* MatchmakingScreen::GetSlotObj(int slotNum) const {
  for (MatchmakingSlot* s : mSlots) {
    if (s->GetSlotNum() == slotNum) return s;
  }
  return nullptr;
}

// Offers a message first to the script handler filed under the slot's option, then to the slot
// itself. For a slot whose option is "join", "is_ready" looks for the entry "join" in the options
// block and for "is_ready" inside that. A null option means the slot's current one.
DataNode MatchmakingScreen::OptionHandle(MatchmakingSlot* slot, const Message& msg, Symbol option) {
  if (!slot) return DataNode(kDataUnhandled, 0);
  if (option.Null()) option = slot->GetOption();
  DataArray* entry = mOptions && !option.Null() ? mOptions->FindArray(option, false) : nullptr;
  DataArray* handler = entry ? entry->FindArray(Cvn::MsgSelector(msg), false) : nullptr;
  if (handler) {
    // Running from index 1 steps over the handler's own name. The slot is the object the script
    // acts on, and the message's arguments begin at 2, after the target and the selector.
    DataNode r = handler->ExecuteScript(1, slot, msg, 2);
    // A script can decline by returning unhandled; the slot's own handler then gets the message.
    if (r.Type() != kDataUnhandled) return r;
  }
  return slot->Handle(msg, false);
}

DataNode MatchmakingScreen::OptionHandle(PanelDir* dir, const Message& msg, Symbol option) {
  for (MatchmakingSlot* s : mSlots) {
    if (s->GetPanelDir() == dir) return OptionHandle(s, msg, option);
  }
  // A directory that belongs to no slot gives the integer 0, which counts as handled, unlike the
  // null slot above.
  return DataNode(0);
}

void MatchmakingScreen::ExportAll(const Message& msg) {
  // "update" is turned over to UpdateAll, which refreshes the help bar and runs the screen's own
  // "update" handling as well as the slots.
  if (Cvn::MsgSelector(msg) == SK().update) {
    UpdateAll();
    return;
  }
  for (size_t i = 0; i < mSlots.size(); i++) OptionHandle(mSlots[i], msg, Symbol());
}

MatchmakingSlot* MatchmakingScreen::SlotOfUser(const User* user) const {
  for (MatchmakingSlot* s : mSlots) {
    if (SameUser(s->GetUser(), user)) return s;
  }
  return nullptr;
}

// While the UI is in transition the message is swallowed with 0. A user without a slot gives
// unhandled instead, so the caller can tell the two apart.
DataNode MatchmakingScreen::ExportToUser(const Message& msg, User* user) {
  if (TheUI && TheUI->InTransition()) return DataNode(0);
  MatchmakingSlot* s = SlotOfUser(user);
  return s ? OptionHandle(s, msg, Symbol()) : DataNode(kDataUnhandled, 0);
}

// Null is allowed because the "update" handler passes the result of a dynamic_cast.
void MatchmakingScreen::Update(MatchmakingSlot* slot) {
  if (slot) slot->Update();
}

// Goes straight to the base class, past this class's handler table. UpdateAll needs that: the
// table's own "update" entry returns 1 at once, so a message sent through Handle would never get
// to the base class.
DataNode MatchmakingScreen::BaseHandle(const Message& msg, bool warn) { return AutoloadScreen::Handle(msg, warn); }

// The order matters: a search is cancelled first when the band is full, so that the slots and the
// help bar, which shows a different entry while finding, already see the new state.
void MatchmakingScreen::UpdateAll() {
  if (mm::IsFinding() && IsFull()) mm::CancelFind();
  for (size_t i = 0; i < mSlots.size(); i++) mSlots[i]->Update();
  UpdateHelpbar();
  static Message& sUpdate = *new Message(SK().update);
  BaseHandle(sUpdate, false);
}

void MatchmakingScreen::UpdateH2hSlotNames(ControllerType type) {
  if (!ScreenInH2h()) return;
  for (int n : {0, 1}) {
    if (MatchmakingSlot* s = GetSlotObj(n)) s->SetProperty(SK().slot, DataNode(ControllerTypeToSym(type)));
  }
}

// Counts the participants of the whole band, not the filled slots of this screen: 2 make it full
// in head to head, 4 otherwise. Without a user manager the count is 0, so it isn't full.
bool MatchmakingScreen::IsFull() const {
  int seated = TheBandUserMgr ? TheBandUserMgr->CountBandUsers(BandUserMgr::kFilterParticipating) : 0;
  return seated == (ScreenInH2h() ? 2 : 4);
}

// Empty slots and slots of remote users are passed over, so a console without local players counts
// as ready.
bool MatchmakingScreen::IsEveryLocalSlotReady() const {
  for (MatchmakingSlot* s : mSlots) {
    BandUser* u = s->GetUser();
    if (u && u->IsLocal() && s->GetOption() != SK().ready) return false;
  }
  return true;
}

// Story mode looks only at the options of the local slots; in other modes each slot answers
// "is_ready" through its option's script. The screen's own "is_ready" has the last word in both
// cases.
bool MatchmakingScreen::IsEveryoneReady() {
  if (TheGameMode && TheGameMode->InMode(SK().story)) {
    if (!IsEveryLocalSlotReady()) return false;
  } else {
    static Message& sReady = *new Message(SK().isReady);
    for (size_t i = 0; i < mSlots.size(); i++) {
      DataNode r = OptionHandle(mSlots[i], sReady, Symbol());
      // Only an integer 0 is a veto. Answers of 1, unhandled, 1 and 1 from four slots pass; a
      // single 0 among them ends the check.
      if (r.Type() == kDataInt && r.Int() == 0) return false;
    }
  }
  static Message& sReady = *new Message(SK().isReady);
  DataNode own = BaseHandle(sReady, false);
  // Stricter than the slots' test: no handler or a nonzero integer passes, but an answer of
  // another type counts as not ready.
  return own.Type() == kDataUnhandled || (own.Type() == kDataInt && own.Int() != 0);
}

bool MatchmakingScreen::IsSessionBusy() const { return TheNetSession && TheNetSession->IsBusy(); }

bool MatchmakingScreen::IsSearching() const { return mm::IsFinding(); }

// Only starts the lock. Whether this console agrees is decided later, when the lock's
// "lock_step_start" reaches OnLockStepStart.
void MatchmakingScreen::StartContinueLock() { mm::StartLock(mLock); }

void MatchmakingScreen::GoBack() {
  std::vector<LocalBandUser*> locals;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(locals);
  // With local players still in the band the screen doesn't leave by itself; it hands the decision
  // to the "on_confirm_back" handler.
  if (!locals.empty()) {
    static Message& sBack = *new Message(SK().onConfirmBack);
    Handle(sBack, true);
    return;
  }
  // The "back" property may hold the screen itself or its name as a symbol, which is looked up in
  // the main directory. Anything that turns out not to be a UIScreen is ignored.
  const DataNode* back = Property(SK().back, false);
  Cvn::Object* to = nullptr;
  if (back && back->Type() == kDataObject) to = back->GetObj();
  if (back && back->Type() == kDataSymbol && ObjectDir::sMainDir) to = ObjectDir::sMainDir->FindObject(back->LiteralSym().Str(), false);
  if (auto* screen = dynamic_cast<UIScreen*>(to)) {
    if (TheUI) TheUI->GotoScreen(screen, false, false);
  }
}

void MatchmakingScreen::AbandonSession() {
  // A busy session can't be left yet, so the wish is only noted; OnSessionBusy calls here again
  // when the session reports a change.
  if (IsSessionBusy()) {
    mAbandonPending = true;
    return;
  }
  // Cleared before the players are removed, so that a "session_busy" message sent meanwhile
  // doesn't start the abandoning again.
  mAbandonPending = false;
  for (size_t i = 0; i < mSlots.size(); i++) {
    BandUser* u = mSlots[i]->GetUser();
    if (u && u->IsLocal()) mSlots[i]->RemovePlayer();
  }
  UpdateAll();
  // These two dialogs are dismissed along with the session; another event that happens to be
  // current stays up.
  if (TheUIEventMgr && (TheUIEventMgr->CurrentEvent() == SK().padLost || TheUIEventMgr->CurrentEvent() == SK().disband)) {
    TheUIEventMgr->DismissEvent();
  }
}

BandUser* MatchmakingScreen::GetUserWithInvalidController() {
  for (MatchmakingSlot* s : mSlots) {
    if (s->HasInvalidController()) return s->GetUser();
  }
  return nullptr;
}

// The gate for button presses, auto-join and the help bar: none of them acts while another screen
// is current or a transition runs.
bool MatchmakingScreen::IsCurrentAndIdle() const {
  return TheUI && !TheUI->InTransition() && TheUI->CurrentScreen() == this;
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void MatchmakingScreen::Enter(UIScreen* from) {
  DataArray* def = TypeDef();
  DataArray* block = def ? def->FindArray(SK().playerPanels, false) : nullptr;
  DataArray* panelEntry = block ? block->FindArray(SK().panel, false) : nullptr;
  DataArray* typeEntry = block ? block->FindArray(SK().type, false) : nullptr;
  DataArray* slotsEntry = block ? block->FindArray(SK().slots, false) : nullptr;
  UIPanel* panel = nullptr;
  if (panelEntry && panelEntry->Size() > 1 && ObjectDir::sMainDir) {
    const char* name = panelEntry->Type(1) == kDataSymbol ? panelEntry->Sym(1).Str() : "";
    panel = ObjectDir::sMainDir->Find<UIPanel>(name, false);
  }
  DataArray* slotList = nullptr;
  if (slotsEntry && slotsEntry->Size() > 1) {
    // The entry is evaluated, so the list of slots may come from a script expression as well as
    // stand there literally.
    const DataNode& v = slotsEntry->Node(1).Evaluate();
    if (v.Type() == kDataArray) slotList = v.LiteralArray();
    // The reference keeps the list alive while the slots' scripts run in the loop below; it is
    // released after the loop, on the failing path too.
    if (slotList) slotList->AddRef();
  }
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  if (!block || !dir || !typeEntry || !slotList) {
    TheDebug.Notify(kNoticeUI, "%s: the screen's player_panels block, its panel or its slots are missing; no slots", Cvn::PathName(this));
  } else {
    ClearSlots();
    mSlots.reserve(size_t(slotList->Size()));
    // The position in the list gives both the slot number and the directory: a list of two symbols
    // makes slot 0 on "slot0" and slot 1 on "slot1".
    for (int i = 0; i < slotList->Size(); i++) {
      PanelDir* slotDir = dynamic_cast<PanelDir*>(dir->FindObject(MakeString("slot%d", i), false));
      // A missing directory is only reported. The slot is still made, with a null directory, so
      // code that uses GetPanelDir must check it.
      if (!slotDir) TheDebug.Notify(kNoticeUI, "%s: no panel directory slot%d", Cvn::PathName(this), i);
      auto* s = new MatchmakingSlot(this, i, slotDir);
      // The type goes in first, then the properties, and only then Enter and Update, so that both
      // run on a slot that is fully set up.
      if (typeEntry->Size() > 1 && typeEntry->Type(1) == kDataArray) s->SetTypeDef(typeEntry->Array(1));
      s->SetProperty(SK().slotNum, DataNode(i));
      s->SetProperty(SK().slot, slotList->Type(i) == kDataSymbol ? DataNode(slotList->Sym(i)) : DataNode(Symbol("none")));
      s->Enter();
      s->Update();
      // The slot joins the list only after its Enter and Update, so GetSlotObj and ExportAll don't
      // reach it while those run.
      mSlots.push_back(s);
    }
  }
  if (slotList) slotList->Release();
  if (TheNetSession) TheNetSession->AddSink(this);
  if (TheInputMgr) TheInputMgr->SetInvalidMessageSink(this);
  // The base class enters last, when the slots are in place and the screen listens to the session
  // and the input manager.
  AutoloadScreen::Enter(from);
}

void MatchmakingScreen::Exit(UIScreen* to) {
  // Undoes what Enter registered, before the rest is taken down, so neither manager keeps the
  // screen as a sink after it is left.
  if (TheInputMgr) TheInputMgr->ClearInvalidMessageSink();
  if (TheNetSession) TheNetSession->RemoveSink(this);
  // Both queues are emptied, the shared one and the screen's own, so that pads left over don't
  // join by themselves on a later visit.
  mm::PossibleAutoJoinPads().clear();
  mAutoJoinPads.clear();
  static Message& sExit = *new Message(SK().exit);
  // The slots hear "exit" but live on; UnloadPanels or the next successful Enter deletes them.
  ExportAll(sExit);
  if (TheUIEventMgr && TheUIEventMgr->CurrentEvent() == SK().padLost) TheUIEventMgr->DismissEvent();
  AutoloadScreen::Exit(to);
}

void MatchmakingScreen::Poll() {
  AutoloadScreen::Poll();
  static Message& sPoll = *new Message(SK().poll);
  ExportAll(sPoll);
}

void MatchmakingScreen::UnloadPanels() {
  // The slots point into the directories of the loaded panel, so they must go before the panels
  // are unloaded.
  ClearSlots();
  AutoloadScreen::UnloadPanels();
}

// ---- Input --------------------------------------------------------------------------------------

DataNode MatchmakingScreen::ExportButtonDown(const Message& msg, BandUser* user) {
  if (!user || !IsCurrentAndIdle()) return DataNode(kDataUnhandled, 0);
  MatchmakingSlot* target = nullptr;
  int slot = user->GetSlot();
  // A seated player's press goes to that player's slot and no other. One without a slot gets the
  // first slot, in order, that accepts the button from them.
  if (slot != -1) {
    target = GetSlotObj(slot);
  } else {
    for (MatchmakingSlot* s : mSlots) {
      if (s->AllowButtonMsg(user)) {
        target = s;
        break;
      }
    }
  }
  // With no slot to take it the press ends here: 1 marks it as handled.
  if (!target) return DataNode(1);
  PanelDir* dir = target->GetPanelDir();
  UIComponent* focus = dir ? dir->FocusComponent() : nullptr;
  // While the focused component is still playing out a selection, further presses are swallowed so
  // that they can't act on it twice.
  if (focus && focus->GetState() == UIComponent::kSelecting) return DataNode(0);
  return OptionHandle(target, msg, Symbol());
}

DataNode MatchmakingScreen::OnButtonDown(DataArray* a) {
  if (ThePlatformMgr.OverflowDialogUp()) return DataNode(1);
  ButtonDownMsg msg(a);
  BandUser* user = TheBandUserMgr ? TheBandUserMgr->GetBandUser(msg.GetUser()) : nullptr;
  LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
  if (DialogActive()) return DataNode(kDataUnhandled, 0);
  if (!local) return DataNode(1);
  MatchmakingSlot* held = user->GetSlot() != -1 ? GetSlotObj(user->GetSlot()) : nullptr;
  // The two extra buttons work for a player without a slot, or in a slot that asks for them.
  // Elsewhere they pass through as ordinary presses.
  bool extended = user->GetSlot() == -1 || (held && held->UseButtonExtendedOptions());
  if (extended) {
    JoypadData* pad = JoypadGetPadData(local->GetPadNum());
    bool type15 = pad && pad->mType == 15;
    int button = msg.GetButton();
    // Pads of type 15 have the two buttons the other way round: button 7 gives kActionExtended1
    // there and kActionExtended2 on other pads.
    int option1 = type15 ? 7 : 4, option2 = type15 ? 4 : 7;
    if (button == option1 || button == option2) {
      // Only the action is replaced; button and pad stay as pressed, so the slot's handlers can
      // work by action alone.
      ButtonDownMsg copy(local, msg.GetButton(), button == option1 ? MatchmakingSlot::kActionExtended1 : MatchmakingSlot::kActionExtended2,
                         msg.GetPadNum());
      return ExportButtonDown(copy, user);
    }
  }
  return ExportButtonDown(msg, user);
}

DataNode MatchmakingScreen::OnComponentToUser(DataArray* a) {
  if (DialogActive()) return DataNode(kDataUnhandled, 0);
  // The user is argument 3. If it is missing or not a user, the null goes on to ExportToUser,
  // which finds no slot and returns unhandled.
  User* user = a->Size() > 3 && a->Evaluate(3).Type() == kDataObject ? dynamic_cast<User*>(a->GetObj(3)) : nullptr;
  return ExportToUser(Message(a), user);
}

DataNode MatchmakingScreen::OnComponentFocus(DataArray* a) {
  if (DialogActive()) return DataNode(kDataUnhandled, 0);
  // Focus is routed by the panel directory in argument 4, not by a user as with the other
  // component messages.
  PanelDir* dir = a->Size() > 4 && a->Evaluate(4).Type() == kDataObject ? dynamic_cast<PanelDir*>(a->GetObj(4)) : nullptr;
  return OptionHandle(dir, Message(a), Symbol());
}

DataNode MatchmakingScreen::OnNetComponentFocus(DataArray* a) {
  User* user = a->Size() > 2 && a->Evaluate(2).Type() == kDataObject ? dynamic_cast<User*>(a->GetObj(2)) : nullptr;
  ExportToUser(Message(a), user);
  return DataNode(1);
}

namespace {
// Reads a name given as a string or a symbol. The type is checked first, so a short message or
// another type gives an empty name.
const char* NameArg(DataArray* a, int i) {
  if (a->Size() <= i) return "";
  DataType t = a->Evaluate(i).Type();
  return t == kDataString ? a->Str(i) : t == kDataSymbol ? a->Sym(i).Str() : "";
}
}  // namespace

DataNode MatchmakingScreen::OnNetComponentSelect(DataArray* a) {
  User* user = a->Size() > 2 && a->Evaluate(2).Type() == kDataObject ? dynamic_cast<User*>(a->GetObj(2)) : nullptr;
  MatchmakingSlot* s = SlotOfUser(user);
  // The component is looked up by name inside the slot of the user who made the selection, so
  // equal names in other slots are not touched.
  UIComponent* c = s && s->GetPanelDir() ? s->GetPanelDir()->FindComponent(NameArg(a, 3)) : nullptr;
  if (!c) return DataNode(kDataUnhandled, 0);
  c->MockSelect();
  return DataNode(1);
}

DataNode MatchmakingScreen::OnNetComponentScroll(DataArray* a) {
  User* user = a->Size() > 2 && a->Evaluate(2).Type() == kDataObject ? dynamic_cast<User*>(a->GetObj(2)) : nullptr;
  MatchmakingSlot* s = SlotOfUser(user);
  if (!s) return DataNode(kDataUnhandled, 0);
  UIComponent* c = s->GetPanelDir() ? s->GetPanelDir()->FindComponent(NameArg(a, 3)) : nullptr;
  // Missing numbers fall back to 0 for the selection and -1 for the first shown entry. The latter
  // matters to lists only; a slider takes just the position.
  int selected = a->Size() > 4 && a->Evaluate(4).Type() == kDataInt ? a->Int(4) : 0;
  int first = a->Size() > 5 && a->Evaluate(5).Type() == kDataInt ? a->Int(5) : -1;
  if (auto* list = dynamic_cast<UIList*>(c)) {
    list->SetSelected(selected, first);
  } else if (auto* slider = dynamic_cast<UISlider*>(c)) {
    slider->SetCurrent(selected);
  }
  return DataNode(1);
}

// ---- Session and players ------------------------------------------------------------------------

DataNode MatchmakingScreen::OnRemoteUserLeft(DataArray* a) {
  User* left = a->Size() > 2 && a->Evaluate(2).Type() == kDataObject ? dynamic_cast<User*>(a->GetObj(2)) : nullptr;
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  // The leader's departure ends the band: the session is cleared, a search is cancelled and the
  // disband dialog comes up. When another player leaves, only the display is refreshed.
  if (TheNetSession && !TheNetSession->IsDisabled() && SameUser(left, leader)) {
    UpdateH2hSlotNames(kControllerNone);
    mm::ClearSession();
    mm::CancelFind();
    if (TheBandUI) TheBandUI->TriggerDisbandEvent(ScreenInH2h() ? BandUI::kDisbandH2HUnranked : BandUI::kDisbandLeaderLeft);
  }
  UpdateAll();
  // Unhandled although the work is done, so that the message can go on to later handlers.
  return DataNode(kDataUnhandled, 0);
}

DataNode MatchmakingScreen::OnSigninChanged(DataArray*) {
  if (!TheBandUserMgr) return DataNode(kDataUnhandled, 0);
  std::vector<LocalBandUser*> locals;
  TheBandUserMgr->GetLocalParticipants(locals);
  LocalBandUser* hostUser = nullptr;
  for (LocalBandUser* u : locals) {
    if (!ThePlatformMgr.HasUserSigninChanged(u)) continue;
    // On the host, the first local player is held back and removed last. If the sign-in of local
    // players A and B changed, B leaves first, then A; on a console that isn't hosting they go in
    // list order.
    if (TheNetSession && TheNetSession->IsHost() && !hostUser && u == locals.front()) {
      hostUser = u;
      continue;
    }
    if (MatchmakingSlot* s = GetSlotObj(u->GetSlot())) s->RemovePlayer();
  }
  if (hostUser) {
    if (MatchmakingSlot* s = GetSlotObj(hostUser->GetSlot())) s->RemovePlayer();
  }
  return DataNode(kDataUnhandled, 0);
}

DataNode MatchmakingScreen::OnExportAll(DataArray* a) {
  if (a->Size() > 2 && a->Evaluate(2).Type() == kDataArray) {
    // An array is taken as a whole message with its arguments; a symbol becomes a message without
    // any.
    ExportAll(Message(a->Array(2)));
  } else if (a->Size() > 2 && a->Evaluate(2).Type() == kDataSymbol) {
    ExportAll(Message(a->Sym(2)));
  }
  return DataNode(1);
}

DataNode MatchmakingScreen::OnSessionBusy(DataArray*) {
  // AbandonSession checks for itself and sets the flag again if the session is still busy.
  // Removing the players may make it busy anew, which is why the state is read again below.
  if (mAbandonPending) AbandonSession();
  if (!IsSessionBusy()) {
    for (size_t i = 0; i < mSlots.size(); i++) mSlots[i]->VerifyControllerTypes();
    UpdateAll();
    AutoJoinProcessNext();
  }
  return DataNode(kDataUnhandled, 0);
}

// ---- Auto-join ----------------------------------------------------------------------------------

DataNode MatchmakingScreen::OnTransitionComplete(DataArray* a) {
  for (size_t i = 0; i < mSlots.size(); i++) mSlots[i]->VerifyControllerTypes();
  UpdateAll();
  std::vector<int>& pads = mm::PossibleAutoJoinPads();
  // Taken over only when there is something in it, so an empty list doesn't wipe pads still
  // waiting here. Clearing the source makes each pad count once.
  if (!pads.empty()) {
    mAutoJoinPads = pads;
    pads.clear();
  }
  AutoJoinProcessNext();
  return DataNode(kDataUnhandled, 0);
}

// Seats the queued pads one at a time. After an add is started it returns, and
// OnAddLocalUserResult calls it for the next pad. The early returns leave the queue as it is, to
// be tried again after a transition or a session change.
void MatchmakingScreen::AutoJoinProcessNext() {
  if (mAutoJoinPads.empty() || mPendingAutoJoinSlot != -1 || !IsCurrentAndIdle()) return;
  if (!TheNetSession || TheNetSession->IsBusy() || TheNetSession->IsDisabled()) return;
  bool finding = mm::IsFinding();
  while (!mAutoJoinPads.empty()) {
    int pad = mAutoJoinPads.front();
    // Taken off before the attempt, so a pad that fails is not tried again. A pad without a user
    // is dropped without a message.
    mAutoJoinPads.erase(mAutoJoinPads.begin());
    LocalUser* lu = TheBandUserMgr ? TheBandUserMgr->GetLocalUserFromPadNum(pad) : nullptr;
    LocalBandUser* user = lu ? TheBandUserMgr->GetLocalBandUser(lu) : nullptr;
    if (!user) continue;
    for (MatchmakingSlot* s : mSlots) {
      if (!finding && !s->GetUser() && s->GetOption() == SK().join && s->CanPadJoin(pad)) {
        // Must be set before the add starts: without the network root the add ends at once, and
        // the result could arrive inside the call.
        mPendingAutoJoinSlot = s->GetSlotNum();
        mm::AddLocalUser(user, this);
        return;
      }
    }
    // Reached when no slot will have the pad, or for every queued pad with a user while a search
    // runs; the second argument tells the two apart.
    if (ThePassiveMessenger) ThePassiveMessenger->TriggerAutoJoinFailedMsg(user->UserName().c_str(), !finding);
  }
}

DataNode MatchmakingScreen::OnAddLocalUserResult(DataArray* a) {
  if (mPendingAutoJoinSlot != -1) {
    MatchmakingSlot* s = GetSlotObj(mPendingAutoJoinSlot);
    // Cleared before the slot handles the result, since AutoJoinProcessNext does nothing while a
    // slot is pending. The slot gets the message as if it had asked for the add itself.
    mPendingAutoJoinSlot = -1;
    if (s) s->Handle(a, false);
  }
  AutoJoinProcessNext();
  return DataNode(0);
}

// "add_to_slot" slot user: the slot's script starts the add of a player who joined it.
DataNode MatchmakingScreen::OnAddToSlot(DataArray* a) {
  auto* slot = a->Size() > 2 && a->Evaluate(2).Type() == kDataObject ? dynamic_cast<MatchmakingSlot*>(a->GetObj(2)) : nullptr;
  auto* user = a->Size() > 3 && a->Evaluate(3).Type() == kDataObject ? dynamic_cast<LocalBandUser*>(a->GetObj(3)) : nullptr;
  // The slot is the caller here, so the result goes to it directly and the auto-join queue isn't
  // involved.
  if (slot && user) mm::AddLocalUser(user, slot);
  return DataNode(0);
}

// ---- The continue lock --------------------------------------------------------------------------

DataNode MatchmakingScreen::OnLockStepStart(DataArray*) {
  bool agree = false;
  if (TheUI && !TheUI->InTransition() && !DialogActive() && TheUI->CurrentScreen()) {
    static Message& sAllow = *new Message(SK().allowLeader);
    DataNode r = TheUI->CurrentScreen()->Handle(sAllow, false);
    // The current screen must answer "allow_leader_to_continue" with something other than 0, and
    // everyone must be ready. A screen that doesn't handle the message counts as a refusal.
    agree = r.Type() != kDataUnhandled && !(r.Type() == kDataInt && r.Int() == 0) && IsEveryoneReady();
  }
  if (TheGameConfig) TheGameConfig->SetJoiningAllowed(false);
  // Input is blocked whether or not this console agrees, and before the response: a lock that
  // completes inside RespondToLock would otherwise unblock first and leave the input blocked for
  // good.
  if (TheInputMgr) TheInputMgr->SetBlockAllInput(true);
  mm::RespondToLock(mLock, agree);
  return DataNode(1);
}

DataNode MatchmakingScreen::OnLockStepComplete(DataArray*) {
  // The message isn't read, so input opens again whatever the outcome of the lock.
  if (TheInputMgr) TheInputMgr->SetBlockAllInput(false);
  return DataNode(1);
}

// ---- The help bar -------------------------------------------------------------------------------

DataArray* MatchmakingScreen::BuildHelpbarLegend() {
  // Merges what the slots allow into one legend. The array returned carries a reference that the
  // caller must release.
  bool everyoneReady = IsEveryoneReady();
  bool cancel = false, option1 = false, option2 = false, viewModify = false;
  bool guitar = false, drum = false, vocals = false;
  for (MatchmakingSlot* s : mSlots) {
    bool c = s->IsAllowed(kActionCancel), o1 = s->IsAllowed(MatchmakingSlot::kActionExtended1);
    bool o2 = s->IsAllowed(MatchmakingSlot::kActionExtended2), v = s->IsAllowed(MatchmakingSlot::kActionViewModify);
    // A slot that allows none of the four actions has no say in the controller icons either.
    if (!(c || o1 || o2 || v)) continue;
    cancel |= c;
    option1 |= o1;
    option2 |= o2;
    viewModify |= v;
    ControllerType t = s->SlotControllerType();
    // A slot without a set controller keeps all three icons. If the only active slot is a guitar
    // slot, "no_drum_icon" and "no_vocal_icon" are added.
    guitar |= t == kControllerGuitar || t == kControllerNone;
    drum |= t == kControllerDrum || t == kControllerNone;
    vocals |= t == kControllerVocals || t == kControllerNone;
  }
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  // No leader counts as a local one, so the waiting text below can rely on the leader being there.
  bool leaderLocal = !leader || leader->IsLocal();
  bool finding = mm::IsFinding();
  bool noFail = SetIsNoFailActive();
  std::vector<DataNode> entries;
  auto pair = [&](const char* a, const char* b) { entries.push_back(DataNode(DataArrayPtr{DataNode(Symbol(a)), DataNode(Symbol(b))})); };
  auto one = [&](const char* a) {
    DataArrayPtr entry(nullptr);
    entry->Insert(0, DataNode(Symbol(a)));
    entries.push_back(DataNode(entry));
  };
  if (cancel) pair("cancel", "helpbar_back");
  if (option1 && finding) pair("option1", "mm_hb_fmp_cancel");
  if (option1 && !finding) pair("option1", "mm_hb_fmp");
  if (option2) pair("option2", "mm_hb_net_options");
  if (viewModify && noFail) pair("view_modify", "toggle_no_fail_off");
  if (viewModify && !noFail) pair("view_modify", "toggle_no_fail_on");
  if (!guitar) one("no_guitar_icon");
  if (!drum) one("no_drum_icon");
  if (!vocals) one("no_vocal_icon");
  if (everyoneReady && !leaderLocal) {
    DataArrayPtr text{DataNode(Symbol("helpbar_waiting_for")), DataNode(leader->UserName().c_str())};
    entries.push_back(DataNode(DataArrayPtr{DataNode(Symbol("waiting")), DataNode(text)}));
  }
  DataArray* legend = new DataArray(int(entries.size()));
  for (size_t i = 0; i < entries.size(); i++) legend->Node(int(i)) = entries[i];
  return legend;
}

void MatchmakingScreen::UpdateHelpbar() {
  if (!IsCurrentAndIdle()) return;
  HelpBarPanel* bar = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<HelpBarPanel>("helpbar", false) : nullptr;
  if (!bar) return;
  DataArray* legend = BuildHelpbarLegend();
  bar->SetConfig(legend, true);
  // Gives back the reference that BuildHelpbarLegend handed over.
  legend->Release();
}

BEGIN_HANDLERS(MatchmakingScreen)
  HANDLE(button_down, OnButtonDown)
  HANDLE(component_scroll, OnComponentToUser)
  HANDLE(component_select, OnComponentToUser)
  HANDLE(component_select_done, OnComponentToUser)
  HANDLE(component_focus, OnComponentFocus)
  HANDLE(transition_complete, OnTransitionComplete)
  {
    static const Symbol kDismiss("event_dialog_dismiss");
    // Nothing is returned, so the message goes on down the table after the help bar is refreshed.
    if (_sym == kDismiss) UpdateHelpbar();
  }
  HANDLE(remote_user_left, OnRemoteUserLeft)
  {
    // The leader's configuration reseats the band on the other consoles ("game_changed", which
    // the UI passes to its current screen): a joiner's own player is seated by it.
    static const Symbol kUpdated("remote_user_updated"), kGameChanged("game_changed");
    if (_sym == kUpdated || _sym == kGameChanged) UpdateAll();
  }
  HANDLE(net_component_focus, OnNetComponentFocus)
  HANDLE(net_component_select, OnNetComponentSelect)
  HANDLE(net_component_scroll, OnNetComponentScroll)
  HANDLE(signin_changed, OnSigninChanged)
  HANDLE(export_all, OnExportAll)
  HANDLE_EXPR(update_all, (UpdateAll(), 0))
  {
    static const Symbol kUpdateSlot("update");
    if (_sym == kUpdateSlot) {
      // With a slot as argument only that slot is refreshed; the screen-wide refresh is
      // "update_all".
      if (_msg->Size() > 2 && _msg->Evaluate(2).Type() == kDataObject) Update(dynamic_cast<MatchmakingSlot*>(_msg->GetObj(2)));
      return DataNode(1);
    }
  }
  HANDLE_EXPR(all_ready, int(IsEveryoneReady()))
  HANDLE_EXPR(is_full, int(IsFull()))
  HANDLE_EXPR(get_panel_from_slot_num, DataNode(static_cast<Cvn::Object*>(GetSlotObj(_msg->Int(2)))))
  HANDLE_ACTION(abandon_session, AbandonSession())
  HANDLE_EXPR(get_user_with_invalid_controller, DataNode(static_cast<Cvn::Object*>(GetUserWithInvalidController())))
  HANDLE_ACTION(start_continue_lock, StartContinueLock())
  HANDLE(session_busy, OnSessionBusy)
  HANDLE(add_local_user_result_msg, OnAddLocalUserResult)
  HANDLE(add_to_slot, OnAddToSlot)
  HANDLE(lock_step_start, OnLockStepStart)
  HANDLE(lock_step_complete, OnLockStepComplete)
  HANDLE_EXPR(is_searching, int(IsSearching()))
  HANDLE_ACTION(go_back, GoBack())
  HANDLE_SUPERCLASS(AutoloadScreen)
END_HANDLERS

BEGIN_PROPSYNCS(MatchmakingScreen)
  SYNC_SUPERCLASS(AutoloadScreen)
END_PROPSYNCS
