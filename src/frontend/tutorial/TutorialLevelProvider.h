// TutorialLevelProvider: the rows of the tutorial menu's level list, one per level of the current
// game mode's tutorial panel (its "levels"), each its title and a check mark when the player's
// profile has that lesson complete. One for the whole run, "tutorial_level_provider" in the main
// directory, where list widgets find it by name.
#pragma once

#include <vector>

#include "script/Object.h"
#include "ui/UIListProvider.h"

class RndMat;

class TutorialLevelProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(TutorialLevelProvider)

 public:
  struct TutorialLevel {
    Symbol mTitle;
    bool mCompleted;
  };

  static void Init();

  TutorialLevelProvider();
  ~TutorialLevelProvider() override;

  void InitData(RndDir* dir) override;
  void Reload();
  int NumData() const override { return int(mLevels.size()); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;

  const std::vector<TutorialLevel>& Levels() const { return mLevels; }

 private:
  std::vector<TutorialLevel> mLevels;
  RndMat* mChecked = nullptr;
  RndMat* mUnchecked = nullptr;
};

extern TutorialLevelProvider* sTutorialLevelProvider;
