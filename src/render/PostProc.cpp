// RndPostProc: the selected settings.
#include "render/PostProc.h"

#include "render/Rnd.h"
#include "script/Msg.h"

RndPostProc* RndPostProc::sCurrent = nullptr;
DOFOverrideParams RndPostProc::sDOFOverride;

RndPostProc::~RndPostProc() {
  if (sCurrent == this) Reset();
}

void RndPostProc::Reset() {
  RndPostProc* current = sCurrent;
  if (!current) return;
  if (TheRnd) TheRnd->UnregisterPostProcessor(current);
  sCurrent = nullptr;
  static Message& sUnselected = *new Message(Symbol("unselected"));
  current->Handle(sUnselected, false);
}

BEGIN_HANDLERS(RndPostProc)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndPostProc)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
