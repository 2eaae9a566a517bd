// StoryMemorabiliaPanel: the story's photo album. One list ("memorabilia.lst") of every photo of
// the story under a header per chapter (the bonus chapter after the numbered ones) and, once the
// console has the bonus photos, a section of those at the end. Locked photos show a lock and a
// disabled row, photos the band has not looked at a "new" marker. The player jumps between
// sections, opens a close-up of an unlocked photo (its reveal animation, the large picture, its
// name and description), pages through the unlocked photos in it and toggles its text; a photo
// seen in the close-up stops being new. Other screens open the album on a song's or a
// challenge's photo.
#pragma once

#include <vector>

#include "frontend/StoryProgress.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class ChapterData;
class Message;
class RndAnimatable;
class RndMat;
class StoryMemorabilia;
class UIList;

struct MemorabiliaEntry {
  Symbol mSymbol;  // a photo's name, a chapter's name or the bonus section's header token
  bool mIsHeader = false;
  bool mIsBonusHeader = false;
};

class MemorabiliaProvider : public UIListProvider, public virtual Cvn::Object {
 public:
  // The album's rows; a null record shows every photo but the bonus ones locked.
  MemorabiliaProvider(StoryProgress* progress, const MemorabiliaMap& memos, const SymbolToMemosMap& symbolMemos,
                      const ChapterData& chapters, const std::vector<Symbol>& bonus, bool withBonus);

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void UpdateExtendedText(int display, int data, UILabel* label) const override;
  void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const override;
  Symbol DataSymbol(int data) const override;
  int NumData() const override { return int(mEntries.size()); }
  bool IsActive(int data) const override { return !IsHeader(data); }
  void InitData(RndDir* dir) override;
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override;

  bool IsHeader(int data) const;
  // The photo of that name; null for a header.
  StoryMemorabilia* Memo(Symbol s) const;
  // A photo the band has (or a bonus photo); never a header.
  bool IsUnlocked(Symbol s) const;
  // A photo of a song still locked in the song library: its caption and unlock stay hidden.
  bool IsSecret(const StoryMemorabilia* memo) const;
  const std::vector<MemorabiliaEntry>& Entries() const { return mEntries; }
  int Total() const { return mTotal; }
  int Unlocked() const { return mUnlocked; }

 private:
  const MemorabiliaEntry* Entry(int data) const;
  void AddItems(Symbol source);
  void HeaderText(const MemorabiliaEntry& e, UILabel* label) const;

  RndMat* mHeaderMat = nullptr;
  StoryProgress* mProgress;
  const MemorabiliaMap& mMemos;
  const SymbolToMemosMap& mSymbolMemos;
  std::vector<MemorabiliaEntry> mEntries;
  const ChapterData& mChapters;
  int mTotal = 0;
  int mUnlocked = 0;
};

class StoryMemorabiliaPanel : public UIPanel {
  OBJ_CLASS(StoryMemorabiliaPanel)

 public:
  StoryMemorabiliaPanel() {}
  ~StoryMemorabiliaPanel() override { delete mProvider; }

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Unload() override;
  void FinishLoad() override;

  Symbol SelectedMemorabilia() const;
  bool IsSelectionUnlocked() const;
  void SelectDefaultMemorabilia();
  void SelectNextUnlockedItem();
  void SelectPreviousUnlockedItem();
  void GotoNextCategory();
  void GotoPreviousCategory();
  void SelectAssociatedPhotoForSong(Symbol song);
  void SelectAssociatedPhotoForChallenge(Symbol chapter);
  void ShowCloseup();
  void HideCloseup();
  bool IsShowingCloseup() const { return mShowingCloseup; }
  bool IsHidingCloseup() const { return mHidingCloseup; }
  void ToggleShowingZoomedInfo();
  bool IsShowingZoomedInfo() const { return mShowingZoomedInfo; }
  void UpdateToggleTextAnimState();
  void Refresh();
  void UpdateForSelection();
  MemorabiliaProvider* Provider() const { return mProvider; }

 private:
  UIList* List() const;
  // Selects the next row around the album (k = first ... steps of step) that is a header, or an
  // unlocked photo; the selection stays without one.
  void Step(int step, int first, bool toHeader);
  // Selects the row, then brings the close-up's marks up to date.
  void Select(int data);
  // The first photo row, in list order, of one of the two kinds whose source is the symbol.
  void SelectAssociated(Symbol source, int kind1, int kind2);
  void SendSelf(Message& msg, Cvn::Object* user);
  DataNode OnComponentScroll(DataArray* msg);
  DataNode OnButtonDown(DataArray* msg);

  MemorabiliaProvider* mProvider = nullptr;
  RndAnimatable* mRevealAnim = nullptr;
  bool mShowingCloseup = false;
  bool mHidingCloseup = false;
  bool mShowingZoomedInfo = true;
};
