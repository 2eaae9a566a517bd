// SongSortMgr: entering and leaving song selection, the current sort, the highlight, set-list
// mode, moving on and back, the song list as a provider, and the three sync messages.
#include "frontend/songselect/SongSortMgr.h"

#include <cstring>

#include "frontend/songselect/SongSelectPanel.h"
#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/songselect/SongPreview.h"
#include "frontend/songselect/SongSort.h"
#include "frontend/songselect/SongSorts.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SyncStore.h"
#include "platform/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "util/BinStream.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

// Runs song selection around a single manager, which holds the song records, five sorts over them
// and the index of the current one. Entering makes the records, builds every sort's tree from them
// and then the current sort's rows; the list reads those rows through the provider methods.
// Changes of sort, highlight or set-list mode are sent to the other consoles only where the
// choosing user is local, and a received message runs through the same methods. Leaving keeps the
// highlight as a path of names, which the next entry resolves in the new tree.
SongSortMgr* TheSongSortMgr = nullptr;
// In leaderboard mode this decides which part the sorts rank by, through FindRelevantPart.
ScoreType SongSortMgr::sLeaderboardScoreType = kScoreBand;
Symbol SongSortMgr::sLeaderboardHighlight;

namespace {
void TellUI(const char* msg) {
  if (TheUI) TheUI->Handle(Message(Symbol(msg)), false);
}
// Polls the sync store at once instead of at its next turn, so that it has run before the message
// that follows is sent.
void FlushSyncStore() {
  if (TheSyncStore) TheSyncStore->Poll();
}
// The two script arrays a console sends the leader's to move song selection on or back for all.
void SendToLeader(const char* action) {
  if (TheInputMgr) TheInputMgr->SetUser(nullptr);
  FlushSyncStore();
  if (TheShellNetServices.sendScriptToLeader) {
    DataArrayPtr script{DataNode(Symbol("song_select_panel")), DataNode(Symbol(action))};
    TheShellNetServices.sendScriptToLeader(script.Ptr());
  }
}
}  // namespace

SongSortMgr::SongSortMgr() : mSavedPath(new DataArray(0)), mSetlistProvider(new SetlistProvider) {
  SetName("song_offer_provider", ObjectDir::sMainDir);
  // The order is the one NextSort cycles through, and the positions are the indices SetSort takes.
  mSorts = {new SongSortByDiff, new SongSortBySong, new SongSortByAlbum, new SongSortByVocalParts, new SongSortByVenue};
}

// The sorts go first because their song nodes were made from pointers to the records in mSongs.
SongSortMgr::~SongSortMgr() {
  for (SongSort* s : mSorts) delete s;
  mSavedPath->Release();
  delete mSetlistProvider;
  mSongs.clear();
}

void SongSortMgr::Init() {
  if (!TheSongSortMgr) TheSongSortMgr = new SongSortMgr;
  // Once a program: a start-up run again (tests) leaves the table of codes as it is.
  if (!TheNetMessageFactory.IsRegistered(SyncSortMsg::StaticByteCode())) {
    SyncSortMsg::Register();
    SyncHighlightMsg::Register();
    SyncSetlistModeMsg::Register();
  }
  if (TheContentMgr) TheContentMgr->RegisterCallback(TheSongSortMgr);
}

// The content manager lets go of the manager before it is deleted, so no mount is reported to a
// freed object.
void SongSortMgr::Terminate() {
  if (!TheSongSortMgr) return;
  if (TheContentMgr) TheContentMgr->UnregisterCallback(TheSongSortMgr);
  delete TheSongSortMgr;
  TheSongSortMgr = nullptr;
}

// ---- The song list --------------------------------------------------------------------------------

SongSort* SongSortMgr::GetCurrentSort() const {
  return mCurrentSort >= 0 && mCurrentSort < int(mSorts.size()) ? mSorts[size_t(mCurrentSort)] : nullptr;
}

namespace {
// Null both when no sort is current and when the index is outside its rows; the provider methods
// rely on this one check.
SortNode* RowOf(const SongSortMgr* m, int data) {
  SongSort* s = m->GetCurrentSort();
  return s ? s->Row(data) : nullptr;
}
}  // namespace

void SongSortMgr::Text(int, int data, UIListLabel* slot, UILabel* label) const {
  if (SortNode* n = RowOf(this, data)) {
    n->Text(slot, label);
  } else {
    label->SetTextToken(Symbol());
  }
}

RndMat* SongSortMgr::Mat(int, int data, UIListMesh* slot) const {
  SortNode* n = RowOf(this, data);
  return n ? n->Mat(slot) : nullptr;
}

void SongSortMgr::Custom(int, int data, UIListCustom* slot, Cvn::Object* obj) const {
  if (SortNode* n = RowOf(this, data)) n->Custom(slot, obj);
}

int SongSortMgr::DataIndex(Symbol token) const {
  SongSort* s = GetCurrentSort();
  SortNode* n = s ? s->GetNode(token) : nullptr;
  return n ? n->Index() : -1;
}

int SongSortMgr::NumData() const {
  SongSort* s = GetCurrentSort();
  return s ? s->GetDataCount() : 0;
}

bool SongSortMgr::IsActive(int data) const {
  SortNode* n = RowOf(this, data);
  return n && n->IsActive();
}

bool SongSortMgr::IsEnabled(int data) const {
  SortNode* n = RowOf(this, data);
  return n && n->IsEnabled();
}

UIComponent::State SongSortMgr::ComponentStateOverride(int, int data, UIComponent::State state) const {
  // A row that does not exist counts as disabled too, as IsEnabled is false for it.
  return IsEnabled(data) ? state : UIComponent::kDisabled;
}

// The materials are static members of the node classes, shared by the rows of all sorts. Function
// rows use the song material, and without a directory all of them become null.
void SongSortMgr::InitData(RndDir* dir) {
  auto find = [dir](const char* name) { return dir ? dir->Find<RndMat>(name, false) : nullptr; };
  HeaderSortNode::sMat = find("group.mat");
  SubheaderSortNode::sMat = find("album.mat");
  SongSortNode::sMat = find("song.mat");
  FunctionSortNode::sMat = find("song.mat");
  SongSortNode::sMatDownload = find("download.mat");
}

void SongSortMgr::ContentMounted(const char* content, const char* root) {
  // Only the highlighted row hears of a mount; the others are not told.
  if (SortNode* h = GetHighlightItem()) h->OnContentMounted(content, root);
}

// ---- Sorts and the highlight ----------------------------------------------------------------------

void SongSortMgr::SetSort(int index) {
  // Choosing the current sort again does nothing, which also saves rebuilding the rows and sending
  // a message.
  if (index == mCurrentSort || index < 0 || index >= int(mSorts.size())) return;
  // This node belongs to the old sort, whose tree and rows are left alone here, so it is still
  // valid when the new sort looks up its type and token below.
  SortNode* h = GetHighlightItem();
  mCurrentSort = index;
  if (IsUserLocal()) {
    // The message takes the sort's name from the manager as it is constructed, so mCurrentSort
    // must already be the new one.
    SyncSortMsg msg;
    SendNetMsgToAll(msg, kReliablePacket);
  }
  SongSort* s = GetCurrentSort();
  s->BuildSongList();
  s->SetHighlightItem(h);
  // When the old highlight was a header or has no counterpart in the new rows, this puts the
  // highlight on the first active row.
  s->UpdateHighlight();
}

void SongSortMgr::SetSort(Symbol name) {
  SongSort* cur = GetCurrentSort();
  if (cur && cur->Name() == name) return;
  for (size_t i = 0; i < mSorts.size(); i++) {
    if (mSorts[i]->Name() == name) {
      SetSort(int(i));
      return;
    }
  }
}

// NumData counts a sort's shortcuts, so a sort with a single group is passed over. From index 4 of
// five the first candidate is (4 + 1) % 5 = 0; when all the others have one group the sort stays.
void SongSortMgr::NextSort() {
  const int n = int(mSorts.size());
  for (int k = 1; k < n; k++) {
    const int i = (mCurrentSort + k) % n;
    if (mSorts[size_t(i)]->NumData() != 1) {
      SetSort(i);
      return;
    }
  }
}

void SongSortMgr::SetHighlightedIx(int ix) {
  if (SongSort* s = GetCurrentSort()) s->SetHighlightedIx(ix);
}

SortNode* SongSortMgr::GetHighlightItem() const {
  SongSort* s = GetCurrentSort();
  return s ? s->Highlight() : nullptr;
}

void SongSortMgr::OnHighlightChanged() {
  SortNode* h = GetHighlightItem();
  if (h) h->OnHighlight();
  // During a screen transition the UI is not told.
  if (TheUI && TheUI->GetTransitionState() == UIManager::kIdle) TellUI("refresh_selected_song");
  // Browsing the leaderboards is not shared with the session. On a console that only follows
  // another's choice this is false as well, so a received highlight is not sent round again.
  if (!mLeaderboardMode && IsUserLocal() && h) {
    DataArray* path = new DataArray(0);
    h->GetID(path);
    SyncHighlightMsg msg(path);
    // The message has already turned the path into bytes in its constructor, so the array can be
    // released before sending.
    path->Release();
    SendNetMsgToAll(msg, kReliablePacket);
  }
}

bool SongSortMgr::SelectionIs(Symbol what) const {
  SortNode* h = GetHighlightItem();
  if (what == Symbol("song")) return dynamic_cast<SongSortNode*>(h) != nullptr;
  if (what == Symbol("header")) return dynamic_cast<HeaderSortNode*>(h) != nullptr;
  return false;
}

// The set-list row offered by BuildSongList depends on this as well, so a change here also changes
// which function rows appear.
bool SongSortMgr::HeadersSelectable() const {
  static const Symbol kArrangement("player_arrangement");
  const Symbol mode = SongSelectMode();
  if (mode == Symbol("song_select_story") || mode == Symbol("song_select_practice")) return false;
  if (TheGameMode && TheGameMode->IntProperty(kArrangement) == 1) return false;
  return !GetSetlistMode() && !mLeaderboardMode;
}

// Set-list mode is not stored anywhere: it follows from the performer having songs, except in
// leaderboard mode, where it is off. Anything that empties or fills the performer's songs
// therefore switches it.
bool SongSortMgr::GetSetlistMode() const {
  if (mLeaderboardMode) return false;
  MetaPerformer* p = MetaPerformer::Current();
  return p && p->NumSongs() != 0;
}

void SongSortMgr::SetSetlistMode(bool on) {
  MetaPerformer* p = MetaPerformer::Current();
  if (p) {
    if (on) {
      std::vector<Symbol> valid;
      if (TheSongMgr && TheBandUserMgr) TheSongMgr->GetValidSongs(p, *TheBandUserMgr, SongSelectMissingParts(), true, valid, -1.0f, -1.0f);
      // The set list gets one open "any" slot for each valid song, up to 100: 12 valid songs give
      // 12 slots, 250 give 100. With no valid song, no slot is made.
      const int n = std::min(int(valid.size()), 100);
      for (int i = 0; i < n; i++) p->SelectSong(i, Symbol("any"));
    } else {
      p->ResetSongs();
    }
  }
  // The store is polled before OnSetlistModeChanged announces the change, since a receiving
  // console rebuilds from its own performer's state.
  FlushSyncStore();
  OnSetlistModeChanged();
}

// Runs on the console that made the change and on those that receive the message. The rows are
// rebuilt because the function rows depend on the mode, and only the choosing user's console
// sends.
void SongSortMgr::OnSetlistModeChanged() {
  if (SongSort* s = GetCurrentSort()) {
    s->BuildSongList();
    s->UpdateHighlight();
  }
  TellUI("on_change_setlist_mode");
  TellUI("update_held_buttons");
  if (IsUserLocal()) {
    SyncSetlistModeMsg msg;
    SendNetMsgToAll(msg, kReliablePacket);
  }
}

// For a changed entry, not a changed mode: rows and highlight are redone, but no set-list mode
// message is sent.
void SongSortMgr::OnSetlistChanged() {
  if (SongSort* s = GetCurrentSort()) {
    s->BuildSongList();
    s->UpdateHighlight();
  }
  TellUI("refresh_setlist");
}

void SongSortMgr::OnSonglistChanged() { TellUI("refresh_songlist"); }

// Leaderboard mode goes by its score type. Otherwise two or more participants in cooperative
// quickplay count as the band, and anyone else gets the leader's controller, falling back to the
// band when there is no leader or controller.
Symbol SongSortMgr::FindRelevantPart() const {
  static const Symbol kBand("band"), kNone("none");
  if (mLeaderboardMode) {
    return sLeaderboardScoreType == kScoreBand ? kBand : TrackTypeToSym(ScoreTypeToTrackType(sLeaderboardScoreType));
  }
  if (TheBandUserMgr && TheGameMode && TheGameMode->InMode(Symbol("qp_coop"))) {
    std::list<BandUser*> users;
    TheBandUserMgr->ListParticipantConfigs(users);
    if (users.size() >= 2) return kBand;
  }
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  if (!leader) return kBand;
  Symbol c = leader->GetControllerSym();
  return c == kNone || c.Null() ? kBand : c;
}

// Decides whether this console sends the sync messages. The performer's song selecting user
// counts, and the session leader when none is set.
bool SongSortMgr::IsUserLocal() const {
  MetaPerformer* p = MetaPerformer::Current();
  BandUser* user = p ? p->SongSelectUser() : nullptr;
  return user ? user->IsLocal() : IsLeaderLocal();
}

// ---- Moving on, back and cancelling ---------------------------------------------------------------

Symbol SongSortMgr::MoveOn() {
  MetaPerformer* p = MetaPerformer::Current();
  // The set list is finalized before the mode is looked at, so it applies to every way of moving
  // on.
  if (GetSetlistMode() && p) p->OnFinalizeSetlist();
  if (mLeaderboardMode) return Symbol("leaderboards_screen");
  const Symbol mode = SongSelectMode();
  if (mode == Symbol("song_select_quickplay")) {
    // In quickplay the leader's console moves everyone on: it calls its own panel directly, while
    // another console sends the leader a script. No screen is returned in either case.
    if (IsLeaderLocal()) {
      UIPanel* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false) : nullptr;
      if (panel) panel->HandleType(Message(Symbol("move_on_quickplay")));
    } else {
      SendToLeader("move_on_quickplay");
    }
    return Symbol();
  }
  if (mode == Symbol("song_select_story") || mode == Symbol("song_select_practice") ||
      mode == Symbol("song_select_jukebox")) {
    static const Symbol kReady("ready_screen");
    // These modes name their next screen themselves, in a property of the game mode.
    return TheGameMode ? TheGameMode->SymProperty(kReady) : Symbol();
  }
  return Symbol();
}

void SongSortMgr::MoveBack() {
  if (!IsLeaderLocal()) SendToLeader("move_back_quickplay");
}

// Undoes the set list one choice at a time, then leaves set-list mode. Outside that mode, or in
// the story with nothing left to undo, the result is "unhandled", so the script can treat the
// cancel as its own.
DataNode SongSortMgr::OnCancel() {
  if (!GetSetlistMode()) return DataNode(kDataUnhandled, 0);
  MetaPerformer* p = MetaPerformer::Current();
  // No null check is needed: GetSetlistMode is true only with a performer present.
  if (p->PreviousSongSelection() == -1) {
    if (SongSelectMode() == Symbol("song_select_story")) return DataNode(kDataUnhandled, 0);
    SetSetlistMode(false);
    return DataNode(0);
  }
  p->RevertSongSelection();
  // When the first slot is open again no chosen song remains, so the venue is cleared as well.
  if (p->NextAnyIndex() == 0) p->ClearVenue();
  OnSetlistChanged();
  return DataNode(0);
}

// ---- Entering and leaving -------------------------------------------------------------------------

void SongSortMgr::BuildSongMap() {
  mSongs.clear();
  if (!TheSongMgr) return;
  std::vector<Symbol> ranked;
  TheSongMgr->GetRankedSongs(ranked, true, nullptr);
  for (Symbol song : ranked) {
    const DataArray* entry = TheSongMgr->Data(song);
    // A song without a library entry gets no record, and a name ranked twice keeps its first one.
    if (!entry || mSongs.count(song)) continue;
    // Each record is allocated on its own, so the pointer handed to the song nodes stays valid
    // while the map grows.
    mSongs.emplace(song, std::make_unique<SongRecord>(entry));
  }
}

void SongSortMgr::OnEnter() {
  if (IsUserLocal() && !mLeaderboardMode) {
    SyncSortMsg msg;
    SendNetMsgToAll(msg, kReliablePacket);
  }
  // The story's chapter performer re-applies its chapter itself; elsewhere the set starts empty.
  MetaPerformer* p = MetaPerformer::Current();
  if (SongSelectMode() != Symbol("song_select_story") && p) p->ResetSongs();
  BuildSongMap();
  // All five trees are built now because NextSort asks for their shortcut counts; rows are built
  // only for the current sort, and SetSort builds another's when it is chosen.
  for (SongSort* s : mSorts) s->BuildTree();
  SongSort* s = GetCurrentSort();
  s->BuildSongList();
  OnSetlistModeChanged();
  // Restored only after the last row rebuild, which has already placed a default highlight. If the
  // saved path no longer exists the highlight is cleared, and the final UpdateHighlight chooses a
  // row.
  if (mRestoreHighlight) {
    s->SetHighlightID(mSavedPath);
    mRestoreHighlight = false;
  }
  s->UpdateHighlight();
}

void SongSortMgr::OnExit() {
  if (SortNode* h = GetHighlightItem()) {
    // A path of names is kept instead of the node, which does not survive the next rebuild of the
    // tree.
    h->GetID(mSavedPath);
    mRestoreHighlight = true;
  }
  if (MetaPerformer* p = MetaPerformer::Current()) p->SetSongSelectSync(false);
  if (!mLeaderboardMode && TheInputMgr) TheInputMgr->SetUser(nullptr);
  TheSongPreview.Start(Symbol());
}

// Frees the rows and trees of every sort but not the saved path, so a later entry can still
// restore the highlight.
void SongSortMgr::OnUnload() {
  for (SongSort* s : mSorts) {
    s->DeleteSongList();
    s->DeleteTree();
  }
}

BEGIN_HANDLERS(SongSortMgr)
  HANDLE_EXPR(data_index, DataIndex(_msg->Sym(2)))
  HANDLE_EXPR(num_data, NumData())
  HANDLE_EXPR(is_active, IsActive(_msg->Int(2)))
  HANDLE_EXPR(is_disabled, IsEnabled(_msg->Int(2)))
  {
    OBJ_NAME_MATCHES(on_select) {
      SortNode* h = GetHighlightItem();
      return DataNode(h ? h->OnSelect() : Symbol());
    }
  }
  {
    // The node is returned as it is, so that an "unhandled" result reaches the caller unchanged.
    OBJ_NAME_MATCHES(on_cancel) { return OnCancel(); }
  }
  HANDLE_EXPR(move_on, MoveOn())
  HANDLE_ACTION(move_back, MoveBack())
  HANDLE_ACTION(clear_saved_highlight, mRestoreHighlight = false)
  HANDLE_ACTION(set_highlighted_ix, SetHighlightedIx(_msg->Int(2)))
  HANDLE_EXPR(get_highlight_item, static_cast<Cvn::Object*>(GetHighlightItem()))
  HANDLE_ACTION(next_sort, NextSort())
  HANDLE_EXPR(get_current_sort, static_cast<Cvn::Object*>(GetCurrentSort()))
  HANDLE_EXPR(get_setlist_mode, GetSetlistMode())
  HANDLE_ACTION(set_setlist_mode, SetSetlistMode(_msg->Int(2) != 0))
  HANDLE_EXPR(are_headers_selectable, HeadersSelectable())
  HANDLE_EXPR(selection_is, SelectionIs(_msg->Sym(2)))
  HANDLE_ACTION(enter, OnEnter())
  HANDLE_ACTION(exit, OnExit())
  HANDLE_ACTION(unload, OnUnload())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SongSortMgr)
  SYNC_PROP_SET(is_leaderboards, int(mLeaderboardMode), mLeaderboardMode = _val.Int() != 0)
  // The manager's own provider: read only.
  SYNC_PROP_SET(setlist_provider, static_cast<Cvn::Object*>(mSetlistProvider), return false)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The messages -----------------------------------------------------------------------------------

SyncSortMsg::SyncSortMsg() {
  SongSort* s = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  // Sent as a name, which the receiver looks up among its own sorts; without a current sort it is
  // empty.
  mSort = s ? s->Name().Str() : "";
}

void SyncSortMsg::Save(BinStream& s) const { s << mSort; }

void SyncSortMsg::Load(BinStream& s) {
  // A failed stream is left to the stream's own error state; only a name over the limit is refused
  // here.
  if (!ReadNetString(s, mSort, 511) && !s.Fail()) Refuse("its sort's name is longer than a sort's");
}

void SyncSortMsg::Dispatch() {
  if (!TheSongSortMgr) return;
  // Only a sort this console has is a name worth interning.
  for (SongSort* sort : TheSongSortMgr->Sorts()) {
    if (mSort == sort->Name().Str()) {
      // SetSort returns early when this sort is already current, and it sends nothing on unless
      // the choosing user is local here.
      TheSongSortMgr->SetSort(sort->Name());
      return;
    }
  }
}

// Writes the path in the binary form of script arrays, the layout PathTexts reads back, and keeps
// no reference to the array.
SyncHighlightMsg::SyncHighlightMsg(const DataArray* path) {
  MemStream m;
  m << path;
  mBytes.assign(m.Buffer(), m.Buffer() + m.BufferSize());
}

void SyncHighlightMsg::Save(BinStream& s) const {
  s << uint32_t(mBytes.size());
  if (!mBytes.empty()) s.Write(mBytes.data(), int(mBytes.size()));
}

void SyncHighlightMsg::Load(BinStream& s) {
  if (!ReadNetBytes(s, mBytes, kMaxHighlightPathBytes) && !s.Fail()) Refuse("its highlight path is longer than a path");
}

// Reads the serialized array by hand, so a peer's names become plain strings and are not interned
// as symbols. A presence byte and three 16-bit fields come first, then a 32-bit type and a 32-bit
// length before each text: the path "a", "bc" takes 1 + 6 + 9 + 10 = 26 bytes. After a false
// result the output may hold some of the names and must not be used.
bool SyncHighlightMsg::PathTexts(std::vector<std::string>& out) const {
  out.clear();
  if (mBytes.empty()) return false;
  BufStream s(const_cast<char*>(mBytes.data()), int(mBytes.size()), false);
  uint8_t present = 0;
  s >> present;
  if (s.Fail() || present != 1) return false;
  int16_t count = 0, line = 0, deprecated = 0;
  s >> count >> line >> deprecated;
  if (s.Fail() || count < 0 || count > 4) return false;
  for (int i = 0; i < count; i++) {
    int32_t kind = -1;
    s >> kind;
    if (s.Fail() || kind != kDataSymbol) return false;
    uint32_t n = 0;
    s >> n;
    // The length is checked before the string is allocated, so a corrupt count cannot ask for a
    // huge buffer.
    if (s.Fail() || n > 511) return false;
    std::string text(n, '\0');
    s.Read(text.data(), int(n));
    // A symbol's text ends at its first zero byte, so a name containing one cannot be a symbol's.
    if (s.Fail() || text.find('\0') != std::string::npos) return false;
    out.push_back(std::move(text));
  }
  // The path must end exactly where the bytes do; trailing data makes it invalid.
  return s.Eof();
}

void SyncHighlightMsg::Dispatch() {
  std::vector<std::string> path;
  if (!PathTexts(path)) {
    // No bytes, or a first byte of 0 for a null array, means there is no path and passes silently;
    // anything else that fails to parse is reported.
    if (!mBytes.empty() && mBytes[0] != 0) {
      TheDebug.Notify(kNoticeNet, "a highlight from another console is not a path of at most four names; it is left alone");
    }
    return;
  }
  SongSort* s = TheSongSortMgr ? TheSongSortMgr->GetCurrentSort() : nullptr;
  // SetHighlightTexts moves the highlight without announcing it, so this does. A path that names
  // no row here returns false, and nothing is refreshed.
  if (s && s->SetHighlightTexts(path)) TheSongSortMgr->OnHighlightChanged();
}

void SyncSetlistModeMsg::Dispatch() {
  // The message only prompts a rebuild: whether set-list mode is on is read from this console's
  // own performer.
  if (TheSongSortMgr) TheSongSortMgr->OnSetlistModeChanged();
}
