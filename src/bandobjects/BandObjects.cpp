// BandObjects: the factories of the band's own objects, entered at start-up.
#include "bandobjects/BandObjects.h"

#include "bandobjects/BackgroundDir.h"
#include "bandobjects/BandCamShot.h"
#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandLeadMeter.h"
#include "bandobjects/BandMeshLauncher.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/BandStarMeter.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/H2HTrackPanelDir.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqTransDraw.h"
#include "bandobjects/TqCrowdAudio.h"
#include "bandobjects/TrackPanelDir.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/Debug.h"
#include "util/ServiceLog.h"

void BandInit() {
  ServiceLog("BandInit");
  // The meters of the HUD.
  REGISTER_OBJ_FACTORY(BandCrowdMeter);
  REGISTER_OBJ_FACTORY(CrowdMeterIcon);
  REGISTER_OBJ_FACTORY(BandStarMeter);
  REGISTER_OBJ_FACTORY(BandScoreDisplay);
  REGISTER_OBJ_FACTORY(EndingBonus);
  REGISTER_OBJ_FACTORY(BandLeadMeter);
  REGISTER_OBJ_FACTORY(BandMeshLauncher);
  REGISTER_OBJ_FACTORY(BandLabel);
  // The band track's own.
  REGISTER_OBJ_FACTORY(StreakMeter);
  // The vocal track's.
  REGISTER_OBJ_FACTORY(PitchArrow);
  REGISTER_OBJ_FACTORY(VocalTrackDir);
  // The instrument tracks'.
  REGISTER_OBJ_FACTORY(GemTrackDir);
  // The band's track panel directory.
  REGISTER_OBJ_FACTORY(TrackPanelDir);
  // The menus' background.
  REGISTER_OBJ_FACTORY(BackgroundDir);
  // The head-to-head panel.
  REGISTER_OBJ_FACTORY(H2HTrackPanelDir);
  // The venue director's per-song data.
  REGISTER_OBJ_FACTORY(TqSongPref);
  // The stage's stored arrangements of the band.
  REGISTER_OBJ_FACTORY(TqWaypointConfiguration);
  // Outfits.
  OutfitCoordinator::Init();
  // The band members and the draw list of their translucent parts.
  REGISTER_OBJ_FACTORY(TqCharacter);
  REGISTER_OBJ_FACTORY(TqTransDraw);
  // The venue director.
  REGISTER_OBJ_FACTORY(TqDirector);
  // The venue crowd's sound.
  TqCrowdAudio::Init();
  // The band show's camera shots.
  BandCamShot::Init();
  // Customisable characters.
  REGISTER_OBJ_FACTORY(CompositeCharacter);
  // Colours, texture layers and patches.
  LayerDir::Init();
  OutfitConfig::Init();
  PatchRenderer::Init();
  // Once, however often the band starts.
  TheDebug.RemoveExitCallback(BandTerminate);
  TheDebug.AddExitCallback(BandTerminate);
}

void BandTerminate() {
  TheDebug.RemoveExitCallback(BandTerminate);
  PatchRenderer::Terminate();
  PatchLayer::UnloadAllStickers();
}
