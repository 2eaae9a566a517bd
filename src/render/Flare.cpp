// RndFlare: its point tests, removed with it.
#include "render/Flare.h"

#include "render/Rnd.h"

RndFlare::~RndFlare() {
  if (TheRnd) TheRnd->RemovePointTest(this);
}

BEGIN_HANDLERS(RndFlare)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndFlare)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
