// MetaPerformer: the current one.
#include "gameplay/MetaPerformer.h"

#include "gameplay/GameMode.h"

namespace {
// Neither pointer is owned here; the story one stays set when the mode changes but is answered
// only while the mode is "story".
MetaPerformer* gCurrent = nullptr;
MetaPerformer* gStory = nullptr;
}  // namespace

MetaPerformer* MetaPerformer::Current() {
  static const Symbol kStory("story");
  if (gStory && TheGameMode && TheGameMode->InMode(kStory)) return gStory;
  return gCurrent;
}
void MetaPerformer::SetCurrent(MetaPerformer* performer) { gCurrent = performer; }
void MetaPerformer::SetStoryPerformer(MetaPerformer* performer) { gStory = performer; }
