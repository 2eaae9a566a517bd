// StoryMediaPanel: the rows of the unlocked media.
#include "frontend/StoryMediaPanel.h"

#include <algorithm>
#include <cstring>

#include "frontend/StoryPanelUtl.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"

// Copies the record's unlocked media into a sorted vector once, when the panel finishes loading,
// and answers the list's row queries from that copy. FinishLoad builds the provider and hands it
// to the list; Unload deletes it, and a selection query made without a provider gives the empty
// symbol. Media unlocked while the panel is loaded appear only after the next FinishLoad.
MediaProvider::MediaProvider(StoryProgress* progress) : mProgress(progress) {
  if (!mProgress) return;
  for (Symbol m : mProgress->GetUnlockedMedia()) mMedia.push_back(m);
  std::stable_sort(mMedia.begin(), mMedia.end(),
                   [](Symbol a, Symbol b) { return std::strcmp(a.Str(), b.Str()) < 0; });
}

Symbol MediaProvider::DataSymbol(int data) const {
  // An index outside the rows, such as any index into an empty list, gives the empty symbol
  // instead of reading past the vector.
  return data >= 0 && data < NumData() ? mMedia[size_t(data)] : Symbol();
}

void MediaProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (!label) return;
  label->SetTextToken(StorySlotIs(slot, "media_item") ? DataSymbol(data) : Symbol());
}

BEGIN_HANDLERS(MediaProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(MediaProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void StoryMediaPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

void StoryMediaPanel::FinishLoad() {
  UIPanel::FinishLoad();
  // A repeated load replaces the provider, so the old one is deleted first.
  delete mProvider;
  mProvider = new MediaProvider(StoryCurrentProgress());
  if (UIList* list = StoryFind<UIList>(this, "media.lst")) list->SetProvider(mProvider);
}

void StoryMediaPanel::Unload() {
  UIPanel::Unload();
  delete mProvider;
  mProvider = nullptr;
}

Symbol StoryMediaPanel::SelectedMedia() const {
  UIList* list = StoryFind<UIList>(const_cast<StoryMediaPanel*>(this), "media.lst");
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

BEGIN_HANDLERS(StoryMediaPanel)
  HANDLE_EXPR(get_selected_media, SelectedMedia())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryMediaPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
