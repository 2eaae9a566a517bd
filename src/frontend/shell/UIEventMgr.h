// UIEventMgr: the front end's UI events, named interruptions that code or script raises ("disband",
// "lost_connection", "pad_lost", "disc_error" ...) and the configuration's "ui" "ui_event_mgr"
// block defines: a dialog event is shown by the event dialog panel over the current screen until
// it is dismissed, a transition event moves the front end to another screen. Events wait in a
// first-in, first-out queue whose first event is the active one; a dialog raised behind waiting
// dialogs replaces them, and only the newest waits. One manager, TheUIEventMgr ("ui_event_mgr"),
// exports "event_dialog_start" (definition, arguments) and "event_dialog_dismiss" to its sinks.
#pragma once

#include <vector>

#include "script/Msg.h"
#include "util/String.h"

class UIScreen;

class UIEventMgr : public MsgSource {
  OBJ_CLASS(UIEventMgr)

 public:
  enum EventType { kDialogEvent = 0, kTransitionEvent = 1 };

  struct BandEvent {
    EventType mType;
    DataArray* mDefinition;  // the configuration's entry, its name first; not owned
    DataArrayPtr mArgs;      // a copy of the raiser's message (empty, init, arguments...)
    String mDestination;     // the transition's destination_screen, once active
    bool mActive = false;
  };

  UIEventMgr();
  ~UIEventMgr() override;

  // Makes TheUIEventMgr with the "ui" "ui_event_mgr" block as its type.
  static void Init();
  static void Terminate();

  // The current screen's type may refuse the event ("allow_event" answering 0) while no screen
  // transition runs. A name neither list defines is refused with a notice.
  void TriggerEvent(Symbol name, DataArray* args);
  // Ends the active event and activates the next.
  void DismissEvent();
  bool HasActiveDialogEvent() const;
  bool HasActiveTransitionEvent() const;
  // The active event's name; the empty symbol when none.
  Symbol CurrentEvent() const;
  // The current screen is the transition's destination.
  bool IsTransitionEventFinished() const;
  // The bottom screen is the transition's next screen.
  bool IsTransitionEventStarted() const;
  // While a transition event runs the front end moves only towards its screens.
  bool IsTransitionAllowed(UIScreen* screen) const;
  const std::vector<BandEvent*>& Queue() const { return mQueue; }

 private:
  void ActivateFirstEvent();
  Symbol NextScreen(const BandEvent* e) const;

  std::vector<BandEvent*> mQueue;
};

extern UIEventMgr* TheUIEventMgr;
