// StoryChapterSongSelectPanel: the songs of the performer's chapter in "songs.lst" (track number,
// name, stars and photos once played, a marker on the encore's unplayed songs); for the
// highlighted song its parts' difficulties and a label with its name. The chapter's icon shows
// once the chapter is completed. Highlighting previews the song once the highlight rests;
// selecting makes it the leader's current song.
#pragma once

#include "frontend/shell/TexLoadPanel.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class StoryChapter;
class StoryProgress;
class UIList;

class ChapterSongProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(ChapterSongProvider)

 public:
  ChapterSongProvider(StoryProgress* progress, StoryChapter* chapter) : mProgress(progress), mChapter(chapter) {}

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  void UpdateExtendedText(int display, int data, UILabel* label) const override;
  void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const override;
  Symbol DataSymbol(int data) const override;
  int NumData() const override;

 private:
  bool Played(int data) const;

  StoryProgress* mProgress;
  StoryChapter* mChapter;
};

class StoryChapterSongSelectPanel : public TexLoadPanel {
  OBJ_CLASS(StoryChapterSongSelectPanel)

 public:
  StoryChapterSongSelectPanel() {}
  ~StoryChapterSongSelectPanel() override { delete mProvider; }

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Enter() override;
  void Poll() override;
  void Unload() override;

  void Refresh();
  Symbol SelectedSong() const;
  void SetCurrentSong();
  // The leader's choice: the song becomes the set and plays (the type's song_selected); one the
  // song library lacks is refused, the player told, and nothing plays.
  void Choose(Symbol song);
  void ClearSong();
  void PlayPreview();
  void StopPreview();
  ChapterSongProvider* Provider() const { return mProvider; }

 private:
  UIList* List() const;
  DataNode OnComponentSelect(DataArray* msg);

  ChapterSongProvider* mProvider = nullptr;
};
