// StoryPrizePanel: the story's prizes and videos in one list ("prizes.lst"), in two categories
// each under its header: the prizes by their place in the story, then "intro_movie" and the other
// videos in byte order of their names. A locked prize's name stays secret; locked rows show a
// lock, rows unlocked but not yet viewed a marker; the highlighted row's art, name, description
// and, while locked, what unlocks it. The player jumps between categories, the panel names the
// highlighted video for playing and marks it viewed, and a saved position brings the player back
// to the row left.
#pragma once

#include <vector>

#include "frontend/StoryProgress.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class ChapterData;
class RndMat;
class StoryPrize;
class UIList;

struct PrizeEntry {
  Symbol mSymbol;  // a prize's name, a video's name or a header's token
  bool mIsPrize = false;
  bool mIsHeader = false;
};

class PrizeProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(PrizeProvider)

 public:
  // The rows of the story's prizes and videos, sorted; a null record shows every row locked.
  PrizeProvider(StoryProgress* progress, const PrizeMap& prizes, const ChapterData& chapters);

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void UpdateExtendedText(int display, int data, UILabel* label) const override;
  void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const override;
  Symbol DataSymbol(int data) const override;
  int NumData() const override { return int(mRows.size()); }
  bool IsActive(int data) const override;
  void InitData(RndDir* dir) override;
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override;

  // Whether the first comes before the second.
  bool Before(const PrizeEntry& a, const PrizeEntry& b) const;
  bool IsHeader(int data) const;
  bool IsUnlocked(int data) const;
  // The prize the row names; null for a video or a header.
  StoryPrize* Prize(int data) const;
  const std::vector<PrizeEntry>& Rows() const { return mRows; }

 private:
  const PrizeEntry* Row(int data) const;

  RndMat* mHeaderMat = nullptr;
  StoryProgress* mProgress;
  const PrizeMap& mPrizes;
  const ChapterData& mChapters;
  std::vector<PrizeEntry> mRows;
};

class StoryPrizePanel : public UIPanel {
  OBJ_CLASS(StoryPrizePanel)

 public:
  StoryPrizePanel() {}
  ~StoryPrizePanel() override { delete mProvider; }

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Enter() override;
  void Unload() override;

  Symbol SelectedPrize() const;
  // A prize's unlock symbol, or the video itself.
  Symbol GetSelectedVideo() const;
  bool IsSelectionAPlayableVideo() const;
  void UpdateForSelection();
  void SelectDefaultPrize();
  void SelectLastSelectedPrize();
  void SetSavedPrizePosition();
  void ClearSavedPrizePosition() { mSavedPosition = -1; }
  int SavedPrizePosition() const { return mSavedPosition; }
  void GotoNextCategory();
  void GotoPreviousCategory();
  void HandleSelectedVideoWatched();
  PrizeProvider* Provider() const { return mProvider; }

 private:
  UIList* List() const;
  void SelectCategory(int step, int first);
  DataNode OnComponentScroll(DataArray* msg);

  PrizeProvider* mProvider = nullptr;
  int mSavedPosition = -1;
};
