// StoryChapterChallengeSelectPanel: the challenges' rows, the highlighted chapter's songs, and the
// leader's choice.
#include "frontend/StoryChapterChallengeSelectPanel.h"

#include <algorithm>
#include <string>

#include "bandobjects/StarDisplay.h"
#include "frontend/StoryPanelUtl.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "gameplay/NetSession.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "ui/UIPicture.h"

namespace {
// Shows a row for each completed chapter's challenge and turns the leader's choice into the set to
// play. The panel builds one row provider when its scene has loaded; that provider owns a second
// one, which lists the songs of the highlighted chapter. The list asks the row provider for texts,
// stars and the details of the highlighted row, and the provider reads them from the band's
// progress. Selecting and scrolling arrive as messages, which lead to the choice or to a song
// preview.
const Symbol& NewToken() {
  static const Symbol s("story_song_new");
  return s;
}
const Symbol& TrackToken() {
  static const Symbol s("song_track_fmt");
  return s;
}
}  // namespace

// ---- [SECTION] The songs of the highlighted chapter --------------------------------------------

int ChapterChallengeSongProvider::NumData() const { return mChapter ? mChapter->NumSongs() : 0; }

Symbol ChapterChallengeSongProvider::DataSymbol(int data) const { return mChapter ? mChapter->GetSong(data) : Symbol(); }

void ChapterChallengeSongProvider::Text(int showing, int data, UIListLabel* slot, UILabel* label) const {
  if (!mChapter || !label) return;
  if (StorySlotIs(slot, "track")) {
    // Tracks are counted from the row's place on show, so row 0 reads as track 1.
    StoryLabelFmt(label, {DataNode(TrackToken()), DataNode(showing + 1)});
  } else if (StorySlotIs(slot, "song")) {
    if (auto* tq = dynamic_cast<TqLabel*>(label)) tq->SetSongName(DataSymbol(data));
  } else {
    label->SetTextToken(Symbol());
  }
}

BEGIN_HANDLERS(ChapterChallengeSongProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ChapterChallengeSongProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- [SECTION] The challenges' rows ------------------------------------------------------------

int ChapterChallengeProvider::NumData() const {
  if (!mProgress) return 0;
  // A record claiming more completed chapters than the story has shows the story's.
  const int chapters = TheStory ? int(TheStory->GetChapterData().mChapters.size()) : 0;
  // With 8 chapters in the story, a record of 3 gives 3 rows, 12 gives 8 and -1 gives 0. Without a
  // story the upper bound is 0, so there are no rows.
  return std::clamp(mProgress->GetHighestCompletedChapter(), 0, chapters);
}

StoryChapter* ChapterChallengeProvider::Chapter(int data) const {
  // A chapter that is not null also proves that mProgress is not null; the callers rely on this
  // when they use mProgress without a check of their own.
  return mProgress && data >= 0 && data < NumData() ? mProgress->GetChapter(data) : nullptr;
}

Symbol ChapterChallengeProvider::DataSymbol(int data) const {
  StoryChapter* c = Chapter(data);
  return c ? c->ChapterName() : Symbol();
}

void ChapterChallengeProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  StoryChapter* c = Chapter(data);
  if (!label) return;
  if (!c) {
    label->SetTextToken(Symbol());
    return;
  }
  const bool played = mProgress->IsChapterChallengePlayed(c->ChapterName());
  if (StorySlotIs(slot, "challenge")) {
    c->ApplyChapterName(label);
  } else if (StorySlotIs(slot, "memo") && played) {
    // Only 0 and 1 have an icon; another answer leaves the slot blank. An unplayed row's "memo"
    // slot and a played row's "new" slot fail their conditions and are blanked by the last branch.
    const int m = mProgress->GetMemoUnlockedForSymbol(c->ChapterName(), true);
    if (m == 0 || m == 1) {
      label->SetIcon(m == 0 ? 't' : 'T');
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (StorySlotIs(slot, "new") && !played) {
    label->SetTextToken(NewToken());
  } else {
    label->SetTextToken(Symbol());
  }
}

void ChapterChallengeProvider::Custom(int, int data, UIListCustom* slot, Cvn::Object* obj) const {
  auto* stars = dynamic_cast<StarDisplay*>(obj);
  StoryChapter* c = Chapter(data);
  // A null slot is accepted as a match. For a row without a chapter the display stays as it was.
  if (!stars || (slot && !slot->Matches("stars")) || !c) return;
  if (!mProgress->IsChapterChallengePlayed(c->ChapterName())) {
    stars->SetShowing(false);
    return;
  }
  // With 5 stars a song and 4 songs the total is 20; a record of 23 is shown as 20 of 20.
  const int total = StoryChapter::MaxStarsPerSong() * c->NumSongs();
  stars->SetValues(std::min(mProgress->ChapterChallengeStars(c->ChapterName()), total), total);
  stars->SetShowing(true);
}

void ChapterChallengeProvider::UpdateExtendedText(int, int data, UILabel* label) const {
  if (!label) return;
  StoryChapter* c = Chapter(data);
  label->SetTextToken(c && std::string(label->Name()) == "chapter.lbl" ? c->ChapterName() : Symbol());
}

void ChapterChallengeProvider::UpdateExtendedCustom(int, int data, Cvn::Object* obj) const {
  if (!obj) return;
  StoryChapter* c = Chapter(data);
  const std::string name = obj->Name();
  if (name == "songs.lst") {
    if (auto* list = dynamic_cast<UIList*>(obj)) {
      // One song provider serves whichever row is highlighted, so its chapter must be set before
      // the list refreshes. A null chapter makes the song list empty.
      mSongs->mChapter = c;
      list->SetProvider(mSongs);
      list->Refresh();
    }
  } else if (name == "leaderboard.mld") {
    if (auto* board = dynamic_cast<TqMiniLeaderboardDisplay*>(obj)) board->UpdateLeaderboard(DataSymbol(data), kScoreBand);
  } else if (name == "back_art.pic") {
    // Without a chapter the picture keeps the texture it has.
    if (auto* pic = dynamic_cast<UIPicture*>(obj); pic && c) {
      pic->SetTex(StoryArtPath("ui/story/back_art/%s_keep.png", c->BackArt()));
    }
  }
}

BEGIN_HANDLERS(ChapterChallengeProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ChapterChallengeProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- [SECTION] The panel -----------------------------------------------------------------------

void StoryChapterChallengeSelectPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

UIList* StoryChapterChallengeSelectPanel::List() const {
  return StoryFind<UIList>(const_cast<StoryChapterChallengeSelectPanel*>(this), "challenges.lst");
}

void StoryChapterChallengeSelectPanel::FinishLoad() {
  UIPanel::FinishLoad();
  // The panel can be loaded again, so an earlier provider is freed first. The new one keeps the
  // progress pointer it is given here for its whole life, and takes ownership of the song
  // provider.
  delete mProvider;
  mProvider = new ChapterChallengeProvider(TheStory ? TheStory->GetProgress() : nullptr, new ChapterChallengeSongProvider);
  if (UIList* list = List()) list->SetProvider(mProvider);
}

void StoryChapterChallengeSelectPanel::Enter() {
  UIPanel::Enter();
  Refresh();
}

void StoryChapterChallengeSelectPanel::Unload() {
  StopPreview();
  UIPanel::Unload();
  // The scene's list was given this pointer, so the provider is freed only after the base class
  // has unloaded. Setting it to null lets FinishLoad and the destructor delete it again without
  // harm.
  delete mProvider;
  mProvider = nullptr;
}

void StoryChapterChallengeSelectPanel::Refresh() {
  static Message sRefresh(Symbol("refresh"));
  UIList* list = List();
  StoryPerformer* perf = TheStory ? TheStory->GetPerformer() : nullptr;
  Symbol set = perf ? perf->CurSongSet() : Symbol();
  // Only a local performer picks a default challenge, and only when no set is chosen yet; a set
  // chosen earlier is kept and highlighted again.
  if (StoryPerformerLocal* local = StoryLocalPerformer(); local && set.Null()) {
    local->SelectDefaultChapterChallenge();
    set = local->CurSongSet();
  }
  // With no set at all the list keeps its own selection.
  if (list && !set.Null()) list->SetSelected(set, false);
  if (TypeDef()) HandleType(sRefresh);
  PlayPreview();
}

Symbol StoryChapterChallengeSelectPanel::SelectedChallenge() const {
  UIList* list = List();
  // There is no provider before the scene has loaded or after it is unloaded; the empty symbol
  // then stands for no challenge.
  return list && mProvider ? mProvider->DataSymbol(list->SelectedData()) : Symbol();
}

StoryChapter* StoryChapterChallengeSelectPanel::SelectedChallengeChapter() const {
  StoryProgress* p = TheStory ? TheStory->GetProgress() : nullptr;
  return p ? p->GetChapter(SelectedChallenge()) : nullptr;
}

void StoryChapterChallengeSelectPanel::SetCurrentChallenge() {
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->SetCurrentChallenge(SelectedChallenge());
}

void StoryChapterChallengeSelectPanel::ClearChallenge() {
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->ClearSongSet();
}

void StoryChapterChallengeSelectPanel::PlayPreview() {
  // Refresh and the scroll messages can ask for a preview while the panel is not up; nothing is
  // started then.
  if (!IsUp()) return;
  StoryProgress* p = TheStory ? TheStory->GetProgress() : nullptr;
  // The song is drawn anew on each call, so returning to a row may preview another of its songs.
  // Without progress the empty symbol is passed on.
  Symbol song = p ? p->GetRandomChapterSong(SelectedChallenge()) : Symbol();
  StoryPlayPreview(song);
}

void StoryChapterChallengeSelectPanel::StopPreview() { StoryStopPreview(); }

void StoryChapterChallengeSelectPanel::Choose(Symbol name) {
  static Message sSelected(Symbol("challenge_selected"));
  StopPreview();
  StoryChapter* chapter = TheStory && !name.Null() ? TheStory->FindChapter(name) : nullptr;
  // The refusal comes before the performer is touched, so a refused challenge leaves the current
  // set as it was and sends no challenge_selected. The preview has stopped by then in either case.
  if (chapter && !StoryRefuseMissingSong(chapter->Songs(), name).Null()) return;
  if (StoryPerformerLocal* local = StoryLocalPerformer()) local->SetCurrentChallenge(name);
  if (TypeDef()) HandleType(sSelected);
}

DataNode StoryChapterChallengeSelectPanel::OnComponentSelect(DataArray*) {
  Choose(SelectedChallenge());
  // The message is reported as unhandled although it was acted on, so this handler does not claim
  // it for itself.
  return DataNode(kDataUnhandled, 0);
}

DataNode StoryChapterChallengeSelectPanel::OnComponentScroll(DataArray*) {
  PlayPreview();
  return DataNode(kDataUnhandled, 0);
}

// Both component_scroll and net_component_post_scroll lead to the same handler, so either one
// previews the newly highlighted chapter. Photos can be viewed without a net session or in a local
// one.
BEGIN_HANDLERS(StoryChapterChallengeSelectPanel)
  HANDLE_ACTION(refresh, Refresh())
  HANDLE_EXPR(selected_challenge, SelectedChallenge())
  HANDLE_ACTION(set_current_challenge, SetCurrentChallenge())
  HANDLE_EXPR(selected_challenge_chapter, static_cast<Cvn::Object*>(SelectedChallengeChapter()))
  HANDLE_ACTION(clear_challenge, ClearChallenge())
  HANDLE_EXPR(can_view_photos, !TheNetSession || TheNetSession->IsLocal() ? 1 : 0)
  HANDLE_ACTION(play_preview, PlayPreview())
  HANDLE_ACTION(stop_preview, StopPreview())
  HANDLE(component_select, OnComponentSelect)
  HANDLE(component_scroll, OnComponentScroll)
  HANDLE(net_component_post_scroll, OnComponentScroll)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryChapterChallengeSelectPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
