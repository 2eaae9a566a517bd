// StoryMemorabiliaPanel: the album's rows, its close-up and the buttons that move through it.
#include "frontend/StoryMemorabiliaPanel.h"

#include <string>

#include "frontend/ProfileMgr.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPanelUtl.h"
#include "gameplay/BandUser.h"
#include "gameplay/SongMgr.h"
#include "platform/JoypadMsgs.h"
#include "render/Anim.h"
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
// Flattens the story's chapters into rows of headers and photos, answers the list's queries about
// a row by its index, and drives the selection and the close-up. FinishLoad must build the
// provider before Enter picks a row, and Unload deletes it. Buttons and script calls that move the
// highlight go through Select to UpdateForSelection, which marks the photo viewed while the
// close-up shows. Closing takes two steps: HideCloseup starts the animation and Poll clears the
// flags once it stops, so until then buttons still act as in the close-up.
const Symbol& SecretToken() {
  static const Symbol s("story_photo_secret");
  return s;
}
}  // namespace

// ---- [SECTION] The album's rows ----------------------------------------------------------------

MemorabiliaProvider::MemorabiliaProvider(StoryProgress* progress, const MemorabiliaMap& memos,
                                         const SymbolToMemosMap& symbolMemos, const ChapterData& chapters,
                                         const std::vector<Symbol>& bonus, bool withBonus)
    : mProgress(progress), mMemos(memos), mSymbolMemos(symbolMemos), mChapters(chapters) {
  static const Symbol kBonusHeader("story_bonus_memorabilia_header");
  // Rows follow chapter order with the bonus chapter last. A chapter whose songs have 2 and 1
  // items and which has 1 item of its own takes 5 rows: its header, then the songs' items, then
  // its own.
  std::vector<const StoryChapter*> sections(mChapters.mChapters.begin(), mChapters.mChapters.end());
  if (mChapters.mBonusChapter) sections.push_back(mChapters.mBonusChapter);
  for (const StoryChapter* c : sections) {
    mEntries.push_back({c->ChapterName(), true, false});
    for (Symbol song : c->Songs()) AddItems(song);
    AddItems(c->ChapterName());
  }
  if (!withBonus) return;
  mEntries.push_back({kBonusHeader, true, true});
  // These rows bypass AddItems, so they do not count in the unlocked and total figures.
  for (Symbol b : bonus) mEntries.push_back({b, false, false});
}

void MemorabiliaProvider::AddItems(Symbol source) {
  const std::vector<Symbol>* items = Story::GetMemosForSymbol(mSymbolMemos, source);
  if (!items) return;
  for (Symbol item : *items) {
    mEntries.push_back({item, false, false});
    // Both counts are taken once, while the provider is built; a photo unlocked later changes them
    // only when FinishLoad builds a new one.
    mTotal++;
    if (IsUnlocked(item)) mUnlocked++;
  }
}

const MemorabiliaEntry* MemorabiliaProvider::Entry(int data) const {
  // The other row queries rely on this null for a bad index, and on mEntries not changing after
  // construction, since the pointer goes straight into the vector.
  return data >= 0 && data < NumData() ? &mEntries[size_t(data)] : nullptr;
}

Symbol MemorabiliaProvider::DataSymbol(int data) const {
  const MemorabiliaEntry* e = Entry(data);
  return e ? e->mSymbol : Symbol();
}

bool MemorabiliaProvider::IsHeader(int data) const {
  const MemorabiliaEntry* e = Entry(data);
  return e && e->mIsHeader;
}

StoryMemorabilia* MemorabiliaProvider::Memo(Symbol s) const { return Story::FindMemorabilia(mMemos, s); }

bool MemorabiliaProvider::IsUnlocked(Symbol s) const {
  const StoryMemorabilia* memo = Memo(s);
  if (!memo) return false;
  // Bonus items need no record at all; without a record every other kind counts as locked.
  return memo->GetUnlockReqType() == kMemoBonus || (mProgress && mProgress->IsMemorabiliaUnlocked(s));
}

bool MemorabiliaProvider::IsSecret(const StoryMemorabilia* memo) const {
  // A missing item becomes kind -1, which fails the test below before memo is used. Only song
  // kinds can be secret, and only while the song library holds their source song locked; without a
  // library nothing is.
  const int kind = memo ? memo->GetUnlockReqType() : -1;
  return (kind == kMemoSongCompleted || kind == kMemoSongMastered) && TheSongMgr &&
         !TheSongMgr->IsUnlocked(memo->GetUnlockReqSymbol());
}

UIComponent::State MemorabiliaProvider::ComponentStateOverride(int, int data, UIComponent::State state) const {
  const MemorabiliaEntry* e = Entry(data);
  if (!e || e->mIsHeader) return state;
  // Locked photos are disabled whatever state the list proposes, while headers keep the state they
  // were given.
  return IsUnlocked(e->mSymbol) ? state : UIComponent::kDisabled;
}

void MemorabiliaProvider::InitData(RndDir* dir) {
  mHeaderMat = dir ? dir->Find<RndMat>("header.mat", false) : nullptr;
  if (dir && !mHeaderMat) TheDebug.Notify(kNoticeUI, "%s: the album's rows have no header.mat", Cvn::PathName(dir));
}

RndMat* MemorabiliaProvider::Mat(int, int data, UIListMesh* slot) const {
  if (IsHeader(data) && StorySlotIs(slot, "entry")) return mHeaderMat;
  return slot ? slot->DefaultMat() : nullptr;
}

void MemorabiliaProvider::HeaderText(const MemorabiliaEntry& e, UILabel* label) const {
  static const Symbol kHeader("story_memorabilia_header");
  if (e.mIsBonusHeader) {
    label->SetTextToken(e.mSymbol);
    return;
  }
  const StoryChapter* c = Story::FindChapter(mChapters, e.mSymbol);
  if (!c) {
    label->SetTextToken(Symbol());
    return;
  }
  // The bonus chapter's name stays hidden until the story is complete, and also when there is no
  // record to say so.
  const bool secret = c->IsBonusChapter() && !(mProgress && mProgress->IsStoryComplete());
  StoryLabelFmt(label, {DataNode(kHeader), DataNode(secret ? SecretToken() : c->ChapterName()),
                        DataNode(mProgress ? mProgress->GetMemoUnlockedForChapter(c, true) : 0),
                        DataNode(mProgress ? mProgress->GetMemoTotalForChapter(c, true) : 0)});
}

// A slot that does not apply to the row is set to the empty token rather than skipped, so an
// unlocked photo has a blank locked_icon and a header fills only its header slot.
void MemorabiliaProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kNew("story_memo_new");
  const MemorabiliaEntry* e = Entry(data);
  if (!label) return;
  if (!e) {
    label->SetTextToken(Symbol());
  } else if (e->mIsHeader) {
    if (StorySlotIs(slot, "header")) {
      HeaderText(*e, label);
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (StorySlotIs(slot, "memorabilia")) {
    const StoryMemorabilia* memo = Memo(e->mSymbol);
    // An item without a definition is shown as secret, like one whose song is still locked.
    if (!memo || IsSecret(memo)) {
      label->SetTextToken(SecretToken());
    } else {
      memo->ApplyName(label);
    }
  } else if (StorySlotIs(slot, "locked_icon") && !IsUnlocked(e->mSymbol)) {
    label->SetIcon('L');
  } else if (StorySlotIs(slot, "new") && mProgress && mProgress->IsBonusItemNew(e->mSymbol)) {
    label->SetTextToken(kNew);
  } else {
    label->SetTextToken(Symbol());
  }
}

void MemorabiliaProvider::UpdateExtendedText(int, int data, UILabel* label) const {
  static const Symbol kSecretDesc("story_photo_secret_desc");
  const MemorabiliaEntry* e = Entry(data);
  // Headers leave the labels as they are. For a photo, the labels of the opposite state are
  // blanked: the name and description while it is locked, the unlock description once it is
  // unlocked.
  if (!label || !e || e->mIsHeader) return;
  const StoryMemorabilia* memo = Memo(e->mSymbol);
  const bool unlocked = IsUnlocked(e->mSymbol);
  const std::string name = label->Name();
  if (memo && unlocked && (name == "name.lbl" || name == "zoomed_name.lbl")) {
    label->SetTextToken(memo->GetFirstToken());
  } else if (memo && unlocked && (name == "description.lbl" || name == "zoomed_description.lbl")) {
    label->SetTextToken(memo->GetDescriptionToken());
  } else if (memo && !unlocked && name == "unlock_description.lbl") {
    if (IsSecret(memo)) {
      label->SetTextToken(kSecretDesc);
    } else {
      memo->ApplyUnlockDescription(label);
    }
  } else {
    label->SetTextToken(Symbol());
  }
}

void MemorabiliaProvider::UpdateExtendedCustom(int, int data, Cvn::Object* obj) const {
  const MemorabiliaEntry* e = Entry(data);
  auto* pic = dynamic_cast<UIPicture*>(obj);
  if (!pic || !e || e->mIsHeader) return;
  const std::string name = pic->Name();
  const bool large = name == "memo_art.pic";
  if (!large && name != "photo_thumbnail.pic") return;
  const StoryMemorabilia* memo = Memo(e->mSymbol);
  if (!memo || !IsUnlocked(e->mSymbol)) {
    // Clears the picture of a previously highlighted photo, which would otherwise stay in place
    // for a locked one.
    pic->SetTex(FilePath());
    return;
  }
  // A photo without its picture shows none, with a notice.
  pic->SetTex(StoryArtFile(large ? "ui/story/memo_art/%s_keep.png" : "ui/story/memo_art/thumbnails/%s_thumbnail_keep.png",
                           memo->GetImage(), pic));
}

// ---- [SECTION] The panel -----------------------------------------------------------------------

void StoryMemorabiliaPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

UIList* StoryMemorabiliaPanel::List() const {
  return StoryFind<UIList>(const_cast<StoryMemorabiliaPanel*>(this), "memorabilia.lst");
}

void StoryMemorabiliaPanel::FinishLoad() {
  UIPanel::FinishLoad();
  // The pointer is cleared as well because no new provider is made when there is no story, and the
  // other methods test it for null.
  delete mProvider;
  mProvider = nullptr;
  if (TheStory) {
    auto* profiles = dynamic_cast<FrontEndProfileMgr*>(TheProfileMgr);
    mProvider = new MemorabiliaProvider(StoryCurrentProgress(), TheStory->GetMemorabiliaMap(),
                                        TheStory->GetSymbolToMemosMap(), TheStory->GetChapterData(),
                                        TheStory->GetBonusMemorabilia(),
                                        profiles && profiles->GetBonusPhotosUnlocked());
    if (UIList* list = List()) list->SetProvider(mProvider);
  }
  mRevealAnim = StoryFind<RndAnimatable>(this, "reveal.anim");
}

void StoryMemorabiliaPanel::Enter() {
  UIPanel::Enter();
  // On re-entry Exit has already cleared mShowingCloseup, so neither this choice nor the Refresh
  // below marks the photo as viewed.
  SelectDefaultMemorabilia();
  HideCloseup();
  Refresh();
}

void StoryMemorabiliaPanel::Exit() {
  mShowingCloseup = false;
  UIPanel::Exit();
}

void StoryMemorabiliaPanel::Poll() {
  static Message sHelpbar(Symbol("refresh_helpbar"));
  UIPanel::Poll();
  // A missing animation counts as finished, so the close-up then ends at the next poll. The flags
  // are cleared before the message so that a handler asking is_showing_closeup gets 0.
  if (mHidingCloseup && !(mRevealAnim && mRevealAnim->IsAnimating())) {
    mHidingCloseup = false;
    mShowingCloseup = false;
    Handle(sHelpbar, false);
  }
}

void StoryMemorabiliaPanel::Unload() {
  UIPanel::Unload();
  delete mProvider;
  mProvider = nullptr;
  mRevealAnim = nullptr;
}

Symbol StoryMemorabiliaPanel::SelectedMemorabilia() const {
  UIList* list = List();
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

bool StoryMemorabiliaPanel::IsSelectionUnlocked() const {
  return mProvider && mProvider->IsUnlocked(SelectedMemorabilia());
}

void StoryMemorabiliaPanel::Select(int data) {
  if (UIList* list = List()) list->SetSelected(data, -1);
  UpdateForSelection();
}

void StoryMemorabiliaPanel::SelectDefaultMemorabilia() {
  StorySelectFirstNew(List(), mProvider);
}

void StoryMemorabiliaPanel::Step(int step, int first, bool toHeader) {
  UIList* list = List();
  if (!list || !mProvider || mProvider->NumData() == 0) return;
  // The search leaves from the highlighted row in the direction of step. Headers are tested apart
  // because their symbols name chapters or the bonus section, not photos.
  Select(StoryFindAround(list->SelectedData(), mProvider->NumData(), step, first, [this, toHeader](int i) {
    return toHeader ? mProvider->IsHeader(i) : !mProvider->IsHeader(i) && mProvider->IsUnlocked(mProvider->DataSymbol(i));
  }));
}

void StoryMemorabiliaPanel::SelectNextUnlockedItem() { Step(1, 1, false); }
void StoryMemorabiliaPanel::SelectPreviousUnlockedItem() { Step(-1, 1, false); }
// Ahead, one row is enough: from a header at row 4 the search begins at row 5, so it does not stop
// on the header it left.
void StoryMemorabiliaPanel::GotoNextCategory() { Step(1, 1, true); }
// From two rows back: from a section's first photo its own header is passed over.
void StoryMemorabiliaPanel::GotoPreviousCategory() { Step(-1, 2, true); }

void StoryMemorabiliaPanel::SelectAssociated(Symbol source, int kind1, int kind2) {
  if (!mProvider) return;
  // Without a match the highlight goes to row 0.
  int pos = 0;
  for (int i = 0; i < mProvider->NumData(); i++) {
    const StoryMemorabilia* memo = mProvider->IsHeader(i) ? nullptr : mProvider->Memo(mProvider->DataSymbol(i));
    const int kind = memo ? memo->GetUnlockReqType() : -1;
    // A header or unknown item has kind -1, and the callers pass kinds of 0 or more, so memo is
    // not null when it is dereferenced. The first match in row order wins.
    if ((kind == kind1 || kind == kind2) && memo->GetUnlockReqSymbol() == source) {
      pos = i;
      break;
    }
  }
  Select(pos);
}

void StoryMemorabiliaPanel::SelectAssociatedPhotoForSong(Symbol song) {
  SelectAssociated(song, kMemoSongCompleted, kMemoSongMastered);
}

void StoryMemorabiliaPanel::SelectAssociatedPhotoForChallenge(Symbol chapter) {
  SelectAssociated(chapter, kMemoChallengeCompleted, kMemoChallengeMastered);
}

void StoryMemorabiliaPanel::ShowCloseup() {
  if (mRevealAnim) mRevealAnim->Animate(0.0f, false, 0.0f);
  // Set before Refresh, since UpdateForSelection does nothing without it and the opened photo
  // would not be marked viewed.
  mShowingCloseup = true;
  Refresh();
}

void StoryMemorabiliaPanel::HideCloseup() {
  if (mRevealAnim) {
    // Runs back from the current frame, so closing partway through the opening does not jump to
    // the end first.
    mRevealAnim->Animate(mRevealAnim->GetFrame(), mRevealAnim->StartFrame(), mRevealAnim->Units(), 0.0f, 0.0f);
  }
  mHidingCloseup = true;
  Refresh();
}

void StoryMemorabiliaPanel::ToggleShowingZoomedInfo() {
  mShowingZoomedInfo = !mShowingZoomedInfo;
  Refresh();
}

void StoryMemorabiliaPanel::UpdateToggleTextAnimState() {
  RndAnimatable* anim = DataDir() ? DataDir()->Find<RndAnimatable>("zoomed_info_show.anim", false) : nullptr;
  if (!anim) return;
  // Going from the current frame means that a toggle during the animation reverses it from where
  // it is, and a repeated Refresh at the target has nowhere to move.
  anim->Animate(anim->GetFrame(), mShowingZoomedInfo ? anim->EndFrame() : anim->StartFrame(), anim->Units(), 0.0f, 0.0f);
}

void StoryMemorabiliaPanel::Refresh() {
  static const Symbol kProgress("story_memorabilia_progress");
  static Message sHelpbar(Symbol("refresh_helpbar"));
  UILabel* progress = DataDir() ? DataDir()->Find<UILabel>("progress.lbl", false) : nullptr;
  if (progress && mProvider) {
    StoryLabelFmt(progress, {DataNode(kProgress), DataNode(mProvider->Unlocked()), DataNode(mProvider->Total())});
  }
  UpdateForSelection();
  UpdateToggleTextAnimState();
  Handle(sHelpbar, false);
}

void StoryMemorabiliaPanel::UpdateForSelection() {
  // Scrolling the list alone does not count as viewing a photo; only the close-up does.
  if (!mShowingCloseup) return;
  if (StoryProgress* p = StoryCurrentProgress()) p->HandleBonusItemViewed(SelectedMemorabilia());
  // Redraws the rows after the photo is marked, so its new slot can go blank.
  if (UIList* list = List()) list->Refresh();
}

void StoryMemorabiliaPanel::SendSelf(Message& msg, Cvn::Object* user) {
  // The callers' messages are static and reused, so the user is written into argument 0 before
  // each send.
  msg.Arg(0) = DataNode(user);
  Handle(msg, false);
}

DataNode StoryMemorabiliaPanel::OnComponentScroll(DataArray*) {
  if (IsUp()) UpdateForSelection();
  return DataNode(kDataUnhandled, 0);
}

DataNode StoryMemorabiliaPanel::OnButtonDown(DataArray* msg) {
  static Message sHide(Symbol("handle_hide_closeup"), DataNode()), sScroll(Symbol("handle_scroll_photo"), DataNode()),
      sToggle(Symbol("handle_toggle_text"), DataNode()), sNext(Symbol("handle_next_category"), DataNode()),
      sPrevious(Symbol("handle_previous_category"), DataNode());
  ButtonDownMsg press(msg);
  const JoypadAction action = press.GetAction();
  LocalUser* user = press.GetUser();
  Cvn::Object* who = dynamic_cast<Cvn::Object*>(user);
  // While the close-up shows, each press is consumed, including those that match no action here.
  if (mShowingCloseup) {
    if (action == kActionCancel) {
      HideCloseup();
      SendSelf(sHide, who);
    } else if (action == kActionNavDown) {
      SelectNextUnlockedItem();
      SendSelf(sScroll, who);
    } else if (action == kActionNavUp) {
      SelectPreviousUnlockedItem();
      SendSelf(sScroll, who);
    } else if (action == 3 || action == 16) {
      ToggleShowingZoomedInfo();
      SendSelf(sToggle, who);
    }
    // The list stays where it is under the close-up.
    return DataNode(1);
  }
  if (action == kActionConfirm) {
    // A locked photo opens nothing, yet the press is still passed on as unhandled.
    if (IsSelectionUnlocked()) ShowCloseup();
  } else if (action == 3 || action == 16) {
    GotoNextCategory();
    SendSelf(sNext, who);
  } else if (press.GetButton() == 2) {
    auto* band = dynamic_cast<LocalBandUser*>(user);
    // Stepping back a category with this button is tied to the vocals controller; from others the
    // press passes through without effect here.
    if (band && band->ConnectedControllerType() == kControllerVocals) {
      GotoPreviousCategory();
      SendSelf(sPrevious, who);
    }
  }
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(StoryMemorabiliaPanel)
  HANDLE_EXPR(selection_is_unlocked, IsSelectionUnlocked() ? 1 : 0)
  HANDLE_EXPR(get_selected_memorabilia, SelectedMemorabilia())
  HANDLE_ACTION(goto_next_category, GotoNextCategory())
  HANDLE_ACTION(goto_previous_category, GotoPreviousCategory())
  HANDLE_ACTION(show_closeup, ShowCloseup())
  HANDLE_ACTION(hide_closeup, HideCloseup())
  HANDLE_EXPR(is_showing_closeup, mShowingCloseup ? 1 : 0)
  HANDLE_EXPR(is_showing_zoomed_info, mShowingZoomedInfo ? 1 : 0)
  HANDLE_ACTION(toggle_showing_zoomed_info, ToggleShowingZoomedInfo())
  HANDLE_ACTION(select_associated_photo_for_song, SelectAssociatedPhotoForSong(_msg->Sym(2)))
  HANDLE_ACTION(select_associated_photo_for_challenge, SelectAssociatedPhotoForChallenge(_msg->Sym(2)))
  HANDLE(component_scroll, OnComponentScroll)
  HANDLE(button_down, OnButtonDown)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryMemorabiliaPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
