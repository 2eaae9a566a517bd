// StoryMediaPanel: the band's unlocked media (the videos its chapters and prizes unlocked) in the
// list "media.lst", in byte order of their names (upper case first); the screens' scripts ask it
// for the highlighted one ("get_selected_media").
#pragma once

#include <vector>

#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class StoryProgress;

class MediaProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(MediaProvider)

 public:
  // Without a record the list is empty.
  explicit MediaProvider(StoryProgress* progress);

  // The "media_item" slot shows the medium's token, every other slot nothing.
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  Symbol DataSymbol(int data) const override;
  int NumData() const override { return int(mMedia.size()); }

  const std::vector<Symbol>& Media() const { return mMedia; }

 private:
  StoryProgress* mProgress;
  std::vector<Symbol> mMedia;
};

class StoryMediaPanel : public UIPanel {
  OBJ_CLASS(StoryMediaPanel)

 public:
  StoryMediaPanel() {}
  ~StoryMediaPanel() override { delete mProvider; }

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Unload() override;

  // The empty symbol when nothing is selected.
  Symbol SelectedMedia() const;
  MediaProvider* Provider() const { return mProvider; }

 private:
  MediaProvider* mProvider = nullptr;
};
