// TutorialLevelProvider: the levels of the game mode's tutorial panel and their marks.
#include "frontend/tutorial/TutorialLevelProvider.h"

#include "frontend/Profile.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/ProfileMgr.h"
#include "platform/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "ui/UIListSlots.h"

// Builds the rows behind a UI list from script data and answers the list's queries for text and
// materials. Init makes the shared instance, InitData picks the two mark materials out of a
// directory, and Reload fills the rows. Text and Mat then read those rows by data index.
// Completion is copied into the rows, so a lesson finished later shows after another Reload.
TutorialLevelProvider* sTutorialLevelProvider = nullptr;

void TutorialLevelProvider::Init() {
  if (!sTutorialLevelProvider) sTutorialLevelProvider = new TutorialLevelProvider;
}

TutorialLevelProvider::TutorialLevelProvider() {
  if (ObjectDir::sMainDir) SetName("tutorial_level_provider", ObjectDir::sMainDir);
}

TutorialLevelProvider::~TutorialLevelProvider() {
  // Init alone sets the global, so destroying some other instance leaves it as it is.
  if (sTutorialLevelProvider == this) sTutorialLevelProvider = nullptr;
}

void TutorialLevelProvider::InitData(RndDir* dir) {
  // A missing directory or material gives null, which Mat later returns as it stands.
  mChecked = dir ? dir->Find<RndMat>("checked.mat", false) : nullptr;
  mUnchecked = dir ? dir->Find<RndMat>("unchecked.mat", false) : nullptr;
  Reload();
}

void TutorialLevelProvider::Reload() {
  static const Symbol kMainPanel("main_panel"), kLevels("levels"), kTitle("title");
  // Cleared before the checks below, so an early return leaves an empty list and no stale rows.
  mLevels.clear();
  const DataNode* name = TheGameMode ? TheGameMode->Property(kMainPanel, false) : nullptr;
  if (!name || !ObjectDir::sMainDir || (name->Type() != kDataSymbol && name->Type() != kDataString)) return;
  auto* panel = ObjectDir::sMainDir->Find<TutorialPanel>(name->LiteralStr(), false);
  const DataNode* levels = panel ? panel->Property(kLevels, false) : nullptr;
  if (!levels || levels->Type() != kDataArray) return;
  LocalBandUser* user = panel->GetTutorialUser();
  auto* profile = TheProfileMgr ? dynamic_cast<FrontEndProfile*>(TheProfileMgr->GetProfile(user)) : nullptr;
  DataArray* list = levels->LiteralArray();
  for (int i = 0; i < list->Size(); i++) {
    const DataNode& n = list->Node(i);
    Cvn::Object* level = n.Type() == kDataSymbol || n.Type() == kDataString
                             ? ObjectDir::sMainDir->FindObject(n.LiteralStr(), false)
                             : nullptr;
    // Names that match no object get no row, so a row's index can be lower than its place in
    // "levels".
    if (!level) continue;
    const DataNode* title = level->Property(kTitle, false);
    // A level without a usable title keeps its row, with a null title.
    Symbol t = title && (title->Type() == kDataSymbol || title->Type() == kDataString) ? Symbol(title->LiteralStr()) : Symbol();
    mLevels.push_back({t, profile && profile->IsLessonComplete(t)});
  }
}

void TutorialLevelProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  const bool name = slot && slot->Matches("levelname") && data >= 0 && data < NumData();
  // Other slots and indexes out of range get the null token, which replaces whatever the label
  // held.
  label->SetTextToken(name ? mLevels[size_t(data)].mTitle : Symbol());
}

RndMat* TutorialLevelProvider::Mat(int showing, int data, UIListMesh* slot) const {
  if (!slot || !slot->Matches("check") || data < 0 || data >= NumData()) return UIListProvider::Mat(showing, data, slot);
  return mLevels[size_t(data)].mCompleted ? mChecked : mUnchecked;
}

BEGIN_HANDLERS(TutorialLevelProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TutorialLevelProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
