// DOFProc: the one instance.
#include "render/DOFProc.h"

DOFProc* TheDOFProc = nullptr;

void DOFProc::Init() {
  if (!TheDOFProc) TheDOFProc = dynamic_cast<DOFProc*>(Cvn::Object::NewObject(StaticClassName()));
}

void DOFProc::Terminate() {
  delete TheDOFProc;
  TheDOFProc = nullptr;
}

DOFProc* DOFProc::Params() { return TheDOFProc; }

BEGIN_HANDLERS(DOFProc)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(DOFProc)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
