// BandObjects: the band's classes by name, entered at start-up in their fixed order.
#include "bandobjects/BandObjects.h"

#include "bandobjects/BackgroundDir.h"
#include "bandobjects/BandButton.h"
#include "bandobjects/BandCamShot.h"
#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandLeadMeter.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandMeshLauncher.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/BandStarMeter.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/H2HTrackPanelDir.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/Label3d.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/LoadingPanelDir.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/MicInputArrow.h"
#include "bandobjects/MiniLeaderboardDisplay.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "bandobjects/StarDisplay.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqCrowdAudio.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqTransDraw.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "bandobjects/TrackPanelDir.h"
#include "bandobjects/VocalTrackDir.h"
#include "bandobjects/WorldMapDir.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "ui/UILabel.h"
#include "util/ServiceLog.h"

namespace {
// Once, however often the band starts.
void AddBandTerminate() {
  // Removing before adding keeps a single entry in the exit list. A second BandInit would
  // otherwise register the callback again, and the shut-down could be called twice.
  TheDebug.RemoveExitCallback(BandTerminate);
  TheDebug.AddExitCallback(BandTerminate);
}

// Asks only whether the macro exists and ignores its value, so a macro defined as 0 still switches
// the band on.
bool BandEnabled() { return DataGetMacro(Symbol("INIT_BAND")) != nullptr; }
}  // namespace

// The table is built on the first call and the same vector is returned from then on. Each row
// fills exactly one of the two function pointers. In a factory row the name is the key objects are
// created by, and it may differ from the C++ class: "BandStarMeterDir" makes a BandStarMeter. In a
// set-up row the name is only a label that BandInit does not read, and the class does its own
// registering, as BandSwatch::Init does. Renaming a factory row therefore changes what can be
// created by name, while renaming a set-up row does not alter what BandInit does.
const std::vector<BandClassStep>& BandClassSteps() {
  static const std::vector<BandClassStep> sSteps = {
      {"BandButton::Init", nullptr, BandButton::Init},
      {"BandCamShot", BandCamShot::NewObject, nullptr},
      {"BandCrowdMeterDir", BandCrowdMeter::NewObject, nullptr},
      {"BandHighlight::Init", nullptr, BandHighlight::Init},
      {"BandLabel::Init", nullptr, BandLabel::Init},
      {"BandLeadMeter", BandLeadMeter::NewObject, nullptr},
      {"BandList::Init", nullptr, BandList::Init},
      {"BandMeshLauncher", BandMeshLauncher::NewObject, nullptr},
      {"BandScoreDisplay", BandScoreDisplay::NewObject, nullptr},
      {"BandStarMeterDir", BandStarMeter::NewObject, nullptr},
      {"OutfitConfig::Init", nullptr, OutfitConfig::Init},
      {"BandSwatch::Init", nullptr, BandSwatch::Init},
      {"CompositeCharacter", CompositeCharacter::NewObject, nullptr},
      {"CrowdMeterIcon", CrowdMeterIcon::NewObject, nullptr},
      {"EndingBonusDir", EndingBonus::NewObject, nullptr},
      {"GemTrackDir", GemTrackDir::NewObject, nullptr},
      {"H2HTrackPanelDir", H2HTrackPanelDir::NewObject, nullptr},
      {"Label3d", Label3d::NewObject, nullptr},
      {"LayerDir::Init", nullptr, LayerDir::Init},
      {"LoadingPanelDir", LoadingPanelDir::NewObject, nullptr},
      {"PatchRenderer::Init", nullptr, PatchRenderer::Init},
      {"PitchArrowDir", PitchArrow::NewObject, nullptr},
      {"PlayerDiffIcon::Init", nullptr, PlayerDiffIcon::Init},
      {"InstrumentDifficultyDisplay::Init", nullptr, InstrumentDifficultyDisplay::Init},
      {"StarDisplay::Init", nullptr, StarDisplay::Init},
      {"MeterDisplay::Init", nullptr, MeterDisplay::Init},
      {"MiniLeaderboardDisplay::Init", nullptr, MiniLeaderboardDisplay::Init},
      {"MicInputArrow::Init", nullptr, MicInputArrow::Init},
      {"StreakMeterDir", StreakMeter::NewObject, nullptr},
      {"TrackPanelDir", TrackPanelDir::NewObject, nullptr},
      {"VocalTrackDir", VocalTrackDir::NewObject, nullptr},
      {"WorldMapDir::Init", nullptr, WorldMapDir::Init},
      {"TqCrowdAudio::Init", nullptr, TqCrowdAudio::Init},
      {"TqCharacter", TqCharacter::NewObject, nullptr},
      {"TqDirector", TqDirector::NewObject, nullptr},
      {"TqSongPref", TqSongPref::NewObject, nullptr},
      {"TqTransDraw", TqTransDraw::NewObject, nullptr},
      {"TqWaypointConfiguration", TqWaypointConfiguration::NewObject, nullptr},
      {"BackgroundDir", BackgroundDir::NewObject, nullptr},
      {"OutfitCoordinator::Init", nullptr, OutfitCoordinator::Init},
      {"BandTerminate", nullptr, AddBandTerminate},
  };
  return sSteps;
}

// Walks the table from top to bottom, so a row's position decides when its class is set up. The
// exit callback is added by the last row rather than by code here, and so goes in only after every
// other step has run.
void BandInit() {
  if (!BandEnabled()) return;
  ServiceLog("BandInit");
  for (const BandClassStep& step : BandClassSteps()) {
    // The factory is tested first, so a row with both pointers would have its set-up skipped. A
    // row with neither passes through without effect.
    if (step.mFactory) {
      Cvn::Object::RegisterFactory(Symbol(step.mName), step.mFactory);
    } else if (step.mInit) {
      step.mInit();
    }
  }
}

void BandTerminate() {
  // The macro is looked up again here, not remembered from BandInit. It has to be still defined at
  // shut-down, or nothing below runs and the callback stays in the list.
  if (!BandEnabled()) return;
  // Takes itself off the exit list first, so an explicit call before the program ends is not
  // followed by a second one from the exit callbacks.
  TheDebug.RemoveExitCallback(BandTerminate);
  UILabel::Terminate();
  BandSwatch::Terminate();
  PatchRenderer::Terminate();
  PatchLayer::UnloadAllStickers();
}
