// EventTrigger: the supported events from the configuration.
#include "render/EventTrigger.h"

#include "platform/System.h"

DataArray* EventTrigger::SupportedEvents() {
  static const Symbol kObjects("objects"), kEventTrigger("EventTrigger"), kTypes("types"),
      kEndgame("endgame_action"), kSupported("supported_events");
  DataArray* entry = Type() == kEndgame ? SystemConfig(kObjects, kEventTrigger, kTypes, kEndgame, kSupported)
                                         : SystemConfig(kObjects, kEventTrigger, kSupported);
  return entry && entry->Size() > 1 && entry->Type(1) == kDataArray ? entry->Array(1) : nullptr;
}

DataNode EventTrigger::OnSupportedEvents(DataArray*) {
  DataArray* events = SupportedEvents();
  return events ? DataNode(events, kDataArray) : DataNode(DataArrayPtr());
}

BEGIN_HANDLERS(EventTrigger)
  HANDLE(supported_events, OnSupportedEvents)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(EventTrigger)
END_PROPSYNCS
