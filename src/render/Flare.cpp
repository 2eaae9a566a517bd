// RndFlare: its point tests, removed with it.
#include "render/Flare.h"

#include "render/Mat.h"
#include "render/Rnd.h"

RndFlare::RndFlare() : mMat(this) {}

RndFlare::~RndFlare() {
  if (TheRnd) TheRnd->RemovePointTest(this);
}

void RndFlare::SetMat(RndMat* mat) { mMat = mat; }

BEGIN_HANDLERS(RndFlare)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndFlare)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
