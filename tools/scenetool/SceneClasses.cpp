#include "scenetool/SceneClasses.h"

#include <cstring>

#include "bandobjects/BandButton.h"
#include "bandobjects/BandHighlight.h"
#include "bandobjects/BandList.h"
#include "bandobjects/BandSwatch.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/MicInputArrow.h"
#include "bandobjects/MiniLeaderboardDisplay.h"
#include "bandobjects/PlayerDiffIcon.h"
#include "bandobjects/StarDisplay.h"
#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "scenetool/CharGen.h"
#include "script/Object.h"
#include "track/Track.h"
#include "ui/PanelDir.h"
#include "ui/UIButton.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIColor.h"
#include "ui/UILabelDir.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "world/World.h"

void SceneToolClasses() {
  // The renderer's classes in its own start-up order; the overlays are the running renderer's,
  // not a scene's.
  RndUtlPreInit();
  for (const Rnd::ClassStep& step : Rnd::ClassSteps()) {
    if (step.mFactory) {
      Cvn::Object::RegisterFactory(Symbol(step.mName), step.mFactory);
    } else if (step.mInit && std::strcmp(step.mName, "RndOverlay::Init") != 0) {
      step.mInit();
    }
  }
  // The UI's plain classes; those with shared resources are registered without them.
  for (const UIManager::ClassStep& step : UIManager::ClassSteps()) {
    if (step.mFactory) Cvn::Object::RegisterFactory(Symbol(step.mName), step.mFactory);
  }
  REGISTER_OBJ_FACTORY(UIComponent);
  REGISTER_OBJ_FACTORY(UILabel);
  REGISTER_OBJ_FACTORY(UILabelDir);
  REGISTER_OBJ_FACTORY(UIButton);
  // The lists' classes, without the shared resources of a running UI.
  UIList::RegisterClasses();
  // The skeletons' (the rest of the characters' classes come with their start-up).
  REGISTER_OBJ_FACTORY(CharBoneDir);
  REGISTER_OBJ_FACTORY(CharBone);
  CharGenClasses();
  // Later subsystems: one line each, the function their start-up registers their classes with
  // (one that only registers: the tool has no configuration to read). Of the characters' start-up
  // only the classes venues hold: it loads the shared skeletons, which scenes are made before.
  Character::Init();
  REGISTER_OBJ_FACTORY(OutfitLoader);
  TrackInit();
  WorldInit();
  // The band's classes in their start-up order; its menu widgets' shared resources, like the
  // UI's, are the running UI's, not a scene's.
  const char* const widgetInits[] = {"BandButton::Init",   "BandLabel::Init",      "InstrumentDifficultyDisplay::Init",
                                     "StarDisplay::Init",  "MeterDisplay::Init",   "BandHighlight::Init",
                                     "BandList::Init",     "BandSwatch::Init",     "PlayerDiffIcon::Init",
                                     "MicInputArrow::Init", "MiniLeaderboardDisplay::Init"};
  for (const BandClassStep& step : BandClassSteps()) {
    bool widget = false;
    for (const char* w : widgetInits) widget |= std::strcmp(step.mName, w) == 0;
    if (step.mFactory) {
      Cvn::Object::RegisterFactory(Symbol(step.mName), step.mFactory);
    } else if (step.mInit && !widget) {
      step.mInit();
    }
  }
  REGISTER_OBJ_FACTORY(BandButton);
  REGISTER_OBJ_FACTORY(BandLabel);
  REGISTER_OBJ_FACTORY(InstrumentDifficultyDisplay);
  REGISTER_OBJ_FACTORY(StarDisplay);
  REGISTER_OBJ_FACTORY(MeterDisplay);
  REGISTER_OBJ_FACTORY(BandHighlight);
  REGISTER_OBJ_FACTORY(BandList);
  REGISTER_OBJ_FACTORY(BandSwatch);
  REGISTER_OBJ_FACTORY(PlayerDiffIcon);
  REGISTER_OBJ_FACTORY(MicInputArrow);
  REGISTER_OBJ_FACTORY(MiniLeaderboardDisplay);
}
