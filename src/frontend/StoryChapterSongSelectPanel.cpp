// StoryChapterSongSelectPanel: the chapter's song rows, the highlighted song's details, and the
// leader's choice.
#include "frontend/StoryChapterSongSelectPanel.h"

#include <string>

#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/StarDisplay.h"
#include "frontend/StoryPanelUtl.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"


// ---- [SECTION] The rows ------------------------------------------------------------------------

int ChapterSongProvider::NumData() const {
  if (!mProgress || !mChapter) return 0;
  // For the bonus chapter the rows are just the unlocked bonus songs, so the list grows as they
  // are unlocked; other chapters list all their songs, played or not.
  return mChapter->IsBonusChapter() ? mProgress->GetNumUnlockedBonusSongs() : mProgress->NumSongsInChapter(mChapter);
}

Symbol ChapterSongProvider::DataSymbol(int data) const {
  // A row outside the list gives an empty symbol rather than reaching the chapter or the progress;
  // SelectedSong passes the list's selection straight in and leans on this.
  if (!mProgress || !mChapter || data < 0 || data >= NumData()) return Symbol();
  return mChapter->IsBonusChapter() ? mProgress->GetBonusSongByIndex(data) : mChapter->GetSong(data);
}

// A true answer also means that the progress and the chapter are there, which is why Text and
// Custom use them unchecked after it.
bool ChapterSongProvider::Played(int data) const {
  return mProgress && mChapter && mProgress->IsChapterSongPlayed(mChapter, DataSymbol(data));
}

void ChapterSongProvider::Text(int showing, int data, UIListLabel* slot, UILabel* label) const {
  static const Symbol kNew("story_song_new"), kTrack("song_track_fmt");
  static const Symbol kPhotos[3] = {Symbol("photos_list_0"), Symbol("photos_list_1"), Symbol("photos_list_2")};
  if (!label) return;
  const Symbol song = DataSymbol(data);
  if (StorySlotIs(slot, "track")) {
    // Numbered by the place on show, not by the data index: the row showing at 0 reads as track 1.
    StoryLabelFmt(label, {DataNode(kTrack), DataNode(showing + 1)});
  } else if (StorySlotIs(slot, "song")) {
    if (auto* tq = dynamic_cast<TqLabel*>(label)) tq->SetSongName(song);
    // A chapter naming a song the library does not have shows its name and is told once.
    if (TheSongMgr && !song.Null() && !TheSongMgr->HasSong(song)) {
      static Symbol sTold;
      if (sTold != song) {
        // The chapter is known to exist here, because DataSymbol gives a song only when there is
        // one.
        TheDebug.Notify(kNoticeStory, "the chapter %s names %s, which the song library does not have",
                        mChapter->ChapterName().Str(), song.Str());
        sTold = song;
      }
    }
  } else if (StorySlotIs(slot, "memo") && Played(data)) {
    const int m = mProgress->GetMemoUnlockedForSymbol(song, false);
    // The count picks one of three texts, for 0, 1 or 2 photos; a value outside that range leaves
    // the label blank instead of reading past the array.
    label->SetTextToken(m >= 0 && m <= 2 ? kPhotos[m] : Symbol());
  } else if (StorySlotIs(slot, "new") && mChapter && mChapter->IsBonusChapter() && !Played(data)) {
    label->SetTextToken(kNew);
  } else {
    // Also reached by the "memo" slot of an unplayed song and the "new" slot of a played one, so a
    // label filled for another row does not keep its old text.
    label->SetTextToken(Symbol());
  }
}

void ChapterSongProvider::Custom(int, int data, UIListCustom* slot, Cvn::Object* obj) const {
  auto* stars = dynamic_cast<StarDisplay*>(obj);
  // A call without a slot is accepted; a slot that is given must be the stars' one.
  if (!stars || (slot && !slot->Matches("stars"))) return;
  if (!Played(data)) {
    stars->SetShowing(false);
    return;
  }
  stars->SetValues(mProgress->ChapterSongStars(mChapter, DataSymbol(data)), 5);
  // Set on both paths, since the same display may have been hidden for an unplayed song before.
  stars->SetShowing(true);
}

void ChapterSongProvider::UpdateExtendedText(int, int data, UILabel* label) const {
  static const Symbol kMemo("story_songselect_memo_label");
  if (!label) return;
  // Made a std::string so that == compares the characters and not two pointers. Without a song
  // library the label is blanked like any other.
  if (std::string(label->Name()) == "song_label.lbl" && TheSongMgr) {
    StoryLabelFmt(label, {DataNode(kMemo), DataNode(TheSongMgr->SongName(DataSymbol(data)))});
  } else {
    label->SetTextToken(Symbol());
  }
}

void ChapterSongProvider::UpdateExtendedCustom(int, int data, Cvn::Object* obj) const {
  static const char* const kDisplays[] = {"band_difficulty.idd", "bass_difficulty.idd", "drums_difficulty.idd",
                                          "guitar_difficulty.idd", "vocals_difficulty.idd"};
  auto* display = dynamic_cast<InstrumentDifficultyDisplay*>(obj);
  if (!display) return;
  for (const char* name : kDisplays) {
    // A display whose name is not in the list above keeps the song it had.
    if (std::string(obj->Name()) == name) display->SetSong(DataSymbol(data));
  }
}

BEGIN_HANDLERS(ChapterSongProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ChapterSongProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- [SECTION] The panel -----------------------------------------------------------------------

void StoryChapterSongSelectPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

UIList* StoryChapterSongSelectPanel::List() const {
  // The cast lets const methods such as SelectedSong look up the list. The result may be null, and
  // callers test it.
  return StoryFind<UIList>(const_cast<StoryChapterSongSelectPanel*>(this), "songs.lst");
}

void StoryChapterSongSelectPanel::FinishLoad() {
  TexLoadPanel::FinishLoad();
  // The panel owns the provider and makes a new one at each load, for the chapter current at that
  // moment. Refresh hands out the same one again, so a later change of chapter shows only after
  // another load.
  delete mProvider;
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  mProvider = new ChapterSongProvider(TheStory ? TheStory->GetProgress() : nullptr, perf ? perf->CurChapter() : nullptr);
}

void StoryChapterSongSelectPanel::Enter() {
  UIPanel::Enter();
  StoryChapter* chapter = TheStory ? TheStory->GetCurrentChapter() : nullptr;
  if (chapter && chapter->IsBonusChapter() && TheStory->GetProgress()) {
    // Done on entering and not on loading, so a bonus chapter that was loaded but not shown is not
    // reported as viewed.
    TheStory->GetProgress()->HandleBonusChapterScreenFullyViewed();
  }
  Refresh();
}

void StoryChapterSongSelectPanel::Poll() {
  TexLoadPanel::Poll();
}

void StoryChapterSongSelectPanel::Unload() {
  StopPreview();
  TexLoadPanel::Unload();
  // Deleted only after the base class has unloaded, because Refresh gave this provider to the
  // scene's list.
  delete mProvider;
  // Cleared so that the next FinishLoad does not delete it twice and SelectedSong finds no
  // provider.
  mProvider = nullptr;
}

// The order matters: the list needs its provider before a song can be selected in it, and the
// preview reads the selected row, so it comes after the selection.
void StoryChapterSongSelectPanel::Refresh() {
  static Message sRefresh(Symbol("refresh"));
  UIList* list = List();
  if (list && mProvider) list->SetProvider(mProvider);
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  Symbol set = perf ? perf->CurSongSet() : Symbol();
  // With no song chosen yet, the local performer picks a default and the choice is read back for
  // the list. Without a local performer the list's selection is left as it is.
  if (StoryPerformerLocal* local = StoryLocalPerformer(); local && set.Null()) {
    local->SelectDefaultChapterSong();
    set = local->CurSongSet();
  }
  if (list && !set.Null()) list->SetSelected(set, false);
  if (UILabel* icon = StoryFind<UILabel>(this, "chapter_photo.lbl")) {
    StoryProgress* p = TheStory->GetProgress();
    StoryChapter* c = perf ? perf->CurChapter() : nullptr;
    if (p && c && p->IsChapterCompleted(c)) {
      icon->SetIcon('T');
    } else {
      icon->SetTextToken(Symbol());
    }
  }
  if (perf && perf->CurChapter() && mProvider && mProvider->NumData() == 0) {
    TheDebug.Notify(kNoticeStory, "the chapter %s has no songs to choose", perf->CurChapter()->ChapterName().Str());
  }
  PlayPreview();
  // Sent last, so the script's handler finds the rows, the selection and the photo label up to
  // date.
  if (TypeDef()) HandleType(sRefresh);
}

Symbol StoryChapterSongSelectPanel::SelectedSong() const {
  UIList* list = List();
  // The list knows only a row's index; the provider turns it into the song, or into an empty
  // symbol when the index is out of range.
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

void StoryChapterSongSelectPanel::SetCurrentSong() {
  // Only a local performer can be given the song; without one the call does nothing.
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->SetCurrentSong(SelectedSong());
}

void StoryChapterSongSelectPanel::ClearSong() {
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->ClearSongSet();
}

void StoryChapterSongSelectPanel::PlayPreview() {
  StoryPlayPreview(SelectedSong());
}

void StoryChapterSongSelectPanel::StopPreview() { StoryStopPreview(); }

// The preview stops even when the choice is then refused. The check for a missing song comes
// before the performer is touched, so a refused choice leaves the current song as it was.
void StoryChapterSongSelectPanel::Choose(Symbol song) {
  static Message sSelected(Symbol("song_selected"));
  StopPreview();
  StoryPerformer* perf = StoryCurrentPerformer();
  StoryChapter* chapter = perf ? perf->CurChapter() : nullptr;
  if (!StoryRefuseMissingSong({song}, chapter ? chapter->ChapterName() : Symbol()).Null()) return;
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->SetCurrentSong(song);
  // Sent even without a local performer to take the song, and not sent after a refusal.
  if (TypeDef()) HandleType(sSelected);
}

DataNode StoryChapterSongSelectPanel::OnComponentSelect(DataArray*) {
  Choose(SelectedSong());
  // Answers unhandled although the choice has been made, so this panel does not claim the message.
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(StoryChapterSongSelectPanel)
  HANDLE_EXPR(selected_song, SelectedSong())
  HANDLE_ACTION(set_current_song, SetCurrentSong())
  HANDLE_ACTION(clear_song, ClearSong())
  HANDLE_EXPR(can_view_photos, !TheNetSession || TheNetSession->IsLocal() ? 1 : 0)
  HANDLE_ACTION(play_preview, PlayPreview())
  HANDLE_ACTION(stop_preview, StopPreview())
  HANDLE_ACTION(refresh, Refresh())
  HANDLE(component_select, OnComponentSelect)
  {
    // This block returns nothing, so the three messages still go on to TexLoadPanel. A scroll
    // restarts the preview whether it was made here or on another console; a select from another
    // console only stops it and does not go through Choose.
    static const Symbol kScroll("component_scroll"), kNetScroll("net_component_post_scroll"),
        kNetSelect("net_component_select");
    if (_sym == kScroll || _sym == kNetScroll) PlayPreview();
    if (_sym == kNetSelect) StopPreview();
  }
  HANDLE_SUPERCLASS(TexLoadPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryChapterSongSelectPanel)
  SYNC_SUPERCLASS(TexLoadPanel)
END_PROPSYNCS
