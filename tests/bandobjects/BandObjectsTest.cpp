// The band's classes by name: the registration's steps in their fixed order, the directory names
// of the HUD's classes, and nothing at all without the INIT_BAND macro.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/PitchArrow.h"
#include "platform/Debug.h"
#include "render/ScopedNullRnd.h"
#include "script/DataArray.h"
#include "script/DataContext.h"

namespace {

// Both vectors are compared whole, so a step that is added, dropped, renamed or moved fails until
// the list here is changed to match.
TEST(BandObjects, TheRegistrationRunsItsStepsInTheirFixedOrder) {
  const std::vector<std::string> expected = {
      "BandButton::Init", "BandCamShot", "BandCrowdMeterDir", "BandHighlight::Init", "BandLabel::Init",
      "BandLeadMeter", "BandList::Init", "BandMeshLauncher", "BandScoreDisplay", "BandStarMeterDir",
      "OutfitConfig::Init", "BandSwatch::Init", "CompositeCharacter", "CrowdMeterIcon", "EndingBonusDir",
      "GemTrackDir", "H2HTrackPanelDir", "Label3d", "LayerDir::Init", "LoadingPanelDir", "PatchRenderer::Init",
      "PitchArrowDir", "PlayerDiffIcon::Init", "InstrumentDifficultyDisplay::Init", "StarDisplay::Init",
      "MeterDisplay::Init", "MiniLeaderboardDisplay::Init", "MicInputArrow::Init", "StreakMeterDir",
      "TrackPanelDir", "VocalTrackDir", "WorldMapDir::Init", "TqCrowdAudio::Init", "TqCharacter", "TqDirector",
      "TqSongPref", "TqTransDraw", "TqWaypointConfiguration", "BackgroundDir", "OutfitCoordinator::Init",
      "BandTerminate"};
  std::vector<std::string> steps;
  for (const BandClassStep& s : BandClassSteps()) steps.push_back(s.mName);
  EXPECT_EQ(steps, expected);
  // A factory's class answers the name it is registered under (the directories' "...Dir" names).
  ScopedNullRnd rnd;
  for (const BandClassStep& s : BandClassSteps()) {
    // A step without a factory has nothing to build here, so only its name and place in the list
    // are checked.
    if (!s.mFactory) continue;
    // The object comes straight from the step's own factory, so this loop does not depend on what
    // is registered at the time.
    Cvn::Object* obj = s.mFactory();
    EXPECT_EQ(obj->ClassName(), Symbol(s.mName)) << s.mName;
    delete obj;
  }
}

TEST(BandObjects, WithoutTheMacroNothingRegistersAndTheShutDownDoesNothing) {
  DataArray* saved = DataGetMacro(Symbol("INIT_BAND"));
  ASSERT_NE(saved, nullptr) << "the tests' configuration defines it, as the game's does";
  // This reference holds the array while the macro is cleared below, so the same array can be put
  // back afterwards.
  saved->AddRef();
  const char* const names[] = {"BandCamShot", "PitchArrowDir", "TqDirector", "BandLabel", "StarDisplay"};
  // Factories left by an earlier BandInit are cleared first, or the EXPECT_FALSE loop would find
  // those instead of testing this call.
  for (const char* n : names) Cvn::Object::RegisterFactory(Symbol(n), nullptr);
  DataSetMacro(Symbol("INIT_BAND"), nullptr);
  BandInit();
  for (const char* n : names) EXPECT_FALSE(Cvn::Object::RegisteredFactory(Symbol(n))) << n;
  // The shut-down runs while the macro is still unset, after an init that registered nothing.
  BandTerminate();

  // The macro takes the array back before the test's own reference is released, and BandInit then
  // registers the same five names again.
  DataSetMacro(Symbol("INIT_BAND"), saved);
  saved->Release();
  BandInit();
  for (const char* n : names) EXPECT_TRUE(Cvn::Object::RegisteredFactory(Symbol(n))) << n;
  Cvn::Object* arrow = Cvn::Object::NewObject(Symbol("PitchArrowDir"));
  EXPECT_NE(dynamic_cast<PitchArrow*>(arrow), nullptr);
  delete arrow;
  // The class is reachable only under its directory name; its C++ name must not be registered as
  // well.
  EXPECT_FALSE(Cvn::Object::RegisteredFactory(Symbol("PitchArrow")));
}

}  // namespace
