// The tutorial menu's level list: the game mode's tutorial panel's levels in order, a title per
// row and a check mark for a level the profile has complete; levels that name nothing are left out.
#include "frontend/tutorial/TutorialLevelProvider.h"

#include <gtest/gtest.h>

#include <vector>

#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/tutorial/TutorialFixture.h"
#include "gameplay/GameMode.h"
#include "render/Mat.h"
#include "ui/UIListSlots.h"

namespace {
class TutorialLevelProviderTest : public TutorialFixture {
 protected:
  TutorialLevelProviderTest() : TutorialFixture("(profile_mgr (max_bands 3))") {
    mProfiles.Init();
    TheGameMode->SetMode("tutorial");
    mPanel.SetType(Symbol("level"));
    mPanel.SetName("tutorial_panel", ObjectDir::sMainDir);
    Make<Cvn::Object>("lvl_guitar", "lvl_guitar");
    Make<Cvn::Object>("lvl_drums", "lvl_drums");
    mSavedMgr = TheProfileMgr;
    TheProfileMgr = &mProfiles;
  }
  ~TutorialLevelProviderTest() override { TheProfileMgr = mSavedMgr; }

  std::vector<Symbol> Titles() const {
    std::vector<Symbol> titles;
    for (const auto& l : mLevels.Levels()) titles.push_back(l.mTitle);
    return titles;
  }

  TutorialPanel mPanel;
  FrontEndProfileMgr mProfiles;
  ProfileMgr* mSavedMgr;
  TutorialLevelProvider mLevels;
};
}  // namespace

TEST_F(TutorialLevelProviderTest, RowsAreTheLevelsTitlesWithTheProfilesMarks) {
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("tutorial_level_provider", false), &mLevels);
  auto* profile = dynamic_cast<FrontEndProfile*>(mProfiles.GetProfile(nullptr));
  ASSERT_NE(profile, nullptr);
  profile->SetLessonComplete(Symbol("tut_level_guitar"));
  // The list's look owns its objects.
  RndDir look;
  auto* checked = new RndMat;
  auto* unchecked = new RndMat;
  checked->SetName("checked.mat", &look);
  unchecked->SetName("unchecked.mat", &look);
  mLevels.InitData(&look);
  EXPECT_EQ(Titles(), (std::vector<Symbol>{Symbol("tut_level_guitar"), Symbol("tut_level_drums"), Symbol("tut_level_guitar")}));
  // The list's slot, cloned from its look's "check" mesh widget.
  auto* lookCheck = new UIListMesh;
  lookCheck->SetName("check", &look);
  UIListMesh check;
  check.ResourceCopy(lookCheck);
  EXPECT_EQ(mLevels.Mat(0, 0, &check), checked);
  EXPECT_EQ(mLevels.Mat(1, 1, &check), unchecked);
  EXPECT_EQ(mLevels.Mat(2, 2, &check), checked) << "a level listed twice, marked twice";
  // Another game mode has no tutorial panel: no rows.
  TheGameMode->SetMode("quickplay");
  mLevels.Reload();
  EXPECT_EQ(mLevels.NumData(), 0);
}
