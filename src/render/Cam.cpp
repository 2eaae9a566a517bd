// RndCam: the current camera.
#include "render/Cam.h"

RndCam* RndCam::sCurrent = nullptr;

RndCam::~RndCam() {
  if (sCurrent == this) sCurrent = nullptr;
}

BEGIN_HANDLERS(RndCam)
  HANDLE_ACTION(select, Select())
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndCam)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
