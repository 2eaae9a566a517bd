// EventTrigger: a scene object that answers named events of its directory, as far as render
// directories need it until event triggers are built: the events it can fire.
#pragma once

#include "script/Object.h"

class EventTrigger : public Cvn::Object {
  OBJ_CLASS_NAMED("EventTrigger")

  // The configuration's array of event symbols: objects EventTrigger supported_events, or for
  // the type endgame_action that type's own. Triggers of one kind answer the same array, looked
  // up again on every call; null when the configuration has none.
  virtual DataArray* SupportedEvents();

 private:
  DataNode OnSupportedEvents(DataArray* msg);
};
