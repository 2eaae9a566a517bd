// UIEventMgr: raising, activating and dismissing the front end's UI events.
#include "frontend/shell/UIEventMgr.h"

#include "frontend/shell/ShellNet.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

// Queues interruptions of the front end and runs them one at a time. TriggerEvent checks that an
// event is allowed and defined, then appends it; ActivateFirstEvent starts the one at the front,
// and DismissEvent removes it and starts the next. The query methods look at the front entry
// alone. The manager owns the queued entries, while their definitions belong to the configuration.
// Sinks and scripts can call back in during an export, so the queue is brought up to date before
// messages go out.
UIEventMgr* TheUIEventMgr = nullptr;

namespace {
struct UIEventKeys {
  Symbol ui{"ui"}, uiEventMgr{"ui_event_mgr"}, dialogEvents{"dialog_events"}, transitionEvents{"transition_events"},
      nextScreen{"next_screen"}, destinationScreen{"destination_screen"}, init{"init"}, allowEvent{"allow_event"};
};
// Built on first use, so the symbols are not created during static initialisation.
const UIEventKeys& EK() {
  static const UIEventKeys sKeys;
  return sKeys;
}

// A missing screen or name becomes an empty string, so callers can compare without null checks.
const char* ScreenName(const UIScreen* s) { return s && s->Name() ? s->Name() : ""; }
}  // namespace

UIEventMgr::UIEventMgr() {}

UIEventMgr::~UIEventMgr() {
  for (BandEvent* e : mQueue) delete e;
  mQueue.clear();
}

void UIEventMgr::Init() {
  if (TheUIEventMgr) return;
  TheUIEventMgr = new UIEventMgr;
  TheUIEventMgr->SetName("ui_event_mgr", ObjectDir::sMainDir);
  DataArray* cfg = SystemConfig(EK().ui, EK().uiEventMgr);
  if (!cfg) TheDebug.Notify(kNoticeFrontEnd, "the configuration has no ui ui_event_mgr; every UI event is refused");
  // This type definition is where TriggerEvent looks up its event lists.
  TheUIEventMgr->SetTypeDef(cfg);
}

void UIEventMgr::Terminate() {
  delete TheUIEventMgr;
  TheUIEventMgr = nullptr;
}

// ---- Raising ------------------------------------------------------------------------------------

void UIEventMgr::TriggerEvent(Symbol name, DataArray* args) {
  UIScreen* current = TheUI ? TheUI->CurrentScreen() : nullptr;
  if (current && TheUI->GetTransitionState() == UIManager::kIdle && current->TypeDef()) {
    static Message& sAllow = *new Message(EK().allowEvent, Symbol());
    sAllow.Arg(0) = DataNode(name);
    DataNode r = current->HandleType(sAllow);
    // Only a handled answer of 0 refuses the event; a screen that doesn't handle the message
    // allows it.
    if (r.Type() != kDataUnhandled && r.Int() == 0) return;
  }
  // A definition first: an event nobody defined would hold every screen change back for good.
  DataArray* def = TypeDef();
  DataArray* dialogs = def ? def->FindArray(EK().dialogEvents, false) : nullptr;
  DataArray* transitions = def ? def->FindArray(EK().transitionEvents, false) : nullptr;
  // Dialogs are searched first, so a name in both lists is raised as a dialog.
  DataArray* entry = dialogs ? dialogs->FindArray(name, false) : nullptr;
  EventType type = kDialogEvent;
  if (!entry) {
    entry = transitions ? transitions->FindArray(name, false) : nullptr;
    type = kTransitionEvent;
  }
  if (!entry) {
    TheDebug.Notify(kNoticeFrontEnd, "ui_event_mgr: no dialog or transition event %s in the configuration; it is refused",
                    name);
    return;
  }
  // Waiting dialogs give way to the new event; an active one alone is dismissed.
  while (!mQueue.empty() && mQueue.back()->mType == kDialogEvent) {
    // With dialog A active and dialog B waiting, raising C deletes B unseen, then dismisses A, and
    // C starts at once. With a transition at the front the loop stops there, and C waits behind
    // it.
    if (mQueue.size() == 1 && mQueue.back()->mActive) {
      DismissEvent();
    } else {
      delete mQueue.back();
      mQueue.pop_back();
    }
  }
  // The event keeps its own copy, so the caller's array is left alone; null arguments become an
  // empty array.
  DataArray* copy = args ? args->Clone(true, false) : new DataArray(0);
  BandEvent* e = new BandEvent{type, entry, DataArrayPtr(copy)};
  // The new array's own reference; the event's pointer holds another.
  copy->Release();
  mQueue.push_back(e);
  // A size of 1 means nothing is ahead; otherwise DismissEvent starts the event when its turn
  // comes.
  if (mQueue.size() == 1) ActivateFirstEvent();
}

Symbol UIEventMgr::NextScreen(const BandEvent* e) const {
  Symbol next;
  if (e && e->mDefinition) e->mDefinition->FindData(EK().nextScreen, next, false);
  return next;
}

// Needs a non-empty queue. The event is marked active before any script or sink runs, so calls
// made from them see it as started.
void UIEventMgr::ActivateFirstEvent() {
  BandEvent* e = mQueue.front();
  e->mActive = true;
  if (e->mType == kTransitionEvent) {
    if (DataArray* init = e->mDefinition->FindArray(EK().init, false)) init->ExecuteScript(1, this, e->mArgs.Ptr(), 2);
    e->mDestination = String();
    // Stays empty when the definition has none, and IsTransitionEventFinished then stays false.
    e->mDefinition->FindData(EK().destinationScreen, e->mDestination, false);
    Symbol next = NextScreen(e);
    UIScreen* screen = next.Null() ? nullptr : ObjectDir::sMainDir->Find<UIScreen>(next.Str(), false);
    if (!screen) {
      TheDebug.Notify(kNoticeFrontEnd, "ui_event_mgr: transition event %s goes to %s, which is no screen",
                      e->mDefinition->ForceSym(0), next);
    }
    // The net sync is called even when no screen was found; the UI manager is called only with a
    // real one.
    if (TheNetSync) {
      TheNetSync->DisableAndGoto(screen);
    } else if (TheUI && screen) {
      TheUI->GotoScreen(screen, false, false);
    }
    return;
  }
  // Empty arguments are padded to the usual layout, whose first two elements are placeholders, so
  // real arguments start at element 2.
  if (e->mArgs->Size() == 0) e->mArgs = DataArrayPtr(DataNode(0), DataNode(EK().init));
  static Message& sStart = *new Message(Symbol("event_dialog_start"), 0, 0);
  sStart.Arg(0) = DataNode(e->mDefinition, kDataArray);
  sStart.Arg(1) = DataNode(e->mArgs);
  // Held through the export: a sink may dismiss the event.
  DataArrayPtr keep(e->mArgs);
  Export(sStart, true);
  // The message is static and reused, so it is emptied here to avoid holding the definition and
  // arguments after the export.
  sStart.Arg(0) = DataNode(0);
  sStart.Arg(1) = DataNode(0);
}

// The entry leaves the queue and its type is saved before it is deleted, so sinks of the dismiss
// message already see the queue without it. An empty queue makes this a no-op.
void UIEventMgr::DismissEvent() {
  if (mQueue.empty()) return;
  BandEvent* e = mQueue.front();
  mQueue.erase(mQueue.begin());
  bool dialog = e->mType == kDialogEvent;
  delete e;
  if (dialog) {
    static Message& sDismiss = *new Message(Symbol("event_dialog_dismiss"));
    Export(sDismiss, true);
  }
  // A sink may have raised an event during the export, which started itself in the empty queue;
  // the mActive check keeps it from starting twice.
  if (!mQueue.empty() && !mQueue.front()->mActive) ActivateFirstEvent();
}

// ---- Questions ----------------------------------------------------------------------------------

bool UIEventMgr::HasActiveDialogEvent() const { return !mQueue.empty() && mQueue.front()->mType == kDialogEvent; }

bool UIEventMgr::HasActiveTransitionEvent() const {
  return !mQueue.empty() && mQueue.front()->mType == kTransitionEvent;
}

// The name is element 0 of the event's definition.
Symbol UIEventMgr::CurrentEvent() const {
  if (mQueue.empty() || !mQueue.front()->mDefinition) return Symbol();
  return mQueue.front()->mDefinition->ForceSym(0);
}

bool UIEventMgr::IsTransitionEventFinished() const {
  if (!HasActiveTransitionEvent()) return false;
  const BandEvent* e = mQueue.front();
  // Without this check an empty destination would match the empty name of a missing current
  // screen.
  if (e->mDestination.empty()) return false;
  return e->mDestination == ScreenName(TheUI ? TheUI->CurrentScreen() : nullptr);
}

bool UIEventMgr::IsTransitionEventStarted() const {
  if (!HasActiveTransitionEvent()) return false;
  return NextScreen(mQueue.front()) == Symbol(ScreenName(TheUI ? TheUI->BottomScreen() : nullptr));
}

// Allows everything when no transition is active, when the net sync reports the event as blocking,
// or for a null screen. Otherwise only two names pass: with next screen "a" and destination "b", a
// move to "c" is refused.
bool UIEventMgr::IsTransitionAllowed(UIScreen* screen) const {
  if (!HasActiveTransitionEvent()) return true;
  if (TheNetSync && TheNetSync->IsBlockingEvent(CurrentEvent())) return true;
  if (!screen) return true;
  const BandEvent* e = mQueue.front();
  Symbol name(ScreenName(screen));
  return name == NextScreen(e) || (!e->mDestination.empty() && e->mDestination == name.Str());
}

// ---- Messages -----------------------------------------------------------------------------------

namespace {
// Element 2 of the message is the event's name and element 3 its optional arguments; a third
// element that isn't an array is treated as none.
DataNode OnTriggerEvent(UIEventMgr* mgr, DataArray* msg) {
  DataArray* args = msg->Size() > 3 && msg->Evaluate(3).Type() == kDataArray ? msg->Array(3) : nullptr;
  mgr->TriggerEvent(msg->ForceSym(2), args);
  return DataNode(1);
}
}  // namespace

BEGIN_HANDLERS(UIEventMgr)
  HANDLE_EXPR(trigger_event, OnTriggerEvent(this, _msg))
  HANDLE_ACTION(dismiss_event, DismissEvent())
  HANDLE_EXPR(has_active_transition_event, HasActiveTransitionEvent())
  HANDLE_EXPR(has_active_dialog_event, HasActiveDialogEvent())
  HANDLE_EXPR(current_event, CurrentEvent())
  HANDLE_EXPR(is_transition_event_started, IsTransitionEventStarted())
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(UIEventMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
