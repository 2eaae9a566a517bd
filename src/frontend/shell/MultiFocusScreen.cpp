// MultiFocusScreen: the slot panels, their options, the routing of input and of other consoles'
// choices, and the whole-screen queries.
#include "frontend/shell/MultiFocusScreen.h"

#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "frontend/shell/UIEventMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "platform/Debug.h"
#include "platform/JoypadMsgs.h"
#include "platform/User.h"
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
// Runs several slot panels side by side on one screen, each at its own current option, and routes
// messages to them. Enter finds the slots and fills mSlotPanels, which the other methods walk
// until UnloadPanels empties it. Messages to a slot mostly pass through OptionHandle, which tries
// the script of the slot's option and then the slot itself; kDataUnhandled means the next in line
// may answer. Update keeps a slot's stored option in step with what the slot reports. Local input
// and other consoles' choices find their slot through the user who holds it.
struct MultiFocusKeys {
  Symbol playerPanels{"player_panels"}, options{"options"}, panel{"panel"}, type{"type"}, slots{"slots"},
      slotNum{"slot_num"}, slot{"slot"}, parentScreen{"parent_screen"}, option{"option"}, enter{"enter"}, exit{"exit"},
      poll{"poll"}, update{"update"}, init{"init"}, currentOption{"current_option"}, isReady{"is_ready"},
      isGuitarSlot{"is_guitar_slot"}, partSelect{"part_select"}, diffSelect{"diff_select"},
      diffSelected{"diff_selected"}, remoteUserLeft{"remote_user_left"}, remoteUserUpdated{"remote_user_updated"};
};
const MultiFocusKeys& MK() {
  static const MultiFocusKeys sKeys;
  return sKeys;
}

// The messages of only their symbol that the screen sends its slots, made once.
struct MultiFocusMsgs {
  Message enter{MK().enter}, exit{MK().exit}, poll{MK().poll}, update{MK().update}, init{MK().init},
      currentOption{MK().currentOption}, isReady{MK().isReady}, isGuitarSlot{MK().isGuitarSlot};
};
const MultiFocusMsgs& MM() {
  // Held by a reference to a heap object, so the messages are not destroyed at program exit.
  static const MultiFocusMsgs& sMsgs = *new MultiFocusMsgs;
  return sMsgs;
}

bool IsUnhandled(const DataNode& n) { return n.Type() == kDataUnhandled; }
// Any reply but an integer reads as 0, so a slot that does not answer a yes-or-no query counts as
// "no".
int AsInt(const DataNode& n) { return n.Type() == kDataInt ? n.Int() : 0; }
Symbol AsSym(const DataNode& n) { return n.Type() == kDataSymbol ? n.LiteralSym() : Symbol(); }

DataArray* PlayerPanels(DataArray* def) { return def ? def->FindArray(MK().playerPanels, false) : nullptr; }

// The user a message names at element i; null when it names none.
User* MsgUser(DataArray* msg, int i) {
  // The size and type are checked before the element is read, and an object that is not a User
  // also gives null.
  if (!msg || msg->Size() <= i || msg->Type(i) != kDataObject) return nullptr;
  return dynamic_cast<User*>(msg->Obj<Cvn::Object>(i));
}
}  // namespace

MultiFocusScreen::~MultiFocusScreen() {
  // Exit removes these sinks too; this covers a screen destroyed while still registered, which the
  // session would otherwise go on calling.
  if (TheNetSession) {
    TheNetSession->RemoveSink(this, MK().remoteUserLeft);
    TheNetSession->RemoveSink(this, MK().remoteUserUpdated);
  }
}

void MultiFocusScreen::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void MultiFocusScreen::SetTypeDef(DataArray* def) {
  // The options table lies inside def, so it has to be looked up again with each new definition.
  // It is set before the base class runs, so that whatever the base does already meets the new
  // table.
  DataArray* panels = PlayerPanels(def);
  mOptions = panels ? panels->FindArray(MK().options, false) : nullptr;
  UIScreen::SetTypeDef(def);
}

// ---- Slots --------------------------------------------------------------------------------------

PanelDir* MultiFocusScreen::SlotOfIndex(int slot) const {
  // Matched by the slot_num property and not by position, since Enter leaves out slots it cannot
  // find: without slot1, slot2 sits at position 1 but still has number 2.
  for (PanelDir* p : mSlotPanels) {
    const DataNode* n = p->Property(MK().slotNum, false);
    if (n && n->Type() == kDataInt && n->Int() == slot) return p;
  }
  return nullptr;
}

PanelDir* MultiFocusScreen::SlotOfUser(User* user) const {
  if (!user || !TheBandUserMgr) return nullptr;
  for (PanelDir* p : mSlotPanels) {
    const DataNode* n = p->Property(MK().slotNum, false);
    if (!n || n->Type() != kDataInt) continue;
    // The slots store no user. Who holds a slot is asked of the user manager each time, so a
    // change of holder needs no update here.
    BandUser* holder = TheBandUserMgr->GetUserFromSlot(n->Int());
    if (holder && static_cast<User*>(holder) == user) return p;
  }
  return nullptr;
}

DataNode MultiFocusScreen::OptionHandle(PanelDir* slot, DataArray* msg, Symbol option) {
  if (!slot) return DataNode(kDataUnhandled, 0);
  // An empty option stands for the slot's own, which Update keeps in its "option" property.
  if (option.Null()) {
    const DataNode* n = slot->Property(MK().option, false);
    option = n ? AsSym(*n) : Symbol();
  }
  const Symbol sym = Cvn::MsgSelector(msg);
  if (!option.Null() && !sym.Null()) {
    DataArray* entry = mOptions ? mOptions->FindArray(option, false) : nullptr;
    // An undefined option is only reported; the message still goes to the slot below.
    if (!entry) {
      TheDebug.Notify(kNoticeUI, "%s: %s reports the option %s, which player_panels does not define",
                      Cvn::PathName(this), slot->Name(), option.Str());
    } else if (DataArray* handler = entry->FindArray(sym, false)) {
      // Holds a reference while the script runs, in case the script replaces the definition that
      // contains it.
      DataArrayPtr keep(handler);
      // Element 0 of the handler is its name, so execution starts at 1, with the slot as the
      // object. The message's own arguments start at element 2.
      DataNode r = handler->ExecuteScript(1, slot, msg, 2);
      // An option script can decline by returning unhandled, which passes the message on to the
      // slot.
      if (!IsUnhandled(r)) return r;
    }
  }
  return slot->Handle(msg, false);
}

DataNode MultiFocusScreen::Update(PanelDir* slot) {
  // Asked of the slot directly and not through OptionHandle, which would pick the script by the
  // stored option, the very value being checked.
  const Symbol now = AsSym(slot->Handle(MM().currentOption, false));
  const DataNode* was = slot->Property(MK().option, false);
  if (!was || AsSym(*was) != now) {
    // Stored before init is sent, because OptionHandle chooses the script by this property. Going
    // from part_select to diff_select thus runs the init of diff_select and then its update; the
    // other order would run init on the option being left.
    slot->SetProperty(MK().option, DataNode(now));
    OptionHandle(slot, MM().init, Symbol());
  }
  return OptionHandle(slot, MM().update, Symbol());
}

void MultiFocusScreen::ExportAll(DataArray* msg) {
  // An exported update takes the route through Update, so that a changed option is noticed and
  // gets its init first.
  const bool update = Cvn::MsgSelector(msg) == MK().update;
  // By index: a handler may reach the screen again.
  for (size_t i = 0; i < mSlotPanels.size(); i++) {
    if (update) {
      Update(mSlotPanels[i]);
    } else {
      OptionHandle(mSlotPanels[i], msg, Symbol());
    }
  }
}

DataNode MultiFocusScreen::ExportToUser(DataArray* msg, User* user) {
  // Returns 0 and not unhandled: during a screen change the message is dropped instead of being
  // passed on to BandScreen.
  if (TheUI && TheUI->InTransition()) return DataNode(0);
  PanelDir* slot = SlotOfUser(user);
  return slot ? OptionHandle(slot, msg, Symbol()) : DataNode(kDataUnhandled, 0);
}

DataNode MultiFocusScreen::ExportButtonDown(DataArray* msg, BandUser* user) {
  PanelDir* slot = user ? SlotOfIndex(user->GetSlot()) : nullptr;
  if (!slot) return DataNode(kDataUnhandled, 0);
  // A slot ignores presses while its selection plays.
  UIComponent* focus = slot->FocusComponent();
  // Here too 0 counts as an answer, so the ignored press goes no further.
  if (focus && focus->GetState() == UIComponent::kSelecting) return DataNode(0);
  return OptionHandle(slot, msg, Symbol());
}

// ---- Queries ------------------------------------------------------------------------------------

Symbol MultiFocusScreen::SlotOption(PanelDir* slot, DataArray* query) {
  return AsSym(OptionHandle(slot, query, Symbol()));
}

bool MultiFocusScreen::AllReady() {
  for (size_t i = 0; i < mSlotPanels.size(); i++) {
    // The first slot that is not ready settles it, and a slot without an answer counts as not
    // ready. With no slots the loop passes.
    if (AsInt(OptionHandle(mSlotPanels[i], MM().isReady, Symbol())) == 0) return false;
  }
  // The screen itself has a say as well, but its silence is no objection: only an answer that is
  // not a nonzero integer refuses.
  DataNode own = Handle(MM().isReady, false);
  return IsUnhandled(own) || AsInt(own) != 0;
}

bool MultiFocusScreen::GuitarPartsLocked() {
  for (size_t i = 0; i < mSlotPanels.size(); i++) {
    PanelDir* slot = mSlotPanels[i];
    // Slots that do not report a guitar are passed over; one guitar slot at either difficulty
    // option is enough for true.
    if (AsInt(OptionHandle(slot, MM().isGuitarSlot, Symbol())) == 0) continue;
    const Symbol option = SlotOption(slot, MM().currentOption);
    if (option == MK().diffSelect || option == MK().diffSelected) return true;
  }
  return false;
}

bool MultiFocusScreen::LocalsCanSelect() {
  for (size_t i = 0; i < mSlotPanels.size(); i++) {
    PanelDir* slot = mSlotPanels[i];
    const DataNode* n = slot->Property(MK().slotNum, false);
    BandUser* user = n && n->Type() == kDataInt && TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(n->Int()) : nullptr;
    // Empty slots and players on other consoles are passed over. A single local player still
    // choosing a part or a difficulty makes the result true.
    if (!user || !user->IsLocal()) continue;
    const Symbol option = SlotOption(slot, MM().currentOption);
    if (option == MK().partSelect || option == MK().diffSelect) return true;
  }
  return false;
}

void MultiFocusScreen::SetPreferHarmonyLeaderboard(bool prefer) {
  // A static shared by the leaderboard displays, not a setting of this screen, so it keeps its
  // value after the screen exits.
  TqMiniLeaderboardDisplay::preferHarmonyLeaderboard = prefer;
}
void MultiFocusScreen::SetPreferBassLeaderboard(bool prefer) { TqMiniLeaderboardDisplay::preferBassLeaderboard = prefer; }

// ---- The screen's life --------------------------------------------------------------------------

void MultiFocusScreen::Enter(UIScreen* from) {
  DataArray* panels = PlayerPanels(TypeDef());
  Symbol holderName;
  DataArray* type = panels ? panels->FindArray(MK().type, false) : nullptr;
  DataArray* slots = panels ? panels->FindArray(MK().slots, false) : nullptr;
  UIPanel* holder = panels && panels->FindData(MK().panel, holderName, false) && ObjectDir::sMainDir
                        ? ObjectDir::sMainDir->Find<UIPanel>(holderName.Str(), false)
                        : nullptr;
  PanelDir* dir = holder ? holder->LoadedDir() : nullptr;
  // Emptied before anything can fail, so a second entry neither doubles the slots nor keeps old
  // ones.
  mSlotPanels.clear();
  if (!dir || !type || !slots) {
    TheDebug.Notify(kNoticeUI, "%s: player_panels needs a loaded panel, a type and slots", Cvn::PathName(this));
  }
  // Element 0 of slots is its key, so slot i takes element i + 1. A table of the key and three
  // symbols has size 4 and gives slot0 to slot2.
  for (int i = 0; dir && type && slots && i + 1 < slots->Size(); i++) {
    PanelDir* slot = dir->Find<PanelDir>(MakeString("slot%d", i), false);
    if (!slot) {
      TheDebug.Notify(kNoticeUI, "%s: %s has no slot%d", Cvn::PathName(this), dir->Name(), i);
      continue;
    }
    // The order matters: the type comes first so that its script can answer, then the properties
    // that an enter handler may read, then enter, and last Update, which stores the first option
    // and sends its init.
    slot->SetTypeDef(type);
    slot->SetProperty(MK().slotNum, DataNode(i));
    slot->SetProperty(MK().slot, DataNode(slots->ForceSym(i + 1)));
    slot->SetProperty(MK().parentScreen, DataNode(static_cast<Cvn::Object*>(this)));
    slot->Handle(MM().enter, false);
    Update(slot);
    // Added only now, so a whole-screen query made from the slot's enter or init does not count
    // this slot yet.
    mSlotPanels.push_back(slot);
  }
  if (TheNetSession) {
    TheNetSession->AddSink(this, MK().remoteUserLeft);
    TheNetSession->AddSink(this, MK().remoteUserUpdated);
  }
  // Comes last, so the base class enters with the slots already set up.
  BandScreen::Enter(from);
}

void MultiFocusScreen::Exit(UIScreen* to) {
  // Listening stops before the slots hear exit, so a remote user's change cannot send an update to
  // slots that have already left.
  if (TheNetSession) {
    TheNetSession->RemoveSink(this, MK().remoteUserLeft);
    TheNetSession->RemoveSink(this, MK().remoteUserUpdated);
  }
  ExportAll(MM().exit);
  BandScreen::Exit(to);
}

void MultiFocusScreen::Poll() {
  UIScreen::Poll();
  // Goes through OptionHandle for each slot, so the script of the current option can do work at
  // every poll.
  ExportAll(MM().poll);
}

void MultiFocusScreen::UnloadPanels() {
  // The slots belong to the loaded directory of the holder panel. The pointers are dropped before
  // the panels unload, or they would be left dangling.
  mSlotPanels.clear();
  UIScreen::UnloadPanels();
}

// ---- Messages -----------------------------------------------------------------------------------

DataNode MultiFocusScreen::OnNetSelect(DataArray* msg) {
  // The message carries the user at element 2 and the component's name at 3. A null message yields
  // no user and hence no slot, so the size is read only from a real message.
  PanelDir* slot = SlotOfUser(MsgUser(msg, 2));
  if (!slot || msg->Size() < 4) return DataNode(kDataUnhandled, 0);
  UIComponent* c = slot->FindComponent(msg->Str(3));
  if (!c) {
    TheDebug.Notify(kNoticeUI, "%s: %s has no component %s to select", Cvn::PathName(this), slot->Name(), msg->Str(3));
    return DataNode(kDataUnhandled, 0);
  }
  // Plays the other console's choice on this console's copy of the component.
  c->MockSelect();
  return DataNode(1);
}

DataNode MultiFocusScreen::OnNetScroll(DataArray* msg) {
  PanelDir* slot = SlotOfUser(MsgUser(msg, 2));
  // Six elements are required for both kinds of component, though a slider uses only element 4 and
  // a list uses 4 and 5.
  if (!slot || msg->Size() < 6) return DataNode(kDataUnhandled, 0);
  UIComponent* c = slot->FindComponent(msg->Str(3));
  if (UIList* list = dynamic_cast<UIList*>(c)) {
    list->SetSelected(msg->Int(4), msg->Int(5));
  } else if (UISlider* slider = dynamic_cast<UISlider*>(c)) {
    slider->SetCurrent(msg->Int(4));
  } else {
    TheDebug.Notify(kNoticeUI, "%s: %s has no list or slider %s to scroll", Cvn::PathName(this), slot->Name(),
                    msg->Str(3));
  }
  // A component of the wrong kind still counts as handled, unlike a missing one in OnNetSelect.
  return DataNode(1);
}

BEGIN_HANDLERS(MultiFocusScreen)
  {
    static const Symbol kScroll("component_scroll"), kSelect("component_select"), kSelectDone("component_select_done"),
        kFocus("component_focus"), kNetFocus("net_component_focus"), kNetSelect("net_component_select"),
        kNetScroll("net_component_scroll"), kExportAll("export_all"), kAllReady("all_ready"),
        kGuitarLocked("guitar_parts_locked"), kLocalsCanSelect("locals_can_select"),
        kPreferHarmony("set_prefer_harmony_leaderboard"), kPreferBass("set_prefer_bass_leaderboard");
    // While a dialog is up, local presses, scrolls, selections and focus changes skip the slots
    // and go on to BandScreen. Session and net messages are not held back, so remote players'
    // slots stay current.
    const bool dialog = TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent();
    if (_sym == ButtonDownMsg::Type() && !dialog) {
      User* user = MsgUser(_msg, 2);
      BandUser* band = user && TheBandUserMgr ? TheBandUserMgr->GetBandUser(user) : nullptr;
      DataNode r = ExportButtonDown(_msg, band);
      if (!IsUnhandled(r)) return r;
    } else if ((_sym == kScroll || _sym == kSelect || _sym == kSelectDone) && !dialog) {
      // The user stands at element 3 in these messages, not at 2 as in the button and net ones.
      DataNode r = ExportToUser(_msg, MsgUser(_msg, 3));
      if (!IsUnhandled(r)) return r;
    } else if (_sym == kFocus && !dialog) {
      // This message brings its panel along at element 4, so no user is looked up; without a panel
      // OptionHandle answers unhandled.
      PanelDir* dir = _msg->Size() > 4 && _msg->Type(4) == kDataObject ? _msg->Obj<PanelDir>(4) : nullptr;
      DataNode r = OptionHandle(dir, _msg, Symbol());
      if (!IsUnhandled(r)) return r;
    } else if (_sym == MK().remoteUserLeft || _sym == MK().remoteUserUpdated) {
      // Nothing is returned here, so BandScreen hears of the remote user as well.
      ExportAll(MM().update);
    } else if (_sym == kNetFocus) {
      // The slot's reply is dropped: a remote focus change counts as handled even when its user
      // has no slot.
      ExportToUser(_msg, MsgUser(_msg, 2));
      return DataNode(1);
    } else if (_sym == kNetSelect) {
      DataNode r = OnNetSelect(_msg);
      if (!IsUnhandled(r)) return r;
    } else if (_sym == kNetScroll) {
      DataNode r = OnNetScroll(_msg);
      if (!IsUnhandled(r)) return r;
    } else if (_sym == kExportAll) {
      // Evaluated: a script hands its own variables.
      const DataNode what = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      // A bare symbol is wrapped into a message without arguments, while an array is taken as the
      // complete message.
      if (what.Type() == kDataSymbol) {
        ExportAll(Message(what.LiteralSym()));
      } else if (what.Type() == kDataArray) {
        ExportAll(what.Array());
      }
      return DataNode(1);
    } else if (_sym == MK().update) {
      const DataNode what = _msg->Size() > 2 ? _msg->Evaluate(2) : DataNode();
      PanelDir* slot = what.Type() == kDataObject ? dynamic_cast<PanelDir*>(what.GetObj()) : nullptr;
      // Without a slot to update the answer is unhandled straight away, and BandScreen is not
      // asked.
      return slot ? Update(slot) : DataNode(kDataUnhandled, 0);
    } else if (_sym == kAllReady) {
      return DataNode(int(AllReady()));
    } else if (_sym == kGuitarLocked) {
      return DataNode(int(GuitarPartsLocked()));
    } else if (_sym == kLocalsCanSelect) {
      return DataNode(int(LocalsCanSelect()));
    } else if (_sym == kPreferHarmony) {
      SetPreferHarmonyLeaderboard(_msg->Int(2) != 0);
      return DataNode(0);
    } else if (_sym == kPreferBass) {
      SetPreferBassLeaderboard(_msg->Int(2) != 0);
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(BandScreen)
END_HANDLERS

BEGIN_PROPSYNCS(MultiFocusScreen)
  SYNC_SUPERCLASS(BandScreen)
END_PROPSYNCS
