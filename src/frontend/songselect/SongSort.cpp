// SongSort: building the tree and the rows, the highlight by index, item, path or walk, and the
// quick-jump list's shortcuts.
#include "frontend/songselect/SongSort.h"

#include <algorithm>

#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/GameMode.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "util/Locale.h"

namespace {
// The first node of the list whose token is element i of the path.
template <class V>
SortNode* FindToken(const V& nodes, int i, const std::function<bool(int, Symbol)>& matches) {
  for (SortNode* n : nodes) {
    if (matches(i, n->GetToken())) return n;
  }
  return nullptr;
}
}  // namespace

SongSort::~SongSort() {
  DeleteSongList();
  DeleteTree();
}

// Rebuilds the shortcuts and everything under them from the manager's records. It leaves the flat
// rows empty, so BuildSongList has to run before the list can show this sort.
void SongSort::BuildTree() {
  DeleteTree();
  Init();
  if (!TheSongSortMgr) return;
  for (const auto& [name, record] : TheSongSortMgr->Songs()) {
    SongSortNode* node = NewSongNode(record.get());
    // Finds the first shortcut that does not order before the song, which keeps mShortcuts sorted
    // and free of equal groups. In a sort by tier with shortcuts 0 and 2, a tier 1 song stops at
    // 2, orders before it and gets a new shortcut between them; a tier 2 song joins the existing
    // one.
    auto lo = std::find_if(mShortcuts.begin(), mShortcuts.end(),
                           [&](ShortcutNode* s) { return !(s->Compare(node, kNodeShortcut) < 0); });
    ShortcutNode* shortcut;
    if (lo == mShortcuts.end() || node->Compare(*lo, kNodeShortcut) < 0) {
      shortcut = NewShortcutNode(node);
      mShortcuts.insert(lo, shortcut);
    } else {
      shortcut = *lo;
    }
    shortcut->Insert(node, this);
  }
  // Waits until every song is in, because later songs can still add to any shortcut.
  for (ShortcutNode* s : mShortcuts) s->FinishSort(this);
}

void SongSort::DeleteTree() {
  // The highlight and the rows point into the tree, so both are dropped before its nodes are
  // freed. Function rows are not tree nodes and stay until DeleteSongList.
  mHighlight = nullptr;
  mRows.clear();
  for (ShortcutNode* s : mShortcuts) {
    s->DeleteAll();
    delete s;
  }
  mShortcuts.clear();
}

void SongSort::BuildSongList() {
  // A highlighted function row is about to be freed, so only its token is kept and looked up again
  // among the new rows. A song or header belongs to the tree, which stays, so that highlight
  // survives as it is.
  const Symbol remembered = mHighlight && mHighlight->GetType() == kNodeFunction ? mHighlight->GetToken() : Symbol();
  DeleteSongList();
  ShortcutNode* first = mShortcuts.empty() ? nullptr : mShortcuts.front();
  auto add = [&](const char* token, const char* art) {
    auto* row = new FunctionSortNode(Symbol(token), art);
    // Function rows belong to no group; carrying the first shortcut makes them count as part of
    // the first group when stepping between groups.
    row->SetShortcut(first);
    mFunctionRows.push_back(row);
  };
  SongSortMgr* mgr = TheSongSortMgr;
  static const Symbol kMode("song_select_mode"), kStory("song_select_story");
  if (mgr && mgr->IsLeaderboards()) {
    add("career", "ui/image/song_select_header_keep.png");
  } else {
    // HeadersSelectable is false in set-list mode, so at most one of the two set-list rows is
    // added. Story mode gets no row to play the set list.
    if (mgr && mgr->HeadersSelectable()) {
      add("make_a_setlist", "ui/image/song_select_setlist_keep.png");
    } else if (mgr && mgr->GetSetlistMode() && (!TheGameMode || TheGameMode->SymProperty(kMode) != kStory)) {
      add("play_setlist", "ui/image/song_select_setlist_keep.png");
    }
    add("random_song", "ui/image/song_select_random_keep.png");
  }
  // Function rows are numbered before the tree, which puts them at the top of the list with the
  // lowest indices.
  for (SortNode* f : mFunctionRows) f->Renumber(mRows);
  for (ShortcutNode* s : mShortcuts) s->Renumber(mRows);
  // If the new state no longer offers that function row, the lookup gives null and a following
  // UpdateHighlight picks a row.
  if (!remembered.Null()) mHighlight = GetNode(remembered);
  if (mgr) mgr->OnSonglistChanged();
}

void SongSort::DeleteSongList() {
  // A highlighted function row goes with its list.
  if (mHighlight && mHighlight->GetType() == kNodeFunction) mHighlight = nullptr;
  mRows.clear();
  for (SortNode* f : mFunctionRows) {
    f->DeleteAll();
    delete f;
  }
  mFunctionRows.clear();
}

SortNode* SongSort::GetNode(Symbol token) const {
  for (SortNode* r : mRows) {
    if (r->GetToken() == token) return r;
  }
  return nullptr;
}

// An index outside the rows clears the highlight without telling the manager; a valid one is
// announced.
void SongSort::SetHighlightedIx(int ix) {
  if (ix >= 0 && ix < int(mRows.size())) {
    mHighlight = mRows[size_t(ix)];
    if (TheSongSortMgr) TheSongSortMgr->OnHighlightChanged();
  } else {
    mHighlight = nullptr;
  }
}

// Matches by type and token, not by pointer, because the node may come from another sort's tree.
// Headers are not carried over, as their tokens belong to one sort's grouping; the highlight is
// then null until UpdateHighlight.
void SongSort::SetHighlightItem(const SortNode* node) {
  mHighlight = nullptr;
  if (!node || (node->GetType() != kNodeFunction && node->GetType() != kNodeSong)) return;
  for (SortNode* r : mRows) {
    if (r->GetType() == node->GetType() && r->GetToken() == node->GetToken()) {
      mHighlight = r;
      if (TheSongSortMgr) TheSongSortMgr->OnHighlightChanged();
      return;
    }
  }
}

bool SongSort::SetHighlightID(const DataArray* path) {
  if (!path) {
    mHighlight = nullptr;
    return false;
  }
  return SetHighlightPath(path->Size(), [path](int i, Symbol token) {
    // An element that is not a symbol matches nothing, so a malformed path fails instead of being
    // converted.
    return path->Node(i).Type() == kDataSymbol && path->LiteralSym(i) == token;
  });
}

bool SongSort::SetHighlightTexts(const std::vector<std::string>& path) {
  // A peer's path that names no row here leaves the highlight where it was.
  SortNode* was = mHighlight;
  if (SetHighlightPath(int(path.size()), [&path](int i, Symbol token) { return path[size_t(i)] == token.Str(); })) {
    return true;
  }
  mHighlight = was;
  return false;
}

// One element names a function row; two or more walk down from a shortcut through its headers to
// their children. Three elements are shortcut, header and child, and a fourth goes one level
// deeper. It does not announce the change; that is left to the callers.
bool SongSort::SetHighlightPath(int n, const std::function<bool(int, Symbol)>& matches) {
  mHighlight = nullptr;
  if (n <= 0) return false;
  if (n == 1) {
    mHighlight = FindToken(mFunctionRows, 0, matches);
    return mHighlight != nullptr;
  }
  ShortcutNode* shortcut = nullptr;
  for (ShortcutNode* s : mShortcuts) {
    if (matches(0, s->GetToken())) {
      shortcut = s;
      break;
    }
  }
  if (!shortcut) return false;
  SortNode* node = FindToken(shortcut->Headers(), 1, matches);
  // Elements after the fourth are not read.
  for (int i = 2; node && i < std::min(n, 4); i++) node = FindToken(node->Children(), i, matches);
  if (!node) return false;
  mHighlight = node;
  return true;
}

// Makes sure the highlight rests on an active row, taking the first row when there is none and
// walking forward with wrap-around. With four rows, the highlight on 2 and only row 1 active, it
// goes 2, 3, 0, 1. The manager is told even if nothing moved.
void SongSort::UpdateHighlight() {
  if (!mRows.empty()) {
    int start = -1;
    if (!mHighlight) {
      mHighlight = mRows.front();
    } else {
      start = mHighlight->Index();
    }
    int i = mHighlight->Index();
    const int n = int(mRows.size());
    // Each row at most once: with none active the walk ends after a whole round.
    for (int steps = 0; !mHighlight->IsActive() && steps < n; steps++) {
      i = (i + 1) % n;
      if (i == start) break;
      mHighlight = mRows[size_t(i)];
    }
  }
  if (TheSongSortMgr) TheSongSortMgr->OnHighlightChanged();
}

int SongSort::GetCurrentShortcut() const {
  if (!mHighlight) return 0;
  for (size_t i = 0; i < mShortcuts.size(); i++) {
    // Shortcuts are compared by sort key, not by pointer. No highlight gives 0, and a highlight
    // matching no shortcut gives -1.
    if (mShortcuts[i]->Compare(mHighlight->Shortcut(), kNodeShortcut) == 0) return int(i);
  }
  return -1;
}

void SongSort::OnSelectShortcut(int ix) {
  if (ix < 0 || ix >= int(mShortcuts.size())) return;
  SortNode* first = mShortcuts[size_t(ix)]->GetFirstActive();
  // An inactive shortcut has nowhere to land: the highlight stays.
  if (!first) return;
  mHighlight = first;
  if (TheUI) {
    static const Symbol kSkip("skip_to_ix");
    // The list is told to scroll to the new row before the manager announces the highlight.
    TheUI->Handle(Message(kSkip, mHighlight->Index()), false);
  }
  if (TheSongSortMgr) TheSongSortMgr->OnHighlightChanged();
}

void SongSort::ChangeHighlightHeader(int direction) {
  const int n = int(mShortcuts.size());
  if (n == 0 || !mHighlight) return;
  // Adding n before the second remainder keeps negative values in range: with five shortcuts, -1
  // becomes 4.
  auto wrap = [n](int x) { return ((x % n) + n) % n; };
  const int c = GetCurrentShortcut();
  const SongNodeType t = mHighlight->GetType();
  int b = c;
  if (direction == 1) {
    // From a function row, forward goes to the shortcut it carries, the first group, not past it.
    b = t == kNodeFunction ? c : wrap(c + 1);
  } else if (t == kNodeFunction || t == kNodeHeader) {
    b = wrap(c - 1);
  } else if (t == kNodeSong) {
    const bool selectable = TheSongSortMgr && TheSongSortMgr->HeadersSelectable();
    const bool firstOfGroup = mHighlight->Shortcut() && mHighlight->Shortcut()->GetFirstActive() == mHighlight;
    // Going back from inside a group first returns to that group's start; only a song already at
    // the start, with headers not selectable, goes to the group before.
    b = !selectable && firstOfGroup ? wrap(c - 1) : c;
  }
  b = wrap(b);
  // Inactive groups are skipped in the direction of travel; the count ends the search when none is
  // active, and the highlight then stays.
  for (int tried = 0; !mShortcuts[size_t(b)]->IsActive(); tried++) {
    if (tried >= n) return;
    b = wrap(b + direction);
  }
  OnSelectShortcut(b);
}

String SongSort::HighlightTokenStr() const {
  const ShortcutNode* s = mHighlight ? mHighlight->Shortcut() : nullptr;
  if (!s) return String();
  return String(s->LocalizeToken() ? Localize(s->GetToken(), nullptr) : s->GetToken().Str());
}

Symbol SongSort::FirstChar(const char* title, bool skip) { return FirstSortChar(title, skip); }

void SongSort::Text(int, int data, UIListLabel*, UILabel* label) const {
  // An index outside the shortcuts gives null, which a TqLabel still receives, while a plain label
  // is left unchanged.
  const ShortcutNode* s = data >= 0 && data < int(mShortcuts.size()) ? mShortcuts[size_t(data)] : nullptr;
  if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    tq->SetFromSongSelectNode(s);
  } else if (s) {
    label->SetDisplayText(s->GetToken().Str());
  }
}

bool SongSort::IsActive(int data) const {
  return data >= 0 && data < int(mShortcuts.size()) && mShortcuts[size_t(data)]->IsActive();
}

BEGIN_HANDLERS(SongSort)
  HANDLE_EXPR(get_current_shortcut, GetCurrentShortcut())
  HANDLE_ACTION(select_shortcut, OnSelectShortcut(_msg->Int(2)))
  HANDLE_ACTION(highlight_next_header, ChangeHighlightHeader(1))
  HANDLE_ACTION(highlight_prev_header, ChangeHighlightHeader(-1))
  HANDLE_EXPR(sort_name, mName)
  HANDLE_EXPR(highlight_shortcut_str, HighlightTokenStr().c_str())
END_HANDLERS

BEGIN_PROPSYNCS(SongSort)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
