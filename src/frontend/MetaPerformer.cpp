// MetaPerformer: the current performer and the song database's bonus rule.
#include "frontend/MetaPerformer.h"

#include "gameplay/GameplayServices.h"
#include "songdata/SongDB.h"

namespace {
QuickplayPerformer gQuickplay;
MetaPerformer* gCurrent = nullptr;

bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }
bool NoCrowdMeter() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoCrowdMeter(); }
bool NoBackFromBrink() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoBackFromBrink(); }
bool NoFailActive() { return MetaPerformer::Current() && MetaPerformer::Current()->IsNoFailActive(); }
}  // namespace

MetaPerformer* MetaPerformer::Current() { return gCurrent; }
void MetaPerformer::SetCurrent(MetaPerformer* performer) { gCurrent = performer; }

void MetaPerformerInit() {
  gCurrent = &gQuickplay;
  TheSongDBServices.noSurge = NoSurge;
  TheGameplayServices.noCrowdMeter = NoCrowdMeter;
  TheGameplayServices.noBackFromBrink = NoBackFromBrink;
  TheGameplayServices.noFailActive = NoFailActive;
}
