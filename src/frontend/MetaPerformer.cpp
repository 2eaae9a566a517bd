// MetaPerformer: the current performer and the song database's bonus rule.
#include "frontend/MetaPerformer.h"

#include "songdata/SongDB.h"

namespace {
QuickplayPerformer gQuickplay;
MetaPerformer* gCurrent = nullptr;

bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }
}  // namespace

MetaPerformer* MetaPerformer::Current() { return gCurrent; }
void MetaPerformer::SetCurrent(MetaPerformer* performer) { gCurrent = performer; }

void MetaPerformerInit() {
  gCurrent = &gQuickplay;
  TheSongDBServices.noSurge = NoSurge;
}
