// StoryPrizePanel: the prizes' and videos' rows, and the panel's selection.
#include "frontend/StoryPrizePanel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/StoryPanelUtl.h"
#include "frontend/StoryPrize.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "ui/UIPicture.h"

namespace {
const Symbol& IntroMovie() {
  static const Symbol s("intro_movie");
  return s;
}
const Symbol& PrizesHeader() {
  static const Symbol s("story_prize_header");
  return s;
}
const Symbol& VideosHeader() {
  static const Symbol s("story_prize_chaptervideos_header");
  return s;
}

}  // namespace

// ---- [SECTION] The rows ------------------------------------------------------------------------

PrizeProvider::PrizeProvider(StoryProgress* progress, const PrizeMap& prizes, const ChapterData& chapters)
    : mProgress(progress), mPrizes(prizes), mChapters(chapters) {
  // Rows are gathered in any convenient order, because the sort below decides the final one. The
  // two flags, prize and header, are what put each header at the top of its category.
  mRows.push_back({PrizesHeader(), true, true});
  for (const auto& [name, prize] : mPrizes) mRows.push_back({name, true, false});
  mRows.push_back({VideosHeader(), false, true});
  for (Symbol v : mChapters.mFreeVideos) mRows.push_back({v, false, false});
  for (const StoryChapter* c : mChapters.mChapters) {
    // Names are not checked for repeats, so a video listed by two chapters gets two rows.
    for (int i = 0; i < c->NumBonusMedia(); i++) mRows.push_back({c->GetBonusMedia(i), false, false});
  }
  std::stable_sort(mRows.begin(), mRows.end(), [this](const PrizeEntry& a, const PrizeEntry& b) { return Before(a, b); });
}

// The tests run from the coarsest to the finest: category, then header, then the order within the
// category. It must stay a strict ordering, false for two equal rows, or std::stable_sort may not
// be given it.
bool PrizeProvider::Before(const PrizeEntry& a, const PrizeEntry& b) const {
  if (a.mIsPrize != b.mIsPrize) return a.mIsPrize;
  if (a.mIsHeader != b.mIsHeader) return a.mIsHeader;
  if (a.mIsPrize && !a.mIsHeader) {
    // The rows carry names only, so the place in the story comes from looking up both prizes.
    // Index 2 comes before index 5 whatever their names.
    const StoryPrize* pa = Story::FindPrize(mPrizes, a.mSymbol);
    const StoryPrize* pb = Story::FindPrize(mPrizes, b.mSymbol);
    return pa && pb && pa->GetIndex() < pb->GetIndex();
  }
  // Testing b first makes intro_movie compared with itself give false, as a strict ordering needs.
  // Otherwise it precedes any other video, even one whose name sorts earlier.
  if (b.mSymbol == IntroMovie()) return false;
  if (a.mSymbol == IntroMovie()) return true;
  return std::strcmp(a.mSymbol.Str(), b.mSymbol.Str()) < 0;
}

// The one range check for row numbers. Callers treat null as no row: an empty symbol, not a
// header, locked.
const PrizeEntry* PrizeProvider::Row(int data) const {
  return data >= 0 && data < NumData() ? &mRows[size_t(data)] : nullptr;
}

Symbol PrizeProvider::DataSymbol(int data) const {
  const PrizeEntry* r = Row(data);
  return r ? r->mSymbol : Symbol();
}

bool PrizeProvider::IsHeader(int data) const {
  const PrizeEntry* r = Row(data);
  return r && r->mIsHeader;
}

bool PrizeProvider::IsActive(int data) const { return !IsHeader(data); }

StoryPrize* PrizeProvider::Prize(int data) const {
  const PrizeEntry* r = Row(data);
  // The name alone decides, not mIsPrize, so a video that shared a prize's name would be taken for
  // that prize.
  return r && !r->mIsHeader ? Story::FindPrize(mPrizes, r->mSymbol) : nullptr;
}

bool PrizeProvider::IsUnlocked(int data) const {
  const PrizeEntry* r = Row(data);
  if (!r || r->mIsHeader || !mProgress) return false;
  // Prizes and videos are unlocked by separate questions to the record. Without a record the line
  // above has already answered locked.
  return Prize(data) ? mProgress->IsPrizeUnlocked(r->mSymbol) : mProgress->IsMediaUnlocked(r->mSymbol);
}

UIComponent::State PrizeProvider::ComponentStateOverride(int, int data, UIComponent::State state) const {
  // Headers never count as unlocked, so they are drawn disabled like locked rows.
  return IsUnlocked(data) ? state : UIComponent::kDisabled;
}

void PrizeProvider::InitData(RndDir* dir) {
  // Stays null when the directory lacks the material, and Mat() then returns null for a header's
  // background.
  mHeaderMat = dir ? dir->Find<RndMat>("background_header.mat", false) : nullptr;
}

RndMat* PrizeProvider::Mat(int, int data, UIListMesh* slot) const {
  if (IsHeader(data) && StorySlotIs(slot, "background")) return mHeaderMat;
  return slot ? slot->DefaultMat() : nullptr;
}

// Past the null check, each path sets the label, so a label used for another row before does not
// keep that row's text.
void PrizeProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kNew("story_prize_new"), kSecret("story_prize_secret");
  const PrizeEntry* r = Row(data);
  if (!label) return;
  if (!r) {
    label->SetTextToken(Symbol());
  } else if (r->mIsHeader) {
    label->SetTextToken(StorySlotIs(slot, "header") ? r->mSymbol : Symbol());
  } else if (StorySlotIs(slot, "prize")) {
    StoryPrize* prize = Prize(data);
    if (!prize) {
      label->SetTextToken(r->mSymbol);
    } else {
      // An unlocked prize shows its unlock symbol rather than its own name. A video's name, by
      // contrast, is shown even while locked.
      label->SetTextToken(IsUnlocked(data) ? prize->GetUnlockSymbol() : kSecret);
    }
  } else if (StorySlotIs(slot, "locked_icon")) {
    if (IsUnlocked(data)) {
      label->SetTextToken(Symbol());
    } else {
      label->SetIcon('L');
    }
  } else if (StorySlotIs(slot, "new")) {
    label->SetTextToken(mProgress && mProgress->IsBonusItemNew(r->mSymbol) ? kNew : Symbol());
  } else {
    label->SetTextToken(Symbol());
  }
}

// Each label is meant for certain rows, and the last branch blanks it for the rest: a locked row
// has no name, a video no description, an unlocked row no unlock text. A header returns early and
// leaves the labels as they were.
void PrizeProvider::UpdateExtendedText(int, int data, UILabel* label) const {
  static const Symbol kVideoUnlock("story_chaptervideo_unlock");
  const PrizeEntry* r = Row(data);
  if (!label || !r || r->mIsHeader) return;
  const std::string name = label->Name();
  StoryPrize* prize = Prize(data);
  const bool unlocked = IsUnlocked(data);
  if (name == "name.lbl" && unlocked) {
    label->SetTextToken(prize ? prize->GetUnlockSymbol() : r->mSymbol);
  } else if (name == "description.lbl" && unlocked && prize) {
    label->SetTextToken(prize->GetDescriptionToken());
  } else if (name == "unlock_description.lbl" && !unlocked && prize) {
    // Without a record the count is taken as 0, so the full requirement is shown.
    prize->ApplyUnlockDescription(label, mProgress ? mProgress->GetNumUnlockedMemorabilia() : 0);
  } else if (name == "unlock_description.lbl" && !unlocked) {
    label->SetTextToken(kVideoUnlock);
  } else {
    label->SetTextToken(Symbol());
  }
}

void PrizeProvider::UpdateExtendedCustom(int, int data, Cvn::Object* obj) const {
  const PrizeEntry* r = Row(data);
  auto* pic = dynamic_cast<UIPicture*>(obj);
  if (!pic || !r || r->mIsHeader) return;
  static const char* const kPictures[3] = {"prize_art.pic", "prize_art2.pic", "prize_art3.pic"};
  const char* const name = pic->Name();
  // Ends at 0 to 2 for the matching picture, or at 3 when the object is none of them and is left
  // alone.
  int which = 0;
  while (which < 3 && std::strcmp(name, kPictures[which]) != 0) which++;
  if (which == 3) return;
  // Clearing the picture keeps a locked row from showing the art of the row highlighted before it.
  if (!IsUnlocked(data)) {
    pic->SetTex(FilePath());
    return;
  }
  std::string art;
  if (StoryPrize* prize = Prize(data)) {
    art = which == 0 ? prize->GetImage() : which == 1 ? prize->GetImage2() : prize->GetImage3();
  } else {
    // A video has no configured art, so its file name is built from its own: the second picture of
    // intro_movie uses intro_movie_B.
    art = std::string(r->mSymbol.Str()) + (which == 0 ? "_A" : which == 1 ? "_B" : "_C");
  }
  // A prize with fewer pictures leaves the others empty.
  pic->SetTex(art.empty() ? FilePath() : StoryArtFile("ui/story/prize_art/%s_keep.png", art.c_str(), pic));
}

BEGIN_HANDLERS(PrizeProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(PrizeProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- [SECTION] The panel -----------------------------------------------------------------------

void StoryPrizePanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

UIList* StoryPrizePanel::List() const { return StoryFind<UIList>(const_cast<StoryPrizePanel*>(this), "prizes.lst"); }

void StoryPrizePanel::FinishLoad() {
  UIPanel::FinishLoad();
  // The panel owns the provider, and a repeated load replaces it. The provider keeps the record
  // pointer taken here and references to the story's prizes and chapters, so the story must
  // outlive it. A change of record is picked up only at the next load.
  delete mProvider;
  mProvider = nullptr;
  if (!TheStory) return;
  mProvider = new PrizeProvider(StoryCurrentProgress(), TheStory->GetPrizesMap(), TheStory->GetChapterData());
  if (UIList* list = List()) list->SetProvider(mProvider);
}

void StoryPrizePanel::Enter() {
  UIPanel::Enter();
  // -1 means no saved position, which is also the state after ClearSavedPrizePosition().
  if (mSavedPosition == -1) {
    SelectDefaultPrize();
  } else {
    SelectLastSelectedPrize();
  }
  UpdateForSelection();
}

void StoryPrizePanel::Unload() {
  UIPanel::Unload();
  // The list was handed this object as a plain pointer, so it is deleted after the base class has
  // unloaded.
  delete mProvider;
  mProvider = nullptr;
}

Symbol StoryPrizePanel::SelectedPrize() const {
  UIList* list = List();
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

Symbol StoryPrizePanel::GetSelectedVideo() const {
  UIList* list = List();
  StoryPrize* prize = list && mProvider ? mProvider->Prize(list->SelectedData()) : nullptr;
  // Prize() is null for a video or a header, so the row's own symbol is returned then.
  return prize ? prize->GetUnlockSymbol() : SelectedPrize();
}

bool StoryPrizePanel::IsSelectionAPlayableVideo() const {
  UIList* list = List();
  // Headers and locked rows give false; the prize's type is not consulted.
  return list && mProvider && mProvider->IsUnlocked(list->SelectedData());
}

void StoryPrizePanel::UpdateForSelection() {
  static Message sRefresh(Symbol("refresh_helpbar"));
  Handle(sRefresh, false);
}

void StoryPrizePanel::SelectDefaultPrize() {
  StorySelectFirstNew(List(), mProvider);
}

void StoryPrizePanel::SelectLastSelectedPrize() {
  UIList* list = List();
  // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its low
  // bound not above its high one. A saved 12 with 9 rows becomes 8.
  if (!list || !mProvider) return;
  // A position past the rows (the story has fewer now) is the last row.
  list->SetSelected(std::clamp(mSavedPosition, 0, std::max(mProvider->NumData() - 1, 0)), -1);
}

void StoryPrizePanel::SetSavedPrizePosition() {
  if (UIList* list = List()) mSavedPosition = list->Selected();
}

void StoryPrizePanel::SelectCategory(int step, int first) {
  UIList* list = List();
  if (!list || !mProvider || mProvider->NumData() == 0) return;
  const int c = list->SelectedData();
  // The search starts first rows away from the current one and moves by step until it meets a
  // header. With headers at rows 0 and 4, going back from row 5 starts at 3, so it passes over
  // header 4 and reaches 0.
  list->SetSelected(StoryFindAround(c, mProvider->NumData(), step, first, [this](int i) { return mProvider->IsHeader(i); }),
                    -1);
  UpdateForSelection();
}

void StoryPrizePanel::GotoNextCategory() { SelectCategory(1, 1); }

// From two rows back: from a category's first item, its own header is passed over.
void StoryPrizePanel::GotoPreviousCategory() { SelectCategory(-1, 2); }

void StoryPrizePanel::HandleSelectedVideoWatched() {
  // Viewing is recorded under the row's own name, not the unlock symbol, because that is the name
  // Text() asks about for the new marker. The refresh then redraws the rows without it.
  if (StoryProgress* p = StoryCurrentProgress()) p->HandleBonusItemViewed(SelectedPrize());
  if (UIList* list = List()) list->Refresh();
}

DataNode StoryPrizePanel::OnComponentScroll(DataArray*) {
  // Scrolls before the panel is up are skipped, as Enter() updates the help bar itself. The
  // unhandled result leaves the message open to the base class's handlers.
  if (IsUp()) UpdateForSelection();
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(StoryPrizePanel)
  HANDLE(component_scroll, OnComponentScroll)
  HANDLE_EXPR(get_selected_video, GetSelectedVideo())
  HANDLE_EXPR(selection_is_playable_video, IsSelectionAPlayableVideo() ? 1 : 0)
  HANDLE_ACTION(goto_next_category, GotoNextCategory())
  HANDLE_ACTION(goto_previous_category, GotoPreviousCategory())
  HANDLE_ACTION(handle_select_video_watched, HandleSelectedVideoWatched())
  HANDLE_ACTION(set_saved_prize_position, SetSavedPrizePosition())
  HANDLE_ACTION(clear_saved_prize_position, ClearSavedPrizePosition())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPrizePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
