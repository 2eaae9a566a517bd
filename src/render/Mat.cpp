// RndMat: the creation serial.
#include "render/Mat.h"

namespace {
unsigned gNextSerial = 0;
}  // namespace

RndMat::RndMat() : mSerial(gNextSerial++) {}

BEGIN_HANDLERS(RndMat)
END_HANDLERS

BEGIN_PROPSYNCS(RndMat)
END_PROPSYNCS
