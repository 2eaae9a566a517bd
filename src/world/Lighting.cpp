// The venue lighting's least classes: their messages and properties are their roles' alone.
#include "script/PropSync.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

// Adds no messages or properties of its own: the blocks hand whatever scripts send, read or write
// to the base classes. LightHue, LightPreset and SpotlightDrawer go straight to Cvn::Object, so a
// name that is unknown there stays unhandled.
BEGIN_HANDLERS(LightHue)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(LightHue)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(LightPreset)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(LightPreset)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(SpotlightDrawer)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(SpotlightDrawer)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(Spotlight)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Spotlight)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
