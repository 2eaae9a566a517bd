// MetaPerformer: the current one.
#include "gameplay/MetaPerformer.h"

namespace {
MetaPerformer* gCurrent = nullptr;
}

MetaPerformer* MetaPerformer::Current() { return gCurrent; }
void MetaPerformer::SetCurrent(MetaPerformer* performer) { gCurrent = performer; }
