// EventDialogPanel: the panel that shows the UI event manager's dialog events over the current
// screen ("event_dialog_panel", polled and drawn by the band UI). It has no dialog of its own:
// while a dialog event is up, the event's entry of "dialog_events" is the panel's type, whose
// "init" fills the dialog from the event's arguments and whose handlers answer the buttons the
// current screen hands over. It enters on the first frame the band UI draws it (never during a
// screen transition) and draws from the next.
#pragma once

#include "ui/UIPanel.h"

class EventDialogPanel : public UIPanel {
  OBJ_CLASS(EventDialogPanel)

 public:
  EventDialogPanel();
  ~EventDialogPanel() override;

  void SetType(Symbol type) override;
  void Draw() override;

 private:
  DataNode OnEventDialogStart(DataArray* msg);
  DataNode OnEventDialogDismiss(DataArray* msg);
};
