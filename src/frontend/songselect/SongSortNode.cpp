// SongSortNode: inserting into the tree, numbering the rows, the identifier path, what each node
// shows in a row, whether it is active and enabled, and what selecting it does.
#include "frontend/songselect/SongSortNode.h"

#include <algorithm>

#include "bandobjects/StarDisplay.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/songselect/SongPreview.h"
#include "frontend/songselect/SongRecord.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"

// Songs are placed in a tree of shortcuts, headers, optional subheaders and songs, which is
// flattened into the rows of the song list. A song enters at ShortcutNode::Insert and sinks level
// by level through binary searches, so siblings have to stay in their comparators' order.
// FinishSort and Renumber walk the filled tree, the latter giving the rows their indices. For a
// song or header, Select answers a null symbol on success or a symbol for the refusal, and
// OnSelect turns that into MoveOn or a pushed screen. The nodes share the modes and current sort
// of TheSongSortMgr and the set of the current MetaPerformer.
RndMat* HeaderSortNode::sMat = nullptr;
RndMat* SubheaderSortNode::sMat = nullptr;
RndMat* SongSortNode::sMat = nullptr;
RndMat* SongSortNode::sMatDownload = nullptr;
RndMat* FunctionSortNode::sMat = nullptr;

// Without a game mode the symbol is null, which equals none of the mode names the callers test, so
// the rows then behave as in no special mode.
Symbol SongSelectMode() {
  static const Symbol kMode("song_select_mode");
  return TheGameMode ? TheGameMode->SymProperty(kMode) : Symbol();
}

MissingPartType SongSelectMissingParts() {
  static const Symbol kMissing("missing_part_type");
  return TheGameMode ? TheGameMode->IntProperty(kMissing) : 0;
}

namespace {
const char* kHeaderArt = "ui/image/song_select_header_keep.png";

bool InMode(const char* mode) { return TheGameMode && TheGameMode->InMode(Symbol(mode)); }
bool Leaderboards() { return TheSongSortMgr && TheSongSortMgr->IsLeaderboards(); }
MetaPerformer* Performer() { return MetaPerformer::Current(); }

// A song s goes before the first child c that does not order before it; among songs that
// compare equal the short names' text decides, so every console makes the same rows.
bool OrdersBefore(const SortNode* c, const SortNode* s, SongNodeType level) {
  int cmp = c->Compare(s, level);
  if (cmp != 0) return cmp < 0;
  if (level != kNodeSong) return false;
  // Say "abc" and "abe" compare equal to a new "abd": the answer is true for "abc" and false for
  // "abe", so the search stops at "abe" and the song goes between them.
  return strcmp(c->GetToken().Str(), s->GetToken().Str()) < 0;
}
}  // namespace

void PushSongSelectScreen(Symbol screen) {
  UIScreen* s = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIScreen>(screen.Str(), false) : nullptr;
  if (!TheUI) return;
  if (!s) {
    // A refusal whose screen the data root lacks still tells the player why the song is not played.
    static const Symbol kRefused("song_refused"), kInit("init");
    // The event is not triggered again while it is already the current one, so repeated refusals
    // do not stack up.
    if (TheUIEventMgr && TheUIEventMgr->CurrentEvent() != kRefused) {
      Message args(kInit, DataNode(screen));
      TheUIEventMgr->TriggerEvent(kRefused, args);
    }
    return;
  }
  // Net sync is disabled just on the path that really pushes a screen; the event fallback above
  // leaves it as it was.
  if (TheNetSync) TheNetSync->Disable();
  TheUI->PushScreen(s);
}

// ---- Node -----------------------------------------------------------------------------------------

int Node::Compare(const Node* other, SongNodeType level) const {
  // A node without a comparator counts as equal to everything. A song without one therefore joins
  // the first header there is instead of getting its own.
  if (!mCmp || !other || !other->mCmp) return 0;
  return mCmp->Compare(other->mCmp, level);
}

// Builds the path from the outermost node inwards: the recursion climbs to the root first, and the
// tokens are appended on the way back. Song c under header b and shortcut a gives (a b c), and a
// subheader makes it four. The array has to be emptied before the parent is called, since emptying
// it afterwards would wipe the parent's part.
void Node::GetID(DataArray* out) const {
  out->Resize(0);
  if (mParent) mParent->GetID(out);
  out->Insert(out->Size(), DataNode(GetToken()));
}

// ---- ShortcutNode -------------------------------------------------------------------------------

ShortcutNode::~ShortcutNode() { DeleteAll(); }

// The shortcut owns its headers. Clearing the vector leaves nothing for the destructor to delete a
// second time when DeleteAll was already called by hand.
void ShortcutNode::DeleteAll() {
  for (SortNode* h : mHeaders) {
    h->DeleteAll();
    delete h;
  }
  mHeaders.clear();
}

void ShortcutNode::Insert(SongSortNode* song, SongSort* sort) {
  // The binary search needs mHeaders to be in kNodeHeader order, which inserting at lo preserves.
  // It finds the first header that does not go before the song.
  auto lo = std::partition_point(mHeaders.begin(), mHeaders.end(), [&](SortNode* h) { return h->Compare(song, kNodeHeader) < 0; });
  HeaderSortNode* header = nullptr;
  // At lo the song either belongs to that header or goes before it, and the second compare tells
  // which. With headers A and C, a song of B stops at C, is less than C and gets a new header in
  // between; the next song of B stops at B, is not less, and joins it.
  if (lo == mHeaders.end() || song->Compare(*lo, kNodeHeader) < 0) {
    header = sort->NewHeaderNode(song);
    // The shortcut has to be set before the song is inserted below, because HeaderSortNode::Insert
    // copies it to the rows it adds.
    header->SetShortcut(this);
    header->SetParent(this);
    mHeaders.insert(lo, header);
  } else {
    header = dynamic_cast<HeaderSortNode*>(*lo);
  }
  if (header) header->Insert(song, sort);
}

void ShortcutNode::FinishSort(SongSort* sort) {
  for (SortNode* h : mHeaders) h->FinishSort(sort);
}

// A shortcut takes no row of its own; its headers continue the numbering from whatever rows
// already holds.
void ShortcutNode::Renumber(std::vector<SortNode*>& rows) {
  for (SortNode* h : mHeaders) h->Renumber(rows);
}

// Asks the headers whether they are enabled, not active: a header is inactive whenever headers
// cannot be selected, yet its songs may still be chosen, and then the shortcut has to remain
// usable.
bool ShortcutNode::IsActive() const {
  return std::any_of(mHeaders.begin(), mHeaders.end(), [](SortNode* h) { return h->IsEnabled(); });
}

SortNode* ShortcutNode::GetFirstActive() const {
  for (SortNode* h : mHeaders) {
    if (SortNode* n = h->GetFirstActive()) return n;
  }
  return nullptr;
}

// ---- SortNode -----------------------------------------------------------------------------------

SortNode::~SortNode() { DeleteAll(); }

void SortNode::FinishSort(SongSort* sort) {
  for (SortNode* c : mChildren) c->FinishSort(sort);
}

void SortNode::Text(UIListLabel*, UILabel* label) const { label->SetTextToken(Symbol()); }

// The default for rows without stars: the display is hidden explicitly. SongSortNode replaces this
// with its own result.
void SortNode::Custom(UIListCustom* slot, Cvn::Object* obj) const {
  if (!slot->Matches("stars")) return;
  if (auto* stars = dynamic_cast<StarDisplay*>(obj)) stars->SetShowing(false);
}

// Children are owned by their parent and deleted depth first. The destructor calls this again,
// which does nothing on the emptied vector.
void SortNode::DeleteAll() {
  for (SortNode* c : mChildren) {
    c->DeleteAll();
    delete c;
  }
  mChildren.clear();
}

// Numbers in display order, the parent before its children. The index is read before the push, so
// rows[mIndex] is this node: with 3 rows present, a header with two songs takes 3 and the songs 4
// and 5.
void SortNode::Renumber(std::vector<SortNode*>& rows) {
  mIndex = int(rows.size());
  rows.push_back(this);
  for (SortNode* c : mChildren) c->Renumber(rows);
}

// ---- HeaderSortNode -----------------------------------------------------------------------------

void HeaderSortNode::Insert(SongSortNode* song, SongSort* sort) {
  std::vector<SortNode*>& kids = Children();
  // Songs whose comparator has a subheader go one level deeper. The subheader is found or made in
  // the same way as ShortcutNode::Insert does with headers, so the children have to be in
  // kNodeSubheader order here.
  if (song->Cmp() && song->Cmp()->HasSubheader()) {
    auto lo = std::partition_point(kids.begin(), kids.end(), [&](SortNode* c) { return c->Compare(song, kNodeSubheader) < 0; });
    HeaderSortNode* sub = nullptr;
    if (lo == kids.end() || song->Compare(*lo, kNodeSubheader) < 0) {
      sub = sort->NewSubheaderNode(song);
      if (!sub) return;
      sub->SetParent(this);
      sub->SetShortcut(Shortcut());
      kids.insert(lo, sub);
    } else {
      sub = dynamic_cast<HeaderSortNode*>(*lo);
    }
    if (sub) sub->Insert(song, sort);
    return;
  }
  // The children are kept in order: a binary search finds the first that does not go before.
  auto at = std::partition_point(kids.begin(), kids.end(), [&](SortNode* c) { return OrdersBefore(c, song, kNodeSong); });
  kids.insert(at, song);
  song->SetShortcut(Shortcut());
  song->SetParent(this);
  // A song without a record counts as a disc song. The sum of both counts is what Select later
  // expects its children to deliver.
  if (song->Record() && song->Record()->IsDownload()) {
    mDownloadCount++;
  } else {
    mDiscCount++;
  }
}

void HeaderSortNode::FinishSort(SongSort* sort) {
  // The children finish first, down to the songs' comparators, so the sort judges this header's
  // subheaders on finished data.
  SortNode::FinishSort(sort);
  sort->ConfirmSubheaders(this);
}

Symbol HeaderSortNode::Select() {
  const SongSort* current = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  // In the album sort, a header holding a medley selects the medley and leaves out the songs that
  // are part of it, so their music does not enter the set twice. The first medley found decides,
  // since the loop returns from there.
  if (current && current->Name() == Symbol("by_album") && TheSongMgr) {
    for (SortNode* c : Children()) {
      if (c->GetType() != kNodeSong || !TheSongMgr->IsMedley(c->GetToken())) continue;
      Symbol medley = c->GetToken();
      std::list<SortNode*> nodes;
      int count = 0;
      for (SortNode* n : Children()) {
        if (TheSongMgr->IsInMedley(n->GetToken(), medley)) continue;
        nodes.push_back(n);
        // The expected count is summed over the kept rows. The header's full count would include
        // the songs left out, and the selection would be reported as incomplete although every
        // kept row was taken.
        count += n->GetSongCount();
      }
      return SelectChildren(nodes, count);
    }
  }
  std::list<SortNode*> all(Children().begin(), Children().end());
  return SelectChildren(all, mDiscCount + mDownloadCount);
}

Symbol HeaderSortNode::SelectChildren(const std::list<SortNode*>& nodes, int count) {
  static const Symbol kTooBig("fail_add_header_too_big_screen"), kIncomplete("incomplete_add_header_screen"),
      kFail("fail_add_header_screen");
  // Tested before any child is selected, because selecting a song can change the set at once and
  // nothing here undoes it. A count of 100 still passes; 101 is refused as a whole.
  if (count > 100) return kTooBig;
  int n = 0;
  for (SortNode* node : nodes) {
    Symbol r = node->Select();
    if (r.Null()) {
      n += node->GetSongCount();
    } else if (r == kIncomplete) {
      n++;
    }
  }
  // Comes before the comparison with count, so an empty list is a failure and not a success of 0
  // out of 0.
  if (n == 0) return kFail;
  if (n != count) return kIncomplete;
  return Symbol();
}

Symbol HeaderSortNode::OnSelect() {
  Symbol s = Select();
  if (s.Null()) return TheSongSortMgr ? TheSongSortMgr->MoveOn() : Symbol();
  // An incomplete selection ends here too: its screen is shown and the list does not move on, but
  // the songs already taken stay in the set.
  PushSongSelectScreen(s);
  return Symbol();
}

void HeaderSortNode::OnHighlight() { TheSongPreview.Start(Symbol()); }

SortNode* HeaderSortNode::GetFirstActive() {
  for (SortNode* c : Children()) {
    // The header stands for its group when headers can be selected, but just if some row below is
    // active; otherwise the first active row itself is returned. A header with nothing active
    // yields null, and the caller tries the next one.
    if (SortNode* n = c->GetFirstActive()) return TheSongSortMgr && TheSongSortMgr->HeadersSelectable() ? this : n;
  }
  return nullptr;
}

void HeaderSortNode::SetSongCountString(UILabel* label) const {
  static const Symbol kOne("song_select_song"), kMany("song_select_songs");
  const int n = mDiscCount + mDownloadCount;
  DataArrayPtr args{DataNode(n == 1 ? kOne : kMany), DataNode(n)};
  label->SetTokenFmtImp(args.Ptr(), 0);
}

void HeaderSortNode::Text(UIListLabel* slot, UILabel* label) const {
  if (slot->Matches("group")) {
    if (auto* tq = dynamic_cast<TqLabel*>(label)) {
      tq->SetFromSongSelectNode(this);
    } else {
      label->SetTextToken(mLocalize ? mToken : Symbol());
    }
  } else if (slot->Matches("song_count")) {
    SetSongCountString(label);
  } else {
    label->SetTextToken(Symbol());
  }
}

RndMat* HeaderSortNode::Mat(UIListMesh* slot) const { return slot->Matches("group_bg") ? sMat : nullptr; }

// Active means the header itself can be chosen, enabled means something below it can. When headers
// are not selectable, a header may thus be enabled but not active.
bool HeaderSortNode::IsActive() const { return TheSongSortMgr && TheSongSortMgr->HeadersSelectable() && IsEnabled(); }

bool HeaderSortNode::IsEnabled() const {
  const std::vector<SortNode*>& kids = Children();
  return std::any_of(kids.begin(), kids.end(), [](SortNode* c) { return c->IsActive(); });
}

String HeaderSortNode::GetAlbumArtPath() const {
  const SongSort* current = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  // An album's rows share its art, so the first child answers for the header. The test for
  // children has to precede front(), which is undefined on an empty vector.
  if (current && current->Name() == Symbol("by_album") && mToken != Symbol("all_singles") && !Children().empty()) {
    return Children().front()->GetAlbumArtPath();
  }
  return String(kHeaderArt);
}

// ---- SongSortNode -------------------------------------------------------------------------------

Symbol SongSortNode::GetToken() const { return mRecord ? mRecord->ShortName() : Symbol(); }

void SongSortNode::FinishSort(SongSort*) {
  if (Cmp()) Cmp()->Finish();
}

// In these modes choosing a song writes it into the performer's set. In the others Select does its
// checks and stores nothing there.
bool SongSortNode::UseQuickplayPerformer() {
  const Symbol mode = SongSelectMode();
  return mode == Symbol("song_select_quickplay") || mode == Symbol("song_select_story") ||
         mode == Symbol("song_select_practice") || mode == Symbol("song_select_jukebox");
}

bool SongSortNode::IsActive() const {
  // A song already in the set cannot be chosen again, except in practice and on the leaderboards,
  // where the set does not matter. Without a performer there is no set, and the song is active.
  if (SongSelectMode() == Symbol("song_select_practice") || Leaderboards()) return true;
  MetaPerformer* p = Performer();
  return !p || !p->SongInSet(GetToken());
}

bool SongSortNode::IsEnabled() const {
  if (!Leaderboards()) {
    if (mRecord && (!mRecord->IsShared() || mRecord->IsUnplayable())) return false;
  } else if (TheSongMgr) {
    const ScoreType t = SongSortMgr::sLeaderboardScoreType;
    // The range test relies on the score types of the single parts lying together in the enum from
    // drums to vocals. A rank of exactly 0 is taken as the song not having the part. Other types,
    // harmony apart, are not checked.
    if (t >= kScoreDrum && t <= kScoreVocals) {
      if (TheSongMgr->SongPartRank(GetToken(), TrackTypeToSym(ScoreTypeToTrackType(t))) == 0.0f) return false;
    } else if (t == kScoreHarmony && !TheSongMgr->HasVocalHarmony(GetToken())) {
      return false;
    }
  }
  return IsActive();
}

// The checks run in order and the first refusal is returned. OnSelect shows it as a screen,
// whereas a header's SelectChildren simply does not count the song, so one header gives one answer
// and not a screen per song.
Symbol SongSortNode::Select() {
  if (!IsActive()) return Symbol("inactive");
  if (Leaderboards()) {
    if (!IsEnabled()) return Symbol("lb_missing_part_screen");
    SongSortMgr::sLeaderboardHighlight = GetToken();
    return Symbol();
  }
  if (mRecord && !mRecord->IsVersionSupported()) return Symbol("invalid_version_screen");
  if (TheSongMgr && !TheSongMgr->IsSongShared(GetToken())) return Symbol("invalid_selection_screen");
  // What is playable depends on who takes part, so the check is skipped while there are no
  // participants.
  if (TheSongMgr && TheBandUserMgr && TheBandUserMgr->GetNumParticipants() > 0 &&
      TheSongMgr->IsSongUnplayable(GetToken(), SongSelectMissingParts(), Performer(), *TheBandUserMgr)) {
    return Symbol("missing_parts_screen");
  }
  MetaPerformer* p = Performer();
  if (UseQuickplayPerformer() && p) {
    // An index of -1 means the set has no open slot, and the song is appended: with two songs in
    // the set it goes to index 2. Otherwise it fills an open slot.
    if (p->NextAnyIndex() == -1) {
      p->SelectSong(p->NumSongs(), GetToken());
    } else {
      p->SetAnySong(GetToken());
    }
  }
  return Symbol();
}

Symbol SongSortNode::OnSelect() {
  MetaPerformer* p = Performer();
  const bool setlist = TheSongSortMgr && TheSongSortMgr->GetSetlistMode();
  // Outside set-list mode a new choice replaces the old one. The reset has to come before Select,
  // which would refuse a song still in the set and would append any other behind the earlier
  // choice.
  if (UseQuickplayPerformer() && !setlist && p) p->ResetSongs();
  Symbol s = Select();
  if (!s.Null()) {
    PushSongSelectScreen(s);
    return Symbol();
  }
  // While the set list still has an open slot, the player stays in the list and the manager is
  // told of the change. Once none is left, the code falls through to MoveOn.
  if (setlist && p && p->NextAnyIndex() != -1) {
    TheSongSortMgr->OnSetlistChanged();
    return Symbol();
  }
  return TheSongSortMgr ? TheSongSortMgr->MoveOn() : Symbol();
}

void SongSortNode::OnHighlight() {
  // A highlight that changes while the UI is leaving a screen starts no preview.
  if (TheUI && TheUI->GetTransitionState() == UIManager::kLeaving) return;
  TheSongPreview.SetThrottleTime(TheTaskMgr.UISeconds());
  TheSongPreview.Start(GetToken());
}

void SongSortNode::OnContentMounted(const char* content, const char*) {
  if (!TheSongMgr || !content) return;
  if (TheContentMgr && TheContentMgr->RefreshInProgress()) return;
  if (TheSongMgr->IsOnDisc(GetToken())) return;
  // The row is told of any mounted content, so it compares the content's name with that of its own
  // song and tells the UI on a match. The names are plain character pointers, hence the comparison
  // by text and the null test before it.
  const char* mine = TheSongMgr->ContentName(GetToken());
  if (mine && strcmp(mine, content) == 0 && TheUI) {
    static const Symbol kMounted("song_data_mounted");
    TheUI->Handle(Message(kMounted, GetToken()), false);
  }
}

ScoreType SongSortNode::ScoreTypeToShow() const {
  // Counts all participants, remote ones included, while the list below holds just the local ones.
  // Two players on two consoles therefore get the band's score.
  if (!InMode("h2h") && TheBandUserMgr && TheBandUserMgr->GetNumParticipants() >= 2) return kScoreBand;
  std::vector<LocalBandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(users);
  // Without a local participant the band's board.
  if (users.empty() || !users[0]) return kScoreBand;
  const TrackType track = ControllerTypeToTrackType(users[0]->GetControllerType());
  ScoreType t;
  if (track == kTrackGuitar && TqMiniLeaderboardDisplay::preferBassLeaderboard) {
    t = kScoreBass;
  } else if (track == kTrackVocals && TqMiniLeaderboardDisplay::preferHarmonyLeaderboard) {
    t = kScoreHarmony;
  } else {
    t = TrackTypeToScoreType(track);
  }
  if (TheSongMgr) {
    // Swaps to the related part when the song lacks the wanted one, so preferring bass on a song
    // without it shows guitar. The else chain allows one swap: with separate tests, a song lacking
    // both parts would go from guitar to bass and back.
    if (t == kScoreGuitar && !TheSongMgr->PartPlaysInSong(GetToken(), Symbol("guitar"))) {
      t = kScoreBass;
    } else if (t == kScoreBass && !TheSongMgr->PartPlaysInSong(GetToken(), Symbol("bass"))) {
      t = kScoreGuitar;
    } else if (t == kScoreHarmony && !TheSongMgr->HasVocalHarmony(GetToken())) {
      t = kScoreVocals;
    }
  }
  return t;
}

// Returns the highest score among the local participants with a profile, or 0 when there is none.
// Difficulty and stars come from the profile holding that score: with 50000 and 62000, the second
// player's are shown.
int SongSortNode::BestResult(int& difficulty, int& stars) const {
  difficulty = 0;
  stars = 0;
  if (!TheBandUserMgr || !TheProfileMgr || !TheSongMgr) return 0;
  const int id = TheSongMgr->GetSongIDFromShortName(GetToken(), false);
  const ScoreType t = ScoreTypeToShow();
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalParticipants(users);
  int best = 0;
  for (LocalBandUser* u : users) {
    Profile* p = u ? TheProfileMgr->GetProfile(u) : nullptr;
    if (!p) continue;
    const int score = p->GetSongHighScore(id, t);
    // A tie keeps the earlier player's result, and a score of 0 never passes, so both outputs stay
    // 0 when nobody has a score.
    if (score <= best) continue;
    best = score;
    difficulty = p->GetSongHighScoreDifficulty(id, t);
    SongStatusMgr* status = p->GetSongStatusMgr();
    stars = status ? status->GetStars(id, t) : 0;
  }
  return best;
}

void SongSortNode::Text(UIListLabel* slot, UILabel* label) const {
  const Symbol mode = SongSelectMode();
  const bool noScores = mode == Symbol("song_select_practice") || mode == Symbol("song_select_jukebox") ||
                        Leaderboards() || InMode("h2h_tug_of_war");
  if (slot->Matches("song")) {
    if (auto* tq = dynamic_cast<TqLabel*>(label)) {
      tq->SetSongName(GetToken());
    } else {
      label->SetDisplayText(TheSongMgr ? TheSongMgr->SongName(GetToken()) : GetToken().Str());
    }
  } else if (slot->Matches("score")) {
    int diff = 0, stars = 0;
    // The story's own scores are not kept yet: its rows show none.
    const int score = noScores || InMode("story") ? 0 : BestResult(diff, stars);
    if (score >= 1) {
      label->SetInt(score, true);
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (slot->Matches("difficulty")) {
    int diff = 0, stars = 0;
    const int score = noScores || InMode("story") ? 0 : BestResult(diff, stars);
    // Without a score diff is just the 0 that it started from, so the score and not diff decides
    // whether a difficulty is shown.
    Symbol d = score >= 1 ? DifficultyToSym(Difficulty(diff)) : Symbol();
    // The null test keeps an empty name from becoming the token "_short".
    label->SetTextToken(d.Null() ? Symbol() : Symbol(MakeString("%s_short", d.Str())));
  } else if (slot->Matches("disc")) {
    if (mRecord && mRecord->Icon() == Symbol("disc")) {
      label->SetIcon('c');
    } else {
      label->SetTextToken(Symbol());
    }
  } else if (slot->Matches("dlc")) {
    if (mRecord && mRecord->Icon() == Symbol("dlc")) {
      label->SetIcon('e');
    } else {
      label->SetTextToken(Symbol());
    }
  } else {
    label->SetTextToken(Symbol());
  }
}

RndMat* SongSortNode::Mat(UIListMesh* slot) const {
  if (slot->Matches("song_bg")) return sMat;
  if (slot->Matches("download")) return sMatDownload;
  return nullptr;
}

void SongSortNode::Custom(UIListCustom* slot, Cvn::Object* obj) const {
  auto* display = dynamic_cast<StarDisplay*>(obj);
  if (!display || !slot->Matches("stars")) return;
  int diff = 0, stars = 0;
  // The mode is tested first, so profiles are not searched in modes without stars. SetShowing is
  // called for false as well, which hides a display that was visible before.
  const bool shown = (InMode("qp_coop") || InMode("h2h_score_duel")) && BestResult(diff, stars) > 0;
  display->SetShowing(shown);
  if (shown) display->SetValues(stars, 5);
}

String SongSortNode::GetAlbumArtPath() const { return mRecord ? mRecord->AlbumArtPath() : String(kHeaderArt); }

int SongSortNode::GetTier(Symbol part) const { return mRecord ? mRecord->GetTier(part) : 0; }

// ---- FunctionSortNode ---------------------------------------------------------------------------

bool FunctionSortNode::IsActive() const {
  // An open slot at index 0 means no song has been chosen yet, so there is nothing to play. Any
  // later index, or -1 for no open slot, lets the row be chosen.
  if (mToken == Symbol("play_setlist")) return Performer() && Performer()->NextAnyIndex() != 0;
  return true;
}

Symbol FunctionSortNode::OnSelect() {
  if (!TheSongSortMgr) return Symbol();
  if (mToken == Symbol("make_a_setlist")) {
    TheSongSortMgr->SetSetlistMode(true);
    return Symbol();
  }
  if (mToken == Symbol("play_setlist")) return TheSongSortMgr->MoveOn();
  if (mToken == Symbol("random_song")) {
    Symbol song = TheSongMgr && TheBandUserMgr
                      ? TheSongMgr->GetRandomSong(Performer(), *TheBandUserMgr, SongSelectMissingParts(), true, -1.0f, -1.0f)
                      : Symbol();
    if (song.Null()) {
      PushSongSelectScreen(Symbol("no_valid_songs_screen"));
      return Symbol();
    }
    // The random song is chosen through its own row, so the same reset, checks and set-list
    // handling apply as when the player picks it. If the current sort has no row for it, nothing
    // happens.
    SongSort* sort = TheSongSortMgr->GetCurrentSort();
    SortNode* row = sort ? sort->GetNode(song) : nullptr;
    return row ? row->OnSelect() : Symbol();
  }
  if (mToken == Symbol("career")) {
    // The row's token takes the place of a song's short name, so whoever reads the highlight has
    // to expect "career" there too.
    SongSortMgr::sLeaderboardHighlight = mToken;
    return TheSongSortMgr->MoveOn();
  }
  return Symbol();
}

void FunctionSortNode::OnHighlight() { TheSongPreview.Start(Symbol()); }

void FunctionSortNode::Text(UIListLabel* slot, UILabel* label) const {
  if (!slot->Matches("song")) {
    label->SetTextToken(Symbol());
  } else if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    tq->SetFromSongSelectNode(this);
  } else {
    label->SetTextToken(mToken);
  }
}

RndMat* FunctionSortNode::Mat(UIListMesh* slot) const { return slot->Matches("song_bg") ? sMat : nullptr; }

// ---- Messages -----------------------------------------------------------------------------------

BEGIN_HANDLERS(Node)
END_HANDLERS

BEGIN_PROPSYNCS(Node)
END_PROPSYNCS

BEGIN_HANDLERS(ShortcutNode)
  HANDLE_EXPR(get_token, GetToken())
  HANDLE_SUPERCLASS(Node)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(ShortcutNode)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(SortNode)
  HANDLE_EXPR(album_art_path, GetAlbumArtPath().c_str())
  HANDLE_EXPR(get_node_type, int(GetType()))
  HANDLE_EXPR(get_index, mIndex)
  HANDLE_EXPR(get_token, GetToken())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SortNode)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(HeaderSortNode)
  HANDLE_EXPR(get_song_count, mDiscCount + mDownloadCount)
  HANDLE_EXPR(get_download_count, mDownloadCount)
  HANDLE_EXPR(get_disc_count, mDiscCount)
  HANDLE_SUPERCLASS(SortNode)
END_HANDLERS

BEGIN_PROPSYNCS(HeaderSortNode)
  SYNC_SUPERCLASS(SortNode)
END_PROPSYNCS

DataNode SongSortNode::Handle(DataArray* _msg, bool _warn) {
  // The song's record gets the message first, so its answer wins over a handler of the same name
  // in SortNode. Both are called without warnings, and the message is reported just when neither
  // knows it and the caller asked for a warning.
  if (mRecord) {
    DataNode r = mRecord->Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  DataNode r = SortNode::Handle(_msg, false);
  if (r.Type() != kDataUnhandled) return r;
  if (_warn) Cvn::ReportUnhandled(this, _msg);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(SongSortNode)
  SYNC_SUPERCLASS(SortNode)
END_PROPSYNCS

BEGIN_HANDLERS(FunctionSortNode)
  HANDLE_SUPERCLASS(SortNode)
END_HANDLERS

BEGIN_PROPSYNCS(FunctionSortNode)
  SYNC_SUPERCLASS(SortNode)
END_PROPSYNCS
