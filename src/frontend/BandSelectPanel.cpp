// BandSelectPanel: the chooser list's selection, the deletion of its save, and the scroll.
#include "frontend/BandSelectPanel.h"

#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveEntryProviders.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIMessages.h"

// Links the highlighted row to a save through its data index: SelectedIndex reads it from the
// list, a scroll message passes it to BandProvider, and a deletion asks the provider for the
// progress at that index and then the profile manager for its owner.
void BandSelectPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

void BandSelectPanel::Unload() {
  if (BandProvider* bands = BandProvider::GetInstance()) bands->Clear();
  if (PlayerEntryProvider* players = PlayerEntryProvider::GetInstance()) players->Clear();
  UIPanel::Unload();
}

int BandSelectPanel::SelectedIndex() {
  PanelDir* dir = LoadedDir();
  UIList* list = dir ? dir->Find<UIList>("band.lst", false) : nullptr;
  return list ? list->SelectedData() : -1;
}

void BandSelectPanel::DeleteSelectedProgress() {
  BandProvider* bands = BandProvider::GetInstance();
  // The index may be -1 when the list is absent; a null progress ends the deletion here.
  StoryProgress* progress = bands ? bands->GetProgress(SelectedIndex()) : nullptr;
  if (!progress) return;
  // The cast is unchecked, so the manager must hand back a FrontEndProfile or null; with null
  // nothing is deleted.
  if (auto* owner = static_cast<FrontEndProfile*>(TheFrontEndProfileMgr.FindStoryProgressOwner(progress))) {
    owner->DeleteProgress(progress);
  }
}

BEGIN_HANDLERS(BandSelectPanel)
  HANDLE_ACTION(delete_selected_progress, DeleteSelectedProgress())
  if (_sym == UIComponentScrollMsg::Type()) {
    // Followed, then passed on to the panel.
    if (BandProvider* bands = BandProvider::GetInstance()) bands->HandleNewSelection(SelectedIndex());
  }
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(BandSelectPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
