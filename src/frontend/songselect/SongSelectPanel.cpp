// SongSelectPanel and SetlistProvider: the leaderboard beside the song list and its score type;
// the set list's lines.
#include "frontend/songselect/SongSelectPanel.h"

#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "util/Locale.h"

namespace {
// Both the showing and the switching of the board ask this first; without a game mode the answer
// is no, so neither happens.
bool ModeWantsBoards() {
  static const Symbol kBoards("song_select_leaderboards");
  return TheGameMode && TheGameMode->IntProperty(kBoards) != 0;
}
// Null when there is no manager, no highlight, or the highlighted row is a header or a function
// row, so callers test one pointer for all of these.
SongSortNode* HighlightedSong() {
  return TheSongSortMgr ? dynamic_cast<SongSortNode*>(TheSongSortMgr->GetHighlightItem()) : nullptr;
}
}  // namespace

void SongSelectPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

void SongSelectPanel::Enter() {
  HeldButtonPanel::Enter();
  PanelDir* dir = LoadedDir();
  UIList* list = dir ? dir->Find<UIList>("song.lst", false) : nullptr;
  if (!list || !TheSongSortMgr) return;
  // The provider goes in before the selection because SetSelected takes an index into the sort
  // manager's rows. The closing OnHighlightChanged then refreshes whatever depends on the
  // highlight, even when it did not move.
  list->SetProvider(TheSongSortMgr);
  if (SortNode* h = TheSongSortMgr->GetHighlightItem()) list->SetSelected(h->Index(), -1);
  TheSongSortMgr->OnHighlightChanged();
}

// Every condition must hold at once: the mode wants boards, no set list is being built, the
// highlight is a song and the online service is connected. If one fails the board is hidden, not
// left showing the previous song.
void SongSelectPanel::NewLeaderboardSelection() {
  PanelDir* dir = LoadedDir();
  auto* board = dir ? dir->Find<TqMiniLeaderboardDisplay>("mini_leaderboard.mld", false) : nullptr;
  if (!board) return;
  SongSortNode* song = HighlightedSong();
  const bool show = ModeWantsBoards() && TheSongSortMgr && !TheSongSortMgr->GetSetlistMode() && song && SkyhallConnected();
  if (show) {
    board->UpdateLeaderboard(song->GetToken(), song->ScoreTypeToShow());
  } else {
    board->HideLeaderboard();
  }
}

// Flips a static preference, so the choice outlives this panel. It applies to the first local
// participant only, and with two or more participants it does nothing except in the score duel
// mode.
void SongSelectPanel::ToggleLeaderboardScoreType() {
  if (!TheBandUserMgr || !ModeWantsBoards()) return;
  if (TheBandUserMgr->GetNumParticipants() >= 2 && !(TheGameMode && TheGameMode->InMode(Symbol("h2h_score_duel")))) return;
  SongSortNode* song = HighlightedSong();
  // Taken before the preference flips, so that the comparison further down can tell whether the
  // highlighted song's board really changes.
  const ScoreType before = song ? song->ScoreTypeToShow() : ScoreType(0);
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalParticipants(users);
  if (users.empty() || !users[0]) return;
  const ControllerType c = users[0]->ConnectedControllerType();
  if (c == kControllerGuitar) {
    TqMiniLeaderboardDisplay::preferBassLeaderboard = !TqMiniLeaderboardDisplay::preferBassLeaderboard;
  } else if (c == kControllerVocals) {
    TqMiniLeaderboardDisplay::preferHarmonyLeaderboard = !TqMiniLeaderboardDisplay::preferHarmonyLeaderboard;
  } else {
    // Only guitar and vocals have a second board to switch to; with another controller neither the
    // list nor the board is touched.
    return;
  }
  PanelDir* dir = LoadedDir();
  // The list is refreshed even when the mini leaderboard is absent or the highlight is no song,
  // since the preference has changed by now.
  if (UIList* list = dir ? dir->Find<UIList>("song.lst", false) : nullptr) list->Refresh();
  auto* board = dir ? dir->Find<TqMiniLeaderboardDisplay>("mini_leaderboard.mld", false) : nullptr;
  if (!board) return;
  if (song && TheSongSortMgr && !TheSongSortMgr->GetSetlistMode()) {
    const ScoreType after = song->ScoreTypeToShow();
    // The board is asked again only when the score type differs, which spares a request for the
    // scores it already shows.
    if (after != before) board->UpdateLeaderboard(song->GetToken(), after);
  } else {
    board->UpdateLeaderboard(Symbol(), kScoreBand);
  }
}

BEGIN_HANDLERS(SongSelectPanel)
  HANDLE_ACTION(new_leaderboard_selection, NewLeaderboardSelection())
  HANDLE_ACTION(toggle_leaderboard_scoretype, ToggleLeaderboardScoreType())
  HANDLE_EXPR(get_prefer_harmony_leaderboard, TqMiniLeaderboardDisplay::preferHarmonyLeaderboard)
  HANDLE_EXPR(get_prefer_bass_leaderboard, TqMiniLeaderboardDisplay::preferBassLeaderboard)
  HANDLE_SUPERCLASS(HeldButtonPanel)
END_HANDLERS

BEGIN_PROPSYNCS(SongSelectPanel)
  SYNC_SUPERCLASS(HeldButtonPanel)
END_PROPSYNCS

// ---- The set list ---------------------------------------------------------------------------------

void SetlistProvider::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  // Without a performer there is no set list to read; the label is cleared so that a reused row
  // keeps no earlier text.
  MetaPerformer* p = MetaPerformer::Current();
  if (!slot->Matches("song") || !p) {
    label->SetTextToken(Symbol());
    return;
  }
  static const Symbol kAny("any"), kRandom("random");
  const Symbol entry = p->IndexedSong(data);
  const char* name;
  if (entry == kAny) {
    name = Localize(data == p->NextAnyIndex() ? Symbol("choosing") : kAny, nullptr);
  } else if (entry == kRandom) {
    name = Localize(Symbol("story_random_song"), nullptr);
  } else {
    name = TheSongMgr ? TheSongMgr->SongName(entry) : entry.Str();
  }
  // Rows count from 0 but are shown from 1, so data 0 is numbered 1.
  DataArrayPtr args{DataNode(Symbol("setlist_song_fmt")), DataNode(data + 1), DataNode(name)};
  label->SetTokenFmt(args.Ptr());
}

Symbol SetlistProvider::DataSymbol(int data) const {
  MetaPerformer* p = MetaPerformer::Current();
  return p ? p->IndexedSong(data) : Symbol();
}

// Slots still holding "any" count as lines too, since this is the performer's own song count.
int SetlistProvider::NumData() const {
  MetaPerformer* p = MetaPerformer::Current();
  return p ? p->NumSongs() : 0;
}

BEGIN_HANDLERS(SetlistProvider)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SetlistProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
